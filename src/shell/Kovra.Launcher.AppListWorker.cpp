/*
 * Binds the menu rebuild to a background worker and formats the progress percentage shown
 * meanwhile.
 */
#include "shell/Kovra.Launcher.AppListWorker.h"

#include <QThread>

#include <cmath>

void TKWorkerRebuildContext::Pause(int aMilliseconds)
{
    // A negative value cast to unsigned long would become an enormous sleep.
    if (aMilliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(aMilliseconds));
}

void KAssignAppListRebuild(TBackgroundWorker *aWorker, TKAppListModel *aModel,
                           std::function<TKApplicationGroups *()> aGroups)
{
    aWorker->SetOnWork([aModel, aGroups](TBackgroundWorker *aW) {
        TKApplicationGroups *groups = aGroups ? aGroups() : nullptr;
        if (!groups)
            return;
        TKWorkerRebuildContext context(aW);
        aModel->UpdateApplicationListInBackGround(*groups, context);
    });
}

QString KProgressFooter(int aCounter, int aMaximum)
{
    // A maximum of zero or less gives 0% instead of a division by zero; 1 of 8 is 12.5 and shows
    // as 12%.
    const double share = aMaximum > 0 ? double(aCounter) / double(aMaximum) * 100.0 : 0.0;
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    const int percent = static_cast<int>(std::nearbyint(share));
    return QString::asprintf("%d%% compleated", percent);
}
