#pragma once
// Starts programs, documents, folders and web addresses on a freedesktop
// desktop: programs directly from an argument list (never through a shell),
// everything else through the opener command, elevated starts through the
// elevation command.

#include "platform/KPlatform.h"

namespace kplatform {

class LinuxProcessStarter : public IProcessStarter {
public:
    StartResult Start(const QString &aExecutable, const QString &aParameter,
                      const QString &aWorkingFolder, bool aElevated,
                      std::function<void()> aOnElevationRefused = {}) override;
};

} // namespace kplatform
