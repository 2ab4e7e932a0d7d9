/*
 * Grabs a key combination on the root window of every X screen and emits activated() when a
 * matching press reaches Qt's native event filter. Register turns the Qt key into a keysym, then
 * into the keycodes and modifier bits of the current keyboard map, and keeps either all the grabs
 * it needs or none. nativeEventFilter checks presses against the state Register left behind, and
 * on a keyboard map change it queues RefreshAfterMappingChange, which registers again if the key
 * or modifiers moved. The X connection is handed in and is not closed here.
 */
#include "KX11HotKey.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace kplatform {

namespace {

// keysyms (X11/keysymdef.h) of the keys a hot key may use
constexpr uint32_t XK_BackSpace = 0xff08, XK_Tab = 0xff09, XK_Return = 0xff0d, XK_Escape = 0xff1b,
                   XK_Home = 0xff50, XK_Left = 0xff51, XK_Up = 0xff52, XK_Right = 0xff53, XK_Down = 0xff54,
                   XK_Page_Up = 0xff55, XK_Page_Down = 0xff56, XK_End = 0xff57, XK_Insert = 0xff63,
                   XK_Delete = 0xffff, XK_KP_Enter = 0xff8d, XK_F1 = 0xffbe, XK_Pause = 0xff13,
                   XK_Print = 0xff61, XK_Num_Lock = 0xff7f, XK_Scroll_Lock = 0xff14, XK_Alt_L = 0xffe9,
                   XK_Alt_R = 0xffea, XK_Meta_L = 0xffe7;

// xkbType of the XKB events (XKB protocol), carried in the second byte
constexpr uint8_t cXkbNewKeyboardNotify = 0, cXkbMapNotify = 1;

// XCB allocates its replies with malloc, so they have to be released with free rather than delete.
template <typename T> struct FreeDeleter {
    void operator()(T *aPtr) const { std::free(aPtr); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

// A lock mask of 0 means that no modifier carries that lock. The Alt mask is not left at 0 by
// ReadModifierMasks, which falls back to Mod1.
struct LockMasks {
    uint16_t numLock = 0;
    uint16_t scrollLock = 0;
    uint16_t alt = 0;
};

// Which modifier bit NumLock, ScrollLock and Alt sit on depends on the
// keyboard map, so it is read from the server's modifier mapping.
LockMasks ReadModifierMasks(xcb_connection_t *aConnection, xcb_key_symbols_t *aSymbols)
{
    LockMasks masks;
    auto keycodesOf = [&](uint32_t aKeySym) {
        QVector<xcb_keycode_t> codes;
        // The list is null when no key produces the keysym; otherwise it ends with XCB_NO_SYMBOL
        // and belongs to the caller.
        if (xcb_keycode_t *list = xcb_key_symbols_get_keycode(aSymbols, aKeySym)) {
            for (xcb_keycode_t *k = list; *k != XCB_NO_SYMBOL; ++k)
                codes << *k;
            std::free(list);
        }
        return codes;
    };
    const QVector<xcb_keycode_t> numLock = keycodesOf(XK_Num_Lock);
    const QVector<xcb_keycode_t> scrollLock = keycodesOf(XK_Scroll_Lock);
    QVector<xcb_keycode_t> alt = keycodesOf(XK_Alt_L) + keycodesOf(XK_Alt_R) + keycodesOf(XK_Meta_L);

    // Waits for the server's answer. If none comes, both lock masks stay 0 and Alt becomes Mod1.
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(aConnection, xcb_get_modifier_mapping(aConnection), nullptr));
    if (reply) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        // Shift, Lock and Control (bits 0-2) are fixed; look at Mod1..Mod5.
        for (int mod = 3; mod < 8; ++mod) {
            for (int i = 0; i < perModifier; ++i) {
                // The table has eight rows of perModifier keycodes each. With four per modifier,
                // Mod2 (mod = 4) occupies entries 16 to 19, and its mask is 1 << 4 = 0x10.
                const xcb_keycode_t code = codes[mod * perModifier + i];
                // Unused slots of a row hold 0, which is not a keycode.
                if (code == 0)
                    continue;
                if (numLock.contains(code))
                    masks.numLock = uint16_t(1u << mod);
                if (scrollLock.contains(code))
                    masks.scrollLock = uint16_t(1u << mod);
                // The lowest modifier that carries one of the Alt or Meta keys wins; later matches
                // do not replace it.
                if (alt.contains(code) && masks.alt == 0)
                    masks.alt = uint16_t(1u << mod);
            }
        }
    }
    if (masks.alt == 0)
        masks.alt = XCB_MOD_MASK_1;
    return masks;
}

QString KeyText(int aKey, int aModifiers)
{
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(aModifiers), Qt::Key(aKey)))
        .toString(QKeySequence::NativeText);
}

} // namespace

X11HotKey::KeyMapping X11HotKey::ReadKeyMapping(xcb_connection_t *aConnection, uint32_t aKeySym)
{
    KeyMapping mapping;
    // A new symbol table is allocated on each call, so the result reflects the current keyboard
    // map and not one cached before a layout change.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(aConnection);
    const LockMasks masks = ReadModifierMasks(aConnection, symbols);
    mapping.masks = {masks.numLock, masks.scrollLock, masks.alt};
    if (xcb_keycode_t *list = xcb_key_symbols_get_keycode(symbols, aKeySym)) {
        // The same keycode may be listed more than once; dropping repeats avoids grabbing the same
        // combination twice. The list stays empty if the keyboard lacks the key.
        for (xcb_keycode_t *k = list; *k != XCB_NO_SYMBOL; ++k)
            if (!mapping.keycodes.contains(*k))
                mapping.keycodes << *k;
        std::free(list);
    }
    xcb_key_symbols_free(symbols);
    return mapping;
}

void X11HotKey::RefreshAfterMappingChange()
{
    // A new keyboard layout may move the key or the lock modifiers; grab
    // again only when it did, so no press is lost for nothing.
    if (FKeycodes.isEmpty() || !FConnection || xcb_connection_has_error(FConnection))
        return;
    const KeyMapping now = ReadKeyMapping(FConnection, KeySymForQtKey(FKey));
    if (now.keycodes == FMapping.keycodes && now.masks == FMapping.masks)
        return;
    Register(FKey, FQtModifiers);
}

X11HotKey::X11HotKey(xcb_connection_t *aConnection, QObject *aParent)
    : IHotKey(aParent), FConnection(aConnection)
{
    if (FConnection && !xcb_connection_has_error(FConnection)) {
        static const char name[] = "XKEYBOARD";
        // The name is sent without its terminating zero, so its length is 9. XKB reports all its
        // events under one event code, the extension's first_event, and tells them apart by the
        // second byte.
        XcbReply<xcb_query_extension_reply_t> xkb(xcb_query_extension_reply(
            FConnection, xcb_query_extension(FConnection, sizeof name - 1, name), nullptr));
        if (xkb && xkb->present)
            FXkbEventBase = xkb->first_event;
    }
}

X11HotKey::~X11HotKey()
{
    Unregister();
}

uint32_t X11HotKey::KeySymForQtKey(int aKey)
{
    // Latin-1 keys share their code with the keysym; X lists letters under
    // their lower-case keysym.
    if (aKey >= Qt::Key_A && aKey <= Qt::Key_Z)
        return uint32_t(aKey - Qt::Key_A + 'a');
    if (aKey >= Qt::Key_Space && aKey <= Qt::Key_AsciiTilde)
        return uint32_t(aKey);
    // Function keysyms are consecutive as well: F5 gives 0xffbe + 4 = 0xffc2.
    if (aKey >= Qt::Key_F1 && aKey <= Qt::Key_F35)
        return XK_F1 + uint32_t(aKey - Qt::Key_F1);
    switch (aKey) {
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_PageUp: return XK_Page_Up;
    case Qt::Key_PageDown: return XK_Page_Down;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Pause: return XK_Pause;
    case Qt::Key_Print: return XK_Print;
    // 0 marks a key without a translation, which Register refuses with an error text.
    default: return 0;
    }
}

bool X11HotKey::Register(int aKey, int aModifiers)
{
    // The previous hot key is released first, so after any failure below none is active, and
    // FErrorText holds the reason.
    Unregister();
    FErrorText.clear();
    if (!FConnection || xcb_connection_has_error(FConnection)) {
        FErrorText = QStringLiteral("The global hot key is not available: there is no connection to the X server.");
        return false;
    }
    const uint32_t keySym = KeySymForQtKey(aKey);
    if (keySym == 0) {
        FErrorText = QStringLiteral("The key %1 cannot be used as a global hot key.").arg(KeyText(aKey, 0));
        return false;
    }

    const KeyMapping mapping = ReadKeyMapping(FConnection, keySym);
    const Masks &masks = mapping.masks;
    const QVector<uint8_t> &keycodes = mapping.keycodes;
    if (keycodes.isEmpty()) {
        FErrorText = QStringLiteral("The key %1 is not on this keyboard.").arg(KeyText(aKey, 0));
        return false;
    }
    // The requested key, modifiers and mapping are remembered for RefreshAfterMappingChange, which
    // compares against them and repeats the registration.
    FKey = aKey;
    FQtModifiers = aModifiers;
    FMapping = mapping;

    FAltMask = masks.alt;
    FModifiers = 0;
    if (aModifiers & Qt::ShiftModifier)
        FModifiers |= XCB_MOD_MASK_SHIFT;
    if (aModifiers & Qt::ControlModifier)
        FModifiers |= XCB_MOD_MASK_CONTROL;
    if (aModifiers & Qt::AltModifier)
        FModifiers |= FAltMask;

    // Every combination of the lock modifiers, each counted once (a keyboard
    // map may lack ScrollLock or put two locks on one bit).
    QVector<uint16_t> lockCombos;
    // A grab matches the modifier state exactly, so without these variants the hot key would stop
    // working while NumLock or CapsLock is on. With NumLock at 0x10 and no ScrollLock, the eight
    // rounds yield four distinct values: 0, 0x02, 0x10 and 0x12.
    const uint16_t locks[] = {uint16_t(XCB_MOD_MASK_LOCK), masks.numLock, masks.scrollLock};
    for (int bits = 0; bits < 8; ++bits) {
        uint16_t combo = 0;
        for (int i = 0; i < 3; ++i)
            if (bits & (1 << i))
                combo |= locks[i];
        if (!lockCombos.contains(combo))
            lockCombos << combo;
    }

    struct Pending {
        Grab grab;
        xcb_void_cookie_t cookie;
    };
    QVector<Pending> pending;
    // owner_events is off so the press reaches the root window even while one
    // of our own windows has the focus.
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(FConnection)); it.rem;
         xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        for (uint8_t keycode : keycodes) {
            for (uint16_t combo : lockCombos) {
                const uint16_t mods = FModifiers | combo;
                // All grabs are sent before any result is awaited, which saves a round trip per
                // grab. The asynchronous modes keep the keyboard from freezing when the grab
                // triggers.
                pending << Pending{{root, keycode, mods},
                                   xcb_grab_key_checked(FConnection, 0, root, mods, keycode, XCB_GRAB_MODE_ASYNC,
                                                        XCB_GRAB_MODE_ASYNC)};
            }
        }
    }
    // Another program's grab of the same combination fails with BadAccess.
    bool taken = false;
    // The loop goes on after an error so that every successful grab lands in FGrabs, where
    // Unregister can find it, and every error is freed.
    for (const Pending &p : pending) {
        if (xcb_generic_error_t *error = xcb_request_check(FConnection, p.cookie)) {
            taken = true;
            std::free(error);
        } else {
            FGrabs << p.grab;
        }
    }
    // Keeping only some grabs would make the hot key depend on the lock keys' state, so one
    // refusal releases them all.
    if (taken) {
        Unregister();
        FErrorText = QStringLiteral("The hot key %1 is already used by another program.")
                         .arg(KeyText(aKey, aModifiers));
        return false;
    }
    // Filled only after complete success, because the event filter and the mapping refresh take
    // non-empty FKeycodes to mean that a hot key is active.
    FKeycodes = keycodes;
    if (!FFilterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        FFilterInstalled = true;
    }
    return true;
}

// May be called repeatedly, and Register also uses it to undo a partial grab. FKey, FQtModifiers
// and FMapping keep their values.
void X11HotKey::Unregister()
{
    if (FFilterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    FFilterInstalled = false;
    if (FConnection && !FGrabs.isEmpty() && !xcb_connection_has_error(FConnection)) {
        // Each release has to name the same root, keycode and modifiers as its grab. XCB buffers
        // requests, so the flush below is what sends them out.
        for (const Grab &g : std::as_const(FGrabs))
            xcb_ungrab_key(FConnection, g.keycode, g.root, g.modifiers);
        xcb_flush(FConnection);
    }
    FGrabs.clear();
    FKeycodes.clear();
}

bool X11HotKey::nativeEventFilter(const QByteArray &aEventType, void *aMessage, qintptr *)
{
    if (aEventType != "xcb_generic_event_t" || FKeycodes.isEmpty())
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(aMessage);
    // The top bit marks events sent by another client with SendEvent; it is cleared so that the
    // type compares equal either way.
    const uint8_t type = event->response_type & ~0x80;
    // XKB-aware clients (Qt is one) hear of a new layout through the XKB
    // events (new keyboard, map change) rather than the core MappingNotify.
    const bool xkbMapChange = FXkbEventBase >= 0 && type == FXkbEventBase &&
                              (event->pad0 == cXkbNewKeyboardNotify || event->pad0 == cXkbMapNotify);
    if (type == XCB_MAPPING_NOTIFY || xkbMapChange) {
        // Qt updates its own keymap from the same event; ours is read after.
        QMetaObject::invokeMethod(this, &X11HotKey::RefreshAfterMappingChange, Qt::QueuedConnection);
        // Returning false lets Qt handle the layout change too.
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    const uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | FAltMask;
    // Lock and mouse button bits are masked out before comparing. For Ctrl with Alt on Mod1,
    // relevant is 0x0d; a press with NumLock on has state 0x14, and 0x14 & 0x0d = 0x04 equals
    // FModifiers.
    if (!FKeycodes.contains(press->detail) || (press->state & relevant) != FModifiers)
        return false;
    bool ours = false;
    // A press delivered by one of our grabs names the grabbed root as its event window; a press
    // sent to an ordinary window does not match and goes on to Qt.
    for (const Grab &g : std::as_const(FGrabs))
        ours = ours || g.root == press->event;
    if (!ours)
        return false;
    emit activated();
    // Returning true stops Qt from processing the press any further.
    return true;
}

} // namespace kplatform
