#pragma once
// The program's one reader and writer of ini files (groups, templates,
// parameters, Config.ini).
//
// Private-profile rules, as the files were always written on Windows:
// - section and key names match ignoring ASCII case; the first of duplicate
//   sections, and the first of duplicate keys in a section, is the one seen;
// - values are read with blanks trimmed and one pair of enclosing quotes
//   (" or ') removed;
// - writing a key replaces its line in place, or appends it after the last
//   non-blank line of its section; a new section goes at the end of the file;
// - lines are written with CR LF; CR, LF and CR LF are accepted on read;
// - lines starting with ';' are comments; lines without '=' and keys before
//   the first section are kept but never seen as keys.
//
// Encoding: Windows-1252 unless the file starts with a UTF-8 or UTF-16 byte
// order mark. A file keeps the encoding it was read in; a Windows-1252 file
// that has to hold a character outside that code page is written as UTF-8
// with a byte order mark instead, so nothing written is lost on reading back.
// Values are never cut at any length.
//
// The file is read once by the constructor and only written by UpdateFile()
// (or the static one-key writers), always by replacing it atomically.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class KIniFile {
public:
    enum TEncoding { encAnsi, encUtf8, encUtf16LE, encUtf16BE };

    // Loads aFileName; a missing file gives an empty document.
    explicit KIniFile(const QString &aFileName);
    ~KIniFile();
    KIniFile(const KIniFile &) = delete;
    KIniFile &operator=(const KIniFile &) = delete;

    QString FileName() const;

    // True when the file did not exist or was read and decoded completely.
    // False when it exists but could not be opened or read, or its bytes do
    // not decode in the encoding its byte order mark names. A caller that
    // rewrites a whole file from what it loaded must not save after a false.
    bool LoadedWhole() const;
    bool FileExisted() const;
    // Why the load was not whole, or why the last UpdateFile failed.
    QString ErrorString() const;

    // Reading
    QStringList ReadSections() const;                       // every header, in file order, duplicates included
    QStringList ReadSection(const QString &aSection) const; // keys of the first matching section, first of duplicates
    bool SectionExists(const QString &aSection) const;      // a section of that name holding at least one key
    bool ValueExists(const QString &aSection, const QString &aKey) const;
    QString ReadString(const QString &aSection, const QString &aKey, const QString &aDefault = QString()) const;
    int ReadInteger(const QString &aSection, const QString &aKey, int aDefault) const; // not a number -> aDefault
    bool ReadBool(const QString &aSection, const QString &aKey, bool aDefault) const;  // any integer but 0 is true

    // Changing the document (in memory until UpdateFile). Names are taken as
    // they read back: blanks around them trimmed, line breaks made blanks. A
    // key that cannot stand before "=" (empty, starting with '[' or ';', or
    // holding '=') is not written.
    void WriteString(const QString &aSection, const QString &aKey, const QString &aValue);
    void WriteInteger(const QString &aSection, const QString &aKey, int aValue);
    void WriteBool(const QString &aSection, const QString &aKey, bool aValue); // "1" / "0"
    void DeleteKey(const QString &aSection, const QString &aKey);
    void EraseSection(const QString &aSection); // every section of that name
    void Clear();                               // empty document, encoded as a new file; the file is untouched until UpdateFile
    bool IsModified() const;

    TEncoding Encoding() const;
    void SetEncoding(TEncoding aEncoding);

    // Writes the document to the file atomically (temporary file in the same
    // folder, then rename). Returns false with ErrorString() set on failure;
    // the old file is then left as it was. A document whose load was not
    // whole is never written over its file unless Clear() was called first
    // (the caller then means to replace everything).
    bool UpdateFile();
    // The document as it would be written (bytes of the file).
    QByteArray ToBytes() const;

    // One change written to the file at once (load, change, UpdateFile).
    static bool WriteStringTo(const QString &aFileName, const QString &aSection, const QString &aKey,
                              const QString &aValue);
    static bool WriteIntegerTo(const QString &aFileName, const QString &aSection, const QString &aKey,
                               int aValue);
    static bool WriteBoolTo(const QString &aFileName, const QString &aSection, const QString &aKey,
                            bool aValue);
    static bool DeleteKeyFrom(const QString &aFileName, const QString &aSection, const QString &aKey);
    static bool EraseSectionFrom(const QString &aFileName, const QString &aSection);

    // Text codec of the files: Windows-1252 both ways. Encoding reports
    // whether every character was representable.
    static QString DecodeAnsi(const QByteArray &aBytes);
    static QByteArray EncodeAnsi(const QString &aText, bool *aComplete = nullptr);
    static bool IsAnsiRepresentable(const QString &aText);

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
