/*
 * Keeps one shortcut, known by its id, bound on a portal object that others may share. Register
 * refuses at once, with its own error text, or passes the binding on. From then until Unregister,
 * FRegistered lets the portal's signals, errors and key text through.
 */
#include "KPortalHotKey.h"

#include "KPortalShortcuts.h"
#include "KX11HotKey.h"

#include <xkbcommon/xkbcommon.h>

namespace kplatform {

QString PortalTriggerText(int aKey, int aModifiers)
{
    const uint32_t keySym = X11HotKey::KeySymForQtKey(aKey);
    char name[64];
    if (keySym == 0 || xkb_keysym_get_name(keySym, name, sizeof name) <= 0)
        return QString();
    QString trigger;
    if (aModifiers & Qt::ShiftModifier)
        trigger += QLatin1String("SHIFT+");
    if (aModifiers & Qt::ControlModifier)
        trigger += QLatin1String("CTRL+");
    if (aModifiers & Qt::AltModifier)
        trigger += QLatin1String("ALT+");
    return trigger + QString::fromLatin1(name);
}

PortalHotKey::PortalHotKey(std::shared_ptr<PortalShortcuts> aPortal, QObject *aParent)
    : IHotKey(aParent), FPortal(std::move(aPortal))
{
    connect(FPortal.get(), &PortalShortcuts::activated, this, [this](const QString &aId) {
        if (FRegistered && aId == FId)
            emit activated();
    });
    // This signal carries no id, so another shortcut's change may be reported here too.
    connect(FPortal.get(), &PortalShortcuts::changed, this, [this] {
        if (FRegistered)
            emit assignedChanged();
    });
}

PortalHotKey::~PortalHotKey()
{
    Unregister();
}

void PortalHotKey::SetPurpose(const QString &aId, const QString &aDescription)
{
    // Change the id only while unregistered: Unregister removes the id held then, which must be
    // the one bound.
    FId = aId;
    FDescription = aDescription;
}

bool PortalHotKey::Register(int aKey, int aModifiers)
{
    // The old binding goes first, so a refused new key leaves none in force.
    Unregister();
    FErrorText.clear();
    const QString trigger = PortalTriggerText(aKey, aModifiers);
    if (trigger.isEmpty()) {
        FErrorText = QStringLiteral("The desktop portal has no name for this key.");
        return false;
    }
    if (!FPortal->BusConnected()) {
        FErrorText = QStringLiteral("There is no session bus to reach the desktop portal.");
        return false;
    }
    FPortal->Bind(FId, FDescription, trigger);
    FRegistered = true;
    return true;
}

void PortalHotKey::Unregister()
{
    if (!FRegistered)
        return;
    // Cleared before Remove, so signals emitted during that call are dropped.
    FRegistered = false;
    FPortal->Remove(FId);
}

QString PortalHotKey::ErrorText() const
{
    // When unregistered without a refusal, the text is empty.
    if (!FErrorText.isEmpty() || !FRegistered)
        return FErrorText;
    return FPortal->ErrorText(FId);
}

QString PortalHotKey::AssignedText() const
{
    return FRegistered ? FPortal->AssignedText(FId) : QString();
}

} // namespace kplatform
