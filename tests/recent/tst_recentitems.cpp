/*
 * Checks the list of recently started items: its order, its lookup by name, the change events it
 * raises and what an item passes on when started again. Each test gets a new TKRecentItems whose
 * change callback writes item names into FEvents, while a fake launch host stores every start in
 * Runs instead of running a program. A test acts on the list or an item and then compares these
 * two records. The host must be registered before an item is started, which init() does, and
 * cleanup() takes it away again.
 */
#include "catalogue/Kovra.Launcher.RecentItems.h"
#include "maintenance/Kovra.Launcher.DownloadManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One recorded start. The fields stand in the order of RunApplication's arguments, because
// FakeHost fills them by position; a new field has to go in at the same place in both.
struct RunCall {
    QString Name, Executable, Parameter, Folder;
    bool Skip;
    TCheckBoxState RunAsAdmin;
};

// Stands in for the launcher: starts are only noted down, questions are answered with no, and no
// download manager or unzip progress is supplied.
class FakeHost : public IKLaunchHost {
public:
    void RunApplication(const QString &aName, const QString &aExecutableName, const QString &aParameter,
                        const QString &aSourcePath, bool aSkipFromRecent, TCheckBoxState aRunAsAdmin) override
    {
        Runs.append({aName, aExecutableName, aParameter, aSourcePath, aSkipFromRecent, aRunAsAdmin});
    }
    bool IsRunAsAdmin() const override { return false; }
    bool AskYesNo(const QString &) override { return false; }
    void ShowError(const QString &) override {}
    std::unique_ptr<IKDownloadManager> CreateDownloadManager() override { return nullptr; }
    IKUnzipProgress *UnzipProgress() override { return nullptr; }
    QVector<RunCall> Runs;
};

} // namespace

class TestRecentItems : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test uses one object for all tests, so events, list and recorded runs are reset here
        // to keep one test from seeing another's.
        FEvents.clear();
        FList = std::make_unique<TKRecentItems>();
        // The sender may be null, and "<nil>" makes such an event visible in a comparison instead
        // of crashing the test.
        FList->SetOnChange([this](TKRecentItem *aSender) { FEvents.append(aSender ? aSender->Name() : "<nil>"); });
        KSetLaunchHost(&FHost);
        FHost.Runs.clear();
    }
    // The host is registered as a plain pointer to a member of this object, so it is withdrawn
    // before the object can go away.
    void cleanup() { KSetLaunchHost(nullptr); }

    void newItemsGoOnTopAndRaiseAChange()
    {
        const TKRecentItemPtr first = FList->AddItem("Alpha", "/opt/a/", "alpha");
        FList->AddItem("Beta", "/opt/b/", "beta");
        QCOMPARE(FList->Count(), 2);
        QCOMPARE(FList->Item(0)->Name(), QString("Beta"));
        // Compares pointers: the older item moved down to index 1 and is still the same object
        // that AddItem returned.
        QCOMPARE(FList->Item(1).get(), first.get());
        QCOMPARE(FEvents, QStringList({"Alpha", "Beta"}));
        QCOMPARE(first->RunAsAdmin(), cbUnchecked);
        QVERIFY(first->Parameter().isEmpty());
        QCOMPARE(first->Owner(), FList.get());
    }

    // "TOOL" finds the stored "Tool", so AddItem returns the existing item, moves it from index 1
    // to 0 and ignores the new folder and executable. The event carries the stored spelling.
    void aKnownNameMovesToTheTopAndKeepsWhatItWasFirstRecordedWith()
    {
        FList->AddItem("Tool", "/first/folder/", "tool.sh");
        FList->AddItem("Other", "/o/", "o");
        FEvents.clear();
        const TKRecentItemPtr again = FList->AddItem("TOOL", "/moved/folder/", "tool-new.sh");
        QCOMPARE(FList->Count(), 2);
        QCOMPARE(FList->Item(0).get(), again.get());
        QCOMPARE(again->Name(), QString("Tool"));
        QCOMPARE(again->SourceFolder(), QString("/first/folder/"));
        QCOMPARE(again->ExecutableName(), QString("tool.sh"));
        QCOMPARE(FEvents, QStringList{"Tool"});

        // Already first: no move, no event.
        FEvents.clear();
        QCOMPARE(FList->AddItem("tool", "/x/", "x").get(), again.get());
        QVERIFY(FEvents.isEmpty());
    }

    void namesCompareIgnoringAsciiCaseOnly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("index");
        QTest::newRow("same") << "Build 7" << "Build 7" << 0;
        QTest::newRow("other ascii case") << "Build 7" << "bUILD 7" << 0;
        QTest::newRow("different") << "Build 7" << "Build 8" << -1;
        // Only A to Z are folded, so a capital and a small umlaut make two different names and
        // IndexOf gives -1.
        QTest::newRow("non-ascii letters keep their case") << QString::fromUtf8("Äpfel") << QString::fromUtf8("äpfel") << -1;
    }
    void namesCompareIgnoringAsciiCaseOnly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(int, index);
        FList->AddItem(stored, "/f/", "e");
        QCOMPARE(FList->IndexOf(asked), index);
        QCOMPARE(FList->Contains(asked), index != -1);
    }

    // A change is raised when the parameters are altered and more than one remains. B is silent, A
    // raises the first event, -c the second, removing A (leaving -c and B) the third, and removing
    // -c leaves only B and is silent.
    void parametersStaySortedWithoutDuplicatesAndRaiseOnceTheyBecomeSeveral()
    {
        const TKRecentItemPtr item = FList->AddItem("App", "/f/", "app");
        FEvents.clear();
        QVERIFY(item->AddParameter("B"));
        QVERIFY(FEvents.isEmpty()); // one parameter: still a single entry
        QVERIFY(item->AddParameter("A"));
        QCOMPARE(FEvents, QStringList{"App"});
        QVERIFY(!item->AddParameter("B"));
        // Duplicates are found ignoring case: "b" is refused because "B" is there, and a refusal
        // returns false without an event.
        QVERIFY(!item->AddParameter("b"));
        QCOMPARE(FEvents.size(), 1);
        QCOMPARE(item->Parameter(), QStringList({"A", "B"}));
        QVERIFY(item->AddParameter("-c"));
        QCOMPARE(item->Parameter(), QStringList({"-c", "A", "B"}));
        QCOMPARE(FEvents.size(), 2);
        // Dropping back to one parameter is not a reason to rebuild.
        QVERIFY(item->RemoveParameter("a"));
        QCOMPARE(FEvents.size(), 3);
        QVERIFY(item->RemoveParameter("-c"));
        QCOMPARE(FEvents.size(), 3);
        QCOMPARE(item->Parameter(), QStringList{"B"});
    }

    void startingAgainUsesTheRecordedValues_data()
    {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");
        // The sort ignores case, giving alpha, Beta, zeta. An ordinary character comparison would
        // put the capital B first and start the program with "Beta".
        QTest::newRow("no parameter chosen: first in sorted order") << QStringList{"zeta", "Beta", "alpha"} << ""
                                                                   << "alpha";
        QTest::newRow("chosen parameter wins") << QStringList{"alpha", "beta"} << "beta" << "beta";
        QTest::newRow("nothing remembered") << QStringList{} << "" << "";
    }
    void startingAgainUsesTheRecordedValues()
    {
        QFETCH(QStringList, parameters);
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        const TKRecentItemPtr item = FList->AddItem("Prog", "/recorded/folder/", "prog.sh");
        // cbGrayed differs from the cbUnchecked a new item starts with, so the check on the
        // recorded run shows that the item's own state was handed over.
        item->SetRunAsAdmin(cbGrayed);
        for (const QString &p : parameters)
            item->AddParameter(p);
        // The group's folder may change later; the item keeps its own.
        FList->AddItem("Prog", "/changed/folder/", "prog.sh");
        QVERIFY(item->RunExecutable(asked));
        QCOMPARE(FHost.Runs.size(), 1);
        const RunCall &run = FHost.Runs.first();
        QCOMPARE(run.Name, QString("Prog"));
        QCOMPARE(run.Executable, QString("prog.sh"));
        QCOMPARE(run.Parameter, expected);
        QCOMPARE(run.Folder, QString("/recorded/folder/"));
        // False means the restarted program is not held back from the recent list.
        QCOMPARE(run.Skip, false);
        QCOMPARE(run.RunAsAdmin, cbGrayed);
    }

    // Through the IKApplication interface the item reports a fixed parameter, which is empty while
    // none is recorded. Setting a last used name has no effect, and the copy and unzip steps
    // report success without starting anything.
    void behavesAsAFixedParameterItem()
    {
        const TKRecentItemPtr item = FList->AddItem("Doc", "/d/", "doc.pdf");
        IKApplication &app = *item;
        QCOMPARE(app.GetActualName(), QString("Doc"));
        QVERIFY(app.GetISFixedParameter());
        QCOMPARE(app.GetFixedParameter(), QString());
        app.SetLastUsedParamName("P1");
        QCOMPARE(app.GetLastUsedParamName(), QString());
        app.SetRunAsAdmin(cbChecked);
        QCOMPARE(app.GetRunAsAdmin(), cbChecked);
        QVERIFY(app.CopyFromSourceFolder());
        QVERIFY(app.UnZip());
        QVERIFY(FHost.Runs.isEmpty());
    }

    // Clear() empties the list, but a shared pointer held elsewhere keeps its item alive. The
    // item's Owner() becomes null, so it no longer reports changes to the list.
    void clearingRaisesNothingAndDetachesHeldItems()
    {
        const TKRecentItemPtr held = FList->AddItem("Held", "/h/", "h");
        held->AddParameter("one");
        FEvents.clear();
        FList->Clear();
        QCOMPARE(FList->Count(), 0);
        QVERIFY(FEvents.isEmpty());
        QCOMPARE(held->Owner(), nullptr);
        // A menu entry that still holds it can start it and add parameters safely.
        QVERIFY(held->AddParameter("two"));
        QVERIFY(FEvents.isEmpty());
        QVERIFY(held->RunExecutable(QString()));
        QCOMPARE(FHost.Runs.size(), 1);
        QCOMPARE(FHost.Runs.first().Parameter, QString("one"));
        // Recording the same name again makes a fresh item.
        QVERIFY(FList->AddItem("Held", "/h2/", "h").get() != held.get());
    }

    void iconFileNeedsAnExistingFileWithAnExtension_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withDelimiter");
        QTest::addColumn<bool>("expected");
        QTest::newRow("file in folder") << "tool.png" << true << true;
        QTest::newRow("folder without trailing delimiter") << "tool.png" << false << true;
        QTest::newRow("missing file") << "gone.png" << true << false;
        // This file does exist in the folder, so the empty result comes from the missing extension
        // alone.
        QTest::newRow("no extension") << "tool" << true << false;
    }
    void iconFileNeedsAnExistingFileWithAnExtension()
    {
        QFETCH(QString, file);
        QFETCH(bool, withDelimiter);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        // Both files are created for every row; "gone.png" is left out so that its row meets a
        // missing file.
        for (const char *name : {"tool.png", "tool"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString folder = dir.path() + (withDelimiter ? "/" : "");
        const TKRecentItemPtr item = FList->AddItem("X", folder, file);
        // The expected path has exactly one slash between folder and file, whether or not the
        // recorded folder ended in one.
        QCOMPARE(item->GetIconFile(), expected ? dir.path() + "/" + file : QString());
    }

private:
    // Declared before FList, so it is destroyed after the list and its items.
    FakeHost FHost;
    std::unique_ptr<TKRecentItems> FList;
    QStringList FEvents;
};

QTEST_GUILESS_MAIN(TestRecentItems)
#include "tst_recentitems.moc"
