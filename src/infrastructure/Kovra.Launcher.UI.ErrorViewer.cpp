#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"

#include "infrastructure/BackgroundWorker.h"
#include "infrastructure/Kovra.UI.BackgroundWorker.h"

#include <QMessageBox>

void KShowUnhandledError(std::exception_ptr aError)
{
    const QString text = TBackgroundWorker::ExceptionMessage(aError);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Launcher"), text, QMessageBox::Ok);
    box.exec();
}

TKLauncherApplication::TKLauncherApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    KInstallWorkerMessageBox();
    TBackgroundWorker::SetEventErrorHandler(
        [](TBackgroundWorker *, std::exception_ptr aError) { KShowUnhandledError(aError); });
}

bool TKLauncherApplication::notify(QObject *aReceiver, QEvent *aEvent)
{
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (...) {
        KShowUnhandledError(std::current_exception());
    }
    return false;
}
