#pragma once
// What the files of the parameter browser share: the unit's name, the
// table's columns, the progress bars' range, the parameter host and the
// elevation shield.

#include "maintenance/Kovra.Launcher.Transfer.h" // KASSERT_UNIT
#include "parameters/Kovra.Launcher.ParamHost.h"

#include <QIcon>

namespace {

const char *const cUnit = "Kovra.Launcher.UI.ParamBrowser";
constexpr int cProgressMax = 1000;

// Table columns, in the order of KParamSearchColumns.
enum { eColCode = 0, eColText = 1, eColConnection = 2, eColCategory = 3 };

inline IKParameterHost &Host()
{
    IKParameterHost *host = KParameterHost();
    KASSERT_UNIT(host != nullptr, "Assertion failure", cUnit);
    return *host;
}

// The desktop's elevation shield, where its icon theme has one.
inline QIcon ShieldIcon()
{
    return QIcon::fromTheme(QStringLiteral("security-high"));
}

} // namespace
