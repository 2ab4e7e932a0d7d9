#pragma once
// The settings of the launcher ("Config.ini") and the names of the files that
// live beside the program, plus the hot-key text <-> shortcut conversions.
//
// Section "Basic" is what the main window edits and writes on Exit. Section
// "Advanced" holds build-time choices an administrator may override by hand;
// the program only reads it and never writes it.

#include "parameters/Kovra.Launcher.Connections.h"

#include <QString>

// Files in ParentFolder
inline const char *const cConfig_INI = "Config.ini";
inline const char *const cGroup_INI = "Group.kini";
inline const char *const cTemplateGroup_INI = "TemplateGroup.kini";
inline const char *const cParam_INI = "Params.kini";
inline const char *const cClipbord_Data = "ClpBrd.kdat";
inline const char *const cBackups = "Backups/";

// Single-instance lock, hot-key identity and auto-start entry.
inline const char *const cKovraLauncher = "Kovra_Launcher";

// The connections file of the R7 tools used when the setting is blank is
// KDefaultConnectionsFile() (parameters/Kovra.Launcher.Connections.h).

// Section "Basic", keys in the order SaveConfig writes them.
inline const char *const cConfigBasic = "Basic";
inline const char *const cConfigAutoBackUpOnExit = "AutoBackUpOnExit";
inline const char *const cConfigStartMinimized = "StartMinimized";
inline const char *const cConfigImediateUpdate = "ImediateUpdate";
inline const char *const cConfigRunAsAdmin = "RunAsAdmin";
inline const char *const cConfigHotKey = "HotKey";
inline const char *const cConfigRecentCount = "RecentItemsCount";
inline const char *const cConfigGroupItems = "GroupItems";
inline const char *const cConfigFileName = "FileName";

inline const char *const cConfigDefaultHotKeyText = "Alt+Q";
constexpr int cConfigDefaultHotKey = 32849; // Alt+Q
constexpr int cConfigDefaultRecentCount = 5;
constexpr int cConfigMaxRecentCount = 15;

// Placement of the groups in the tray menu ("GroupItems").
constexpr int cGroupVisible_None = 0;
constexpr int cGroupVisible_All = 1;
constexpr int cGroupVisible_ApplicationOnly = 2;
constexpr int cGroupVisible_CategoryOnly = 3;

// Section "Advanced": read with the build defaults, never written.
inline const char *const cConfigAdvanced = "Advanced";
inline const char *const cConfigUpdateServerURL = "UpdateServerURL";
inline const char *const cConfigUpdatePublicKey = "UpdatePublicKey";
inline const char *const cConfigDeveloperContact = "DeveloperContact";
inline const char *const cConfigCreditText = "CreditText";
inline const char *const cConfigElevationCommand = "ElevationCommand";
// The hot key of the find window; an empty value turns it off.
inline const char *const cConfigFindHotKey = "FindHotKey";

inline const char *const cDefaultUpdateServerURL = "https://updates.kovra-launcher.example/launcher/";
inline const char *const cDefaultUpdatePublicKey = "";
inline const char *const cDefaultDeveloperContact = "kovra.launcher@kovra-launcher.example";
inline const char *const cDefaultCreditText = "Kovra Launcher 1.0.1.32 - developed by the Kovra Launcher team";
inline const char *const cDefaultElevationCommand = "pkexec";
inline const char *const cDefaultFindHotKey = "Ctrl+Alt+Q";

// Section "Basic" while the program runs.
struct TKBasicConfig {
    bool AutoBackUpOnExit = false;
    bool StartMinimized = true;
    bool ImediateUpdate = true;
    bool RunAsAdmin = false;
    int HotKey = cConfigDefaultHotKey; // numeric shortcut, 0 for none
    int RecentItemsCount = cConfigDefaultRecentCount;
    int GroupItems = cGroupVisible_None;
    QString FileName; // the connections file; empty means the default

    bool operator==(const TKBasicConfig &aOther) const;
    bool operator!=(const TKBasicConfig &aOther) const { return !(*this == aOther); }
};

struct TKAdvancedConfig {
    QString UpdateServerURL = QString::fromLatin1(cDefaultUpdateServerURL);
    QString UpdatePublicKey = QString::fromLatin1(cDefaultUpdatePublicKey);
    QString DeveloperContact = QString::fromLatin1(cDefaultDeveloperContact);
    QString CreditText = QString::fromLatin1(cDefaultCreditText);
    QString ElevationCommand = QString::fromLatin1(cDefaultElevationCommand);
    QString FindHotKey = QString::fromLatin1(cDefaultFindHotKey); // as written, trimmed
};

struct TKConfig {
    TKBasicConfig Basic;
    TKAdvancedConfig Advanced;
};

// Reads aFileName. A missing file, missing keys or values out of range give
// the defaults; a damaged file gives what can be read.
TKConfig KLoadConfig(const QString &aFileName);

// Writes the eight keys of "Basic" into aFileName, keeping every other line
// of the file (the "Advanced" section included), and replaces the file
// atomically. "FileName" is written empty when it names the default
// connections file. Returns false with aError set when the file could not be
// written, or when it exists but could not be read whole (rewriting it would
// lose what could not be read).
bool KSaveConfig(const QString &aFileName, const TKBasicConfig &aConfig, QString *aError = nullptr);

// The value stored for the connections file: empty for the default path
// (exactly as KDefaultConnectionsFile() spells it).
QString KConfigFileNameToStore(const QString &aFileName);
// The path in effect for a stored value: the default for a blank one.
QString KEffectiveConnectionsFile(const QString &aStoredFileName);

// Hot keys.
// The numeric shortcut is the Windows virtual-key code in the low byte plus
// the modifier bits below.
constexpr int cShortCutShift = 0x2000;
constexpr int cShortCutCtrl = 0x4000;
constexpr int cShortCutAlt = 0x8000;
constexpr int cShortCutKeyMask = 0x00FF;

// "Shift+Ctrl+Alt+Q" -> number; modifiers accepted in any order and letter
// case; anything that is not a shortcut gives 0.
int KTextToShortCut(const QString &aText);
// Number -> text with the modifiers always in the order Shift, Ctrl, Alt;
// empty for 0 or an unknown key.
QString KShortCutToText(int aShortCut);

// True when aShortCut may be grabbed as the global hot key: a named key with
// Ctrl or Alt. Without them the grab would take the key (or Shift+key) from
// every program.
bool KIsHotKeyCombination(int aShortCut);

// Between the numeric shortcut and a Qt key plus Qt keyboard modifiers (for
// the key grab and the hot-key field). A key outside the named set gives
// 0 / Qt::Key_unknown.
bool KShortCutToQtKey(int aShortCut, int &aQtKey, int &aQtModifiers);
int KQtKeyToShortCut(int aQtKey, int aQtModifiers);

// ParentFolder: aExecutableFolder with a trailing "/" when the program may
// write there and is a portable copy, else the per-user data folder
// (created). aDataFolder overrides
// the per-user folder (tests).
QString KResolveParentFolder(const QString &aExecutableFolder, const QString &aDataFolder = QString());
QString KUserDataFolder(); // $XDG_DATA_HOME (~/.local/share) + "/kovra-launcher/"
// The executable was installed (cmake --install, the package): its prefix
// holds the launcher's desktop entry. An installed copy keeps its settings
// in the user's data folder even where its folder is writable (root, a
// prefix of the user's own); a portable copy keeps them beside itself.
bool KIsInstalledCopy(const QString &aExecutableFolder);
