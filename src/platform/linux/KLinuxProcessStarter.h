#pragma once
// Starts programs, documents, folders and web addresses on a freedesktop
// desktop: programs (ELF images and "#!" scripts with the execute bit)
// directly from an argument list, never with the parameter read as shell
// text; everything else through the opener command; elevated starts of
// programs through the elevation command.

#include "platform/KPlatform.h"

namespace kplatform {

class LinuxProcessStarter : public IProcessStarter {
public:
    StartResult Start(const QString &aExecutable, const QString &aParameter,
                      const QString &aWorkingFolder, bool aElevated,
                      std::function<void()> aOnElevationRefused = {}) override;
};

} // namespace kplatform
