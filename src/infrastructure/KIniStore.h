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
