// The boxes a start can raise, as the user sees them: the main window with
// the real process starter, real programs and a stand-in for pkexec, and
// the real QMessageBox read off the screen (text, icon, buttons, default).

#include "catalogue/Kovra.Launcher.Application.h"
#include "catalogue/Kovra.Launcher.RecentItems.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"
#include "platform/linux/KLinuxProcessStarter.h"
#include "shell/UnitMDIMain.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include "common/KElevationStandIn.h"
#include "common/KTestFiles.h"

namespace {

// A copy of what one box showed, taken before the box is answered, so a test can still compare it
// when the box itself is gone. Default stays NoButton for a box that names no default button.
struct TKBoxSeen {
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
};

// Reads every message box that comes up and answers it with aButton.
class TKBoxReader : public QObject {
public:
    // A modal box runs its own event loop inside the call that raised it, so the test code cannot
    // answer it. The timer still fires in that loop and looks for an active box every 10 ms.
    // Create the reader before the call that may raise a box.
    explicit TKBoxReader(QMessageBox::StandardButton aButton) : FButton(aButton)
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A box can stay active for another tick after it was answered. Without the check
            // against FLast it would be recorded twice, and the tests count boxes.
            if (!box || box == FLast)
                return;
            FLast = box;
            TKBoxSeen seen;
            seen.Text = box->text();
            seen.Icon = box->icon();
            seen.Buttons = box->standardButtons();
            if (QPushButton *button = box->defaultButton())
                seen.Default = box->standardButton(button);
            // Recorded before the click, since the click closes the box. A box without the wanted
            // button is rejected instead, so the test fails on a comparison and does not hang.
            Seen.append(seen);
            if (QAbstractButton *button = box->button(FButton))
                button->click();
            else
                box->reject();
        });
        FTimer.start();
    }
    QVector<TKBoxSeen> Seen;

private:
    QMessageBox::StandardButton FButton;
    QTimer FTimer;
    // A QPointer turns null when its box is deleted, so a later box that happens to get the same
    // address still counts as a new one.
    QPointer<QMessageBox> FLast;
};

// The expected reasons come from strerror on the running machine, so the comparison does not
// depend on its language.
QString SystemText(int aErrno) { return QString::fromLocal8Bit(std::strerror(aErrno)); }

} // namespace

class TestLaunchBoxes : public QObject {
    Q_OBJECT
private slots:
    // Assigning the null services replaces the whole set, so the real starter has to be put in
    // after it. Both are in place before the window is built.
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        kplatform::Platform() = kplatform::NullServices();
        kplatform::Platform().processStarter = std::make_shared<kplatform::LinuxProcessStarter>();
        FForm = std::make_unique<TFormMDIMain>(FDir->path());
    }
    void cleanup()
    {
        // The window is destroyed while its folder still exists; the next init() replaces the
        // folder. The elevation command is not part of the window and has to be emptied
        // separately.
        FForm.reset();
        kplatform::SetElevationCommand({});
    }

    void aRefusedElevationAsksToRunNormally_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("runs");
        QTest::newRow("Yes starts it normally") << int(QMessageBox::Yes) << 1;
        QTest::newRow("No starts nothing") << int(QMessageBox::No) << 0;
    }
    void aRefusedElevationAsksToRunNormally()
    {
        QFETCH(int, answer);
        QFETCH(int, runs);
        const QString elevator = KWriteElevator(FDir->path(), QStringLiteral("dismiss"));
        const QString program = KWriteScript(FDir->filePath(QStringLiteral("ends.sh")), cEndsWithStatusBody);
        kplatform::SetElevationCommand(elevator);
        TKBoxReader reader{QMessageBox::StandardButton(answer)};

        // The trailing arguments are the skip-recent flag (off) and the tri-state for elevation,
        // here checked, so the start goes through the elevator.
        FForm->RunApplication(QStringLiteral("Ends"), program, QStringLiteral("0"), FDir->path(), false, cbChecked);
        QTRY_COMPARE(reader.Seen.size(), 1);
        const TKBoxSeen &box = reader.Seen.first();
        // The line break is a plain line feed here; tst_launchflow compares the same question with
        // a carriage return in front of it.
        QCOMPARE(box.Text, QStringLiteral("Cannot run as admin\nDo you wan't to run normal mode ?"));
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QCOMPARE(box.Buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.Default, QMessageBox::Yes);
        QTRY_COMPARE(KRunsOf(program), runs);
        // QTRY_COMPARE stops at the first match, and in the No row 0 runs match at once. The pause
        // gives an unwanted late start or second box time to appear before both counts are
        // compared again.
        QTest::qWait(100);
        QCOMPARE(KRunsOf(program), runs);
        QCOMPARE(reader.Seen.size(), 1);
        QCOMPARE(FForm->RecentItems().Count(), 1);
    }

    void anElevatedProgramEndingWith127AsksNothing()
    {
        const QString elevator = KWriteElevator(FDir->path(), QStringLiteral("grant"));
        const QString program = KWriteScript(FDir->filePath(QStringLiteral("ends.sh")), cEndsWithStatusBody);
        kplatform::SetElevationCommand(elevator);
        TKBoxReader reader(QMessageBox::Yes);

        FForm->RunApplication(QStringLiteral("Ends"), program, QStringLiteral("127"), FDir->path(), false, cbChecked);
        // The process id must be known before its end can be waited for. Only after that end could
        // the status 127 be mistaken for a refusal, so the pause for a wrong box comes last.
        QTRY_VERIFY(KElevatorPid(elevator) > 0);
        QTRY_VERIFY(KProcessGone(KElevatorPid(elevator)));
        QTest::qWait(200);
        QCOMPARE(reader.Seen.size(), 0);
        QCOMPARE(KRunsOf(program), 1);
    }

    void aStartThatFailsShowsOneErrorBox_data()
    {
        QTest::addColumn<QString>("executable"); // "@" is the temporary folder
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing program") << "@/gone.sh" << "" << "@" << SystemText(ENOENT);
        QTest::newRow("missing working folder") << "@/ok.sh" << "" << "@/no-such-folder" << SystemText(ENOENT);
        QTest::newRow("quote left open") << "@/ok.sh" << "'half" << "@"
                                         << "The parameter has a single quote (') that is not closed.";
        // The file has the ELF signature but no valid header behind it, so the system refuses to
        // execute it with ENOEXEC.
        QTest::newRow("program that cannot be executed") << "@/broken" << "" << "@" << SystemText(ENOEXEC);
    }
    void aStartThatFailsShowsOneErrorBox()
    {
        QFETCH(QString, executable);
        QFETCH(QString, parameter);
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QVERIFY(!KWriteScript(FDir->filePath(QStringLiteral("ok.sh")), cEndsWithStatusBody).isEmpty());
        // The literal is split after \x7f because the E that follows is a hexadecimal digit and
        // would be read as part of the escape.
        QVERIFY(!KWriteScript(FDir->filePath(QStringLiteral("broken")), QByteArray("\x7f" "ELF", 4) + QByteArray(60, 1))
                     .isEmpty());
        // Filled in here and not in the data function, which runs before init() has made the
        // folder for the row.
        executable.replace(u'@', FDir->path());
        folder.replace(u'@', FDir->path());
        TKBoxReader reader(QMessageBox::Ok);

        FForm->RunApplication(QStringLiteral("My Tool"), executable, parameter, folder, false, cbUnchecked);
        QTRY_COMPARE(reader.Seen.size(), 1);
        const TKBoxSeen &box = reader.Seen.first();
        // Only the first line and the reason are fixed; what stands between them may differ from
        // row to row.
        QVERIFY2(box.Text.startsWith(QStringLiteral("Cannot start \"My Tool\".\n")), qPrintable(box.Text));
        QVERIFY2(box.Text.contains(reason), qPrintable(box.Text));
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QTest::qWait(100);
        QCOMPARE(reader.Seen.size(), 1);
        // In the rows with a missing folder or an open quote the program itself is fine, so 0 runs
        // shows that the error stopped it from starting.
        QCOMPARE(KRunsOf(FDir->filePath(QStringLiteral("ok.sh"))), 0);
        // Recorded all the same, and the launcher goes on.
        QCOMPARE(FForm->RecentItems().Count(), 1);
        QCOMPARE(FForm->RecentItems().Item(0)->Name(), QStringLiteral("My Tool"));
    }

    void downloadAgainIsAQuestionWithNoByDefault()
    {
        const QString source = FDir->filePath(QStringLiteral("share")) + u'/';
        const QString local = FDir->filePath(QStringLiteral("local")) + u'/';
        QVERIFY(QDir().mkpath(source) && QDir().mkpath(local));
        WriteAll(source + QStringLiteral("notes.txt"), "new");
        WriteAll(local + QStringLiteral("notes.txt"), "old");
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName(QStringLiteral("Docs"));
        group->SetGroupType(cGroupType_Folder);
        group->SetSourceFolder(source);
        group->SetSourceFolderCopyTo(local);
        TKApplication app(group);
        app.SetFileName(QStringLiteral("notes.txt"));
        // The question is raised through the launch host, so the window under test must be the one
        // registered.
        QCOMPARE(KLaunchHost(), static_cast<IKLaunchHost *>(FForm.get()));
        TKBoxReader reader(QMessageBox::No);

        // The call returns only after the box was answered, which is why the count below needs no
        // waiting.
        QVERIFY(app.CopyFromSourceFolder()); // No: the copy from before is used
        QCOMPARE(reader.Seen.size(), 1);
        const TKBoxSeen &box = reader.Seen.first();
        QCOMPARE(box.Text, QStringLiteral("The file already exsit, do you want to download again ?"));
        QCOMPARE(box.Icon, QMessageBox::Question);
        QCOMPARE(box.Buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.Default, QMessageBox::No);
        // The two files differ in content, so "old" shows that nothing was copied over the local
        // one.
        QCOMPARE(ReadAll(local + QStringLiteral("notes.txt")), QByteArray("old"));
    }

private:
    // Declared before the window, so that it is destroyed after it.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TFormMDIMain> FForm;
};

// The real window and boxes need a QApplication, not just the core application of a guiless test.
QTEST_MAIN(TestLaunchBoxes)
#include "tst_launchboxes.moc"
