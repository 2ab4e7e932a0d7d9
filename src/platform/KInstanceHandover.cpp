/*
 * Offers the request to a running launcher first, and tries for the single-instance lock only when
 * none takes it.
 */
#include "KInstanceHandover.h"

#include <QDeadlineTimer>
#include <QThread>

namespace kplatform {

HandoverResult HandOverRequest(IInstanceBus &aBus, ISingleInstance *aLock, const QString &aLockName,
                               InstanceRequest aRequest, int aPatienceMs, QString *aError)
{
    if (aBus.Send(aRequest, aError))
        return HandoverResult::Delivered;
    if (!aLock || aLock->TryAcquire(aLockName))
        return HandoverResult::StartHere;
    const QDeadlineTimer deadline(aPatienceMs);
    // Each round sleeps before it sends, so the wait can overrun aPatienceMs; with 0 the loop is
    // skipped.
    while (!deadline.hasExpired()) {
        QThread::msleep(100);
        if (aBus.Send(aRequest, aError))
            return HandoverResult::Delivered;
        if (aLock->TryAcquire(aLockName)) // it ended meanwhile
            return HandoverResult::StartHere;
    }
    return HandoverResult::NoAnswer;
}

} // namespace kplatform
