/*
 * Registers one handler for the whole worker class that turns a failed run's message into a modal
 * critical box.
 */
#include "Kovra.UI.BackgroundWorker.h"

#include "BackgroundWorker.h"
#include "platform/Kovra.Utils.Gui.h"

#include <QApplication>
#include <QMessageBox>

void KInstallWorkerMessageBox()
{
    TBackgroundWorker::SetWorkErrorHandler([](TBackgroundWorker *, const QString &aMessage) {
        QMessageBox::critical(KDialogOwner(), QApplication::applicationName(), aMessage);
    });
}
