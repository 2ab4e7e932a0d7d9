// The desktop-facing services as far as they work without an X server:
// the hot key's refusal and key table, icons, window attention and the
// utility functions over them.

#include "platform/KApplicationIcon.h"
#include "platform/KPlatform.h"
#include "platform/Kovra.Utils.Gui.h"
#include "platform/linux/KFreedesktopIconProvider.h"
#include "platform/linux/KX11HotKey.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QInputDialog>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace kplatform;

// All tests share one temporary folder, which lasts as long as the test object. File names are
// therefore common property: gone.txt and missing.txt stand for absent files, and no test may
// create them.
class TestPlatformGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hotKeyIsRefusedInPlainWordsWithoutX11();
    void keySymsOfHotKeys_data();
    void keySymsOfHotKeys();
    void iconsByType_data();
    void iconsByType();
    void desktopEntryGivesItsOwnIcon();
    void utilityIconFunctionsFailAsCallersExpect();
    void flashBringsTheWindowBack();
    void applicationIconIsTheLaunchersOwn();
    void askTextShowsItsCaptionWhole_data();
    void askTextShowsItsCaptionWhole();

private:
    QString Write(const QString &aName, const QByteArray &aContent);
    QTemporaryDir FDir;
};

void TestPlatformGui::initTestCase()
{
    // A failure here keeps the other tests from running, which matters because those for icons
    // build their paths in this folder.
    QVERIFY(FDir.isValid());
}

// Creates or overwrites a file in the shared folder and returns its full path, or an empty string
// if it can't be opened. The local QFile closes on return, so the content is flushed before the
// caller hands the path to the code under test.
QString TestPlatformGui::Write(const QString &aName, const QByteArray &aContent)
{
    QFile file(FDir.filePath(aName));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(aContent);
    return file.fileName();
}

void TestPlatformGui::hotKeyIsRefusedInPlainWordsWithoutX11()
{
    // The answers expected below belong to the offscreen platform, so the test has to be started
    // with that Qt platform plugin and stops here under another.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    std::unique_ptr<IHotKey> hotKey = Platform().createHotKey(nullptr);
    QCOMPARE(hotKey->Way(), HotKeyWay::DesktopBinding);
    QVERIFY(!hotKey->Register(Qt::Key_Q, Qt::AltModifier));
    // It names the command the desktop's own key binding has to run.
    const QString program = QCoreApplication::applicationFilePath();
    // No purpose was set on this key, so the message falls back to the --menu option. The second
    // key below sets the purpose "find", and its message names --find instead.
    QCOMPARE(hotKey->ErrorText(), QStringLiteral("This desktop gives programs no global hot key: bind the key to "
                                                 "\"%1 --menu\" in the desktop's keyboard settings.")
                                      .arg(program));
    std::unique_ptr<IHotKey> findKey = Platform().createHotKey(nullptr);
    findKey->SetPurpose(QStringLiteral("find"), QStringLiteral("Find an item to start"));
    QVERIFY(!findKey->Register(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier));
    QVERIFY(findKey->ErrorText().contains(QStringLiteral("\"%1 --find\"").arg(program)));
}

void TestPlatformGui::keySymsOfHotKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<uint>("keySym");
    // Qt::Key_Q has the code of the capital letter, 0x51, while the expected keysym is that of the
    // small one, 0x71.
    QTest::newRow("letter is looked up lower case") << int(Qt::Key_Q) << uint('q');
    QTest::newRow("digit") << int(Qt::Key_5) << uint('5');
    QTest::newRow("space") << int(Qt::Key_Space) << 0x20u;
    // The function keys are numbered in a row: F12 is F1 plus 11, and 0xffbe + 11 = 0xffc9.
    QTest::newRow("F1") << int(Qt::Key_F1) << 0xffbeu;
    QTest::newRow("F12") << int(Qt::Key_F12) << 0xffc9u;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0xff50u;
    QTest::newRow("PgDn") << int(Qt::Key_PageDown) << 0xff56u;
    QTest::newRow("Del") << int(Qt::Key_Delete) << 0xffffu;
    QTest::newRow("BkSp") << int(Qt::Key_Backspace) << 0xff08u;
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0xff0du;
    // Zero is X11's NoSymbol, the answer for a key the table does not hold.
    QTest::newRow("no keysym known") << int(Qt::Key_LaunchMail) << 0u;
}

void TestPlatformGui::keySymsOfHotKeys()
{
    QFETCH(int, key);
    QFETCH(uint, keySym);
    // KeySym is an unsigned long in Xlib, whereas QCOMPARE wants both sides of one type, hence the
    // cast.
    QCOMPARE(uint(X11HotKey::KeySymForQtKey(key)), keySym);
}

void TestPlatformGui::iconsByType_data()
{
    QTest::addColumn<QString>("name"); // empty: the temporary folder itself
    QTest::addColumn<bool>("make");
    // The two expectations differ for a file without extension and for a folder: FetchIcon finds
    // nothing of their own, yet FetchAssociatedIcon still gives a picture. For a missing file both
    // come back null.
    QTest::addColumn<bool>("ownIcon");
    QTest::addColumn<bool>("associatedIcon");
    QTest::newRow("text file") << QStringLiteral("readme.txt") << true << true << true;
    QTest::newRow("archive") << QStringLiteral("build_1.2.3.zip") << true << true << true;
    QTest::newRow("no extension") << QStringLiteral("program") << true << false << true;
    QTest::newRow("missing file") << QStringLiteral("gone.txt") << false << false << false;
    QTest::newRow("folder") << QString() << true << false << true;
}

void TestPlatformGui::iconsByType()
{
    QFETCH(QString, name);
    QFETCH(bool, make);
    QFETCH(bool, ownIcon);
    QFETCH(bool, associatedIcon);
    // An empty name selects the folder, which exists already; that is why the next step writes a
    // file only for a row with a name.
    const QString path = name.isEmpty() ? FDir.path() : FDir.filePath(name);
    if (make && !name.isEmpty())
        QVERIFY(!Write(name, "PK\x05\x06 content").isEmpty());
    FreedesktopIconProvider provider;
    // Only the presence of an icon is compared, since its looks depend on the icon theme
    // installed.
    QCOMPARE(!provider.FetchIcon(path).isNull(), ownIcon);
    QCOMPARE(!provider.FetchAssociatedIcon(path).isNull(), associatedIcon);
}

void TestPlatformGui::desktopEntryGivesItsOwnIcon()
{
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString png = FDir.filePath(QStringLiteral("red.png"));
    QVERIFY(red.save(png));
    // Two decoys surround the right line: a localised Icon[de] before it and an Icon key in
    // another group after it. A reader that takes the first or the last Icon it meets does not
    // reach the red picture.
    const QString entry = Write(QStringLiteral("tool.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Tool\nIcon[de]=nothing\nIcon=" +
                                    png.toUtf8() + "\nExec=tool\n[Other]\nIcon=wrong\n");
    const QIcon icon = FreedesktopIconProvider().FetchIcon(entry);
    QVERIFY(!icon.isNull());
    // The colour in the middle of the 16 pixel picture shows that the entry's own file was loaded;
    // a generic icon would also pass the null check.
    QCOMPARE(icon.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

void TestPlatformGui::utilityIconFunctionsFailAsCallersExpect()
{
    const QString text = Write(QStringLiteral("a.txt"), "x");
    QIcon icon;
    FetchIcon(text, icon);
    QVERIFY(!icon.isNull());

    // Starts out as a valid icon, so that the check after the exception can tell an untouched icon
    // from a cleared one.
    QIcon kept = icon;
    QVERIFY_THROWS_EXCEPTION(EKOSError, FetchIcon(FDir.filePath(QStringLiteral("missing.txt")), kept));
    QVERIFY(!kept.isNull()); // a failed fetch leaves the caller's icon alone

    // The same missing file, but the other contract: FetchAssociatedIcon throws nothing and clears
    // the caller's icon, so callers have to test for null.
    QIcon associated = icon;
    FetchAssociatedIcon(FDir.filePath(QStringLiteral("missing.txt")), associated);
    QVERIFY(associated.isNull());
}

// The tray and every window show the launcher's own picture at each size a
// panel or a window list asks for: the menu bars and the start arrow.
void TestPlatformGui::applicationIconIsTheLaunchersOwn()
{
    const QIcon icon = KApplicationIcon();
    QVERIFY(!icon.isNull());
    for (const int size : {16, 24, 32, 48, 256}) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // Positions are fractions of the edge, so one set of points serves all sizes: (0.35, 0.28)
        // is pixel (5, 4) at 16 and (89, 71) at 256. The points must stay inside their shapes even
        // at 16 pixels.
        const auto at = [&](double x, double y) { return image.pixelColor(int(x * size), int(y * size)); };
        QCOMPARE(at(0.35, 0.28), QColor(Qt::white)); // the first menu bar
        const QColor face = at(0.1, 0.5);
        // Face and arrow are tested by colour ranges, which leaves room for shading and smoothed
        // edges; the menu bar above must be pure white.
        QVERIFY2(face.blue() > face.red() + 60, qPrintable(face.name()));
        const QColor arrow = at(0.72, 0.5);
        QVERIFY2(arrow.red() > 200 && arrow.blue() < 120, qPrintable(arrow.name()));
    }
    QCOMPARE(KApplicationId(), QStringLiteral("org.kovra.Launcher"));
}

void TestPlatformGui::flashBringsTheWindowBack()
{
    QWidget window;
    window.show();
    window.showMinimized();
    // The minimised state may come only with later events, so the test waits for it; otherwise the
    // restoring below could pass without having done anything.
    QTRY_VERIFY(window.isMinimized());
    KFlashWindow(&window);
    // The window must be restored by the time KFlashWindow returns. Becoming the active window may
    // take further events, so that alone is waited for.
    QVERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), &window);
}

void TestPlatformGui::askTextShowsItsCaptionWhole_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("note name") << QStringLiteral("Copy clipboard");
    QTest::newRow("template name") << QStringLiteral("Save Template");
    QTest::newRow("long caption") << QStringLiteral("A caption much longer than the prompt and its text box");
}

// The one-line prompt is wide enough for the window manager to show its
// caption whole, and gives back what was typed.
void TestPlatformGui::askTextShowsItsCaptionWhole()
{
    QFETCH(QString, caption);
    // Stays at -1 if the dialog was never caught, which fails the width checks at the end.
    int width = -1;
    QString shownCaption;
    QString proposal;
    // KAskText returns only when its dialog closes, so the test acts from a timer that fires
    // inside the dialog's own event loop. It has to be started before the call.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        // On early ticks the dialog may not exist or not be visible yet; the tick then does
        // nothing and the next one, 10 ms later, looks again.
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped first, so no later tick touches a dialog that is closing. Width, caption and
        // proposal are read before accept, because the dialog is out of reach once KAskText has
        // returned.
        poll.stop();
        width = dialog->frameGeometry().width();
        shownCaption = dialog->windowTitle();
        proposal = dialog->textValue();
        dialog->setTextValue(QStringLiteral("typed"));
        dialog->accept();
    });
    poll.start();
    bool ok = false;
    const QString text = KAskText(nullptr, caption, QStringLiteral("Name"), QStringLiteral("proposal"), &ok);
    QVERIFY(ok);
    QCOMPARE(text, QStringLiteral("typed"));
    QCOMPARE(proposal, QStringLiteral("proposal"));
    QCOMPARE(shownCaption, caption);
    QVERIFY2(width >= KWindowTitleWidth(caption), qPrintable(QStringLiteral("%1 < %2").arg(width).arg(KWindowTitleWidth(caption))));
    // Wider than the caption alone in any font the desktop may use.
    QVERIFY(width > QFontMetrics(QApplication::font()).horizontalAdvance(caption) * 5 / 4);
}

// Creates a full QApplication, which the widgets, pixmaps and the input dialog here depend on.
QTEST_MAIN(TestPlatformGui)
#include "tst_platformgui.moc"
