#pragma once
// The main window of a widget test, in a scratch folder that stands for the
// program's folder: the desktop's services are the null ones, except that
// program starts are recorded and hot keys are fakes the test presses.
//
// A test class derives from it, calls InitMainWindow() in init() and
// CleanupMainWindow() in cleanup().

#include "infrastructure/Kovra.Utils.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/UnitMDIMain.h"

#include "common/KFakeHotKey.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each start as "executable|parameter|folder|elevated" (elevated 0 or 1).
class TKRecordingStarter : public kplatform::IProcessStarter {
public:
    kplatform::StartResult Start(const QString &aExecutable, const QString &aParameter, const QString &aFolder,
                                 bool aElevated, std::function<void()>) override
    {
        Started << QStringLiteral("%1|%2|%3|%4").arg(aExecutable, aParameter, aFolder).arg(aElevated);
        return {kplatform::StartStatus::Started, {}};
    }
    QStringList Started;
};

class TKMainWindowFixture {
protected:
    void InitMainWindow()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        qputenv("XDG_CONFIG_HOME", FDir->filePath(QStringLiteral("xdg-config")).toLocal8Bit());
        KSetStartupExecutable(FDir->filePath(QStringLiteral("bin/Kovra_Launcher")));
        kplatform::Platform() = kplatform::NullServices();
        FStarter = std::make_shared<TKRecordingStarter>();
        kplatform::Platform().processStarter = FStarter;
        FHotKeyWorks = true;
        FHotKeys.clear();
        kplatform::Platform().createHotKey = [this](QObject *aParent) {
            auto hotKey = std::make_unique<TKFakeHotKey>(FHotKeyWorks, aParent);
            FHotKeys << hotKey.get();
            return hotKey;
        };
    }

    void CleanupMainWindow()
    {
        FForm.reset();
        KSetStartupExecutable(QString());
    }

    // A new main window on the folder (the previous one goes); list
    // rebuilds without their pauses. FHotKeys then holds its keys only.
    TFormMDIMain *NewForm()
    {
        FHotKeys.clear();
        FForm = std::make_unique<TFormMDIMain>(FDir->path());
        FForm->AppList()->SetPauses(0, 0);
        return FForm.get();
    }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TFormMDIMain> FForm;
    // The hot keys the newest window grabbed, in order: the find window's
    // (when set) before the tray menu's.
    QList<TKFakeHotKey *> FHotKeys;
    bool FHotKeyWorks = true; // whether the next keys can be grabbed
    std::shared_ptr<TKRecordingStarter> FStarter;
};
