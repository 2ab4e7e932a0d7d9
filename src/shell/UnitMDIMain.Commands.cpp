// The main window's side of the launcher command: a start with "--menu" or
// "--find" hands its request to the launcher already running in the session
// (or starts it), and the request does what the hot keys do, with their
// rules: nothing while the list is rebuilt, the same refusal while an update
// runs, the same toggling while the menu is open.

#include "shell/UnitMDIMain.h"

#include "platform/KPlatform.h"
#include "shell/Kovra.Launcher.UI.AppList.h"

#include <QPointer>

#include <utility>

bool TFormMDIMain::ServeStartRequests()
{
    const auto bus = kplatform::Platform().instanceBus;
    if (!bus)
        return false;
    if (FAppList) {
        connect(FAppList, &TKAppList::UpdateFinished, this, [this] {
            const TKStartRequest pending = std::exchange(FPendingStartRequest, TKStartRequest::None);
            if (pending != TKStartRequest::None)
                RunStartRequest(pending);
        });
    }
    // The bus keeps the handler for the program's life; the window may go
    // first at the end.
    QPointer<TFormMDIMain> self(this);
    QString error;
    const bool served = bus->Serve(
        [self](kplatform::InstanceRequest aRequest) {
            if (!self)
                return;
            if (aRequest == kplatform::InstanceRequest::ShowFind)
                self->CommandShowFind();
            else
                self->CommandShowMenu();
        },
        &error);
    if (!served)
        qWarning("The launcher command cannot reach this launcher: %s", qPrintable(error));
    return served;
}

void TFormMDIMain::CommandShowMenu()
{
    if (FExiting)
        return;
    HotKeyActivated();
}

void TFormMDIMain::CommandShowFind()
{
    FindActivated();
}

void TFormMDIMain::RunStartRequest(TKStartRequest aRequest)
{
    if (aRequest == TKStartRequest::None || FExiting)
        return;
    if (IsAppListUpdating()) {
        FPendingStartRequest = aRequest; // one request: a later start's replaces it
        return;
    }
    if (aRequest == TKStartRequest::Find)
        CommandShowFind();
    else
        CommandShowMenu();
}
