/*
 * Holds one non-owning pointer to the host, handed out unchecked.
 */
#include "parameters/Kovra.Launcher.ParamHost.h"

namespace {
IKParameterHost *gParameterHost = nullptr;
}

void KSetParameterHost(IKParameterHost *aHost)
{
    gParameterHost = aHost;
}

IKParameterHost *KParameterHost()
{
    return gParameterHost;
}
