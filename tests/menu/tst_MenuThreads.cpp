// Discovery on a worker thread fills each file's kept version values while
// the user-interface thread still reads the files of the previous discovery
// (their menu entries hold them), and then places the new files in a menu
// from a call handed over to it, as the list rebuild does. Run under
// ThreadSanitizer too (label "threads", scripts/sanitize.sh).

#include "MenuFixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace menutest;

namespace {

int CountFiles(const TKMenuNodePtr &aMenu)
{
    int n = 0;
    for (const auto &item : aMenu->Items())
        n += item->Action() == TKMenuAction::Launch ? 1 : CountFiles(item);
    return n;
}

} // namespace

class TestMenuThreads : public QObject {
    Q_OBJECT

private slots:
    void discoveryWhileTheOldMenuIsRead();
};

void TestMenuThreads::discoveryWhileTheOldMenuIsRead()
{
    QTemporaryDir dir;
    const int files = 120;
    for (int i = 0; i < files; ++i)
        Touch(dir.filePath(QStringLiteral("Setup_%1.%2.%3.%4_x86.zip").arg(5 + i % 2).arg(i % 3).arg(17 + i % 2).arg(100 + i)));
    TKApplicationGroups groups;
    const TKApplicationGroupPtr group = AddZipGroup(groups, "Builds", dir.path(), 4);
    group->LoadApplications();
    TKApplications shown = group->Applications(); // what the menu holds now

    TKAppListModel model;
    TKDirectRebuildContext context;
    TKMenuNodePtr menu;
    const int rounds = 5;
    int placed = 0;

    // The hand-over of the rebuild's Synchronize, with plain standard
    // primitives so that the sanitizer sees every ordering: the worker posts
    // a call and waits until the user-interface thread ran it.
    std::mutex lock;
    std::condition_variable changed;
    bool posted = false;
    bool finished = false;
    std::thread worker([&] {
        for (int round = 0; round < rounds; ++round) {
            group->LoadApplications();
            std::unique_lock<std::mutex> guard(lock);
            posted = true;
            changed.notify_all();
            changed.wait(guard, [&] { return !posted; });
        }
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
        changed.notify_all();
    });
    int reads = 0;
    for (;;) {
        // Meanwhile the menu of the previous discovery is read.
        for (const auto &app : shown) {
            QVERIFY(!app->MajorVersionName().isEmpty());
            QVERIFY(app->BuildNumber() >= 100);
            ++reads;
        }
        std::unique_lock<std::mutex> guard(lock);
        if (posted) {
            menu = TKMenuNode::Create(group->Name(), cIMG_GROUP);
            model.AddApplications(group, menu, 0, context);
            shown = group->Applications();
            ++placed;
            posted = false;
            changed.notify_all();
        } else if (finished) {
            break;
        }
    }
    worker.join();

    QCOMPARE(placed, rounds);
    QVERIFY(reads > 0);
    QVERIFY(menu);
    QCOMPARE(CountFiles(menu), files);
    for (const auto &app : shown)
        QVERIFY(app->CachedVersion());
}

QTEST_GUILESS_MAIN(TestMenuThreads)
#include "tst_MenuThreads.moc"
