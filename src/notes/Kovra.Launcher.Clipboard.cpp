#include "notes/Kovra.Launcher.Clipboard.h"

#include "infrastructure/KIniFile.h"
#include "infrastructure/Kovra.Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <stdexcept>

namespace {

std::shared_ptr<IKClipboardText> &ClipboardService()
{
    static std::shared_ptr<IKClipboardText> lService;
    return lService;
}

const char cNameMember[] = "{\"CPL_NAME\":";
const char cDataMember[] = ",\"CPL_DATA\":";

// Some earlier copy may hold other notes; it is never overwritten.
constexpr int cMaxBadCopies = 100;

bool FileHolds(const QString &aFileName, const QByteArray &aBytes)
{
    QFile lFile(aFileName);
    if (!lFile.open(QIODevice::ReadOnly) || lFile.size() != aBytes.size())
        return false;
    return lFile.readAll() == aBytes;
}

} // namespace

void KSetClipboardText(std::shared_ptr<IKClipboardText> aClipboard)
{
    ClipboardService() = std::move(aClipboard);
}

IKClipboardText *KClipboardText()
{
    return ClipboardService().get();
}

// ---------------------------------------------------------------------------
// TKClipboardItem

TKClipboardItem::TKClipboardItem(const QString &aName)
    : FName(aName)
{
}

void TKClipboardItem::AppendJSON(QByteArray &aOut) const
{
    aOut.append(cNameMember);
    KAppendJSONString(aOut, FName);
    aOut.append(cDataMember);
    KAppendJSONString(aOut, FData);
    aOut.append('}');
}

QString TKClipboardItem::ToJSONString() const
{
    QByteArray lBytes;
    AppendJSON(lBytes);
    return KIniFile::DecodeAnsi(lBytes);
}

void TKClipboardItem::FromJSON(const TKClipboardJSONObject &aJSONObj)
{
    if (!aJSONObj.HasName)
        throw EKClipboardFileError(QStringLiteral("a note has no \"CPL_NAME\""));
    FName = aJSONObj.Name;
    FData = aJSONObj.HasData ? aJSONObj.Data : QString();
}

void TKClipboardItem::LoadFromClipboard()
{
    IKClipboardText *lClipboard = KClipboardText();
    FData = lClipboard ? lClipboard->Text() : QString();
}

void TKClipboardItem::SaveToClipboard() const
{
    if (IKClipboardText *lClipboard = KClipboardText())
        lClipboard->SetText(FData);
}

// ---------------------------------------------------------------------------
// TKClipboardItems

TKClipboardItems::TKClipboardItems(const QString &aFileName)
    : FFileName(aFileName)
{
}

TKClipboardItems::~TKClipboardItems()
{
    Clear();
}

void TKClipboardItems::Clear()
{
    QVector<TKClipboardItem *> lItems;
    lItems.swap(FItems);
    qDeleteAll(lItems);
}

int TKClipboardItems::IndexOf(const QString &aName) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (KSameText(FItems.at(i)->Name(), aName))
            return i;
    return -1;
}

TKClipboardItem *TKClipboardItems::AddItem(const QString &aName)
{
    const int lIndex = IndexOf(aName);
    if (lIndex >= 0)
        return FItems.at(lIndex);
    auto *lItem = new TKClipboardItem(aName);
    FItems.append(lItem);
    return lItem;
}

TKClipboardItem *TKClipboardItems::GetItemByName(const QString &aName) const
{
    const int lIndex = IndexOf(aName);
    return lIndex >= 0 ? FItems.at(lIndex) : nullptr;
}

void TKClipboardItems::DeleteByItemName(const QString &aName)
{
    const int lIndex = IndexOf(aName);
    if (lIndex < 0)
        return;
    TKClipboardItem *lItem = FItems.takeAt(lIndex);
    KFreeAndNil(lItem);
}

// ---------------------------------------------------------------------------
// File

QString TKClipboardItems::KeepBadCopy(const QByteArray &aBytes, QString &aError) const
{
    for (int k = 1; k <= cMaxBadCopies; ++k) {
        const QString lName = FFileName + (k == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad%1").arg(k));
        const QFileInfo lInfo(lName);
        if (lInfo.exists() || lInfo.isSymLink()) {
            if (FileHolds(lName, aBytes))
                return lName;
            continue;
        }
        QSaveFile lFile(lName);
        if (lFile.open(QIODevice::WriteOnly) && lFile.write(aBytes) == aBytes.size() && lFile.commit())
            return lName;
        aError = lFile.errorString();
        return QString();
    }
    aError = QStringLiteral("%1 earlier copies are in the way").arg(cMaxBadCopies);
    return QString();
}

void TKClipboardItems::RaiseUnreadable(const QString &aReason, const QByteArray &aBytes)
{
    QString lError;
    FBadCopy = KeepBadCopy(aBytes, lError);
    QString lText = QStringLiteral("The notes file \"%1\" cannot be read: %2.").arg(FFileName, aReason);
    if (!FBadCopy.isEmpty())
        lText += QStringLiteral("\nA copy of it was kept as \"%1\"; the notes file itself is replaced when the "
                                "notes are saved next.")
                     .arg(FBadCopy);
    else
        lText += QStringLiteral("\nNo copy of it could be kept (%1).").arg(lError);
    throw EKClipboardFileError(lText);
}

void TKClipboardItems::Load()
{
    FBadCopy.clear();
    const QFileInfo lInfo(FFileName);
    if (!lInfo.exists() && !lInfo.isSymLink())
        return;
    QFile lFile(FFileName);
    if (lInfo.isDir() || !lFile.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open the notes file \"%1\": %2")
                                     .arg(FFileName, lInfo.isDir() ? QStringLiteral("it is a folder")
                                                                   : lFile.errorString())
                                     .toStdString());
    const QByteArray lBytes = lFile.readAll();
    if (lFile.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read the notes file \"%1\": %2").arg(FFileName, lFile.errorString()).toStdString());
    lFile.close();

    TKClipboardJSONDocument lDocument;
    try {
        lDocument = KParseClipboardJSON(KDecodeClipboardFile(lBytes));
    } catch (const EKClipboardFileError &lError) {
        Clear();
        RaiseUnreadable(lError.Message(), lBytes);
    }
    if (!lDocument.IsArray)
        RaiseUnreadable(QStringLiteral("it does not hold a JSON array"), lBytes);
    Clear();
    QSet<QString> lNames;
    lNames.reserve(lDocument.Elements.size());
    for (int i = 0; i < lDocument.Elements.size(); ++i) {
        const TKClipboardJSONElement &lElement = lDocument.Elements.at(i);
        if (!lElement.IsObject)
            RaiseUnreadable(QStringLiteral("element %1 of the array is not an object").arg(i + 1), lBytes);
        auto lItem = std::make_unique<TKClipboardItem>(QString());
        try {
            lItem->FromJSON(lElement.Object);
        } catch (const EKClipboardFileError &) {
            RaiseUnreadable(QStringLiteral("element %1 of the array has no \"CPL_NAME\"").arg(i + 1), lBytes);
        }
        const QString lKey = KAsciiUpperCase(lItem->Name());
        if (lNames.contains(lKey))
            continue; // the first of equal names counts
        lNames.insert(lKey);
        FItems.append(lItem.release());
    }
}

QByteArray TKClipboardItems::ToBytes() const
{
    qsizetype lEstimate = 4;
    for (const TKClipboardItem *lItem : FItems)
        lEstimate += lItem->Name().size() + lItem->Data().size() + 32;
    QByteArray lBytes;
    lBytes.reserve(lEstimate + lEstimate / 16);
    lBytes.append('[');
    for (int i = 0; i < FItems.size(); ++i) {
        if (i > 0)
            lBytes.append(',');
        FItems.at(i)->AppendJSON(lBytes);
    }
    lBytes.append("]\r\n");
    return lBytes;
}

void TKClipboardItems::Save() const
{
    const QByteArray lBytes = ToBytes();
    QSaveFile lFile(FFileName);
    if (!lFile.open(QIODevice::WriteOnly) || lFile.write(lBytes) != lBytes.size() || !lFile.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write the notes file \"%1\": %2").arg(FFileName, lFile.errorString()).toStdString());
}
