#pragma once

#include <QString>

#include <functional>

class KIniFile;

// Writes a store kept in an ini file (groups, parameters) as the whole file:
// aWrite puts every section into an empty file, so nothing of the old one is
// carried over, and the file is replaced at once. A store with no items
// (aEmpty) removes the file instead. On failure aError says why.
bool KSaveIniStore(const QString &aFileName, bool aEmpty, const std::function<void(KIniFile &)> &aWrite,
                   QString &aError);

// The same for a store of keyed items that each write their own section
// (SaveTo). A store that was never loaded whole is not written: that would
// lose what could not be read.
template <class TItems>
bool KSaveIniItems(const QString &aFileName, bool aLoaded, const TItems &aItems, QString &aError)
{
    aError.clear();
    if (!aLoaded)
        return true;
    return KSaveIniStore(aFileName, aItems.empty(), [&aItems](KIniFile &aIni) {
        for (const auto &lItem : aItems)
            lItem.second->SaveTo(aIni);
    }, aError);
}
