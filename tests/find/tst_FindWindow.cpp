// The find window in the main window (offscreen): the find hot key and its
// setting, "Find..." in the tray menu, the keys of the window, and the
// previous list searched while a rebuild runs. Starts go to a stand-in.

#include "infrastructure/Kovra.Utils.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/Kovra.Launcher.UI.FindWindow.h"
#include "shell/UnitMDIMain.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>
#include <QtTest>

#include "common/KMainWindowFixture.h"
#include "common/KTestFiles.h"

// Drives the find window from outside, as a user would: a test writes its group or settings files
// into the fixture's directory, builds a main window with NewForm, then sends keys, clicks or menu
// choices and compares what the lists and labels show. Files have to be written before NewForm,
// because the form reads them while it comes up. Nothing is really launched; starts collect as
// strings in FStarter->Started and grabbed keys collect in FHotKeys, and both are read by
// position. One test builds a find window of its own instead, to control the services it gets.
class TestFindWindow : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hotKeyOpensTheWindowAtThePointer();
    // QtTest pairs a data function with its test by the _data suffix, so the two names have to
    // change together.
    void hotKeySetting_data();
    void hotKeySetting();
    void trayEntryOpensTheWindow();
    void keys();
    void recentStartComesFirst();
    void rebuildSearchesThePreviousList();
    void startsRefusedWhileTheUpdateRuns_data();
    void startsRefusedWhileTheUpdateRuns();
    void pathLineShowsItsUnderscores_data();
    void pathLineShowsItsUnderscores();

private:
    // Only joins the path. Folders below the fixture's directory have to be made with mkpath
    // before a file is written there.
    QString File(const QString &aName) const { return FDir->filePath(aName); }
    // When the find key is turned off or rejected, position 0 holds the menu's key instead, so
    // check the size of FHotKeys before using this.
    TKFakeHotKey *FindKey() const { return FHotKeys.value(0); } // grabbed before the menu's key
    QStringList ResultCaptions(TKFindWindow *aWindow) const;
    void WriteGroups();
};

// QtTest runs init and cleanup around every test function and also around every data row, so no
// row can build on the form or files of the row before.
void TestFindWindow::init() { InitMainWindow(); }

void TestFindWindow::cleanup() { CleanupMainWindow(); }

// Captions in the order shown, so a comparison with a list checks the ranking as well as the
// matches.
QStringList TestFindWindow::ResultCaptions(TKFindWindow *aWindow) const
{
    QStringList captions;
    for (int i = 0; i < aWindow->lstResults->count(); ++i)
        captions << aWindow->lstResults->item(i)->text();
    return captions;
}

// Two programs that never ask for a parameter, one run as administrator
// never (its own setting), and a folder of documents.
void TestFindWindow::WriteGroups()
{
    // Making docs/sub also makes docs, which the PDF on the next line needs.
    QDir().mkpath(File("docs/sub"));
    WriteAll(File("docs/budget plan.pdf"), "x");
    // The trailing slash matters: the folder comes back unchanged in the start strings that keys()
    // expects.
    const QString tools = FDir->path() + "/tools/";
    QDir().mkpath(tools);
    // Alpha has no label, while Beta's Display_Label puts it in a "Build tools" submenu, which
    // recentStartComesFirst opens by that name. The two scripts are not created, since the tests
    // only compare what reaches the starter.
    const QByteArray groups = "[Tool Alpha]\r\nGroup_Type=0\r\nExecutable_Name=alpha.sh\r\nIs_Fixed_Param=1\r\n"
                              "Fixed_Param=--fast\r\nRun_As_Admin=0\r\nSource_Folder=" + tools.toUtf8() + "\r\n"
                              "[Tool Beta]\r\nGroup_Type=0\r\nExecutable_Name=beta.sh\r\nIs_Fixed_Param=1\r\n"
                              "Run_As_Admin=2\r\nSource_Folder=" + tools.toUtf8() + "\r\nDisplay_Label=Build tools\r\n"
                              "[Papers]\r\nGroup_Type=1\r\nFile_Mask=*.*\r\nIs_Fixed_Param=1\r\nSource_Folder=" +
                              File("docs/").toUtf8() + "\r\n";
    WriteAll(File("Group.kini"), groups);
}

void TestFindWindow::hotKeyOpensTheWindowAtThePointer()
{
    WriteGroups();
    TFormMDIMain *form = NewForm();
    // One key for the find window and one for the tray menu. The count is checked first because
    // FindKey and value(1) below rely on both being there.
    QCOMPARE(FHotKeys.size(), 2);
    QVERIFY(form->FindHotKeyAvailable());
    QCOMPARE(FindKey()->Key, int(Qt::Key_Q));
    QCOMPARE(FindKey()->Modifiers, int(Qt::ControlModifier | Qt::AltModifier));
    // The settings group is not on screen here, so isVisible would be false in any case;
    // isVisibleTo tells whether the label itself is hidden.
    QVERIFY(!form->lblFindHotKeyStatus->isVisibleTo(form->grpSettings));
    QVERIFY(form->ApplicationEventsActivate());

    // The pointer moves before the key is pressed, as the window is expected at the place the
    // pointer has at that moment.
    QCursor::setPos(QPoint(40, 50));
    FindKey()->Press();
    TKFindWindow *window = form->FindWindow();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->pos(), QCursor::pos());
    QVERIFY(window->edtFind->hasFocus());
    QVERIFY(window->edtFind->text().isEmpty());
    QCOMPARE(window->lstResults->count(), 0);

    // The menu's own key still opens the menu.
    window->close();
    // The find key is grabbed first, so the menu's key is at position 1.
    FHotKeys.value(1)->Press();
    QTRY_VERIFY(form->PopupMenuTray->isVisible());
    form->PopupMenuTray->close();
}

void TestFindWindow::hotKeySetting_data()
{
    QTest::addColumn<QByteArray>("advanced");
    QTest::addColumn<bool>("works");
    // Counts the keys the form tried to grab, the menu's included: 2 when the find key was tried,
    // even if the grab then failed as in the first row, and 1 when the setting ruled it out
    // beforehand.
    QTest::addColumn<int>("grabbed");
    QTest::addColumn<QString>("status");
    QTest::newRow("taken by another program")
        << QByteArray() << false << 2 << "The find hot key Ctrl+Alt+Q is not available: taken by another program";
    // An empty value differs from a missing line: it switches the key off without any status text,
    // while a missing line gives Ctrl+Alt+Q.
    QTest::newRow("turned off") << QByteArray("FindHotKey=\r\n") << true << 1 << "";
    // Lower case and an unusual order of the modifiers must be accepted.
    QTest::newRow("another key") << QByteArray("FindHotKey=shift+ctrl+f\r\n") << true << 2 << "";
    QTest::newRow("the menu's key") << QByteArray("FindHotKey=Alt+Q\r\n") << true << 1
                                    << "The find hot key Alt+Q is not available: it is the hot key of the tray menu.";
    QTest::newRow("bare key") << QByteArray("FindHotKey=F\r\n") << true << 1
                              << "The find hot key F is not available: a hot key needs Ctrl or Alt.";
    QTest::newRow("not a key") << QByteArray("FindHotKey=Ctrl+Nothing\r\n") << true << 1
                               << "The find hot key Ctrl+Nothing is not available: \"Ctrl+Nothing\" is not a hot key.";
}

void TestFindWindow::hotKeySetting()
{
    QFETCH(QByteArray, advanced);
    QFETCH(bool, works);
    QFETCH(int, grabbed);
    QFETCH(QString, status);
    // Without a setting no Config.ini is written, so the first row runs on the default key.
    if (!advanced.isEmpty())
        WriteAll(File("Config.ini"), "[Advanced]\r\n" + advanced);
    // Has to be set before NewForm, because the keys are grabbed while the form is built.
    FHotKeyWorks = works;
    TFormMDIMain *form = NewForm();
    QCOMPARE(FHotKeys.size(), grabbed);
    // Both conditions are needed. "taken by another program" gives false with 2 keys, "turned off"
    // gives true with 1, and neither leaves a usable find key; "another key" gives true with 2 and
    // does.
    QCOMPARE(form->FindHotKeyAvailable(), works && grabbed == 2);
    QCOMPARE(form->FindHotKeyStatusText(), status);
    QCOMPARE(form->lblFindHotKeyStatus->text(), status);
    QCOMPARE(form->lblFindHotKeyStatus->isVisibleTo(form->grpSettings), !status.isEmpty());
    // The tag is a plain char pointer; the QByteArray makes this a comparison of the text rather
    // than of addresses.
    if (QTest::currentDataTag() == QByteArray("another key"))
        QCOMPARE(FindKey()->Modifiers, int(Qt::ShiftModifier | Qt::ControlModifier));
    // "Find..." works with or without the key.
    QVERIFY(form->ApplicationEventsActivate());
    form->PMItemFind->trigger();
    QTRY_VERIFY(form->FindWindow() && form->FindWindow()->isVisible());
    // Exit leaves the section as the administrator wrote it.
    const QByteArray before = advanced;
    form->PMItemExitClick();
    // Read only after the exit above, so that whatever is saved on exit is included. With no
    // setting, the default key must not turn up in the file as if someone had chosen it.
    if (!advanced.isEmpty())
        QVERIFY(ReadAll(File("Config.ini")).contains("[Advanced]\r\n" + before));
    else
        QVERIFY(!ReadAll(File("Config.ini")).contains("FindHotKey"));
}

void TestFindWindow::trayEntryOpensTheWindow()
{
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    QCOMPARE(form->PopupMenuTray->actions().first(), form->PMItemFind);
    QCOMPARE(form->PMItemFind->text(), QStringLiteral("Find..."));
    form->PopupTrayMenuAt(QPoint(30, 30));
    QTRY_VERIFY(form->PopupMenuTray->isVisible());
    // Choosing the entry with the keyboard instead of calling trigger() takes the menu's own path,
    // so the check that the menu has closed means something.
    form->PopupMenuTray->setActiveAction(form->PMItemFind);
    QTest::keyClick(form->PopupMenuTray, Qt::Key_Return);
    QTRY_VERIFY(form->FindWindow() && form->FindWindow()->isVisible());
    QVERIFY(!form->PopupMenuTray->isVisible());
}

// A single form and find window serve the whole test. Started keeps growing, so each later step
// looks at the next position, and the window pointer is used again after every close.
void TestFindWindow::keys()
{
    WriteGroups();
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    const QString tools = FDir->path() + "/tools/";

    form->FindActivated();
    TKFindWindow *window = form->FindWindow();
    QTRY_VERIFY(window->isVisible());
    // Typed in capitals to show that case does not matter.
    QTest::keyClicks(window->edtFind, "TOOL");
    QCOMPARE(ResultCaptions(window), (QStringList{"Tool Alpha", "Tool Beta"}));
    // This role holds the menu path that is shown under the caption.
    QCOMPARE(window->lstResults->item(1)->data(Qt::UserRole + 2).toString(), QStringLiteral("Build tools"));
    QVERIFY(!window->lstResults->item(0)->icon().isNull());
    QCOMPARE(window->StatusText(), QStringLiteral("2 found"));
    // The first result is current straight away, so Enter works without an arrow key.
    QCOMPARE(window->lstResults->currentRow(), 0);
    // Up and Down move within the list and stop at its ends.
    QTest::keyClick(window->edtFind, Qt::Key_Down);
    // With two rows, the second Down has nowhere to go: 0, 1, then still 1. The two Ups do the
    // same at the top.
    QTest::keyClick(window->edtFind, Qt::Key_Down);
    QCOMPARE(window->lstResults->currentRow(), 1);
    QTest::keyClick(window->edtFind, Qt::Key_Up);
    QTest::keyClick(window->edtFind, Qt::Key_Up);
    QCOMPARE(window->lstResults->currentRow(), 0);
    QCOMPARE(window->edtFind->text(), QStringLiteral("TOOL"));

    // Enter starts the entry as the menu does: its fixed parameter, normal.
    QTest::keyClick(window->edtFind, Qt::Key_Return);
    QVERIFY(!window->isVisible());
    // Each record reads file, parameters, working folder, and 1 for elevated or 0 for normal,
    // split by bars. The parameters keep their leading space.
    QCOMPARE(FStarter->Started, (QStringList{"alpha.sh| --fast|" + tools + "|0"}));

    // Shift+Enter: elevated although the group says never; the tray switch
    // stays off and the next plain start is normal again.
    form->FindActivated();
    QTRY_VERIFY(window->isVisible());
    QTest::keyClicks(window->edtFind, "alpha");
    QTest::keyClick(window->edtFind, Qt::Key_Return, Qt::ShiftModifier);
    // value() gives an empty string when the start is missing, so the comparison fails with a
    // message instead of reading past the end.
    QCOMPARE(FStarter->Started.value(1), "alpha.sh| --fast|" + tools + "|1");
    QVERIFY(!form->IsRunAsAdmin());
    form->FindActivated();
    QTest::keyClicks(window->edtFind, "alpha");
    // The Enter of the number pad is a different key code and carries a modifier of its own, which
    // must not be taken for Shift or Ctrl.
    QTest::keyClick(window->edtFind, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(FStarter->Started.value(2), "alpha.sh| --fast|" + tools + "|0");

    // Ctrl+Enter opens the folder that holds the file, and starts nothing.
    form->FindActivated();
    // The words match in different places: "papers" is the group, "budg" the start of the file
    // name.
    QTest::keyClicks(window->edtFind, "papers budg");
    QCOMPARE(ResultCaptions(window), (QStringList{"budget plan"}));
    QTest::keyClick(window->edtFind, Qt::Key_Return, Qt::ControlModifier);
    // The folder is passed as the thing to open and as the working folder, with no parameters.
    QCOMPARE(FStarter->Started.value(3), File("docs") + "||" + File("docs") + "|0");
    QCOMPARE(FStarter->Started.size(), 4);

    // Esc closes and starts nothing; Enter on no result does nothing.
    form->FindActivated();
    QTest::keyClicks(window->edtFind, "nothing like this");
    QCOMPARE(window->lstResults->count(), 0);
    QCOMPARE(window->StatusText(), QStringLiteral("0 found"));
    QTest::keyClick(window->edtFind, Qt::Key_Return);
    QVERIFY(window->isVisible());
    QTest::keyClick(window->edtFind, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QCOMPARE(FStarter->Started.size(), 4);
    // Opened again, the box is empty; a click outside closes it.
    form->FindActivated();
    QVERIFY(window->edtFind->text().isEmpty());
    QTest::keyClicks(window->edtFind, "tool");
    // The point is relative to the window, so -5, -5 lies just beyond its top left corner.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(-5, -5));
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(FStarter->Started.size(), 4);
}

void TestFindWindow::recentStartComesFirst()
{
    WriteGroups();
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    form->FindActivated();
    TKFindWindow *window = form->FindWindow();
    QTest::keyClicks(window->edtFind, "tool");
    // The order before any start, against which the later orders are compared.
    QCOMPARE(ResultCaptions(window), (QStringList{"Tool Alpha", "Tool Beta"}));
    window->close();

    // Started from the tray menu: found first from now on, also after a rebuild.
    QAction *beta = nullptr;
    for (QAction *action : form->PopupMenuTray->actions())
        if (action->menu() && action->text() == QLatin1String("Build tools")) {
            action->menu()->popup(QPoint(10, 10)); // its entries are made when it opens
            beta = action->menu()->actions().value(0);
            action->menu()->hide();
        }
    QVERIFY(beta);
    QCOMPARE(beta->text(), QStringLiteral("Tool Beta"));
    beta->trigger();
    QCOMPARE(FStarter->Started.size(), 1);
    form->UpdateApplicationList(true);
    form->FindActivated();
    QTest::keyClicks(window->edtFind, "tool");
    QCOMPARE(ResultCaptions(window), (QStringList{"Tool Beta", "Tool Alpha"}));
    window->close();

    // Started from the tree: the same.
    QTreeWidgetItem *alpha = nullptr;
    // MatchRecursive alone still asks for the exact caption, but looks below the top level too.
    for (QTreeWidgetItem *item : form->tvApplications->findItems("Tool Alpha", Qt::MatchRecursive))
        alpha = item;
    QVERIFY(alpha);
    form->tvApplications->setCurrentItem(alpha);
    form->tvApplicationsDblClick();
    QCOMPARE(FStarter->Started.size(), 2);
    form->FindActivated();
    QTest::keyClicks(window->edtFind, "tool");
    // The latest start wins: Alpha passes Beta, which was started earlier.
    QCOMPARE(ResultCaptions(window), (QStringList{"Tool Alpha", "Tool Beta"}));
    window->close();
}

void TestFindWindow::rebuildSearchesThePreviousList()
{
    WriteGroups();
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    // Written after the first list was made, so only the rebuild can find it.
    WriteAll(File("docs/budget 2027.pdf"), "x");

    QStringList during;
    QString statusDuring;
    bool opened = false;
    // The handler runs inside UpdateApplicationList, which puts the typing in the middle of the
    // rebuild.
    connect(form->AppList(), &TKAppList::ProgressShown, this, [&](int aCounter) {
        if (aCounter != 2 || opened)
            return;
        // Set before the window is opened, so that another progress signal raised meanwhile does
        // not enter this part again.
        opened = true;
        form->FindActivated();
        TKFindWindow *window = form->FindWindow();
        QTest::keyClicks(window->edtFind, "budget");
        // Copied at once, because the window moves on to the new list when the rebuild ends.
        during = ResultCaptions(window);
        statusDuring = window->StatusText();
    });
    form->UpdateApplicationList(true);
    QVERIFY(opened);
    // The list of before the rebuild, with no file of the new one.
    QCOMPARE(during, (QStringList{"budget plan"}));
    QCOMPARE(statusDuring, QStringLiteral("Updating...  1 found"));
    // Still open when the rebuild ends: it searches the new list.
    TKFindWindow *window = form->FindWindow();
    QVERIFY(window->isVisible());
    // The text typed during the rebuild is still in the box, so the new result appears without
    // another key. It may come a little later, hence the waiting comparison.
    QTRY_COMPARE(ResultCaptions(window), (QStringList{"budget 2027", "budget plan"}));
    QCOMPARE(window->StatusText(), QStringLiteral("2 found"));
    window->close();
}


void TestFindWindow::startsRefusedWhileTheUpdateRuns_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("versionCheck");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("action");
    const std::pair<const char *, std::pair<Qt::KeyboardModifiers, TKFindAction>> keys[] = {
        {"Enter", {Qt::NoModifier, TKFindAction::Start}},
        {"Shift+Enter", {Qt::ShiftModifier, TKFindAction::StartAdmin}},
        {"Ctrl+Enter", {Qt::ControlModifier, TKFindAction::OpenFolder}}};
    // Three keys times two busy states give six rows.
    for (const auto &[name, key] : keys) {
        QTest::addRow("%s, update downloading", name) << true << false << int(key.first) << int(key.second);
        QTest::addRow("%s, version check running", name) << false << true << int(key.first) << int(key.second);
    }
}

// The tray menu does not open while the launcher's update is checked or
// downloaded; the find window's keys start nothing then either, and say so.
void TestFindWindow::startsRefusedWhileTheUpdateRuns()
{
    QFETCH(bool, download);
    QFETCH(bool, versionCheck);
    QFETCH(int, modifiers);
    QFETCH(int, action);
    WriteGroups();
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    TKTrayPopupContext context;
    context.DownloadInProgress = download;
    context.VersionCheckRunning = versionCheck;
    // Ties the two rules together: the same context that keeps the tray menu shut must also hold
    // back the find window.
    QVERIFY(!TrayMenuPopupState(context, false, 0, 0, 0, false).Open);

    TKFindWindow::TServices services;
    const auto index = std::make_shared<TKFindIndex>(form->AppList()->Model().TrayMenu());
    services.Index = [index]() -> std::shared_ptr<const TKFindIndex> { return index; };
    // Captures the context by reference, so the reset further down changes the answer without
    // building a new window.
    services.MayStart = [&context] { return KStartsAllowed(context); };
    TKFindWindow window(services);
    QList<TKFindAction> chosen;
    connect(&window, &TKFindWindow::Chosen, this,
            [&chosen](IKApplicationPtr, QString, TKFindAction aAction) { chosen << aAction; });
    window.PopupAt(QPoint(10, 10));
    QTRY_VERIFY(window.isVisible());
    QTest::keyClicks(window.edtFind, "alpha");
    QCOMPARE(window.lstResults->count(), 1);
    QTest::keyClick(window.edtFind, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(chosen.count(), 0);
    QVERIFY(window.isVisible());
    QCOMPARE(window.StatusText(), QString::fromLatin1(cFindBusyText));

    // Once the update is done, the same key goes through.
    context = TKTrayPopupContext();
    // The refusal left the window open with its text and result, so pressing the key again is
    // enough.
    QTest::keyClick(window.edtFind, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(chosen, QList<TKFindAction>{TKFindAction(action)});
    QVERIFY(!window.isVisible());
    QVERIFY(FStarter->Started.isEmpty()); // the window only tells; the main window starts
}

void TestFindWindow::pathLineShowsItsUnderscores_data()
{
    QTest::addColumn<double>("pointSize");
    for (double size : {7.0, 8.0, 9.0, 10.0, 11.0, 13.5, 18.0})
        QTest::addRow("%.1f pt", size) << size;
}

// The menu path under a row's caption is drawn whole, in any font size:
// underscores, which sit below the baseline, are not cut off by the row's
// edge.
void TestFindWindow::pathLineShowsItsUnderscores()
{
    QFETCH(double, pointSize);
    // A failing check returns from the function early; the destructor puts the application font
    // back even then, so the next row starts from the usual one.
    struct TRestore {
        QFont Font = QApplication::font();
        ~TRestore() { QApplication::setFont(Font); }
    } restore;
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    // As an X desktop draws it: glyphs fitted to the pixel grid.
    font.setHintingPreference(QFont::PreferFullHinting);
    // Set before NewForm, so that the form and its list are built with this font.
    QApplication::setFont(font);
    const QString tools = FDir->path() + "/tools/";
    QDir().mkpath(tools);
    // A long run of underscores as the label gives a stroke that no other part of the row can be
    // mistaken for.
    WriteAll(File("Group.kini"), "[Tool]\r\nGroup_Type=0\r\nExecutable_Name=t.sh\r\nIs_Fixed_Param=1\r\nSource_Folder=" +
                                     tools.toUtf8() + "\r\nDisplay_Label=L____________________\r\n");
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    form->FindActivated();
    TKFindWindow *window = form->FindWindow();
    QTRY_VERIFY(window->isVisible());
    QTest::keyClicks(window->edtFind, "tool");
    QCOMPARE(window->lstResults->count(), 1);
    QCOMPARE(window->lstResults->item(0)->data(Qt::UserRole + 2).toString(), QStringLiteral("L____________________"));
    // The rectangle is in viewport coordinates, so the picture is taken from the viewport and not
    // from the list.
    const QRect row = window->lstResults->visualItemRect(window->lstResults->item(0));
    const QImage image = window->lstResults->viewport()->grab(row).toImage();
    // The underscores make one long horizontal stroke in the text's colour.
    const QColor background = image.pixelColor(image.width() - 2, image.height() / 2);
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int difference = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                                   qAbs(c.blue() - background.blue());
            // Adds up the three channel differences, so faint smoothing does not count. On white,
            // a grey of 200 gives 165 and extends the run; 210 gives 135 and ends it.
            run = difference > 150 ? run + 1 : 0;
            longest = qMax(longest, run);
        }
    }
    // Asks for the width of ten underscores, fewer than the label has, which leaves room for small
    // differences in drawing. If the row cut them off, only short strokes of letters would remain.
    const int underscores = QFontMetrics(window->lstResults->font()).horizontalAdvance(QStringLiteral("__________"));
    QVERIFY2(longest >= underscores, qPrintable(QStringLiteral("longest stroke %1 < %2").arg(longest).arg(underscores)));
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TestFindWindow)
#include "tst_FindWindow.moc"
