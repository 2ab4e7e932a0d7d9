#pragma once
// What the group editor's widget tests share: a main window on a temporary
// folder with stand-in desktop services, and a script that answers the
// modal windows (editors, message boxes, input and folder dialogs) as they
// open, one step per window.

#include "infrastructure/Kovra.Utils.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"
#include "shell/Kovra.Launcher.UI.AppGroupEditor.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/UnitMDIMain.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "common/KTestFiles.h"

// One message box as the user saw it.
struct TKSeenBox {
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

// Runs the steps in turn, each on the next modal window that opens; a step
// must close its window (or open another one on top of it).
class TKModalScript : public QObject {
public:
    using TStep = std::function<void(QWidget *)>;
    explicit TKModalScript(QList<TStep> aSteps)
        : FSteps(std::move(aSteps))
    {
        FTimer.setInterval(5);
        connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
        FTimer.start();
    }
    bool Done() const { return FNext >= FSteps.size(); }
    int StepsRun() const { return FNext; }

    // A step that answers a message box with aButton and records it.
    static TStep Answer(QList<TKSeenBox> *aSeen, QMessageBox::StandardButton aButton)
    {
        return [aSeen, aButton](QWidget *aWindow) {
            auto *box = qobject_cast<QMessageBox *>(aWindow);
            if (!box) {
                aSeen->append({QStringLiteral("<not a message box: %1>").arg(aWindow->metaObject()->className())});
                aWindow->close();
                return;
            }
            aSeen->append({box->text(), box->icon(), box->standardButton(box->defaultButton())});
            if (QAbstractButton *button = box->button(aButton))
                button->click();
            else
                box->reject();
        };
    }

private:
    void Tick()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || Done())
            return;
        if (FHandled.contains(w))
            return;
        FHandled.append(w);
        const TStep step = FSteps.at(FNext++);
        step(w);
    }

    QList<TStep> FSteps;
    int FNext = 0;
    QList<QPointer<QWidget>> FHandled;
    QTimer FTimer;
};

// A main window on a temporary folder, the desktop replaced by stand-ins.
class TKGroupFixture {
public:
    TKGroupFixture()
    {
        QVERIFY(Dir.isValid());
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("xdg-config")).toLocal8Bit());
        KSetStartupExecutable(Dir.filePath(QStringLiteral("bin/Kovra_Launcher")));
        kplatform::Platform() = kplatform::NullServices();
        kplatform::Platform().createHotKey = [](QObject *aParent) {
            return std::make_unique<kplatform::UnavailableHotKey>(aParent);
        };
    }
    ~TKGroupFixture()
    {
        Form.reset();
        KSetStartupExecutable(QString());
    }
    TFormMDIMain *NewForm()
    {
        Form.reset();
        Form = std::make_unique<TFormMDIMain>(Dir.path());
        Form->AppList()->SetPauses(0, 0);
        return Form.get();
    }
    QString File(const char *aName) const { return Dir.filePath(QString::fromLatin1(aName)); }

    QTemporaryDir Dir;
    std::unique_ptr<TFormMDIMain> Form;
};

// Waits until the script has run all its steps.
#define KWAIT_SCRIPT(script) QTRY_VERIFY_WITH_TIMEOUT((script).Done(), 10000)
