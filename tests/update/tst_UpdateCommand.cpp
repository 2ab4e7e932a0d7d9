// Help > "Check for update" in the main window, against a real HTTP server
// on 127.0.0.1, with the real message boxes, task dialog and download
// window, under the program's own application object (so an error that
// escapes reaches the error dialog as it would for the user); the executable
// it replaces is a copy in a scratch folder.

#include "UpdateFixture.h"
#include "downloader/LoopbackServer.h"
#include "notes/NoteUiFixture.h"

#include "infrastructure/BackgroundWorker.h"
#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.Update.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/Kovra.Launcher.UI.FindWindow.h"
#include "shell/UnitMDIMain.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>

namespace {

// One text stands for unusable version files, server errors and time-outs alike; the rows of
// latestVersionOrNoConnection_data expect it for each of these.
const QString cConnect = QStringLiteral("Cannot connect to server.\nPlease check your internet connection");
const QString cNewVersion = QStringLiteral("New version of application is available.\nDo you want to update ?");

// Notes every time the error dialog opens, with the error it shows, and
// closes it with OK as the user would.
class TKErrorDialogWatch : public QObject {
public:
    // The boxes run their own event loops while the command is still on the stack, so a timer is
    // what gets a turn to look for the dialog. The 10 ms poll starts with the object and ends with
    // it, as FTimer is a member.
    TKErrorDialogWatch()
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            // The dialog has to be the active modal widget as well as exist, so OK is not clicked
            // before it is shown or while another box lies on top of it.
            TFormExceptionHandler *dialog = varErrorFrame;
            if (!dialog || QApplication::activeModalWidget() != dialog)
                return;
            // Keeps the first line of the technical text: "Cannot open\nat 12" is noted as "Cannot
            // open". It is read before the click closes the dialog.
            Errors << dialog->memTechnical->toPlainText().section(QLatin1Char('\n'), 0, 0);
            dialog->btnOK->click();
        });
        FTimer.start();
    }
    // Read by cleanup(), which fails the test when the list is not empty.
    QStringList Errors;

private:
    QTimer FTimer;
};

// Notes each program start instead of making it.
class TKStartRecorder : public kplatform::IProcessStarter {
public:
    // Reports success so the caller goes on as after a real start. The callback has no name here
    // and is never called.
    kplatform::StartResult Start(const QString &aExecutable, const QString &, const QString &, bool,
                                 std::function<void()>) override
    {
        Started << aExecutable;
        return {kplatform::StartStatus::Started, {}};
    }
    QStringList Started;
};

} // namespace

// Each test publishes files with Publish(), builds the main window with NewForm(), lists the
// expected box answers in a TKModalScript and then calls Check(), which returns when the command
// has ended. What happens in between can be watched only from timers, as the command blocks the
// test function. The order matters: the server must run before NewForm() asks for its address, and
// the script must be filled before Check(). Results are judged by running the executable in the
// scratch folder and asking its version.
class TestUpdateCommand : public QObject {
    Q_OBJECT
private:
    // Declared first, so it is destroyed last, after the form and the server that use the folder.
    // init() replaces it for each test, which removes the folder of the test before.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TLoopbackServer> FServer;
    std::unique_ptr<TFormMDIMain> FForm;
    std::unique_ptr<TKErrorDialogWatch> FErrorDialog;
    // One key pair for the whole run: NewForm() writes its public half to the settings and
    // Publish() signs with it.
    TKTestKeys FKeys;
    QString FExe;

    // Both the folder the server is started on and the place where Publish() puts files; a test
    // damages a package by changing files here.
    QString Root() const { return FDir->filePath(QStringLiteral("server")); }
    QString ProgramFolder() const { return FDir->filePath(QStringLiteral("program")); }

    // The server's files: the version file, and a package of aVersion split
    // by zip into parts (signed unless aSign is false).
    void Publish(const QByteArray &aVersionFile, const QByteArray &aVersion = QByteArray(), bool aSplit = true,
                 bool aWithExecutable = true, bool aSign = true)
    {
        KWriteFile(Root() + QStringLiteral("/Kovra_App_Version.txt"), aVersionFile);
        // Without a package version the version file alone is served, which is enough for tests
        // that stop before a download.
        if (aVersion.isEmpty())
            return;
        const QString src = FDir->filePath(QStringLiteral("src-") + QString::fromLatin1(aVersion) +
                                           (aSplit ? QStringLiteral("-split") : QStringLiteral("-one")));
        const QStringList parts = KMakePackage(src, {{QStringLiteral("data.bin"), KNoise(150000, 11)}}, aVersion, aSplit,
                                               aWithExecutable);
        // A failed check returns from this helper, not from the test that called it. Three files
        // are needed in the split form because tests remove or cut Launcher.z01 and Launcher.z02
        // by name.
        QCOMPARE(parts.size(), aSplit ? 3 : 1);
        // Files of an earlier package go first: QFile::copy does not overwrite, and a leftover
        // Launcher.z01 would be listed as a part of a new package that has none. The pattern
        // matches the signature too, but not the version file.
        for (const QString &old : QDir(Root()).entryList({QStringLiteral("Launcher.*")}))
            QFile::remove(Root() + QLatin1Char('/') + old);
        for (const QString &part : parts)
            QVERIFY(QFile::copy(part, Root() + QLatin1Char('/') + QFileInfo(part).fileName()));
        // The signature is made over the parts in the source folder, whose bytes are those just
        // copied. The other branch signs with a key pair made on the spot, so a signature is there
        // but does not belong to the key in the settings.
        if (aSign)
            FKeys.Sign(parts, Root() + QStringLiteral("/Launcher.zip.sig"));
        else
            TKTestKeys().Sign(parts, Root() + QStringLiteral("/Launcher.zip.sig"));
    }

    // Writes the settings before the window is built on that folder. With aWithKey false the
    // UpdatePublicKey entry is there but has no value. FForm owns the result; a second call builds
    // the new window before the old one is deleted, so a test that needs them apart resets FForm
    // first.
    TFormMDIMain *NewForm(const QString &aBasePath = QStringLiteral("/files"), bool aWithKey = true)
    {
        KWriteFile(ProgramFolder() + QStringLiteral("/Config.ini"),
                   "[Advanced]\nUpdateServerURL=" + FServer->Url(aBasePath).toLatin1() +
                       "\nUpdatePublicKey=" + (aWithKey ? FKeys.PublicBase64().toLatin1() : QByteArray()) + "\n");
        FForm = std::make_unique<TFormMDIMain>(ProgramFolder());
        FForm->AppList()->SetPauses(0, 0);
        return FForm.get();
    }

    // Runs the command with the boxes answered as aScript says.
    void Check(TKModalScript &aScript)
    {
        // The click returns only after the last box is closed, so the script can be checked at
        // once. A script with answers left over means the command took a shorter path than
        // expected.
        FForm->PMItemCheckforupdateClick();
        QVERIFY2(aScript.Finished(), "a box that was expected did not come");
    }

private slots:
    // Gives each test its own folder, program, server and error watch, so nothing installed or
    // noted by one test reaches the next.
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(Root());
        QDir().mkpath(ProgramFolder());
        FExe = ProgramFolder() + QStringLiteral("/Kovra_Launcher");
        // The same version the launcher reports for itself, so 1000132 on the server means "up to
        // date" and 1000133 means "newer".
        KWriteFile(FExe, KVersionProgram("1.0.1.32"), true);
        // Makes the copy the file to be updated, in place of the test's own executable; cleanup()
        // clears it again.
        KSetStartupExecutable(FExe);
        // The variable belongs to the whole process, so every init() points it at the new folder.
        qputenv("XDG_CONFIG_HOME", FDir->filePath(QStringLiteral("xdg-config")).toLocal8Bit());
        // Fresh services for each test also drop the start recorder that
        // findWindowStartsNothingWhileChecking() puts in.
        kplatform::Platform() = kplatform::NullServices();
        // In milliseconds; the second value bounds the requests for package parts. Tests that need
        // a short or a long wait set their own values after this.
        KSetUpdateTimeouts(5000, 5000);
        FServer = std::make_unique<TLoopbackServer>();
        QVERIFY(FServer->Start(Root()));
        FErrorDialog = std::make_unique<TKErrorDialogWatch>();
    }
    void cleanup()
    {
        // Every outcome of the command is one of its own boxes; the error
        // dialog ("a software error has occurred") is never one of them.
        const QStringList errors = std::exchange(FErrorDialog, nullptr)->Errors;
        // The watch is already gone at this point: its list was copied before the temporary that
        // owned it ended.
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        // The window goes before the server, so it is not left using an address that no longer
        // answers.
        FForm.reset();
        FServer.reset();
        KSetStartupExecutable(QString());
    }

    void latestVersionOrNoConnection_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QByteArray>("versionFile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        // The icons travel through the data table as int, so the test casts the icon it saw to int
        // as well.
        const int info = QMessageBox::Information, critical = QMessageBox::Critical;
        const QString latest = QStringLiteral("You have the latest version 1.0.1.32");
        QTest::newRow("same version") << "/files" << QByteArray("Kovra_Launcher=1000132\n") << latest << info;
        // A lower number offers no step back to the older version. The odd letter case shows that
        // the entry's name is matched without regard to case.
        QTest::newRow("older version") << "/files" << QByteArray("kovra_LAUNCHER=1000131\n") << latest << info;
        // The server answers here, but the dotted form is not a number, so the user gets the same
        // box as for a lost connection.
        QTest::newRow("not a number") << "/files" << QByteArray("Kovra_Launcher=1.0.1.33\n") << cConnect << critical;
        QTest::newRow("no entry") << "/files" << QByteArray("Other=2000000\n") << cConnect << critical;
        QTest::newRow("binary") << "/files" << KNoise(4000, 3) << cConnect << critical;
        // The version file holds a newer number, so the row would ask about an update if the file
        // were used despite the error status.
        QTest::newRow("server error 500") << "/error500" << QByteArray("Kovra_Launcher=2000000\n") << cConnect << critical;
        QTest::newRow("server hangs") << "/hang" << QByteArray() << cConnect << critical;
    }
    void latestVersionOrNoConnection()
    {
        QFETCH(QString, basePath);
        QFETCH(QByteArray, versionFile);
        QFETCH(QString, message);
        QFETCH(int, icon);
        // Shorter than the 5000 of init(), so the "server hangs" row ends soon.
        KSetUpdateTimeouts(800, 800);
        Publish(versionFile);
        NewForm(basePath);
        QSignalSpy ended(FForm.get(), &TFormMDIMain::EndRequested);
        TKModalScript script;
        // One box per row: no question may come before or after it.
        script.Box(QMessageBox::Ok);
        Check(script);
        QCOMPARE(script.Seen.at(0).Text, message);
        QCOMPARE(int(script.Seen.at(0).Icon), icon);
        // With nothing installed the program is not asked to end.
        QCOMPARE(ended.count(), 0);
        QCOMPARE(KRunVersionProgram(FExe), QStringLiteral("1.0.1.32"));
    }

    void newerVersionDeclined()
    {
        // 1000133 is above 1000132, so the question comes; the package is complete and signed, so
        // declining is the only reason that nothing is installed.
        Publish("Kovra_Launcher=1000133\n", "1.0.1.33");
        NewForm();
        TKModalScript script;
        script.Box(QMessageBox::No);
        Check(script);
        QCOMPARE(script.Seen.at(0).Text, cNewVersion);
        QCOMPARE(script.Seen.at(0).Icon, QMessageBox::Warning);
        // No is the default, so pressing Enter by habit does not start an update.
        QCOMPARE(script.Seen.at(0).DefaultButton, QMessageBox::No);
        QVERIFY(!QFile::exists(KUpdatePackageFile(FExe)));
        QCOMPARE(KRunVersionProgram(FExe), QStringLiteral("1.0.1.32"));
    }

    void updatesFromASplitSignedPackage()
    {
        Publish("Kovra_Launcher=1000133\n", "1.0.1.33");
        NewForm();
        QSignalSpy ended(FForm.get(), &TFormMDIMain::EndRequested);
        // The tray menu stays shut while the package downloads.
        bool sawDownload = false, trayOpened = false;
        // Check() blocks below, but the timer still fires inside the event loops of the modal
        // windows, which is how the test acts during the download.
        QTimer tray;
        tray.setInterval(100);
        connect(&tray, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            // Counts only ticks at which the download window is on top and the form itself says
            // that it is downloading; ticks during the question or the final box are passed over.
            if (!modal || modal->windowTitle() != QLatin1String("Download Manager") || !FForm->IsUpdateDownloading())
                return;
            sawDownload = true;
            FForm->PopupTrayMenuAt(QPoint(10, 10));
            // One opening at any tick is enough to fail. The menu is closed after each try, so one
            // that did open does not stay in the way.
            trayOpened = trayOpened || FForm->PopupMenuTray->isVisible();
            FForm->PopupMenuTray->close();
        });
        tray.start();
        TKModalScript script;
        script.Box(QMessageBox::Yes).Box(QMessageBox::Ok);
        Check(script);
        tray.stop();
        // Without this the tray check would pass even if no tick had fallen into the download.
        QVERIFY(sawDownload);
        QVERIFY(!trayOpened);
        QCOMPARE(script.Seen.at(1).Text, QStringLiteral("Application updated."));
        QCOMPARE(script.Seen.at(1).Icon, QMessageBox::Warning);
        QCOMPARE(KRunVersionProgram(FExe), QStringLiteral("1.0.1.33"));
        // The old program is kept beside the new one under its "Old_" name and can still be run.
        QCOMPARE(KRunVersionProgram(KSetAsideFile(FExe)), QStringLiteral("1.0.1.32"));
        // Size and seed are those given in Publish(), so the noise is the same and every byte of a
        // file that spans the parts is compared.
        QCOMPARE(KReadFile(ProgramFolder() + QStringLiteral("/data.bin")), KNoise(150000, 11));
        // The parts stay beside the executable under its name.
        QVERIFY(QFile::exists(KUpdatePartFile(FExe, 2)));
        // A package of three files has two numbered parts, .z01 and .z02; the last piece is the
        // .zip itself.
        QVERIFY(!QFile::exists(KUpdatePartFile(FExe, 3)));
        // After a successful update the program is asked to end exactly once.
        QCOMPARE(ended.count(), 1);

        // A second update deletes the first one's set-aside executable.
        FForm.reset();
        Publish("Kovra_Launcher=1000134\n", "1.0.1.34", false);
        NewForm();
        // Needs a script of its own, because the first one has used up its answers.
        TKModalScript second;
        second.Box(QMessageBox::Yes).Box(QMessageBox::Ok);
        Check(second);
        QCOMPARE(second.Seen.at(1).Text, QStringLiteral("Application updated."));
        QCOMPARE(KRunVersionProgram(FExe), QStringLiteral("1.0.1.34"));
        QCOMPARE(KRunVersionProgram(KSetAsideFile(FExe)), QStringLiteral("1.0.1.33"));
    }

    void refusedBeforeTheExecutableIsTouched_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("message");
        // The message column holds a piece of the expected text, which the test looks for inside
        // the box.
        QTest::newRow("signature missing") << "no sig" << "is not signed";
        QTest::newRow("signature of another key") << "wrong sig" << "does not match its signature";
        // In this row and the next the signature was made over the whole package and no longer
        // fits either, yet the box has to tell of the missing data and not of the signature.
        QTest::newRow("middle part missing on the server") << "no z02" << "The update package is incomplete";
        QTest::newRow("part cut short on the server") << "cut z01" << "The update package is incomplete";
    }
    // The package's own faults, each told as what it is.
    void refusedBeforeTheExecutableIsTouched()
    {
        QFETCH(QString, case_);
        QFETCH(QString, message);
        // The last argument is false only for "wrong sig". The other cases start from a good
        // package and are damaged after signing.
        Publish("Kovra_Launcher=1000133\n", "1.0.1.33", true, true, case_ != QLatin1String("wrong sig"));
        if (case_ == QLatin1String("no sig"))
            QFile::remove(Root() + QStringLiteral("/Launcher.zip.sig"));
        if (case_ == QLatin1String("no z02"))
            QFile::remove(Root() + QStringLiteral("/Launcher.z02"));
        // Takes 100 bytes off the end of a part that is still there, so the listing finds it and
        // only its content gives the fault away.
        if (case_ == QLatin1String("cut z01")) {
            QFile part(Root() + QStringLiteral("/Launcher.z01"));
            QVERIFY(part.resize(part.size() - 100));
        }
        NewForm();
        QSignalSpy ended(FForm.get(), &TFormMDIMain::EndRequested);
        TKModalScript script;
        script.Box(QMessageBox::Yes).Box(QMessageBox::Ok);
        Check(script);
        QVERIFY2(script.Seen.at(1).Text.contains(message), qPrintable(script.Seen.at(1).Text));
        QCOMPARE(script.Seen.at(1).Icon, QMessageBox::Critical);
        QCOMPARE(KRunVersionProgram(FExe), QStringLiteral("1.0.1.32"));
        // No set-aside file means the refusal came before the install step began, and not that the
        // old program was put back.
        QVERIFY(!QFileInfo::exists(KSetAsideFile(FExe)));
        // Nothing of the refused download stays.
        QVERIFY(!QFile::exists(KUpdatePackageFile(FExe)));
        QVERIFY(!QFile::exists(KUpdatePartFile(FExe, 1)));
        // A refused package leaves the program running, unlike a failed install, after which
        // packageWithoutTheExecutable() expects one end request.
        QCOMPARE(ended.count(), 0);
    }

    // Without a key no package can be checked: said before the user is
    // asked whether to update, and nothing is fetched.
    void noKeyIsToldBeforeTheQuestion()
    {
        Publish("Kovra_Launcher=1000133\n", "1.0.1.33");
        NewForm(QStringLiteral("/files"), false);
        QSignalSpy ended(FForm.get(), &TFormMDIMain::EndRequested);
        TKModalScript script;
        // The only box is the error. Had the question come first, a second box would have
        // appeared.
        script.Box(QMessageBox::Ok);
        Check(script);
        QCOMPARE(script.Seen.size(), 1);
        // The box names the setting, so the user can tell which entry of Config.ini to fill in.
        QVERIFY2(script.Seen.at(0).Text.contains(QStringLiteral("UpdatePublicKey")), qPrintable(script.Seen.at(0).Text));
        QVERIFY2(script.Seen.at(0).Text.contains(QStringLiteral("Updates cannot be installed.")),
                 qPrintable(script.Seen.at(0).Text));
        QCOMPARE(script.Seen.at(0).Icon, QMessageBox::Critical);
        QVERIFY(!QFile::exists(KUpdatePackageFile(FExe)));
        QCOMPARE(KRunVersionProgram(FExe), QStringLiteral("1.0.1.32"));
        QCOMPARE(ended.count(), 0);
    }

    // The package is whole and rightly signed, so it passes the checks and fails only in the
    // install step. The old executable must then be back under its own name with no set-aside copy
    // left.
    void packageWithoutTheExecutable()
    {
        Publish("Kovra_Launcher=1000133\n", "1.0.1.33", true, false);
        NewForm();
        QSignalSpy ended(FForm.get(), &TFormMDIMain::EndRequested);
        TKModalScript script;
        script.Box(QMessageBox::Yes).Box(QMessageBox::Ok);
        Check(script);
        QCOMPARE(script.Seen.at(1).Text, QStringLiteral("Updation failed. Please try again."));
        QCOMPARE(script.Seen.at(1).Icon, QMessageBox::Critical);
        QCOMPARE(KRunVersionProgram(FExe), QStringLiteral("1.0.1.32"));
        QVERIFY(!QFileInfo::exists(KSetAsideFile(FExe)));
        // Once the install step has been entered the program is asked to end even though it
        // failed.
        QCOMPARE(ended.count(), 1);
    }

    // While the version check runs, the tray menu does not open; the find
    // window, a pop-up that still takes keys, starts nothing either: Enter,
    // Shift+Enter and Ctrl+Enter say why and leave it open.
    void findWindowStartsNothingWhileChecking()
    {
        // The long second value keeps the request for the first part pending while the find window
        // is tried out; the version read keeps the usual 5000.
        KSetUpdateTimeouts(5000, 60000);
        Publish("Kovra_Launcher=1000133\n", "1.0.1.33");
        // The trailing slash is needed, as the file name is added straight to this text below.
        const QString tools = FDir->filePath(QStringLiteral("tools/"));
        QVERIFY(QDir().mkpath(tools));
        KWriteFile(tools + QStringLiteral("alpha.sh"), "#!/bin/sh\nexit 0\n", true);
        // Written before the window is built, so the tool "Alpha" is on disk for the find window
        // to search.
        KWriteFile(ProgramFolder() + QStringLiteral("/Group.kini"),
                   "[Tool Alpha]\r\nGroup_Type=0\r\nExecutable_Name=alpha.sh\r\nIs_Fixed_Param=1\r\n"
                   "Run_As_Admin=0\r\nSource_Folder=" + tools.toUtf8() + "\r\n");
        // Under this address the version is still answered, so the question comes, while the
        // requests for parts hang.
        TFormMDIMain *form = NewForm(QStringLiteral("/hanghead"));
        auto starter = std::make_shared<TKStartRecorder>();
        // Set after init() has replaced the services; a start made by the find window would end up
        // in this recorder.
        kplatform::Platform().processStarter = starter;
        QVERIFY(form->ApplicationEventsActivate());
        TKModalScript script;
        script.Box(QMessageBox::Yes); // a newer version: update
        script.Box(QMessageBox::Yes); // "Are you sure you want to cancel ?"

        QStringList refused;
        bool tried = false;
        QTimer clicker;
        clicker.setInterval(50);
        connect(&clicker, &QTimer::timeout, this, [&] {
            auto *dialog = QApplication::activeModalWidget();
            // The task dialog is known by its object name, so ticks that fall on a message box do
            // nothing. tried is set before any key is sent, so later ticks do not repeat the work.
            if (!dialog || dialog->objectName() != QLatin1String("tskDlgGetVersionDetails") || tried)
                return;
            tried = true;
            form->FindActivated();
            TKFindWindow *find = form->FindWindow();
            if (!find || !find->isVisible())
                return;
            QTest::keyClicks(find->edtFind, "alpha");
            // Enter, Shift+Enter and Ctrl+Enter, in this order.
            for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                    Qt::KeyboardModifiers(Qt::ControlModifier)}) {
                QTest::keyClick(find->edtFind, Qt::Key_Return, modifiers);
                // Counts a key only if the window is still open and shows the busy text; all three
                // must pass for refused to reach 3.
                if (find->isVisible() && find->StatusText() == QString::fromLatin1(cFindBusyText))
                    refused << QString::number(int(modifiers));
            }
            find->close();
            auto *button = dialog->findChild<QPushButton *>();
            // The click opens the cancel question, which blocks until answered. Queued this way it
            // runs after the handler has returned, and it is dropped if the button is gone by
            // then.
            QTimer::singleShot(0, button, &QPushButton::click);
        });
        clicker.start();
        Check(script);
        // Guards the checks below: with no dialog found, the list of starts would be empty for the
        // wrong reason.
        QVERIFY(tried);
        QCOMPARE(refused.size(), 3);
        QVERIFY2(starter->Started.isEmpty(), qPrintable(starter->Started.join(QLatin1Char(','))));
        QVERIFY(!form->IsVersionCheckRunning());
    }

    // The part listing hangs; the task dialog's Cancel asks first.
    void cancelWhileFetching_data()
    {
        QTest::addColumn<bool>("firstAnswerNo");
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("Yes") << false << false;
        QTest::newRow("No, then Yes") << true << false;
        // In this row the dialog closes without a question, so its script has just the first Yes.
        QTest::newRow("the program ends meanwhile") << false << true;
    }
    void cancelWhileFetching()
    {
        QFETCH(bool, firstAnswerNo);
        QFETCH(bool, programEnds);
        KSetUpdateTimeouts(5000, 60000);
        Publish("Kovra_Launcher=1000133\n", "1.0.1.33");
        TFormMDIMain *form = NewForm(QStringLiteral("/hanghead"));
        QSignalSpy ended(form, &TFormMDIMain::EndRequested);
        TKModalScript script;
        script.Box(QMessageBox::Yes);
        // The answers must match the path: Yes to the update, then No and Yes, Yes alone, or
        // nothing for the row where the program ends.
        if (firstAnswerNo)
            script.Box(QMessageBox::No);
        if (!programEnds)
            script.Box(QMessageBox::Yes);

        QStringList seenDialog;
        bool trayRefused = false, workerRanAfterNo = false;
        int clicks = 0;
        QTimer clicker;
        clicker.setInterval(50);
        connect(&clicker, &QTimer::timeout, this, [&] {
            auto *dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != QLatin1String("tskDlgGetVersionDetails"))
                return;
            // The texts are taken at the first tick that meets the dialog, and only once.
            if (seenDialog.isEmpty()) {
                seenDialog << dialog->windowTitle();
                for (QLabel *label : dialog->findChildren<QLabel *>())
                    if (!label->text().isEmpty())
                        seenDialog << label->text();
                // The tray menu refuses to open while the list is built.
                form->PopupTrayMenuAt(QPoint(10, 10));
                // The refusal counts only while the check is running; otherwise a closed menu
                // would prove nothing.
                trayRefused = !form->PopupMenuTray->isVisible() && form->IsVersionCheckRunning();
            }
            // While the question is open it is the active modal widget and the handler returns
            // early, so with one click made this tick comes after No was answered. It stands
            // before the second click, which would end the check.
            if (clicks == 1)
                workerRanAfterNo = form->IsVersionCheckRunning();
            if (programEnds) {
                // As the program's entry does on the end request: every
                // loop ends, the dialog's too, without its question.
                clicks = 1;
                form->EndProgram();
                QCoreApplication::exit(0);
                return;
            }
            // Two clicks when the first answer is No, otherwise one.
            if (clicks < (firstAnswerNo ? 2 : 1)) {
                ++clicks;
                auto *button = dialog->findChild<QPushButton *>();
                QVERIFY(button && button->text() == QLatin1String("Cancel") && button->isDefault());
                QTimer::singleShot(0, button, &QPushButton::click);
            }
        });
        clicker.start();
        QElapsedTimer timer;
        timer.start();
        Check(script);
        // Half of the 60000 set for the part requests, so coming back in time shows that
        // cancelling broke off the pending request instead of waiting for its time-out.
        QVERIFY(timer.elapsed() < 30000);
        QCOMPARE(seenDialog, (QStringList{"Updating Application", "Please wait . . . !", "Fetching version details. "}));
        QVERIFY(trayRefused);
        QVERIFY(!form->IsVersionCheckRunning());
        QVERIFY(!QFile::exists(KUpdatePackageFile(FExe)));
        // No question was asked in this row, so Seen has no second entry to look at.
        if (programEnds)
            return;
        QCOMPARE(script.Seen.at(1).Text, QStringLiteral("Are you sure you want to cancel ?"));
        QCOMPARE(script.Seen.at(1).Icon, QMessageBox::Warning);
        // No is the default here too: a stray Enter lets the fetching go on.
        QCOMPARE(script.Seen.at(1).DefaultButton, QMessageBox::No);
        if (firstAnswerNo)
            QVERIFY(workerRanAfterNo);
        QVERIFY(!form->IsVersionCheckRunning());
        QVERIFY(!QFile::exists(KUpdatePackageFile(FExe)));
        QCOMPARE(KRunVersionProgram(FExe), QStringLiteral("1.0.1.32"));
        QCOMPARE(ended.count(), 0);
        // The tray menu opens again.
        form->PopupTrayMenuAt(QPoint(10, 10));
        QVERIFY(form->PopupMenuTray->isVisible());
        form->PopupMenuTray->close();
    }
};

// The application object comes first, so it outlives the test and the widgets that the test's
// members may still hold.
int main(int argc, char *argv[])
{
    TKLauncherApplication app(argc, argv);
    TestUpdateCommand test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UpdateCommand.moc"
