// The copy step of a launch with the real download manager and its window,
// against the loopback server: what the user is told when the copy fails,
// and what arrives when it works.

#include "DownloaderFixture.h"
#include "LoopbackServer.h"
#include "catalogue/Kovra.Launcher.Application.h"
#include "deploy/DeployFakes.h"
#include "maintenance/Kovra.UI.Downloader.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// The launcher's main window, but with the real download manager.
class TServerHost : public FakeLaunchHost {
public:
    explicit TServerHost(QWidget *aOwner) : FOwner(aOwner) {}
    std::unique_ptr<IKDownloadManager> CreateDownloadManager() override
    {
        ++ManagersCreated;
        return std::make_unique<TKDownloadManager>(FOwner);
    }

private:
    QWidget *FOwner;
};
} // namespace

class TestCopyFromServer : public QObject {
    Q_OBJECT

    QTemporaryDir FRoot;
    QString FServed;
    QString FCopyTo;
    TLoopbackServer FServer;
    QWidget FOwner;
    std::unique_ptr<TServerHost> FHost;
    QStringList FBoxes; // every error box the copy showed, in order

private slots:
    void initTestCase()
    {
        QVERIFY(FRoot.isValid());
        FServed = FRoot.filePath("served");
        QVERIFY(QDir().mkpath(FServed));
        QVERIFY(KWriteFile(FServed + "/build 1.2 ä.zip", KTestContent(120000)));
        QVERIFY(KWriteFile(FServed + "/big.zip", KTestContent(300000, 'b')));
        QVERIFY(KWriteFile(FServed + "/tool", "#!/bin/sh\nexit 0\n"));
        QCOMPARE(::chmod(QFile::encodeName(FServed + "/tool").constData(), 0755), 0);
        QVERIFY(FServer.Start(FServed));
    }

    void init()
    {
        FCopyTo = FRoot.filePath(QStringLiteral("copy-%1").arg(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_')));
        QVERIFY(QDir().mkpath(FCopyTo));
        FCopyTo += '/';
        FBoxes.clear();
        FHost = std::make_unique<TServerHost>(&FOwner);
        KSetLaunchHost(FHost.get());
        // The boxes of the running program: the unhandled-error dialog (the
        // size request's error), the worker's error box, the launch's own.
        TBackgroundWorker::SetEventErrorHandler([this](TBackgroundWorker *, std::exception_ptr aError) {
            FBoxes << TBackgroundWorker::ExceptionMessage(aError);
        });
        TBackgroundWorker::SetWorkErrorHandler([this](TBackgroundWorker *, const QString &aMessage) { FBoxes << aMessage; });
    }

    void cleanup()
    {
        KSetLaunchHost(nullptr);
        TBackgroundWorker::SetEventErrorHandler(nullptr);
        TBackgroundWorker::SetWorkErrorHandler(nullptr);
    }

    // A copy that fails says so once, with the cause; one that works says nothing.
    void oneBoxPerFailedCopy_data()
    {
        QTest::addColumn<QString>("folder"); // on the server
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("box"); // the one box shown, a part of its text
        QTest::newRow("missing on the server") << "/files/" << "missing.zip" << false << "HTTP error 404";
        QTest::newRow("blank and umlaut in the name") << "/files/" << "build 1.2 ä.zip" << true << "";
        QTest::newRow("cut short") << "/cutshort/" << "big.zip" << false
                                   << "Cannot copy \"%1/cutshort/big.zip\" to \"%2big.zip\".\n"
                                      "The transfer ended after 1000 of 300000 bytes.";
    }
    void oneBoxPerFailedCopy()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(bool, copied);
        QFETCH(QString, box);
        auto group = Group(FServer.Url(QString()), folder);
        TKApplication app(group);
        app.SetFileName(file);

        QCOMPARE(app.CopyFromSourceFolder(), copied);
        QCOMPARE(FHost->Errors.size() + FBoxes.size(), box.isEmpty() ? 0 : 1);
        const QString shown = (FBoxes + FHost->Errors).value(0);
        QVERIFY2(shown.contains(box.contains("%1") ? box.arg(FServer.Url(QString()), FCopyTo) : box), qPrintable(shown));
        if (copied)
            QCOMPARE(KReadFile(FCopyTo + file), KReadFile(FServed + "/" + file));
        else
            QCOMPARE(KFolderEntries(FCopyTo), QStringList());
    }

    // A program copied from a file:// source folder still runs as a program.
    void copiedProgramKeepsItsExecuteBit()
    {
        auto group = Group("file://", FServed + "/");
        TKApplication app(group);
        app.SetFileName("tool");
        const mode_t previous = ::umask(022);
        const bool copied = app.CopyFromSourceFolder();
        ::umask(previous);
        QVERIFY(copied);
        QCOMPARE(FBoxes + FHost->Errors, QStringList());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(FCopyTo + "tool").constData(), &st), 0);
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QStringLiteral("755"));
    }

private:
    TKApplicationGroupPtr Group(const QString &aPrefix, const QString &aFolder)
    {
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName("Builds");
        group->SetGroupType(cGroupType_Folder);
        group->SetSourceFolderPrefix(aPrefix);
        group->SetSourceFolder(aFolder);
        group->SetSourceFolderCopyTo(FCopyTo);
        return group;
    }
};

QTEST_MAIN(TestCopyFromServer)
#include "tst_CopyFromServer.moc"
