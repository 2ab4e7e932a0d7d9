// With two monitors, the windows the launcher opens from the tray or a hot
// key open on the monitor under the pointer, not on the primary one: the
// main window (Show/Hide), the parameter browser, the note browser. Two
// screens side by side on the offscreen platform (its configuration file).

#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.UI.ClipboardBrowser.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"
#include "shell/UnitMDIMain.h"

#include "common/KMainWindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QtTest>

namespace {

const QRect cLeft(0, 0, 1280, 1024);
const QRect cRight(1280, 0, 1920, 1080);

QRect ScreenAt(const QPoint &aPoint)
{
    QScreen *screen = QGuiApplication::screenAt(aPoint);
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

class TestPointerScreen : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init() { InitMainWindow(); }
    void cleanup() { CleanupMainWindow(); }

    void twoScreens()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), cLeft);
    }

    void windowsOpenOnThePointersScreen_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::newRow("pointer on the second screen") << QPoint(2200, 500);
        QTest::newRow("pointer on the primary screen") << QPoint(300, 300);
    }

    void windowsOpenOnThePointersScreen()
    {
        QFETCH(QPoint, pointer);
        const QRect area = ScreenAt(pointer);
        QVERIFY(area.isValid());
        QCursor::setPos(pointer);
        QCOMPARE(QCursor::pos(), pointer);
        TFormMDIMain *form = NewForm();

        // Show/Hide from the tray: the hidden main window comes up there.
        QVERIFY(!form->isVisible());
        form->PMItemShowHideClick();
        QVERIFY(form->isVisible());
        QVERIFY2(area.contains(form->frameGeometry()),
                 qPrintable(QStringLiteral("main window at %1,%2").arg(form->x()).arg(form->y())));
        form->PMItemShowHideClick();
        QVERIFY(!form->isVisible());

        TFormParameterBrowser browser(nullptr, nullptr);
        QVERIFY2(area.contains(browser.frameGeometry()),
                 qPrintable(QStringLiteral("parameter browser at %1,%2").arg(browser.x()).arg(browser.y())));
        TKClipboardItems notes(FDir->filePath(QStringLiteral("ClpBrd.kdat")));
        TFormClipboardBrowser noteBrowser(nullptr, notes);
        QVERIFY2(area.contains(noteBrowser.frameGeometry()),
                 qPrintable(QStringLiteral("note browser at %1,%2").arg(noteBrowser.x()).arg(noteBrowser.y())));
    }

    // Shown again from the tray after the user moved the pointer to the
    // other screen, the main window follows it; on the same screen it stays
    // where it was.
    void mainWindowFollowsThePointer()
    {
        QCursor::setPos(QPoint(300, 300));
        TFormMDIMain *form = NewForm();
        form->PMItemShowHideClick();
        form->move(40, 60);
        form->PMItemShowHideClick();
        form->PMItemShowHideClick();
        QCOMPARE(form->pos(), QPoint(40, 60));
        form->PMItemShowHideClick();
        QCursor::setPos(QPoint(2200, 500));
        form->PMItemShowHideClick();
        QVERIFY(cRight.contains(form->frameGeometry()));
    }
};

int main(int argc, char *argv[])
{
    // The offscreen platform with two screens: the primary one at the left.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1},
        {"name": "right", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestPointerScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pointerscreen.moc"
