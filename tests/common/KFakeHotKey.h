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
    bool Register(int aKey, int aModifiers) override
    {
        Key = aKey;
        Modifiers = aModifiers;
        return FWorks;
    }
    void Unregister() override { ++Unregistered; }
    QString ErrorText() const override { return FWorks ? QString() : QStringLiteral("taken by another program"); }
    kplatform::HotKeyWay Way() const override { return kplatform::HotKeyWay::X11Grab; }
    void Press() { emit activated(); }
    int Key = 0;
    int Modifiers = 0;
    int Unregistered = 0;

private:
    bool FWorks;
};
