#pragma once
// Watches for the error dialog in the tests of the error viewer: notes what
// it shows once it is the open modal window, then lets the test act on it.

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>

// What the dialog showed, read while it was open.
struct TKShown {
    bool Seen = false;
    QString Title, Technical, User, Build, Details;
    int Height = 0;
    bool MainVisible = false;
    bool OkFocused = false;
    QStringList Lines() const { return Technical.split(QLatin1Char('\n')); }
};

// Runs aAct once the error dialog is the open modal window, after noting
// what it shows. aAct must close it.
class TKWhenShown : public QObject {
public:
    TKWhenShown(std::function<void(TFormExceptionHandler *)> aAct, QWidget *aMainForm = nullptr)
        : FAct(std::move(aAct)), FMainForm(aMainForm)
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            TFormExceptionHandler *dlg = varErrorFrame;
            if (Shown.Seen || !dlg || QApplication::activeModalWidget() != dlg)
                return;
            Shown.Seen = true;
            Shown.Title = dlg->windowTitle();
            Shown.Technical = dlg->memTechnical->toPlainText();
            Shown.User = dlg->memUser->toPlainText();
            Shown.Build = dlg->edtBuildNumber->text();
            Shown.Details = dlg->btnDetails->text();
            Shown.Height = dlg->height();
            Shown.MainVisible = FMainForm && FMainForm->isVisible();
            Shown.OkFocused = dlg->focusWidget() == dlg->btnOK;
            FAct(dlg);
        });
        FTimer.start();
    }
    TKShown Shown;

private:
    std::function<void(TFormExceptionHandler *)> FAct;
    QWidget *FMainForm;
    QTimer FTimer;
};
