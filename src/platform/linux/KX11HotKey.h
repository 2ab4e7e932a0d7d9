#pragma once
// The global hot key on X11: a passive key grab on every root window. X
// matches a grab against the whole modifier state, so the key is grabbed
// once for each combination of the lock modifiers (NumLock, CapsLock,
// ScrollLock) and the state is masked to Shift/Control/Alt when it arrives.

#include "platform/KPlatform.h"

#include <QAbstractNativeEventFilter>
#include <QVector>

#include <cstdint>

struct xcb_connection_t;

namespace kplatform {

class X11HotKey : public IHotKey, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // aConnection: the application's X connection (from QX11Application).
    explicit X11HotKey(xcb_connection_t *aConnection, QObject *aParent = nullptr);
    ~X11HotKey() override;

    bool Register(int aKey, int aModifiers) override;
    void Unregister() override;
    QString ErrorText() const override { return FErrorText; }
    HotKeyWay Way() const override { return HotKeyWay::X11Grab; }

    bool nativeEventFilter(const QByteArray &aEventType, void *aMessage, qintptr *aResult) override;

    // The keysym for a Qt::Key, 0 when the key has none we know of.
    static uint32_t KeySymForQtKey(int aKey);

private:
    struct Masks {
        uint16_t numLock = 0;
        uint16_t scrollLock = 0;
        uint16_t alt = 0;
        bool operator==(const Masks &o) const
        {
            return numLock == o.numLock && scrollLock == o.scrollLock && alt == o.alt;
        }
    };
    struct KeyMapping {
        QVector<uint8_t> keycodes;
        Masks masks;
    };
    static KeyMapping ReadKeyMapping(xcb_connection_t *aConnection, uint32_t aKeySym);
    void RefreshAfterMappingChange();

    struct Grab {
        uint32_t root;
        uint8_t keycode;
        uint16_t modifiers;
    };
    xcb_connection_t *FConnection;
    QVector<Grab> FGrabs;
    QVector<uint8_t> FKeycodes;
    uint16_t FModifiers = 0; // Shift/Control/Alt as X masks
    uint16_t FAltMask = 0;
    QString FErrorText;
    bool FFilterInstalled = false;
    int FKey = 0;
    int FQtModifiers = 0;
    KeyMapping FMapping;
    int FXkbEventBase = -1; // first event code of the XKB extension
};

} // namespace kplatform
