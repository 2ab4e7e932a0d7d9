/*
 * Saves a whole ini file in one go: an empty store deletes its file, any other is written from
 * scratch through the caller's callback.
 */
#include "infrastructure/KIniStore.h"

#include "infrastructure/KIniFile.h"

#include <QFile>

bool KSaveIniStore(const QString &aFileName, bool aEmpty, const std::function<void(KIniFile &)> &aWrite,
                   QString &aError)
{
    aError.clear();
    if (aEmpty) {
        QFile lFile(aFileName);
        // A file that is already absent counts as success.
        if (lFile.exists() && !lFile.remove()) {
            aError = QStringLiteral("Unable to delete %1: %2").arg(aFileName, lFile.errorString());
            return false;
        }
        return true;
    }
    KIniFile lIni(aFileName);
    lIni.Clear();
    aWrite(lIni);
    if (!lIni.UpdateFile()) {
        aError = lIni.ErrorString();
        return false;
    }
    return true;
}
