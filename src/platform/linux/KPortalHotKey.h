#pragma once
// A global hot key through the desktop portal (Wayland sessions): the
// desktop, not the launcher, owns the key, may give it another one or none,
// and answers after Register returned; assignedChanged() then reports the
// keys in force or why there are none.

#include "platform/KPlatform.h"

#include <memory>

namespace kplatform {

class PortalShortcuts;

// The key in the portal's shortcut syntax ("CTRL+ALT+q": the modifiers,
// then the XKB name of the key's symbol); empty when it has no such name.
QString PortalTriggerText(int aKey, int aModifiers);

class PortalHotKey : public IHotKey {
    Q_OBJECT
public:
    PortalHotKey(std::shared_ptr<PortalShortcuts> aPortal, QObject *aParent = nullptr);
    ~PortalHotKey() override;

    void SetPurpose(const QString &aId, const QString &aDescription) override;
    // True once the desktop is asked; its answer comes later.
    bool Register(int aKey, int aModifiers) override;
    void Unregister() override;
    QString ErrorText() const override;
    HotKeyWay Way() const override { return HotKeyWay::Portal; }
    QString AssignedText() const override;

private:
    std::shared_ptr<PortalShortcuts> FPortal;
    QString FId = QStringLiteral("menu");
    QString FDescription = QStringLiteral("Open the launcher's menu");
    QString FErrorText; // refused before the desktop was asked
    bool FRegistered = false;
};

} // namespace kplatform
