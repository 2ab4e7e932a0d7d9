#include "Kovra.UI.BackgroundWorker.h"

#include "BackgroundWorker.h"

#include <QApplication>
#include <QMessageBox>

void KInstallWorkerMessageBox()
{
    TBackgroundWorker::SetWorkErrorHandler([](TBackgroundWorker *, const QString &aMessage) {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), aMessage);
    });
}
