#pragma once
// The notes: named pieces of text taken from the clipboard, kept in one
// ordered list and in the file "ClpBrd.kdat" (see
// Kovra.Launcher.ClipboardFile.h for its format).
//
// Names are equal when they are equal after folding A-Z/a-z only; every
// other character compares by code unit. The store keeps no two equal names
// as long as its callers test Contains before Rename.
//
// An unreadable notes file is copied beside itself ("ClpBrd.kdat.bad", or
// "ClpBrd.kdat.bad2" and on when that name holds something else) before Load
// raises, because the next Save replaces the file with what the list holds.

#include "notes/Kovra.Launcher.ClipboardFile.h"

#include <QString>
#include <QVector>

#include <memory>

// The desktop's clipboard as text. The window side installs the real one;
// without one the clipboard reads as empty and writes go nowhere.
class IKClipboardText {
public:
    virtual ~IKClipboardText() = default;
    virtual QString Text() const = 0; // empty when it holds no text
    virtual void SetText(const QString &aText) = 0;
};
void KSetClipboardText(std::shared_ptr<IKClipboardText> aClipboard);
IKClipboardText *KClipboardText();

class TKClipboardItem {
public:
    explicit TKClipboardItem(const QString &aName);

    const QString &Name() const { return FName; }
    const QString &Data() const { return FData; }
    void SetData(const QString &aData) { FData = aData; }

    // {"CPL_NAME":...,"CPL_DATA":...} as the file holds it.
    QString ToJSONString() const;
    // The same, appended to the file's bytes.
    void AppendJSON(QByteArray &aOut) const;
    // Name from "CPL_NAME" (raises EKClipboardFileError when the object has
    // none), text from "CPL_DATA" (empty when it has none).
    void FromJSON(const TKClipboardJSONObject &aJSONObj);

    void LoadFromClipboard();
    void SaveToClipboard() const;
    // Does not test for duplicates; callers test Contains first.
    void Rename(const QString &aName) { FName = aName; }

private:
    QString FName;
    QString FData;
};

class TKClipboardItems {
public:
    // aFileName: the notes file, ParentFolder + "ClpBrd.kdat".
    explicit TKClipboardItems(const QString &aFileName);
    ~TKClipboardItems();
    TKClipboardItems(const TKClipboardItems &) = delete;
    TKClipboardItems &operator=(const TKClipboardItems &) = delete;

    QString FileName() const { return FFileName; }

    int IndexOf(const QString &aName) const; // first equal name, -1 when none
    bool Contains(const QString &aName) const { return IndexOf(aName) != -1; }
    // The note of that name as it is, or a new empty one appended.
    TKClipboardItem *AddItem(const QString &aName);
    TKClipboardItem *GetItem(int aIndex) const { return FItems.at(aIndex); }
    TKClipboardItem *GetItemByName(const QString &aName) const;
    void DeleteByItemName(const QString &aName);
    int Count() const { return FItems.size(); }

    // Replaces the list with the file's notes. A missing file changes
    // nothing. Raises EKClipboardFileError for an unreadable file (the list
    // then holds what was read before the fault: nothing when the text is
    // not JSON, the old list when it is JSON but no array) and
    // std::runtime_error when the file cannot be read at all.
    void Load();
    // Writes every note to the file, replacing it atomically. Raises
    // std::runtime_error when it cannot be written (the file stays as it was).
    void Save() const;
    // The file's bytes Save writes.
    QByteArray ToBytes() const;
    // Where the last Load kept a copy of an unreadable file; empty when it
    // kept none.
    QString BadCopyFileName() const { return FBadCopy; }

private:
    void Clear();
    // Copies aBytes beside the file; returns the copy's name, or empty with
    // aError set.
    QString KeepBadCopy(const QByteArray &aBytes, QString &aError) const;
    [[noreturn]] void RaiseUnreadable(const QString &aReason, const QByteArray &aBytes);

    QString FFileName;
    QVector<TKClipboardItem *> FItems; // owned
    QString FBadCopy;
};
