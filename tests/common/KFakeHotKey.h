#pragma once
// A global hot key that a widget test presses itself.

#include "platform/KPlatform.h"

// Registers whatever it is given unless made not to work (as when another
// program holds the key); Press() fires it.
class TKFakeHotKey : public kplatform::IHotKey {
public:
    TKFakeHotKey(bool aWorks, QObject *aParent)
        : IHotKey(aParent), FWorks(aWorks)
    {
    }
    void SetPurpose(const QString &aId, const QString &aDescription) override
    {
        Purpose = aId;
        Description = aDescription;
    }
    bool Register(int aKey, int aModifiers) override
    {
        Key = aKey;
        Modifiers = aModifiers;
        return FWorks;
    }
    void Unregister() override { ++Unregistered; }
    QString ErrorText() const override
    {
        if (!FWorks)
            return QStringLiteral("taken by another program");
        return FLateError;
    }
    kplatform::HotKeyWay Way() const override { return kplatform::HotKeyWay::X11Grab; }
    void Press() { emit activated(); }
    // The desktop's answer after Register, as the portal gives it: the key
    // taken back (aError), or given again (empty).
    void AnswerLater(const QString &aError)
    {
        FLateError = aError;
        emit assignedChanged();
    }
    int Key = 0;
    int Modifiers = 0;
    int Unregistered = 0;
    QString Purpose;
    QString Description;

private:
    bool FWorks;
    QString FLateError;
};
