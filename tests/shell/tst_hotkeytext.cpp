// Hot-key text <-> numeric shortcut <-> Qt key: the table the settings file,
// the hot-key field and the key grab rely on.

#include "shell/Kovra.Launcher.Config.h"

#include <QtTest>

// Checks the conversions between hot-key text, the numeric shortcut and Qt's key with modifiers,
// first by tables of fixed values and then by a round trip over the named keys. The number is the
// hub: text and Qt keys are each converted to it and back, and 0 stands for no shortcut. A
// separate check decides which of these numbers may serve as a hot key, which is stricter than
// having a text.
class TestHotKeyText : public QObject {
    Q_OBJECT
private slots:
    void textToShortCut_data();
    void textToShortCut();
    void shortCutToText_data();
    void shortCutToText();
    void everyNamedKeyRoundTrips();
    void qtKeyConversion_data();
    void qtKeyConversion();
    void modifierFlags();
    void hotKeyCombinations_data();
    void hotKeyCombinations();
};

// A shortcut is a key code with modifier bits added: 0x2000 for Shift, 0x4000 for Ctrl, 0x8000 for
// Alt. Alt+Q is 0x8000 + 0x51 = 32768 + 81 = 32849. Function keys run on from F1 at 0x70, so F24
// is 0x70 + 23 = 0x87. Reading accepts the modifiers in another order and in lower case.
void TestHotKeyText::textToShortCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shortCut");
    QTest::newRow("default Alt+Q") << "Alt+Q" << 32849;
    QTest::newRow("letter only") << "Q" << 0x51;
    QTest::newRow("digit") << "Ctrl+7" << (0x4000 | 0x37);
    QTest::newRow("all modifiers") << "Shift+Ctrl+Alt+Z" << (0x2000 | 0x4000 | 0x8000 | 0x5A);
    QTest::newRow("modifiers in other order") << "Alt+Ctrl+Shift+Z" << (0x2000 | 0x4000 | 0x8000 | 0x5A);
    QTest::newRow("lower case") << "alt+q" << 32849;
    QTest::newRow("F1") << "F1" << 0x70;
    QTest::newRow("F12 with Ctrl") << "Ctrl+F12" << (0x4000 | 0x7B);
    QTest::newRow("F24") << "F24" << 0x87;
    QTest::newRow("BkSp") << "Shift+BkSp" << (0x2000 | 0x08);
    QTest::newRow("Tab") << "Tab" << 0x09;
    QTest::newRow("Enter") << "Enter" << 0x0D;
    QTest::newRow("Esc") << "Esc" << 0x1B;
    QTest::newRow("Space") << "Ctrl+Space" << (0x4000 | 0x20);
    QTest::newRow("PgUp") << "PgUp" << 0x21;
    QTest::newRow("PgDn") << "PgDn" << 0x22;
    QTest::newRow("End") << "End" << 0x23;
    QTest::newRow("Home") << "Home" << 0x24;
    QTest::newRow("arrows") << "Alt+Left" << (0x8000 | 0x25);
    QTest::newRow("Up") << "Up" << 0x26;
    QTest::newRow("Right") << "Right" << 0x27;
    QTest::newRow("Down") << "Down" << 0x28;
    QTest::newRow("Ins") << "Ins" << 0x2D;
    QTest::newRow("Del") << "Ctrl+Alt+Del" << (0x4000 | 0x8000 | 0x2E);
    // Not shortcuts: no hot key.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("modifier only") << "Alt+" << 0;
    QTest::newRow("F0") << "F0" << 0;
    QTest::newRow("F25") << "F25" << 0;
    // A number in the right range is not enough: if F01 were read as F1, it would be written back
    // as a different text.
    QTest::newRow("F01") << "F01" << 0;
    QTest::newRow("unknown name") << "Alt+Pause" << 0;
    QTest::newRow("two keys") << "Alt+QW" << 0;
    QTest::newRow("blank around") << " Alt+Q" << 0;
    QTest::newRow("punctuation") << "Ctrl+;" << 0;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("Alt+\u00c4") << 0;
    QTest::newRow("Win modifier") << "Win+Q" << 0;
}

void TestHotKeyText::textToShortCut()
{
    QFETCH(QString, text);
    QFETCH(int, shortCut);
    QCOMPARE(KTextToShortCut(text), shortCut);
}

void TestHotKeyText::shortCutToText_data()
{
    QTest::addColumn<int>("shortCut");
    QTest::addColumn<QString>("text");
    QTest::newRow("default") << 32849 << "Alt+Q";
    // Writing has one fixed order, whatever order was read: Alt+Ctrl+Shift+Z in the table above
    // gives the same number as Shift+Ctrl+Alt+Z, and this order is the one that comes back.
    QTest::newRow("order is Shift, Ctrl, Alt") << (0x8000 | 0x4000 | 0x2000 | 0x41) << "Shift+Ctrl+Alt+A";
    QTest::newRow("Ctrl+Alt") << (0x8000 | 0x4000 | 0x70) << "Ctrl+Alt+F1";
    QTest::newRow("named key") << (0x2000 | 0x22) << "Shift+PgDn";
    QTest::newRow("none") << 0 << "";
    QTest::newRow("modifiers without key") << 0x8000 << "";
    QTest::newRow("unknown virtual key") << (0x8000 | 0xBA) << "";
    // Extra bits make the whole value invalid. They are not masked off, which would turn 0x10051
    // into a plain Q.
    QTest::newRow("bits outside the shortcut") << (0x10000 | 0x51) << "";
}

void TestHotKeyText::shortCutToText()
{
    QFETCH(int, shortCut);
    QFETCH(QString, text);
    QCOMPARE(KShortCutToText(shortCut), text);
}

// Takes 15 special names, 26 letters, 10 digits and 24 function keys, 75 in all, each bare, with
// Shift and with all three modifiers: 225 texts. Each goes to a number and back, then to a Qt key
// and back. A key added to only one direction of the conversion fails here once its name is in the
// list.
void TestHotKeyText::everyNamedKeyRoundTrips()
{
    QStringList names = {"BkSp", "Tab", "Enter", "Esc", "Space", "PgUp", "PgDn", "End",
                         "Home", "Left", "Up",  "Right", "Down", "Ins",  "Del"};
    for (char c = 'A'; c <= 'Z'; ++c)
        names << QString(QChar(c));
    for (char c = '0'; c <= '9'; ++c)
        names << QString(QChar(c));
    for (int f = 1; f <= 24; ++f)
        names << QStringLiteral("F%1").arg(f);
    QSet<int> seen;
    for (const QString &name : names) {
        // The prefixes keep the order Shift, Ctrl, Alt that KShortCutToText writes; in another
        // order the comparison of the texts would fail.
        for (const QString &modifiers : {QString(), QStringLiteral("Shift+"), QStringLiteral("Shift+Ctrl+Alt+")}) {
            const QString text = modifiers + name;
            const int shortCut = KTextToShortCut(text);
            QVERIFY2(shortCut != 0, qPrintable(text));
            QCOMPARE(KShortCutToText(shortCut), text);
            int qtKey = 0, qtModifiers = 0;
            QVERIFY2(KShortCutToQtKey(shortCut, qtKey, qtModifiers), qPrintable(text));
            QCOMPARE(KQtKeyToShortCut(qtKey, qtModifiers), shortCut);
        }
        QVERIFY2(!seen.contains(KTextToShortCut(name)), qPrintable(name)); // no two names for one key
        seen.insert(KTextToShortCut(name));
    }
}

void TestHotKeyText::qtKeyConversion_data()
{
    QTest::addColumn<int>("shortCut");
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("qtModifiers");
    QTest::newRow("Alt+Q") << 32849 << int(Qt::Key_Q) << int(Qt::AltModifier);
    QTest::newRow("Shift+Ctrl+F5") << (0x2000 | 0x4000 | 0x74) << int(Qt::Key_F5)
                                   << int(Qt::ShiftModifier | Qt::ControlModifier);
    // Two Qt keys lead to 0x0D, Key_Return and the keypad's Key_Enter (see modifierFlags), but the
    // way back gives Key_Return. Key_Enter therefore cannot be a row here, as these rows must hold
    // in both directions.
    QTest::newRow("Enter") << 0x0D << int(Qt::Key_Return) << 0;
    QTest::newRow("Del") << 0x2E << int(Qt::Key_Delete) << 0;
    QTest::newRow("PgUp") << 0x21 << int(Qt::Key_PageUp) << 0;
}

void TestHotKeyText::qtKeyConversion()
{
    QFETCH(int, shortCut);
    QFETCH(int, qtKey);
    QFETCH(int, qtModifiers);
    int key = 0, modifiers = 0;
    QVERIFY(KShortCutToQtKey(shortCut, key, modifiers));
    QCOMPARE(key, qtKey);
    QCOMPARE(modifiers, qtModifiers);
    QCOMPARE(KQtKeyToShortCut(qtKey, qtModifiers), shortCut);
}

void TestHotKeyText::modifierFlags()
{
    // The keypad flag and the Meta key do not make another shortcut.
    QCOMPARE(KQtKeyToShortCut(Qt::Key_Q, Qt::AltModifier | Qt::KeypadModifier | Qt::MetaModifier), 32849);
    QCOMPARE(KQtKeyToShortCut(Qt::Key_Enter, Qt::KeypadModifier), 0x0D);
    QCOMPARE(KQtKeyToShortCut(Qt::Key_Semicolon, Qt::AltModifier), 0);
    QCOMPARE(KQtKeyToShortCut(Qt::Key_F25, 0), 0);
    int key = 0, modifiers = 0;
    QVERIFY(!KShortCutToQtKey(0, key, modifiers));
    // A failed conversion still writes the key: it becomes Key_unknown and does not keep the 0 it
    // came in with.
    QCOMPARE(key, int(Qt::Key_unknown));
}

// A hot key needs a named key together with Ctrl or Alt. Shift does not count by itself, so 0x2000
// | 0x51 is refused, while 0xA000 | 0x4B, which is Shift (0x2000) and Alt (0x8000) with K, passes.
// Bare Q and F7 have a text but are no hot keys.
void TestHotKeyText::hotKeyCombinations_data()
{
    QTest::addColumn<int>("shortCut");
    QTest::addColumn<bool>("hotKey");
    QTest::newRow("Alt+Q") << 32849 << true;
    QTest::newRow("Ctrl+F5") << (0x4000 | 0x74) << true;
    QTest::newRow("Shift+Ctrl+Alt+Home") << (0xE000 | 0x24) << true;
    QTest::newRow("Shift+Alt+K") << (0xA000 | 0x4B) << true;
    QTest::newRow("bare Q") << 0x51 << false;
    QTest::newRow("Shift+Q") << (0x2000 | 0x51) << false;
    QTest::newRow("bare F7") << 0x76 << false;
    QTest::newRow("none") << 0 << false;
    QTest::newRow("Alt without a key") << 0x8000 << false;
    QTest::newRow("Alt with an unnamed key") << (0x8000 | 0xBA) << false;
}

void TestHotKeyText::hotKeyCombinations()
{
    QFETCH(int, shortCut);
    QFETCH(bool, hotKey);
    QCOMPARE(KIsHotKeyCombination(shortCut), hotKey);
}

// The conversions work on numbers and strings alone, so no display is needed.
QTEST_GUILESS_MAIN(TestHotKeyText)
#include "tst_hotkeytext.moc"
