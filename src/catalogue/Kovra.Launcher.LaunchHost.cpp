/*
 * Holds the one process-wide pointer through which the catalogue reaches the main window's
 * services, with a host that does nothing standing in while none is installed.
 */
#include "catalogue/Kovra.Launcher.LaunchableItem.h"
#include "maintenance/Kovra.Launcher.DownloadManager.h"

namespace {

// Used until the main window installs itself: starts nothing, says No.
class TKNullLaunchHost final : public IKLaunchHost {
public:
    void RunApplication(const QString &, const QString &, const QString &, const QString &, bool,
                        TCheckBoxState) override {}
    bool IsRunAsAdmin() const override { return false; }
    bool AskYesNo(const QString &) override { return false; }
    void ShowError(const QString &) override {}
    std::unique_ptr<IKDownloadManager> CreateDownloadManager() override { return nullptr; }
    IKUnzipProgress *UnzipProgress() override { return nullptr; }
};

TKNullLaunchHost gNullHost;
IKLaunchHost *gHost = nullptr;

} // namespace

// The pointer is borrowed, not owned: a host must stay alive while installed, and null brings the
// silent default back.
void KSetLaunchHost(IKLaunchHost *aHost) { gHost = aHost; }

IKLaunchHost *KLaunchHost() { return gHost ? gHost : &gNullHost; }
