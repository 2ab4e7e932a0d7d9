#pragma once
// A start of the launcher asked to open its menu or find window: hand the
// request to the launcher running in this session, or become that launcher.

#include "platform/KPlatform.h"

namespace kplatform {

enum class HandoverResult {
    Delivered, // the running launcher took the request: this process ends
    StartHere, // none runs: this process holds the single-instance lock now
    NoAnswer,  // one holds the lock but did not take the request in time
};

// A launcher starting at the same moment holds the lock a little before it
// opens its door: the request is sent again until aPatienceMs passed.
HandoverResult HandOverRequest(IInstanceBus &aBus, ISingleInstance *aLock, const QString &aLockName,
                               InstanceRequest aRequest, int aPatienceMs, QString *aError);

} // namespace kplatform
