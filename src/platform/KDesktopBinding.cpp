/*
 * Turns a Qt key and its modifiers into the text a user enters in the desktop's own shortcut
 * settings. BindingDesktopOf picks the desktop, and its result selects both the syntax in
 * BindingLine and the sentence in HotKeyWayText. GnomeAccelerator and BindingLine take the key's
 * name from KeySymName and spell the modifiers through ModifierNames. The functions keep no state,
 * so they can be called in any order.
 */
#include "KDesktopBinding.h"

#include "linux/KX11HotKey.h"

#include <xkbcommon/xkbcommon.h>

namespace kplatform {

namespace {

QString KeySymName(int aKey)
{
    const uint32_t keySym = X11HotKey::KeySymForQtKey(aKey);
    char name[64];
    // Both failures, no keysym and no name for it, end in an empty string, on which the callers
    // return an empty text.
    if (keySym == 0 || xkb_keysym_get_name(keySym, name, sizeof name) <= 0)
        return QString();
    return QString::fromLatin1(name);
}

// The modifiers in Shift, Ctrl, Alt order, each in the desktop's spelling.
QStringList ModifierNames(int aModifiers, const char *aShift, const char *aCtrl, const char *aAlt)
{
    QStringList names;
    if (aModifiers & Qt::ShiftModifier)
        names << QLatin1String(aShift);
    if (aModifiers & Qt::ControlModifier)
        names << QLatin1String(aCtrl);
    if (aModifiers & Qt::AltModifier)
        names << QLatin1String(aAlt);
    return names;
}

// Always quoted: the configuration line shows the user where the path
// begins and ends.
QString SingleQuoted(const QString &aText)
{
    QString text = aText;
    // Nothing can be escaped inside single quotes, so each quote closes the text, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

BindingDesktop BindingDesktopOf(const QStringList &aDesktops)
{
    // The first recognised name wins, in list order: "ubuntu", "GNOME" passes over the first entry
    // and gives Gnome.
    for (const QString &desktop : aDesktops) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return BindingDesktop::Gnome;
        if (desktop.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0 ||
            desktop.compare(QLatin1String("i3"), Qt::CaseInsensitive) == 0)
            return BindingDesktop::Sway;
        if (desktop.compare(QLatin1String("Hyprland"), Qt::CaseInsensitive) == 0)
            return BindingDesktop::Hyprland;
    }
    return BindingDesktop::Other;
}

QString ShellQuoted(const QString &aArgument)
{
    // An empty argument counts as not plain: it becomes '' and stays a word, where unquoted it
    // would vanish from the command.
    bool plain = !aArgument.isEmpty();
    for (const QChar c : aArgument) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
              QStringView(u"/._-+,:@%=").contains(c))) {
            plain = false;
            break;
        }
    }
    return plain ? aArgument : SingleQuoted(aArgument);
}

QString LauncherCommand(const QString &aExecutable, const QString &aOption)
{
    // aOption is appended as it stands, so it must already be valid shell text.
    return ShellQuoted(aExecutable) + QLatin1Char(' ') + aOption;
}

QString GnomeAccelerator(int aKey, int aModifiers)
{
    const QString key = KeySymName(aKey);
    if (key.isEmpty())
        return QString();
    QString accelerator;
    for (const QString &name : ModifierNames(aModifiers, "Shift", "Primary", "Alt"))
        accelerator += QLatin1Char('<') + name + QLatin1Char('>');
    return accelerator + key;
}

QString BindingLine(BindingDesktop aDesktop, int aKey, int aModifiers, const QString &aExecutable)
{
    QString key = KeySymName(aKey);
    if (key.isEmpty())
        return QString();
    switch (aDesktop) {
    case BindingDesktop::Sway:
        // One arg call fills both places in a single pass, so a "%1" or "%2" inside the path is
        // not replaced.
        return QStringLiteral("bindsym %1 exec %2 --menu")
            .arg((ModifierNames(aModifiers, "Shift", "Control", "Mod1") << key).join(QLatin1Char('+')),
                 SingleQuoted(aExecutable));
    case BindingDesktop::Hyprland:
        // Only one-character names are capitalised: q becomes Q, while a longer name such as
        // Return keeps its spelling.
        if (key.size() == 1)
            key = key.toUpper();
        return QStringLiteral("bind = %1, %2, exec, %3 --menu")
            .arg(ModifierNames(aModifiers, "SHIFT", "CTRL", "ALT").join(QLatin1Char(' ')), key,
                 SingleQuoted(aExecutable));
    case BindingDesktop::Gnome:
    case BindingDesktop::Other:
        break;
    }
    // The command does not contain the key; for these desktops the key only decides whether the
    // text is empty.
    return LauncherCommand(aExecutable, QStringLiteral("--menu"));
}

QString HotKeyWayText(HotKeyWay aWay, const QString &aAssigned, BindingDesktop aDesktop, const QString &aFindAssigned)
{
    switch (aWay) {
    case HotKeyWay::X11Grab:
        return QStringLiteral("The hot key is grabbed from the X server.");
    case HotKeyWay::Portal: {
        QString text = aAssigned.isEmpty()
                           ? QStringLiteral("The desktop runs the hot key through its global shortcuts.")
                           : QStringLiteral("The desktop runs the hot key through its global shortcuts, as %1.")
                                 .arg(aAssigned);
        if (!aFindAssigned.isEmpty())
            text += QStringLiteral(" The find hot key: %1.").arg(aFindAssigned);
        return text;
    }
    case HotKeyWay::DesktopBinding:
        break;
    }
    // Only DesktopBinding gets here, the other ways having returned above, so aDesktop has no
    // effect on their texts.
    switch (aDesktop) {
    case BindingDesktop::Gnome:
        return QStringLiteral("This desktop runs the hot key from its own keyboard shortcuts.");
    case BindingDesktop::Sway:
    case BindingDesktop::Hyprland:
        return QStringLiteral("This desktop runs the hot key from its configuration: add this line to it.");
    case BindingDesktop::Other:
        break;
    }
    return QStringLiteral("This desktop runs the hot key from its keyboard settings: bind the key to this command.");
}

} // namespace kplatform
