// The parameter browser as the main window opens it: for an item without a
// fixed parameter, from File > "Parameters", one at a time (a second request
// and Show/Hide flash the open one), owned by the main window only while that
// is visible, and the owner of the download window and the target of the
// unpack progress while it is open.
#include "shell/UnitMDIMain.h"

#include "ParamUiFixture.h"
#include "catalogue/Kovra.Launcher.Application.h"
#include "common/KTestFiles.h"
#include "maintenance/Kovra.UI.Downloader.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"
#include "shell/Kovra.Launcher.UI.AppList.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

class RecordingStarter : public kplatform::IProcessStarter {
public:
    kplatform::StartResult Start(const QString &aExecutable, const QString &aParameter, const QString &aFolder,
                                 bool, std::function<void()>) override
    {
        Started << QStringLiteral("%1|%2|%3").arg(aExecutable, aParameter, aFolder);
        return {kplatform::StartStatus::Started, {}};
    }
    QStringList Started;
};

class RecordingAttention : public kplatform::IWindowAttention {
public:
    void Flash(QWidget *aWindow) override { Flashed << aWindow; }
    QList<QWidget *> Flashed;
};

} // namespace

class TestParamBrowserShell : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TFormMDIMain> FForm;
    std::shared_ptr<RecordingAttention> FAttention;
    std::shared_ptr<RecordingStarter> FStarter;

private slots:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        qputenv("XDG_CONFIG_DIRS", FDir->filePath(QStringLiteral("xdg")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", FDir->filePath(QStringLiteral("xdg-config")).toLocal8Bit());
        KSetStartupExecutable(FDir->filePath(QStringLiteral("bin/Kovra_Launcher")));
        kplatform::Platform() = kplatform::NullServices();
        FAttention = std::make_shared<RecordingAttention>();
        kplatform::Platform().windowAttention = FAttention;
        FStarter = std::make_shared<RecordingStarter>();
        kplatform::Platform().processStarter = FStarter;
        // One connection parameter, so a browser has a row to show.
        WriteAll(FDir->filePath("Params.kini"),
                 "[Main]\r\nParam_Text_Strm=2D78\r\nParam_Type=0\r\nParam_Category=Tools\r\n");
        FForm = std::make_unique<TFormMDIMain>(FDir->path());
    }
    void cleanup()
    {
        FForm.reset();
        KSetStartupExecutable(QString());
        QCOMPARE(FormParameterBrowser, nullptr);
    }

    void itemWithoutFixedParameterOpensTheBrowser_data()
    {
        QTest::addColumn<bool>("mainVisible");
        QTest::newRow("from the tray, main window hidden") << false;
        QTest::newRow("main window visible") << true;
    }
    void itemWithoutFixedParameterOpensTheBrowser()
    {
        QFETCH(bool, mainVisible);
        if (mainVisible)
            FForm->show();
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName(QStringLiteral("Builds"));
        group->SetGroupType(cGroupType_ZipFiles);
        group->SetFixedParameter(QStringLiteral("tools"));
        auto app = std::make_shared<TKApplication>(group);
        app->SetFileName(QStringLiteral("Setup_5.2.17.1234_x86.zip"));
        std::weak_ptr<TKApplication> weak = app;

        bool seen = false;
        auto other = std::make_shared<TKApplication>(group);
        OnNextDialog<TFormParameterBrowser>([&](TFormParameterBrowser *aBrowser) {
            seen = true;
            QCOMPARE(FormParameterBrowser, aBrowser);
            QCOMPARE(aBrowser->windowTitle(), QStringLiteral("Parameter Browser [Setup_5.2.17.1234_x86]"));
            QCOMPARE(aBrowser->cbCategories->currentText(), QStringLiteral("Tools"));
            QVERIFY(aBrowser->btnOK->isEnabled());
            // Hidden main window: a window of its own with a task-bar entry.
            QCOMPARE(aBrowser->parentWidget(), mainVisible ? static_cast<QWidget *>(FForm.get()) : nullptr);
            QCOMPARE(aBrowser->windowType(), mainVisible ? Qt::Dialog : Qt::Window);
            // The item stays alive while the browser holds it, whatever the
            // list does with its own reference.
            app.reset();
            QVERIFY(!weak.expired());
            // A second request and Show/Hide bring this one forward.
            FForm->LaunchItem(other);
            QCOMPARE(FormParameterBrowser, aBrowser);
            QCOMPARE(FAttention->Flashed, QList<QWidget *>{aBrowser});
            FForm->PMItemShowHideClick();
            QCOMPARE(FAttention->Flashed.size(), 2);
            QCOMPARE(FForm->isVisible(), mainVisible);
            // The download window and the unpack progress are the browser's.
            std::unique_ptr<IKDownloadManager> manager = FForm->CreateDownloadManager();
            auto *downloads = dynamic_cast<TKDownloadManager *>(manager.get());
            QVERIFY(downloads);
            QCOMPARE(downloads->GetOwnerForm(), static_cast<QWidget *>(aBrowser));
            QCOMPARE(FForm->UnzipProgress(), aBrowser->UnzipProgress());
            aBrowser->btnCancel->click();
        });
        FForm->LaunchItem(app);
        QVERIFY(seen);
        QCOMPARE(FormParameterBrowser, nullptr);
        QVERIFY(weak.expired()); // released with the browser
        QCOMPARE(FForm->UnzipProgress(), nullptr);
        std::unique_ptr<IKDownloadManager> manager = FForm->CreateDownloadManager();
        QCOMPARE(dynamic_cast<TKDownloadManager *>(manager.get())->GetOwnerForm(), static_cast<QWidget *>(FForm.get()));
    }

    void itemStaysValidAcrossAListRebuild()
    {
        const QString docs = FDir->filePath(QStringLiteral("docs")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(docs));
        // A program: only a program is asked a parameter for.
        WriteAll(docs + QStringLiteral("report.sh"), "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(docs + QStringLiteral("report.sh"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        WriteAll(FDir->filePath("Group.kini"), "[Docs]\r\nGroup_Type=1\r\nFile_Mask=*.sh\r\nSource_Folder="
                                                  + docs.toUtf8() + "\r\nIs_Fixed_Param=0\r\n");
        FForm.reset();
        FForm = std::make_unique<TFormMDIMain>(FDir->path());
        FForm->AppList()->SetPauses(0, 0);
        QVERIFY(FForm->ApplicationEventsActivate());
        QVERIFY(QTest::qWaitFor([&] { return !FForm->IsAppListUpdating(); }, 20000));
        TKApplicationGroupPtr group = FForm->AppGroups().Find(QStringLiteral("Docs"));
        QVERIFY(group);
        QCOMPARE(group->Count(), 1);
        TKApplicationPtr item = group->Applications().first();
        TKApplication *before = item.get();

        bool seen = false;
        OnNextDialog<TFormParameterBrowser>([&](TFormParameterBrowser *aBrowser) {
            seen = true;
            item.reset(); // only the browser holds it now
            // The list is rebuilt while the browser is open: the group gets
            // new applications.
            FForm->UpdateApplicationList(true);
            QVERIFY(QTest::qWaitFor([&] { return !FForm->IsAppListUpdating(); }, 20000));
            QCOMPARE(group->Count(), 1);
            QVERIFY(group->Applications().first().get() != before);
            aBrowser->btnOK->click();
        });
        FForm->LaunchItem(item);
        QVERIFY(seen);
        QCOMPARE(FStarter->Started, QStringList{QStringLiteral("report.sh|-x|") + docs});
    }

    void fileParametersOpensTheBrowserForManaging()
    {
        FForm->show();
        QCOMPARE(FForm->MItemParameters->text(), QStringLiteral("Parameters"));
        QCOMPARE(FForm->MItemParameters->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        bool seen = false;
        OnNextDialog<TFormParameterBrowser>([&](TFormParameterBrowser *aBrowser) {
            seen = true;
            QCOMPARE(aBrowser->windowTitle(), QStringLiteral("Parameter Browser"));
            QVERIFY(!aBrowser->btnOK->isEnabled());
            QCOMPARE(aBrowser->cbCategories->currentText(), QStringLiteral("<kAll>"));
            QCOMPARE(aBrowser->EditParam->text(), QStringLiteral("-x"));
            aBrowser->reject();
        });
        FForm->MItemParameters->trigger();
        QVERIFY(seen);
    }
};

QTEST_MAIN(TestParamBrowserShell)
#include "tst_ParamBrowserShell.moc"
