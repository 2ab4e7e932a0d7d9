/*
 * Loads and saves the launcher's settings, converts hot keys between text, number and Qt form, and
 * picks the folder the settings live in. Loading starts from the built-in defaults and lets the
 * ini file override them; saving writes only the "Basic" section. The hot-key functions all meet
 * in the numeric shortcut and share one key table and one modifier table, so the forms stay in
 * step. KShortCutToText doubles as the validity test for a number: an empty text means it is no
 * shortcut.
 */
#include "shell/Kovra.Launcher.Config.h"

#include "infrastructure/KIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <Qt>

bool TKBasicConfig::operator==(const TKBasicConfig &aOther) const
{
    // A new setting must be added here as well as to load and save, or a change to it goes
    // unnoticed. FileName is compared as text, so an empty name and the spelled-out default path
    // count as different although both are stored as empty.
    return AutoBackUpOnExit == aOther.AutoBackUpOnExit && StartMinimized == aOther.StartMinimized &&
           ImediateUpdate == aOther.ImediateUpdate && RunAsAdmin == aOther.RunAsAdmin &&
           HotKey == aOther.HotKey && RecentItemsCount == aOther.RecentItemsCount &&
           GroupItems == aOther.GroupItems && FileName == aOther.FileName;
}

TKConfig KLoadConfig(const QString &aFileName)
{
    // The structure arrives filled with defaults, and most reads pass the field's present value as
    // the fallback, so a missing key leaves it unchanged.
    TKConfig result;
    const KIniFile ini(aFileName);
    const QString basic = QString::fromLatin1(cConfigBasic);
    TKBasicConfig &b = result.Basic;
    b.AutoBackUpOnExit = ini.ReadBool(basic, QString::fromLatin1(cConfigAutoBackUpOnExit), b.AutoBackUpOnExit);
    b.StartMinimized = ini.ReadBool(basic, QString::fromLatin1(cConfigStartMinimized), b.StartMinimized);
    b.ImediateUpdate = ini.ReadBool(basic, QString::fromLatin1(cConfigImediateUpdate), b.ImediateUpdate);
    b.RunAsAdmin = ini.ReadBool(basic, QString::fromLatin1(cConfigRunAsAdmin), b.RunAsAdmin);
    // Kept as stored, blank included; KEffectiveConnectionsFile turns a blank into the real path
    // when it is needed.
    b.FileName = ini.ReadString(basic, QString::fromLatin1(cConfigFileName));
    b.HotKey = KTextToShortCut(ini.ReadString(basic, QString::fromLatin1(cConfigHotKey),
                                              QString::fromLatin1(cConfigDefaultHotKeyText)));
    // The spin box and the combo box hold only their own range; a value
    // outside it is what the control would have shown instead.
    b.RecentItemsCount = qBound(0, ini.ReadInteger(basic, QString::fromLatin1(cConfigRecentCount), b.RecentItemsCount),
                                cConfigMaxRecentCount);
    // The numbers are separate modes, not a scale, so a bad value falls back to None instead of
    // the nearest one: 7 gives 0, not 3. The recent count above is clamped instead: 40 gives 15.
    const int groupItems = ini.ReadInteger(basic, QString::fromLatin1(cConfigGroupItems), b.GroupItems);
    b.GroupItems = (groupItems >= cGroupVisible_None && groupItems <= cGroupVisible_CategoryOnly)
                       ? groupItems
                       : cGroupVisible_None;

    const QString advanced = QString::fromLatin1(cConfigAdvanced);
    TKAdvancedConfig &a = result.Advanced;
    a.UpdateServerURL = ini.ReadString(advanced, QString::fromLatin1(cConfigUpdateServerURL), a.UpdateServerURL);
    a.UpdatePublicKey = ini.ReadString(advanced, QString::fromLatin1(cConfigUpdatePublicKey), a.UpdatePublicKey);
    a.DeveloperContact = ini.ReadString(advanced, QString::fromLatin1(cConfigDeveloperContact), a.DeveloperContact);
    a.CreditText = ini.ReadString(advanced, QString::fromLatin1(cConfigCreditText), a.CreditText);
    a.ElevationCommand = ini.ReadString(advanced, QString::fromLatin1(cConfigElevationCommand), a.ElevationCommand);
    // A key that is present but blank would leave no command to run, so it counts as unset.
    if (a.ElevationCommand.trimmed().isEmpty())
        a.ElevationCommand = QString::fromLatin1(cDefaultElevationCommand);
    a.FindHotKey = ini.ReadString(advanced, QString::fromLatin1(cConfigFindHotKey), a.FindHotKey).trimmed();
    return result;
}

bool KSaveConfig(const QString &aFileName, const TKBasicConfig &aConfig, QString *aError)
{
    // The existing file is read first so that the lines not written below survive the rewrite.
    KIniFile ini(aFileName);
    if (!ini.LoadedWhole()) {
        if (aError)
            *aError = QStringLiteral("\"%1\" could not be read completely and was not overwritten: %2")
                          .arg(QDir::toNativeSeparators(aFileName), ini.ErrorString());
        return false;
    }
    const QString basic = QString::fromLatin1(cConfigBasic);
    ini.WriteBool(basic, QString::fromLatin1(cConfigAutoBackUpOnExit), aConfig.AutoBackUpOnExit);
    ini.WriteBool(basic, QString::fromLatin1(cConfigStartMinimized), aConfig.StartMinimized);
    ini.WriteBool(basic, QString::fromLatin1(cConfigImediateUpdate), aConfig.ImediateUpdate);
    ini.WriteBool(basic, QString::fromLatin1(cConfigRunAsAdmin), aConfig.RunAsAdmin);
    ini.WriteString(basic, QString::fromLatin1(cConfigHotKey), KShortCutToText(aConfig.HotKey));
    ini.WriteInteger(basic, QString::fromLatin1(cConfigRecentCount), aConfig.RecentItemsCount);
    ini.WriteInteger(basic, QString::fromLatin1(cConfigGroupItems), aConfig.GroupItems);
    ini.WriteString(basic, QString::fromLatin1(cConfigFileName), KConfigFileNameToStore(aConfig.FileName));
    if (!ini.UpdateFile()) {
        if (aError)
            *aError = QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(aFileName), ini.ErrorString());
        return false;
    }
    return true;
}

QString KConfigFileNameToStore(const QString &aFileName)
{
    // Storing the default as empty lets the setting follow the default if that path changes later.
    // The match is by exact text, so another spelling of the same path is stored as given.
    return aFileName == KDefaultConnectionsFile() ? QString() : aFileName;
}

QString KEffectiveConnectionsFile(const QString &aStoredFileName)
{
    return KConnectionsFileInEffect(aStoredFileName);
}

// ---------------------------------------------------------------------------
// Hot keys

namespace {

// One row ties together the three forms of a key, and both directions of the text and Qt
// conversions search it. VirtualKey must be nonzero, because 0 means no key, and must fit in the
// low byte.
struct TKNamedKey {
    const char *Name;
    int VirtualKey;
    int QtKey;
};

// The names the shortcut text uses for keys that are neither letters,
// digits nor function keys.
const TKNamedKey cNamedKeys[] = {
    {"BkSp", 0x08, Qt::Key_Backspace}, {"Tab", 0x09, Qt::Key_Tab},      {"Enter", 0x0D, Qt::Key_Return},
    {"Esc", 0x1B, Qt::Key_Escape},     {"Space", 0x20, Qt::Key_Space},  {"PgUp", 0x21, Qt::Key_PageUp},
    {"PgDn", 0x22, Qt::Key_PageDown},  {"End", 0x23, Qt::Key_End},      {"Home", 0x24, Qt::Key_Home},
    {"Left", 0x25, Qt::Key_Left},      {"Up", 0x26, Qt::Key_Up},        {"Right", 0x27, Qt::Key_Right},
    {"Down", 0x28, Qt::Key_Down},      {"Ins", 0x2D, Qt::Key_Insert},   {"Del", 0x2E, Qt::Key_Delete},
};

// The function keys have consecutive codes, F1 at 0x70 up to F24 at 0x87.
constexpr int cVK_F1 = 0x70;
constexpr int cFunctionKeyCount = 24;

QString KeyName(int aVirtualKey)
{
    // The virtual-key codes of digits and capital letters equal their ASCII codes, so 0x51 is "Q".
    if ((aVirtualKey >= '0' && aVirtualKey <= '9') || (aVirtualKey >= 'A' && aVirtualKey <= 'Z'))
        return QString(QChar(aVirtualKey));
    if (aVirtualKey >= cVK_F1 && aVirtualKey < cVK_F1 + cFunctionKeyCount)
        return QStringLiteral("F%1").arg(aVirtualKey - cVK_F1 + 1);
    for (const TKNamedKey &k : cNamedKeys)
        if (k.VirtualKey == aVirtualKey)
            return QString::fromLatin1(k.Name);
    return QString();
}

// 0 when aName names no key.
int KeyFromName(const QString &aName)
{
    // No named key is one character long, so a single character that is neither letter nor digit
    // is rejected at once.
    if (aName.size() == 1) {
        const QChar c = aName.at(0).toUpper();
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return c.unicode();
        return 0;
    }
    // "F5" gives 0x70 + 5 - 1 = 0x74. A number out of range, as in "F25", falls through to the
    // name table, matches nothing there and gives 0.
    if (aName.size() >= 2 && (aName.at(0) == QLatin1Char('F') || aName.at(0) == QLatin1Char('f'))) {
        bool ok = false;
        const QStringView digits = QStringView(aName).mid(1);
        const int number = digits.toInt(&ok);
        // "F01" or "F+1" are not function keys.
        if (ok && digits.at(0).isDigit() && digits.at(0) != QLatin1Char('0') && number >= 1 &&
            number <= cFunctionKeyCount)
            return cVK_F1 + number - 1;
    }
    for (const TKNamedKey &k : cNamedKeys)
        if (aName.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0)
            return k.VirtualKey;
    return 0;
}

struct TKModifierName {
    const char *Name;
    int Bit;
};
// KShortCutToText writes the modifiers in the order of this array. The plus sign belongs to each
// name, so removing a matched prefix leaves the next modifier or the key at the front.
const TKModifierName cModifierNames[] = {
    {"Shift+", cShortCutShift}, {"Ctrl+", cShortCutCtrl}, {"Alt+", cShortCutAlt}};

} // namespace

int KTextToShortCut(const QString &aText)
{
    QStringView rest(aText);
    int modifiers = 0;
    // Passes repeat until one finds no modifier, which is what allows any order. "Alt+Shift+Q"
    // loses "Alt+" in the first pass and "Shift+" in the second; the third finds nothing and ends
    // the loop. A repeated modifier just sets the same bit again.
    for (bool found = true; found;) {
        found = false;
        for (const TKModifierName &m : cModifierNames) {
            const QLatin1String name(m.Name);
            if (rest.startsWith(name, Qt::CaseInsensitive)) {
                modifiers |= m.Bit;
                rest = rest.mid(name.size());
                found = true;
            }
        }
    }
    const int key = KeyFromName(rest.toString());
    // Modifiers without a known key, such as "Ctrl+", give 0 rather than bare modifier bits.
    // "Alt+Q" gives 0x8000 | 0x51 = 32849.
    return key == 0 ? 0 : key | modifiers;
}

QString KShortCutToText(int aShortCut)
{
    const QString key = KeyName(aShortCut & cShortCutKeyMask);
    // Any bit outside the key byte and the three modifiers makes the whole number invalid, so it
    // is not shown as a similar-looking shortcut.
    if (key.isEmpty() || (aShortCut & ~(cShortCutKeyMask | cShortCutShift | cShortCutCtrl | cShortCutAlt)))
        return QString();
    QString text;
    for (const TKModifierName &m : cModifierNames)
        if (aShortCut & m.Bit)
            text += QLatin1String(m.Name);
    return text + key;
}

bool KIsHotKeyCombination(int aShortCut)
{
    // Shift alone is not enough: "Shift+F5" is a valid shortcut but is refused here.
    return !KShortCutToText(aShortCut).isEmpty() && (aShortCut & (cShortCutCtrl | cShortCutAlt));
}

bool KShortCutToQtKey(int aShortCut, int &aQtKey, int &aQtModifiers)
{
    aQtKey = Qt::Key_unknown;
    aQtModifiers = 0;
    // After this check the key is known to be a letter, a digit, a function key or a table entry,
    // so one of the branches below always sets aQtKey. On failure the outputs keep the values set
    // above.
    if (KShortCutToText(aShortCut).isEmpty())
        return false;
    const int vk = aShortCut & cShortCutKeyMask;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        aQtKey = vk; // Qt::Key_0.. and Qt::Key_A.. are the ASCII codes
    else if (vk >= cVK_F1 && vk < cVK_F1 + cFunctionKeyCount)
        aQtKey = Qt::Key_F1 + (vk - cVK_F1);
    else
        for (const TKNamedKey &k : cNamedKeys)
            if (k.VirtualKey == vk)
                aQtKey = k.QtKey;
    if (aShortCut & cShortCutShift)
        aQtModifiers |= Qt::ShiftModifier;
    if (aShortCut & cShortCutCtrl)
        aQtModifiers |= Qt::ControlModifier;
    if (aShortCut & cShortCutAlt)
        aQtModifiers |= Qt::AltModifier;
    return true;
}

int KQtKeyToShortCut(int aQtKey, int aQtModifiers)
{
    // The reverse of KShortCutToQtKey. Qt modifiers other than Shift, Control and Alt are dropped,
    // and the keypad's Enter comes back as Qt::Key_Return after a round trip.
    int vk = 0;
    if ((aQtKey >= Qt::Key_0 && aQtKey <= Qt::Key_9) || (aQtKey >= Qt::Key_A && aQtKey <= Qt::Key_Z))
        vk = aQtKey;
    else if (aQtKey >= Qt::Key_F1 && aQtKey < Qt::Key_F1 + cFunctionKeyCount)
        vk = cVK_F1 + (aQtKey - Qt::Key_F1);
    else if (aQtKey == Qt::Key_Enter)
        vk = 0x0D; // the keypad's Enter is the same key to the shortcut
    else
        for (const TKNamedKey &k : cNamedKeys)
            if (k.QtKey == aQtKey)
                vk = k.VirtualKey;
    // Checked before the modifiers are added, so an unknown key cannot return a nonzero number
    // made of modifier bits alone.
    if (vk == 0)
        return 0;
    if (aQtModifiers & Qt::ShiftModifier)
        vk |= cShortCutShift;
    if (aQtModifiers & Qt::ControlModifier)
        vk |= cShortCutCtrl;
    if (aQtModifiers & Qt::AltModifier)
        vk |= cShortCutAlt;
    return vk;
}

// ---------------------------------------------------------------------------
// Folders

QString KUserDataFolder()
{
    // XDG_DATA_HOME when set, else ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kovra-launcher/");
}

namespace {

// QFileInfo::isWritable only looks at permission bits; a read-only mount or
// an ACL says no only when a file is really created.
bool CanCreateFileIn(const QString &aFolder)
{
    if (!QFileInfo(aFolder).isDir())
        return false;
    // Opening creates the file under a unique name; it is deleted again when probe goes out of
    // scope.
    QTemporaryFile probe(aFolder + QStringLiteral(".kovra-write-probe-XXXXXX"));
    return probe.open();
}

QString WithDelimiter(const QString &aFolder)
{
    return aFolder.endsWith(QLatin1Char('/')) ? aFolder : aFolder + QLatin1Char('/');
}

} // namespace

bool KIsInstalledCopy(const QString &aExecutableFolder)
{
    // For "/usr/bin" this looks in "/usr/bin/../share/applications/", that is, beside the bin
    // folder.
    return QFileInfo::exists(WithDelimiter(aExecutableFolder) +
                             QStringLiteral("../share/applications/org.kovra.Launcher.desktop"));
}

QString KResolveParentFolder(const QString &aExecutableFolder, const QString &aDataFolder)
{
    const QString exeFolder = WithDelimiter(aExecutableFolder);
    // The empty test must use the raw argument, because WithDelimiter turns an empty name into
    // "/", the root folder. The write probe comes last, so an installed copy's folder is never
    // probed.
    if (!aExecutableFolder.isEmpty() && !KIsInstalledCopy(exeFolder) && CanCreateFileIn(exeFolder))
        return exeFolder;
    const QString dataFolder = WithDelimiter(aDataFolder.isEmpty() ? KUserDataFolder() : aDataFolder);
    QDir().mkpath(dataFolder);
    return dataFolder;
}
