/*
 * Checks how a launch request becomes a start, a question, an error box or an entry in the recent
 * list, without showing any box. Two halves are tested apart: requests for catalogue items end in
 * a fake launch host that records them, and RunApplication passes its arguments to a process
 * starter, which is a fake one in most tests. The flow reaches its surroundings through callbacks
 * built by MakeFlow, which write questions and errors into members of the test class. init()
 * renews the starter, list, host and flow for each row, so a test sets the answers it wants first
 * and reads the recorded calls afterwards. A few tests put the real Linux starter and small
 * scripts in place of the fake.
 */
#include "shell/Kovra.Launcher.LaunchFlow.h"
#include "catalogue/Kovra.Launcher.Application.h"
#include "DeployFakes.h"
#include "ZipFixture.h"
#include "platform/linux/KLinuxProcessStarter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "common/KElevationStandIn.h"

using kplatform::StartResult;
using kplatform::StartStatus;

namespace {

// The arguments of one Start call exactly as the flow passed them, so a test can tell whether they
// were changed on the way.
struct StartCall {
    QString Executable, Parameter, Folder;
    bool Elevated;
};

// Starts nothing: it records each call and returns the status set for that kind of start. A
// refusal can be reported in two ways, by the returned status or by the callback, and the fields
// below let a test choose one or both.
class FakeStarter : public kplatform::IProcessStarter {
public:
    StartResult Start(const QString &aExecutable, const QString &aParameter, const QString &aWorkingFolder,
                      bool aElevated, std::function<void()> aOnElevationRefused) override
    {
        // Recorded before the throw below, so a start that throws is counted too.
        Calls.append({aExecutable, aParameter, aWorkingFolder, aElevated});
        // Kept for elevated starts only; the normal start that may follow a refusal must not
        // overwrite the callback a test still wants to call.
        if (aElevated)
            PendingRefusal = aOnElevationRefused;
        if (Throw)
            throw std::runtime_error("starter broke");
        // Runs the callback while the flow is still inside its call to Start, before it has seen
        // the returned status. Together with ElevationRefused this reports the same refusal twice.
        if (aElevated && CallbackAtOnce && aOnElevationRefused)
            aOnElevationRefused();
        // The reason is filled in for Failed only; a refusal or a success comes back with an empty
        // one.
        const StartStatus status = aElevated ? ElevatedStatus : NormalStatus;
        return {status, status == StartStatus::Failed ? Reason : QString()};
    }
    QVector<StartCall> Calls;
    // Two statuses, because one RunApplication can lead to both kinds of start: refused when
    // elevated, then started or failed when normal.
    StartStatus ElevatedStatus = StartStatus::Started;
    StartStatus NormalStatus = StartStatus::Started;
    QString Reason = QStringLiteral("\"/d/missing.pdf\": No such file or directory");
    bool Throw = false;
    bool CallbackAtOnce = false;
    // Holds the refusal callback of the last elevated start, for a test to call later, even after
    // the flow is gone.
    std::function<void()> PendingRefusal;
};

} // namespace

class TestLaunchFlow : public QObject {
    Q_OBJECT

private slots:
    // Everything a test may have changed is put back here. The flow is built last because MakeFlow
    // copies the pointer to the current starter; the list and the answers are looked up through
    // the test object at each call.
    void init()
    {
        FStarter = std::make_shared<FakeStarter>();
        FRecent = std::make_unique<TKRecentItems>();
        FSwitch = false;
        FAnswer = false;
        FErrorThrows = false;
        FQuestions.clear();
        FErrors.clear();
        FHost = std::make_unique<FakeLaunchHost>();
        KSetLaunchHost(FHost.get());
        FFlow = MakeFlow();
    }
    // The host is registered by plain pointer, so it is withdrawn before the next init() destroys
    // the object behind it.
    void cleanup() { KSetLaunchHost(nullptr); }

    // Checked and unchecked ignore the global switch; only the grayed state follows it. That is
    // why the expected value equals the switch in the last two rows and is constant within each of
    // the other pairs.
    void elevationFollowsTheTriState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("elevated");
        QTest::newRow("never, switch off") << int(cbUnchecked) << false << false;
        QTest::newRow("never, switch on") << int(cbUnchecked) << true << false;
        QTest::newRow("always, switch off") << int(cbChecked) << false << true;
        QTest::newRow("always, switch on") << int(cbChecked) << true << true;
        QTest::newRow("inherited, switch off") << int(cbGrayed) << false << false;
        QTest::newRow("inherited, switch on") << int(cbGrayed) << true << true;
    }
    void elevationFollowsTheTriState()
    {
        QFETCH(int, state);
        QFETCH(bool, switchOn);
        QFETCH(bool, elevated);
        FSwitch = switchOn;
        // The rule is checked twice: directly with the switch as an argument, and below through a
        // start, where the flow asks the IsRunAsAdmin service for it.
        QCOMPARE(TKLaunchFlow::ShouldElevate(TCheckBoxState(state), switchOn), elevated);
        const StartStatus status =
            FFlow->RunApplication("Tool", "tool.sh", "--db 'a b'", "/work/dir/", false, TCheckBoxState(state));
        QCOMPARE(status, StartStatus::Started);
        QCOMPARE(FStarter->Calls.size(), 1);
        const StartCall &call = FStarter->Calls.first();
        QCOMPARE(call.Elevated, elevated);
        QCOMPARE(call.Executable, QString("tool.sh"));
        // The quotes arrive untouched: splitting the parameter into words is left to the starter.
        QCOMPARE(call.Parameter, QString("--db 'a b'"));
        QCOMPARE(call.Folder, QString("/work/dir/"));
        QVERIFY(FQuestions.isEmpty());
        // Recorded with the state as given, not as resolved.
        QCOMPARE(FRecent->Count(), 1);
        QCOMPARE(FRecent->Item(0)->RunAsAdmin(), TCheckBoxState(state));
    }

    // Three ways to report a refusal, each answered with Yes and No. The names of the ways are
    // also what the test compares to set up the fake, so the two must be changed together.
    void aRefusedElevationOffersANormalStart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        for (const char *how : {"refused at once", "refused later", "refused at once, also by callback"}) {
            QTest::newRow(qPrintable(QString(how) + ", Yes")) << QString(how) << true;
            QTest::newRow(qPrintable(QString(how) + ", No")) << QString(how) << false;
        }
    }
    void aRefusedElevationOffersANormalStart()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        FAnswer = answer;
        // The exact comparison leaves the third way, which begins with the same words, to the
        // branch below. "refused later" needs no setup, since the fake then returns Started.
        if (how == "refused at once")
            FStarter->ElevatedStatus = StartStatus::ElevationRefused;
        else if (how.startsWith("refused at once, also")) {
            FStarter->ElevatedStatus = StartStatus::ElevationRefused;
            FStarter->CallbackAtOnce = true;
        }
        FFlow->RunApplication("Setup", "setup.run", "-q", "/dl/", false, cbChecked);
        // Recorded straight after the attempt, whatever comes of it.
        QCOMPARE(FRecent->Count(), 1);
        QCOMPARE(FRecent->Item(0)->Parameter(), QStringList{"-q"});
        if (how == "refused later") {
            // The elevated start returned Started, so up to here the flow has no reason to ask.
            QVERIFY(FQuestions.isEmpty());
            QCOMPARE(FStarter->Calls.size(), 1);
            QVERIFY(FStarter->PendingRefusal);
            FStarter->PendingRefusal(); // the user dismissed the prompt
            FStarter->PendingRefusal(); // a second report must not ask again
        }
        // One question in each of the three ways, also where the refusal was reported twice.
        QCOMPARE(FQuestions, QStringList{"Cannot run as admin\r\nDo you wan't to run normal mode ?"});
        // With Yes there are two calls, the elevated one and then the normal one; with No only the
        // elevated one.
        QCOMPARE(FStarter->Calls.size(), answer ? 2 : 1);
        QVERIFY(FStarter->Calls.first().Elevated);
        if (answer) {
            // The normal start must repeat the executable, parameter and folder of the refused one
            // and differ only in elevation.
            const StartCall &normal = FStarter->Calls.last();
            QVERIFY(!normal.Elevated);
            QCOMPARE(normal.Executable, QString("setup.run"));
            QCOMPARE(normal.Parameter, QString("-q"));
            QCOMPARE(normal.Folder, QString("/dl/"));
        }
        QCOMPARE(FRecent->Count(), 1);
        QVERIFY(FErrors.isEmpty());
    }

    // The test keeps the starter, and with it the callback, alive beyond the flow. The callback
    // must notice that its flow no longer exists, and neither ask nor start anything.
    void aLateRefusalAfterTheFlowIsGoneDoesNothing()
    {
        FFlow->RunApplication("Setup", "setup.run", "", "/dl/", false, cbChecked);
        FFlow.reset();
        FStarter->PendingRefusal();
        QVERIFY(FQuestions.isEmpty());
        QCOMPARE(FStarter->Calls.size(), 1);
    }

    // Each row gives the number of questions, starts and errors expected. For "refused, Yes,
    // normal start fails" these are 1, 2 and 1: the elevated start is refused, the user agrees,
    // and the second start fails with one box. With No they are 1, 1 and 0, because the user has
    // already decided.
    void aFailedStartShowsOneErrorBox_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("elevatedStatus");
        QTest::addColumn<bool>("answer"); // to the run-normal question, when asked
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("starts");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("skip");
        // The elevated status plays no part in the unchecked rows; only the normal start is made
        // there.
        QTest::newRow("normal start fails") << int(cbUnchecked) << int(StartStatus::Started) << false << 0 << 1 << 1
                                            << false;
        QTest::newRow("normal start fails, skip-recent") << int(cbUnchecked) << int(StartStatus::Started) << false
                                                         << 0 << 1 << 1 << true;
        // Not an elevation matter: asking to run normally would fail the same way.
        QTest::newRow("elevated start fails") << int(cbChecked) << int(StartStatus::Failed) << true << 0 << 1 << 1
                                              << false;
        QTest::newRow("refused, Yes, normal start fails")
            << int(cbChecked) << int(StartStatus::ElevationRefused) << true << 1 << 2 << 1 << false;
        QTest::newRow("refused, No: nothing to report")
            << int(cbChecked) << int(StartStatus::ElevationRefused) << false << 1 << 1 << 0 << false;
    }
    void aFailedStartShowsOneErrorBox()
    {
        QFETCH(int, state);
        QFETCH(int, elevatedStatus);
        QFETCH(bool, answer);
        QFETCH(int, questions);
        QFETCH(int, starts);
        QFETCH(int, errors);
        QFETCH(bool, skip);
        // Normal starts fail in all rows; what varies is whether the flow gets as far as making
        // one.
        FStarter->NormalStatus = StartStatus::Failed;
        FStarter->ElevatedStatus = StartStatus(elevatedStatus);
        FAnswer = answer;
        FFlow->RunApplication("Manual", "missing.pdf", "", "/d/", skip, TCheckBoxState(state));
        QCOMPARE(FQuestions.size(), questions);
        QCOMPARE(FStarter->Calls.size(), starts);
        QCOMPARE(FErrors.size(), errors);
        // The text joins the item's name and the starter's reason, so the reason set in the fake
        // is expected here word for word.
        if (errors)
            QCOMPARE(FErrors.first(),
                     QString("Cannot start \"Manual\".\r\n\"/d/missing.pdf\": No such file or directory"));
        // The attempt is recorded all the same.
        QCOMPARE(FRecent->Count(), skip ? 0 : 1);
    }

    void nothingEscapesRunApplication()
    {
        FStarter->Throw = true;
        // The starter and the change handler of the list both throw, so the first call has to
        // survive an error from the start and one from the recording.
        FRecent->SetOnChange([](TKRecentItem *) { throw std::runtime_error("menu rebuild failed"); });
        StartStatus status = StartStatus::Started;
        // The catch turns an escaping exception into a failure with a clear message at this place.
        try {
            status = FFlow->RunApplication("X", "x", "", "/", false, cbUnchecked);
        } catch (...) {
            QFAIL("RunApplication let an error out");
        }
        QCOMPARE(status, StartStatus::Failed);
        // Exactly one box, with the text of the starter's exception; the failed menu rebuild is
        // not shown to the user.
        QCOMPARE(FErrors, QStringList{"Cannot start \"X\".\r\nstarter broke"});
        // A throwing starter is a failure, not a refused elevation; a box
        // that throws in turn is swallowed too.
        FAnswer = true;
        // From now on the error service throws as well, after it has noted the text. That is how
        // the count below can reach 2 although the second box never succeeded.
        FErrorThrows = true;
        try {
            FFlow->RunApplication("X", "x", "", "/", false, cbChecked);
        } catch (...) {
            QFAIL("RunApplication let an error out");
        }
        // The second start was elevated and FAnswer is true, so a failure mistaken for a refusal
        // would have left a question here.
        QVERIFY(FQuestions.isEmpty());
        QCOMPARE(FErrors.size(), 2);
    }

    // The fifth argument is the skip flag: the program is started as usual and only the recording
    // is left out.
    void skipFromRecentLeavesTheListAlone()
    {
        FFlow->RunApplication("Secret", "s", "p", "/", true, cbUnchecked);
        QCOMPARE(FStarter->Calls.size(), 1);
        QCOMPARE(FRecent->Count(), 0);
    }

    // Names and parameters are matched without regard to case. "APP" joins the item "App", which
    // keeps its first spelling, and "a" adds nothing to the "A" already there, so four starts
    // leave two items and the parameters A and B.
    void eachStartAddsItsParameterToTheItem()
    {
        FFlow->RunApplication("App", "app", "B", "/a/", false, cbUnchecked);
        FFlow->RunApplication("Other", "o", "", "/o/", false, cbUnchecked);
        FFlow->RunApplication("APP", "app2", "A", "/elsewhere/", false, cbGrayed);
        FFlow->RunApplication("App", "app", "a", "/a/", false, cbGrayed);
        QCOMPARE(FRecent->Count(), 2);
        // "App" was started last, so it stands before "Other", which was started in between.
        const TKRecentItemPtr app = FRecent->Item(0);
        QCOMPARE(app->Name(), QString("App"));
        QCOMPARE(app->Parameter(), QStringList({"A", "B"}));
        QCOMPARE(app->SourceFolder(), QString("/a/"));
        // The first start gave unchecked and the later ones grayed: the item takes the state of a
        // later start and does not keep its first.
        QCOMPARE(app->RunAsAdmin(), cbGrayed);
    }

    // An elevated program may end with 126 or 127 on its own, hours later;
    // only a prompt that never let it start asks about a normal start.
    void onlyARealRefusalAsksToRunNormally_data()
    {
        // The mode decides how the test elevator behaves; the program status matters in the
        // "grant" rows only, as the program is not started by the elevator in the others.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("programStatus");
        QTest::addColumn<int>("questions");
        QTest::newRow("program ends with 126") << "grant" << 126 << 0;
        QTest::newRow("program ends with 127") << "grant" << 127 << 0;
        QTest::newRow("prompt dismissed") << "dismiss" << 0 << 1;
        QTest::newRow("not authorised") << "deny" << 0 << 1;
    }
    void onlyARealRefusalAsksToRunNormally()
    {
        QFETCH(QString, mode);
        QFETCH(int, programStatus);
        QFETCH(int, questions);
        QTemporaryDir dir;
        const QString elevator = KWriteElevator(dir.path(), mode);
        const QString program = KWriteScript(dir.filePath("ends.sh"), cEndsWithStatusBody);
        QVERIFY(!elevator.isEmpty() && !program.isEmpty());
        // Set before the start, so that the real starter runs the test script and not the system's
        // own prompt.
        kplatform::SetElevationCommand(elevator);
        FAnswer = true;
        // Replaces the flow from init() by one with the real starter; the questions and errors
        // still land in the same lists.
        FFlow = MakeFlow(std::make_shared<kplatform::LinuxProcessStarter>());

        // Started in all rows, since a refusal is known only when the elevator has ended. It then
        // arrives through the callback.
        QCOMPARE(FFlow->RunApplication("Ends", program, QString::number(programStatus), dir.path(), false, cbChecked),
                 StartStatus::Started);
        // First wait until the elevator has noted its process id, then until that process has
        // ended. Before its end no exit status exists that could raise a question.
        QTRY_VERIFY(KElevatorPid(elevator) > 0);
        QTRY_VERIFY(KProcessGone(KElevatorPid(elevator)));
        QTRY_COMPARE(FQuestions.size(), questions);
        // Started once: elevated, or normally after the question.
        QTRY_COMPARE(KRunsOf(program), 1);
        // In the "grant" rows 0 questions match at once, so the counts are compared again after a
        // pause that lets a late question or second start show up.
        QTest::qWait(100);
        QCOMPARE(FQuestions.size(), questions);
        QCOMPARE(KRunsOf(program), 1);
        QVERIFY(FErrors.isEmpty());
        // The command is kept outside the flow and would otherwise stay in force for the tests
        // that follow.
        kplatform::SetElevationCommand({});
    }

    void noListMeansNothingIsRecorded()
    {
        // The services are given by position: starter, elevation switch, run-normal question and
        // recent list. The list service returns null, and the flow must then skip the recording
        // and still report the start.
        TKLaunchFlow flow({FStarter, [] { return false; }, [](const QString &) { return false; },
                           [] { return static_cast<TKRecentItems *>(nullptr); }});
        QCOMPARE(flow.RunApplication("X", "x", "", "/", false, cbUnchecked), StartStatus::Started);
    }

    // ---- Launch requests ----

    void launchRequestsByKindOfItem_data()
    {
        // The fixed flag says whether the group has a fixed parameter. Without one an application
        // group opens the parameter browser and runs nothing; the nodes of folder and zip groups
        // start nothing either way, since their files are the things to launch.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<int>("decision");
        QTest::addColumn<int>("runs");
        QTest::newRow("nothing") << "none" << true << int(TKLaunchDecision::Nothing) << 0;
        QTest::newRow("application group, fixed") << "appgroup" << true << int(TKLaunchDecision::Started) << 1;
        QTest::newRow("application group, not fixed") << "appgroup" << false << int(TKLaunchDecision::OpenParamBrowser) << 0;
        QTest::newRow("folder group node") << "foldergroup" << true << int(TKLaunchDecision::Nothing) << 0;
        QTest::newRow("zip group node") << "zipgroup" << true << int(TKLaunchDecision::Nothing) << 0;
        QTest::newRow("discovered file, fixed") << "file" << true << int(TKLaunchDecision::Started) << 1;
        // A file that is not a program is a document: nothing to ask for.
        QTest::newRow("discovered document, not fixed") << "file" << false << int(TKLaunchDecision::Started) << 1;
        QTest::newRow("recent item") << "recent" << false << int(TKLaunchDecision::Started) << 1;
    }
    void launchRequestsByKindOfItem()
    {
        QFETCH(QString, kind);
        QFETCH(bool, fixed);
        QFETCH(int, decision);
        QFETCH(int, runs);
        // Stays null for the kind "none", which covers a request without an item.
        IKApplicationPtr item;
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName("Grp");
        // These settings serve all kinds; each branch below changes only what sets its kind apart.
        // An application group keeps the group type it was created with.
        group->SetISFixedParameter(fixed);
        group->SetFixedParameter("-f");
        group->SetExecutableName("prog");
        group->SetSourceFolder("/src/");
        if (kind == "appgroup")
            item = group;
        else if (kind == "foldergroup" || kind == "zipgroup") {
            group->SetGroupType(kind == "foldergroup" ? cGroupType_Folder : cGroupType_ZipFiles);
            item = group;
        } else if (kind == "file") {
            group->SetGroupType(cGroupType_Folder);
            // Without an executable of the group, the discovered file itself is what gets run, as
            // the check for "notes.txt" below expects.
            group->SetExecutableName(QString());
            auto app = std::make_shared<TKApplication>(group);
            app->SetFileName("notes.txt");
            item = app;
        } else if (kind == "recent") {
            item = FRecent->AddItem("Rec", "/r/", "rec");
        }
        // The hint is passed in each row, but only the recent item may use it: the others take the
        // group's fixed parameter or none.
        QCOMPARE(int(TKLaunchFlow::LaunchRequest(item, "hint-param")), decision);
        // LaunchRequest does not reach the fake starter here; it hands the run to the registered
        // host, so that is where the runs are counted.
        QCOMPARE(FHost->Runs.size(), runs);
        if (kind == "appgroup" && runs)
            QCOMPARE(FHost->Runs.first().Parameter, QString(" -f"));
        if (kind == "file" && runs) {
            // The fixed parameter is added behind a space, so "-f" arrives as " -f". Without it
            // the parameter is empty, not the hint.
            QCOMPARE(FHost->Runs.first().Executable, QString("notes.txt"));
            QCOMPARE(FHost->Runs.first().Parameter, fixed ? QString(" -f") : QString());
        }
        if (kind == "recent")
            QCOMPARE(FHost->Runs.first().Parameter, QString("hint-param"));
    }

    // A Folder group without a fixed parameter asks for one only when the
    // file will run as a program; a document is opened at once, with no
    // parameter and never elevated.
    void folderFilesAskForAParameterOnlyAsPrograms_data()
    {
        // Content and execute bit must both speak for a program. A PDF with the bit set is still a
        // document, and a script without the bit is opened like one.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("copyTo"); // copied first into a copy-to folder (not there yet)
        QTest::addColumn<bool>("asks");
        QTest::newRow("document") << QByteArray("%PDF-1.4\n") << false << false << false;
        QTest::newRow("document with the execute bit") << QByteArray("%PDF-1.4\n") << true << false << false;
        QTest::newRow("script") << QByteArray("#!/bin/sh\nexit 0\n") << true << false << true;
        QTest::newRow("script without the execute bit") << QByteArray("#!/bin/sh\n") << false << false << false;
        QTest::newRow("document to be copied") << QByteArray("%PDF-1.4\n") << false << true << false;
        QTest::newRow("script to be copied") << QByteArray("#!/bin/sh\nexit 0\n") << true << true << true;
    }
    void folderFilesAskForAParameterOnlyAsPrograms()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(bool, copyTo);
        QFETCH(bool, asks);
        QTemporaryDir tmp;
        const QString share = tmp.filePath("share/"), local = tmp.filePath("local/");
        QVERIFY(QDir().mkpath(share) && QDir().mkpath(local));
        // The name follows the content, so the name and the first bytes never contradict each
        // other in a row.
        const QString fileName = content.startsWith("#!") ? "tool" : "budget.pdf";
        QFile file(share + fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser;
        QVERIFY(file.setPermissions(executable ? readWrite | QFile::ExeOwner | QFile::ExeUser : readWrite));
        // The fake download is told to succeed and to really copy the file, so that the rows with
        // a copy-to folder find something to open there.
        FHost->Download.Result = true;
        FHost->Download.CopyFile = true;
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName("Docs");
        group->SetGroupType(cGroupType_Folder);
        group->SetISFixedParameter(false);
        // Asks for elevation on purpose: the check for cbUnchecked below then shows that a
        // document drops the group's setting.
        group->SetRunAsAdmin(cbChecked);
        group->SetSourceFolder(share);
        if (copyTo)
            group->SetSourceFolderCopyTo(local);
        auto app = std::make_shared<TKApplication>(group);
        app->SetFileName(fileName);
        // A remembered parameter name must neither replace the question for a program nor give a
        // document a parameter.
        app->SetLastUsedParamName("Prod");

        // With a copy-to folder this is asked before any copy exists there, so the answer has to
        // come from the file in the source folder.
        QCOMPARE(app->StartsAsProgram(), asks);
        QCOMPARE(TKLaunchFlow::LaunchRequest(app),
                 asks ? TKLaunchDecision::OpenParamBrowser : TKLaunchDecision::Started);
        // Copying belongs to the start. The document to be copied gives 1 download; the script to
        // be copied gives 0, because the parameter browser opens first.
        QCOMPARE(FHost->Download.Downloads, !asks && copyTo ? 1 : 0);
        QCOMPARE(FHost->Runs.size(), asks ? 0 : 1);
        if (!asks) {
            QCOMPARE(FHost->Runs.first().Executable, fileName);
            QCOMPARE(FHost->Runs.first().Parameter, QString());
            // A copied document is opened from the local folder, otherwise from the share.
            QCOMPARE(FHost->Runs.first().Folder, copyTo ? local : share);
            QCOMPARE(FHost->Runs.first().RunAsAdmin, cbUnchecked);
        }
    }

    // An Application group without a fixed parameter asks for one only when
    // its start passes a parameter: a program (also one found on the search
    // path) or a desktop entry; a document, a folder or an address opens at
    // once. A name that cannot be found still asks: its start says why.
    void applicationGroupsAskOnlyForPrograms_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("asks");
        QTest::newRow("document") << "budget.pdf" << false;
        QTest::newRow("document by its path") << "@/budget.pdf" << false;
        QTest::newRow("file address of a document") << "file://@/budget.pdf" << false;
        QTest::newRow("folder") << "sub" << false;
        QTest::newRow("web address") << "https://example.org/launcher" << false;
        QTest::newRow("mail address") << "mailto:team@example.org" << false;
        QTest::newRow("script") << "tool" << true;
        // Nothing called "sh" is written to the temporary folder, so this row passes only if the
        // search path is looked through as well.
        QTest::newRow("program on the search path") << "sh" << true;
        QTest::newRow("desktop entry") << "editor.desktop" << true;
        QTest::newRow("missing") << "no-such-program" << true;
    }
    void applicationGroupsAskOnlyForPrograms()
    {
        QFETCH(QString, executable);
        QFETCH(bool, asks);
        QTemporaryDir tmp;
        const QString folder = tmp.path() + "/";
        // Returns nothing because QVERIFY leaves a function with a bare return, which a lambda
        // with a result could not have.
        const auto write = [&](const QString &aName, const QByteArray &aContent, bool aExecutable) {
            QFile file(folder + aName);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(aContent);
            file.close();
            if (aExecutable)
                QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser));
        };
        write("budget.pdf", "%PDF-1.4\n", true); // shares mark every file executable
        write("tool", "#!/bin/sh\nexit 0\n", true);
        // Written without the execute bit: a desktop entry counts as a program by what it is, not
        // by its permissions.
        write("editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=sh -c true\n", false);
        QVERIFY(QDir().mkpath(folder + "sub"));
        executable.replace("@", tmp.path());
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName("App");
        group->SetISFixedParameter(false);
        group->SetExecutableName(executable);
        group->SetSourceFolder(folder);

        // The group's own judgement and the decision of the flow are compared with the same flag,
        // so the two cannot drift apart.
        QCOMPARE(group->StartsAsProgram(), asks);
        QCOMPARE(TKLaunchFlow::LaunchRequest(group), asks ? TKLaunchDecision::OpenParamBrowser : TKLaunchDecision::Started);
        QCOMPARE(FHost->Runs.size(), asks ? 0 : 1);
        if (!asks) {
            // The executable is handed on as it was written, whether a name, a path or an address;
            // finding it is left to the start.
            QCOMPARE(FHost->Runs.first().Executable, executable);
            QCOMPARE(FHost->Runs.first().Parameter, QString());
        }
    }

    // Follows a zip build from the share to the copy-to folder, into the destination and on to the
    // host. A failed copy must stop the unpacking but not the request to start.
    void aFixedBuildIsCopiedUnpackedAndStarted_data()
    {
        QTest::addColumn<bool>("copyWorks");
        QTest::newRow("copy succeeds") << true;
        QTest::newRow("copy fails: no unpack, start anyway") << false;
    }
    void aFixedBuildIsCopiedUnpackedAndStarted()
    {
        QFETCH(bool, copyWorks);
        QTemporaryDir tmp;
        const QString share = tmp.filePath("share/"), local = tmp.filePath("local/"), dest = tmp.filePath("dest/");
        QVERIFY(QDir().mkpath(share) && QDir().mkpath(local) && QDir().mkpath(dest));
        // The mode is octal for a regular file with rwxr-xr-x. Write returns an error text, so an
        // empty string means that the archive was written.
        QCOMPARE(ZipFixture().File("run.sh", "#!/bin/sh\n", 0100755).Write(share + "Prod_1.0.0.7.zip"), QString());
        // An old copy is there; the user asks for a fresh one.
        QCOMPARE(ZipFixture().File("old.txt", "old").Write(local + "Prod_1.0.0.7.zip"), QString());
        // Yes to downloading again, as the local archive already exists. It holds old.txt and the
        // one on the share run.sh, so the unpacked files tell which archive was used.
        FHost->Answer = true;
        FHost->Download.Result = copyWorks;
        FHost->Download.CopyFile = copyWorks;
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName("Prod");
        group->SetGroupType(cGroupType_ZipFiles);
        group->SetISFixedParameter(true);
        group->SetSourceFolder(share);
        group->SetSourceFolderPrefix("file://");
        group->SetSourceFolderCopyTo(local);
        group->SetDestFolder(dest);
        group->SetExecutableName("run.sh");
        auto app = std::make_shared<TKApplication>(group);
        app->SetFileName("Prod_1.0.0.7.zip");

        QCOMPARE(TKLaunchFlow::LaunchRequest(app), TKLaunchDecision::Started);
        // One attempt in both rows; a failed copy is not tried again.
        QCOMPARE(FHost->Download.Downloads, 1);
        // A missing file is not executable either, so for the failed copy this one comparison also
        // covers that run.sh was not unpacked.
        QCOMPARE(QFileInfo(dest + "Prod_1.0.0.7/run.sh").isExecutable(), copyWorks);
        // After a failed copy the outdated local archive must not be unpacked in place of the new
        // one.
        QVERIFY(!QFileInfo::exists(dest + "Prod_1.0.0.7/old.txt"));
        QCOMPARE(FHost->Runs.size(), 1);
        QCOMPARE(FHost->Runs.first().Executable, QString("run.sh"));
        // The folder is the destination plus the archive's name without ".zip", also in the row
        // where nothing was unpacked into it.
        QCOMPARE(FHost->Runs.first().Folder, dest + "Prod_1.0.0.7");
        // The flag for a fixed parameter is set but no text was given, so only the separating
        // space is left.
        QCOMPARE(FHost->Runs.first().Parameter, QString(" "));
    }

    // A build archive made on Windows stores no Unix modes; its program must
    // still run itself, not be handed to the desktop's opener.
    void aWindowsBuildsProgramIsStartedNotOpened()
    {
        QTemporaryDir tmp;
        const QString share = tmp.filePath("share/"), dest = tmp.filePath("dest/");
        QVERIFY(QDir().mkpath(share) && QDir().mkpath(dest));
        ZipFixtureEntry program;
        program.Name = "bin/start.sh";
        // Each run adds a line to a file named after the script itself, which leaves a trace that
        // can be counted.
        program.Data = "#!/bin/sh\necho run >> \"$0.runs\"\n";
        // Marks the entry as made on Windows, so the reader cannot take an execute permission from
        // it.
        program.Opsys = ZIP_OPSYS_WINDOWS_NTFS;
        QCOMPARE(ZipFixture().Raw(program).Write(share + "Win_2.0.0.1.zip"), QString());
        const QString opener = KWriteScript(tmp.filePath("opener.sh"), cEndsWithStatusBody);
        // The opener is a script too, so the test can count its runs and prove that it was never
        // used.
        kplatform::SetOpenerCommand(opener);
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName("Win");
        group->SetGroupType(cGroupType_ZipFiles);
        group->SetISFixedParameter(true);
        group->SetSourceFolder(share);
        group->SetDestFolder(dest);
        group->SetExecutableName("bin/start.sh");
        auto app = std::make_shared<TKApplication>(group);
        app->SetFileName("Win_2.0.0.1.zip");

        QCOMPARE(TKLaunchFlow::LaunchRequest(app), TKLaunchDecision::Started);
        QCOMPARE(FHost->Runs.size(), 1);
        // What the catalogue asked for, started for real.
        FFlow = MakeFlow(std::make_shared<kplatform::LinuxProcessStarter>());
        const FakeRunCall &run = FHost->Runs.first();
        // The recorded request is passed on unchanged, which joins the two halves: the folder and
        // program name chosen by the catalogue must work with the real starter.
        QCOMPARE(FFlow->RunApplication(run.Name, run.Executable, run.Parameter, run.Folder, run.Skip, run.RunAsAdmin),
                 StartStatus::Started);
        QTRY_COMPARE(KRunsOf(dest + "Win_2.0.0.1/bin/start.sh"), 1);
        // The program has already run once; the pause is for an opener that might be started
        // besides it.
        QTest::qWait(100);
        QCOMPARE(KRunsOf(opener), 0);
        QVERIFY(FErrors.isEmpty());
        kplatform::SetOpenerCommand({});
    }

    // ---- Recent Items submenu ----

    void recentMenuShowsClearSeparatorAndTheFirstItems_data()
    {
        // The count limits the items only. With 0 the menu still has Clear and the separator, and
        // a count of 15 over three items gives five entries, with no gaps filled in.
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("count 0") << 0 << QStringList();
        QTest::newRow("count 2 of 3") << 2 << QStringList({"Third", "Second"});
        QTest::newRow("count above the list") << 15 << QStringList({"Third", "Second", "First"});
    }
    void recentMenuShowsClearSeparatorAndTheFirstItems()
    {
        QFETCH(int, count);
        QFETCH(QStringList, captions);
        // Started in this order, so the last one comes first in the menu: Third, Second, First.
        for (const char *name : {"First", "Second", "Third"})
            FFlow->RunApplication(name, "e", "", "/", false, cbUnchecked);
        const QVector<TKRecentMenuEntry> menu = TKLaunchFlow::RecentItemsMenu(FRecent.get(), count);
        QCOMPARE(menu.size(), 2 + captions.size());
        QCOMPARE(menu[0].Kind, TKRecentMenuEntry::TKind::Clear);
        QCOMPARE(menu[0].Caption, QString("Clear"));
        QCOMPARE(menu[0].ImageIndex, 4);
        QCOMPARE(menu[1].Kind, TKRecentMenuEntry::TKind::Separator);
        for (int i = 0; i < captions.size(); ++i) {
            QCOMPARE(menu[2 + i].Caption, captions[i]);
            // Each entry points to the item itself at the same position in the list, not just to
            // its name.
            QCOMPARE(menu[2 + i].Item, FRecent->Item(i));
            QVERIFY(menu[2 + i].Launches());
        }
    }

    // An item gets sub-entries once it has more than one parameter. Repeating the same parameter
    // adds none, so "A twice" looks like a single start.
    void anItemWithSeveralParametersGetsOneSubEntryEach_data()
    {
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QStringList>("subEntries");
        QTest::newRow("A then B") << QStringList({"B", "A"}) << QStringList({"A", "B"});
        QTest::newRow("A twice") << QStringList({"A", "A"}) << QStringList();
        QTest::newRow("one start") << QStringList({"A"}) << QStringList();
    }
    void anItemWithSeveralParametersGetsOneSubEntryEach()
    {
        QFETCH(QStringList, starts);
        QFETCH(QStringList, subEntries);
        int rebuilds = 0;
        // Set before the first start, so the count includes the change made by adding the item.
        FRecent->SetOnChange([&](TKRecentItem *) { ++rebuilds; });
        for (const QString &p : starts)
            FFlow->RunApplication("Tool", "tool", p, "/t/", false, cbUnchecked);
        // Adding the item is one change and a new parameter another: B then A gives 2, while A
        // twice gives 1, as the second start changes nothing the menu shows.
        QCOMPARE(rebuilds, subEntries.isEmpty() ? 1 : 2);
        const QVector<TKRecentMenuEntry> menu = TKLaunchFlow::RecentItemsMenu(FRecent.get(), 5);
        QCOMPARE(menu.size(), 3);
        const TKRecentMenuEntry &entry = menu[2];
        QCOMPARE(entry.Caption, QString("Tool"));
        // An entry with sub-entries only opens them; the launching is left to the sub-entries.
        QCOMPARE(entry.Launches(), subEntries.isEmpty());
        QCOMPARE(entry.Hint, QString());
        QStringList captions, hints;
        for (const auto &sub : entry.SubEntries) {
            captions << sub.Caption;
            hints << sub.Hint;
            // All sub-entries share the item of their parent and differ in the hint, which carries
            // the parameter.
            QCOMPARE(sub.Item, entry.Item);
            QVERIFY(sub.Launches());
        }
        QCOMPARE(captions, subEntries);
        QCOMPARE(hints, subEntries);
        // Choosing a sub-entry starts the item with that parameter.
        if (!entry.SubEntries.isEmpty()) {
            // The hint goes in as the second argument of the request and must come out as the
            // parameter of the run.
            QCOMPARE(TKLaunchFlow::LaunchRequest(entry.SubEntries.last().Item, entry.SubEntries.last().Hint),
                     TKLaunchDecision::Started);
            QCOMPARE(FHost->Runs.last().Parameter, subEntries.last());
        }
    }

    void clearingAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("No keeps the list") << false;
        QTest::newRow("Yes empties it") << true;
    }
    void clearingAsksFirst()
    {
        QFETCH(bool, answer);
        int rebuilds = 0;
        FFlow->RunApplication("One", "e", "", "/", false, cbUnchecked);
        // Set after the start, so the counter sees only what clearing does.
        FRecent->SetOnChange([&](TKRecentItem *) { ++rebuilds; });
        QStringList asked;
        const bool cleared = TKLaunchFlow::ClearRecentItems(FRecent.get(), [&](const QString &aText) {
            asked << aText;
            return answer;
        });
        QCOMPARE(asked, QStringList{"Do you want to clear recent items ?"});
        QCOMPARE(cleared, answer);
        QCOMPARE(FRecent->Count(), answer ? 0 : 1);
        // Clearing does not call the change handler, not even when the list was emptied; the
        // caller learns of it from the returned value.
        QCOMPARE(rebuilds, 0);
    }

private:
    // Builds a flow on the fake starter unless another one is given. The callbacks read the
    // members at the time of the call, so a test may change an answer, or the list's contents,
    // after the flow was made. They hold the plain this pointer and are valid only as long as the
    // test object.
    std::unique_ptr<TKLaunchFlow> MakeFlow(std::shared_ptr<kplatform::IProcessStarter> aStarter = {})
    {
        TKLaunchFlow::TServices services;
        services.ProcessStarter = aStarter ? aStarter : FStarter;
        services.IsRunAsAdmin = [this] { return FSwitch; };
        services.AskRunNormal = [this](const QString &aText) {
            FQuestions << aText;
            return FAnswer;
        };
        services.RecentItems = [this] { return FRecent.get(); };
        services.ShowError = [this](const QString &aText) {
            // Noted before the throw, so a box that fails to appear is still counted as an
            // attempt.
            FErrors << aText;
            if (FErrorThrows)
                throw std::runtime_error("no display");
        };
        return std::make_unique<TKLaunchFlow>(services);
    }

    std::shared_ptr<FakeStarter> FStarter;
    std::unique_ptr<TKRecentItems> FRecent;
    std::unique_ptr<FakeLaunchHost> FHost;
    // Declared after the starter, the list and the host, and therefore destroyed before them.
    std::unique_ptr<TKLaunchFlow> FFlow;
    // FSwitch answers whether the launcher's global elevation switch is on, FAnswer is the reply
    // to the run-normal question, and FErrorThrows makes the error box fail.
    bool FSwitch = false;
    bool FAnswer = false;
    bool FErrorThrows = false;
    QStringList FQuestions;
    QStringList FErrors;
};

// The flow asks and reports through callbacks, so no window system is needed to run these tests.
QTEST_GUILESS_MAIN(TestLaunchFlow)
#include "tst_launchflow.moc"
