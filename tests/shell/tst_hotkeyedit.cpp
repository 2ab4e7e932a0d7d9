// The hot-key field as the user presses keys in it: which combinations it
// takes, and that a refused one leaves the previous value.

#include "shell/Kovra.Launcher.Config.h"
#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"

#include <QSignalSpy>
#include <QtTest>

// Sends one key press per table row to a fresh hot-key field and checks what the field then holds,
// as text, as a number and through its change signal. Each row starts from Ctrl+F5, so a refused
// press shows by that value staying and the signal keeping quiet. A press of Delete ends the row
// by clearing the field, whichever value the row left in it.
class TestHotKeyEdit : public QObject {
    Q_OBJECT
private slots:
    void pressedCombinations_data();
    void pressedCombinations();
};

void TestHotKeyEdit::pressedCombinations_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text"); // empty: refused, the field keeps "Ctrl+F5"
    // Plain ints, so that a single flag and a combination such as shift | alt both match the int
    // column: QTest checks the type of a cell against that of its column.
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
              super = Qt::MetaModifier, keypad = Qt::KeypadModifier;
    QTest::newRow("Alt+Q") << int(Qt::Key_Q) << alt << "Alt+Q";
    QTest::newRow("Ctrl+7") << int(Qt::Key_7) << ctrl << "Ctrl+7";
    QTest::newRow("Shift+Alt+K") << int(Qt::Key_K) << (shift | alt) << "Shift+Alt+K";
    QTest::newRow("all three, pressed in any order") << int(Qt::Key_Home) << (alt | shift | ctrl)
                                                     << "Shift+Ctrl+Alt+Home";
    QTest::newRow("Ctrl+BkSp is a key, not a clearing") << int(Qt::Key_Backspace) << ctrl << "Ctrl+BkSp";
    QTest::newRow("keypad digit with Alt") << int(Qt::Key_5) << (alt | keypad) << "Alt+5";
    QTest::newRow("bare letter") << int(Qt::Key_Q) << 0 << "";
    QTest::newRow("bare function key") << int(Qt::Key_F7) << 0 << "";
    QTest::newRow("Shift alone") << int(Qt::Key_Q) << shift << "";
    QTest::newRow("Shift+Del") << int(Qt::Key_Delete) << shift << "";
    // KQtKeyToShortCut drops the Meta key, so a bare conversion would turn Super+Alt+Q into Alt+Q.
    // The field has to refuse the press instead of taking a key the user did not press.
    QTest::newRow("Super+Q") << int(Qt::Key_Q) << super << "";
    QTest::newRow("Super+Alt+Q") << int(Qt::Key_Q) << (super | alt) << "";
    QTest::newRow("Super+Shift+Ctrl+F2") << int(Qt::Key_F2) << (super | shift | ctrl) << "";
    QTest::newRow("Super+BkSp does not clear") << int(Qt::Key_Backspace) << super << "";
    QTest::newRow("Alt+semicolon has no name") << int(Qt::Key_Semicolon) << alt << "";
}

void TestHotKeyEdit::pressedCombinations()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    TKHotKeyEdit field;
    field.SetHotKey(KTextToShortCut(QStringLiteral("Ctrl+F5")));
    // Attached after SetHotKey, so that a signal from setting the start value cannot be counted as
    // the key's.
    QSignalSpy changed(&field, &TKHotKeyEdit::HotKeyChanged);
    QTest::keyClick(&field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (text.isEmpty()) {
        QCOMPARE(field.text(), QStringLiteral("Ctrl+F5"));
        QCOMPARE(field.HotKey(), KTextToShortCut(QStringLiteral("Ctrl+F5")));
        QCOMPARE(changed.size(), 0);
    } else {
        QCOMPARE(field.text(), text);
        QCOMPARE(field.HotKey(), KTextToShortCut(text));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), KTextToShortCut(text));
    }

    // Backspace or Delete alone clears the field.
    QTest::keyClick(&field, Qt::Key_Delete);
    QCOMPARE(field.HotKey(), 0);
    QCOMPARE(field.text(), QStringLiteral("None"));
}

QTEST_MAIN(TestHotKeyEdit)
#include "tst_hotkeyedit.moc"
