#pragma once
// Stand-ins that do nothing: for tests that must not touch the desktop, and
// the hot key of desktops where a global grab is impossible (Wayland, the
// offscreen platform).

#include "KPlatform.h"

namespace kplatform {

// Its error text tells the user to bind the key in the desktop's keyboard
// settings to the launcher's command for the key's purpose ("--menu",
// "--find").
class UnavailableHotKey : public IHotKey {
    Q_OBJECT
public:
    using IHotKey::IHotKey;
    void SetPurpose(const QString &aId, const QString &aDescription) override;
    bool Register(int aKey, int aModifiers) override;
    void Unregister() override {}
    QString ErrorText() const override;
    HotKeyWay Way() const override { return HotKeyWay::DesktopBinding; }

private:
    QString FId = QStringLiteral("menu");
};

class NullProcessStarter : public IProcessStarter {
public:
    StartResult Start(const QString &aExecutable, const QString &aParameter, const QString &aWorkingFolder,
                      bool aElevated, std::function<void()> aOnElevationRefused = {}) override;
};

class NullSingleInstance : public ISingleInstance {
public:
    bool TryAcquire(const QString &) override { return true; }
};

class NullIconProvider : public IIconProvider {
public:
    QIcon FetchIcon(const QString &aFileName) override;
    QIcon FetchAssociatedIcon(const QString &aFileName) override;
};

class NullWindowAttention : public IWindowAttention {
public:
    void Flash(QWidget *) override {}
};

// A full set of the stand-ins above.
Services NullServices();

} // namespace kplatform
