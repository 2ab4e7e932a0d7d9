/*
 * Loads and saves named parameters as sections of an INI file, by way of a KIniFile document in
 * memory. The store's LoadData creates each object from its type through AddItem and then lets its
 * LoadFrom read the section; subclasses run the base version first and add their own keys. A
 * single parameter is saved through SaveOne, the whole store through KSaveIniItems. FItems and
 * FFolded must change together, because the duplicate check looks only at the folded set.
 */
#include "parameters/Kovra.Launcher.Parameter.h"

#include "infrastructure/KIniFile.h"
#include "infrastructure/KIniStore.h"
#include "infrastructure/KSectionName.h"
#include "infrastructure/Kovra.Utils.h"
#include "parameters/Kovra.Launcher.ParamTextCodec.h"

#include <QFileInfo>
#include <QSet>

namespace {

QString Key(const char *aKey) { return QString::fromLatin1(aKey); }

// Writes one parameter's section into its file at once.
void SaveOne(const TKParameterBase &aParameter, const QString &aFileName)
{
    // The document is opened on the existing file first, so the other sections are there to be
    // written back.
    KIniFile lIni(aFileName);
    aParameter.SaveTo(lIni);
    if (!lIni.UpdateFile())
        throw std::runtime_error(lIni.ErrorString().toStdString());
}

} // namespace

QString KParamInvalidTypeMessage()
{
    return QString::asprintf(cParamInvalidTypeFormat, cParamType_Connection, cParamType_Additional);
}

// ---------------------------------------------------------------------------
// TKParameterBase

TKParameterBase::TKParameterBase() = default;
TKParameterBase::~TKParameterBase() = default;

// The name must be set before this call, since it selects the section.
void TKParameterBase::LoadFrom(const KIniFile &aIni)
{
    const QString s = FName;
    QString lText;
    // A hexadecimal value that yields no byte, as an empty one does, sends the read to the plain
    // key.
    if (!KParamStrmToText(aIni.ReadString(s, Key(cParamTextStrm)), lText))
        lText = aIni.ReadString(s, Key(cParamText));
    FParameter = lText;
    // This replaces the kind set by the constructor, so after a load FParamType can differ from
    // the object's class.
    FParamType = aIni.ReadInteger(s, Key(cParamType), cParamType_Missing);
    FCategory = aIni.ReadString(s, Key(cParamCategory));
}

void TKParameterBase::SaveTo(KIniFile &aIni) const
{
    const QString s = FName;
    aIni.WriteString(s, Key(cParamTextStrm), KParamTextToStrm(FParameter));
    // The kind comes from the class: a parameter read with a stray type
    // still writes the one it was created as.
    aIni.WriteInteger(s, Key(cParamType), IsAdditionalParameter() ? cParamType_Additional : cParamType_Connection);
    aIni.WriteString(s, Key(cParamCategory), FCategory);
}

void TKParameterBase::LoadData(const QString &aFileName)
{
    const KIniFile lIni(aFileName);
    // LoadFrom is virtual, so a subclass's own keys are read from here too and its LoadData needs
    // only to forward.
    LoadFrom(lIni);
}

void TKParameterBase::SaveData(const QString &aFileName) const { SaveOne(*this, aFileName); }

// ---------------------------------------------------------------------------
// TKConnectionParameter

TKConnectionParameter::TKConnectionParameter() { FParamType = cParamType_Connection; }

void TKConnectionParameter::LoadFrom(const KIniFile &aIni)
{
    TKParameterBase::LoadFrom(aIni);
    FConnection = aIni.ReadString(FName, Key(cParamConnection));
    FExcludeAdditionalParams = aIni.ReadBool(FName, Key(cParamExcludeAdditional), false);
}

void TKConnectionParameter::SaveTo(KIniFile &aIni) const
{
    TKParameterBase::SaveTo(aIni);
    aIni.WriteString(FName, Key(cParamConnection), FConnection);
    aIni.WriteBool(FName, Key(cParamExcludeAdditional), FExcludeAdditionalParams);
}

void TKConnectionParameter::LoadData(const QString &aFileName) { TKParameterBase::LoadData(aFileName); }

void TKConnectionParameter::SaveData(const QString &aFileName) const { SaveOne(*this, aFileName); }

// ---------------------------------------------------------------------------
// TKAdditionalParameter

TKAdditionalParameter::TKAdditionalParameter() { FParamType = cParamType_Additional; }

void TKAdditionalParameter::LoadFrom(const KIniFile &aIni)
{
    TKParameterBase::LoadFrom(aIni);
    FDefaultInclude = aIni.ReadBool(FName, Key(cParamDefaultInclude), false);
}

void TKAdditionalParameter::SaveTo(KIniFile &aIni) const
{
    TKParameterBase::SaveTo(aIni);
    aIni.WriteBool(FName, Key(cParamDefaultInclude), FDefaultInclude);
}

void TKAdditionalParameter::LoadData(const QString &aFileName) { TKParameterBase::LoadData(aFileName); }

void TKAdditionalParameter::SaveData(const QString &aFileName) const { SaveOne(*this, aFileName); }

// ---------------------------------------------------------------------------
// TKParameters

TKParameters::TKParameters() = default;
TKParameters::~TKParameters() = default;

TKParameterBase *TKParameters::AddItem(const QString &aName, int aType)
{
    // The name is the parameter's section: one the file would trim, fold or
    // cut would merge with another parameter's, or come back as another name.
    const QString lName = KSectionNameOnEntry(aName);
    const QString lProblem = KSectionNameProblem(lName);
    if (!lProblem.isEmpty())
        throw std::runtime_error(lProblem.toStdString());
    // "Build" and "BUILD" both fold to "BUILD", so the second of them is refused.
    const QString lFolded = KAsciiUpperCase(lName);
    if (FFolded.contains(lFolded))
        throw std::runtime_error(cParamDuplicateName);
    // The name, duplicate and type checks all throw before FItems or FFolded changes, so a refused
    // parameter leaves the store as it was.
    std::unique_ptr<TKParameterBase> lParameter;
    if (aType == cParamType_Connection)
        lParameter = std::make_unique<TKConnectionParameter>();
    else if (aType == cParamType_Additional)
        lParameter = std::make_unique<TKAdditionalParameter>();
    else
        throw std::runtime_error(KParamInvalidTypeMessage().toStdString());
    lParameter->SetName(lName);
    // The plain pointer is taken now because the move below empties lParameter.
    TKParameterBase *lResult = lParameter.get();
    // A file is loaded in name order: most names go at the end.
    FItems.emplace_hint(FItems.end(), lName, std::move(lParameter));
    FFolded.insert(lFolded);
    return lResult;
}

void TKParameters::LoadData(const QString &aFileName)
{
    Clear();
    // The flag drops here and rises only at the last line, so an early return or an exception
    // leaves it false and SaveData will not replace the file with a partial store.
    FIsLoaded = false;
    FLoadError.clear();
    const QString lFile = QFileInfo(aFileName).fileName();
    const KIniFile lIni(aFileName);
    const QStringList lSections = lIni.ReadSections();
    // A second section whose name differs only in case is never seen by
    // the reader; a full save would drop it.
    QString lShadowed;
    {
        QSet<QString> lSeen;
        for (const QString &lName : lSections) {
            if (lName.isEmpty())
                continue;
            const QString lFolded = KAsciiUpperCase(lName);
            // Only the first clash is kept for the message: with [Run], [RUN] and [run] it names
            // "RUN".
            if (lSeen.contains(lFolded) && lShadowed.isEmpty())
                lShadowed = lName;
            lSeen.insert(lFolded);
        }
    }
    // The sorted list drops names that differ only in case, so a shadowed section does not make
    // AddItem throw; it is reported after the loop instead.
    const TKSortedStringList lNames(lSections);
    for (const QString &lName : lNames) {
        if (lName.isEmpty())
            continue;
        // A section without a type reads as -1, which AddItem refuses, so it stops the load.
        const int lType = lIni.ReadInteger(lName, Key(cParamType), cParamType_Missing);
        try {
            AddItem(lName, lType)->LoadFrom(lIni);
        } catch (const std::exception &e) {
            // The three texts go in with one arg call, so a "%1" inside a section name is not
            // taken for a placeholder.
            FLoadError = QStringLiteral("%1, section [%2]: %3").arg(lFile, lName, QString::fromUtf8(e.what()));
            throw;
        }
    }
    // Tested before the shadowed name: when both apply, the read error is the one reported.
    if (!lIni.LoadedWhole()) {
        FLoadError = QStringLiteral("%1: %2").arg(lFile, lIni.ErrorString());
        return;
    }
    if (!lShadowed.isEmpty()) {
        FLoadError = QStringLiteral("%1 holds more than one section named [%2] (letter case aside); only the "
                                    "first is used")
                         .arg(lFile, lShadowed);
        return;
    }
    FIsLoaded = true;
}

bool TKParameters::SaveData(const QString &aFileName) const
{
    return KSaveIniItems(aFileName, FIsLoaded, FItems, FSaveError);
}

// Letter case counts here but not in AddItem: with "Run" stored, "run" is not found and yet cannot
// be added.
TKParameterBase *TKParameters::Find(const QString &aName) const
{
    const auto lIt = FItems.find(aName);
    return lIt == FItems.end() ? nullptr : lIt->second.get();
}

bool TKParameters::Remove(const QString &aName)
{
    const auto lIt = FItems.find(aName);
    if (lIt == FItems.end())
        return false;
    // AddItem admits one name per folded form, so this frees no other entry's form. It comes
    // before the erase, while aName is still valid even if it is a reference to the map's own key.
    FFolded.remove(KAsciiUpperCase(aName));
    FItems.erase(lIt);
    return true;
}

// The loaded flag is left alone: a loaded store that is cleared still counts as loaded, and saving
// it then removes the file.
void TKParameters::Clear()
{
    FItems.clear();
    FFolded.clear();
}

QStringList TKParameters::Names() const
{
    QStringList lResult;
    lResult.reserve(int(FItems.size()));
    for (const auto &lItem : FItems)
        lResult << lItem.first;
    return lResult;
}
