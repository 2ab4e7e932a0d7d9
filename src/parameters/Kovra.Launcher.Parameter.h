#pragma once
// Named command-line parameters and their store, kept in "Params.kini".
//
// Two kinds: a connection parameter is what the parameter browser lists and
// the user picks for one launch (it may name a connection, appended as
// " -a <name>", and may forbid the additional parameters); an additional
// parameter is a switch the browser offers as a tick and puts in front.
//
// Section layout, keys in the order they are written:
//   Param_Text_Strm   the text, see Kovra.Launcher.ParamTextCodec.h
//   Param_Type        0 connection, 1 additional (written from the class)
//   Param_Category
//   Param_Connection, Param_Exclude_Additional   (connection parameters)
//   Param_Default_Include                        (additional parameters)
// "Param_Text" (the plain text of older files) is read as the fallback and
// never written.
//
// Everything here runs on the user-interface thread; nothing is locked.

#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <stdexcept>

class KIniFile;

// Keys of a parameter's section
inline const char *const cParamTextStrm = "Param_Text_Strm";
inline const char *const cParamText = "Param_Text";
inline const char *const cParamType = "Param_Type";
inline const char *const cParamCategory = "Param_Category";
inline const char *const cParamConnection = "Param_Connection";
inline const char *const cParamExcludeAdditional = "Param_Exclude_Additional";
inline const char *const cParamDefaultInclude = "Param_Default_Include";

// Kinds ("Param_Type")
constexpr int cParamType_Connection = 0;
constexpr int cParamType_Additional = 1;
constexpr int cParamType_Missing = -1; // what a section without "Param_Type" reads as

// Messages of TKParameters::AddItem (std::runtime_error::what()).
inline const char *const cParamDuplicateName = "Parameter with same name already exist";
inline const char *const cParamInvalidTypeFormat = "Invalid type [Value %d - %d expected]";
// cParamInvalidTypeFormat filled with the accepted range 0 and 1.
QString KParamInvalidTypeMessage();

class TKParameterBase {
public:
    TKParameterBase();
    virtual ~TKParameterBase();
    TKParameterBase(const TKParameterBase &) = delete;
    TKParameterBase &operator=(const TKParameterBase &) = delete;

    // The kind as read from the file (-1 when the section had no type).
    int ParamType() const { return FParamType; }
    void SetParamType(int aValue) { FParamType = aValue; }
    QString Parameter() const { return FParameter; }
    void SetParameter(const QString &aValue) { FParameter = aValue; }
    QString Name() const { return FName; }
    // Only the store and the editor of a new parameter name a parameter; a
    // renamed parameter keeps its old key in the store.
    void SetName(const QString &aValue) { FName = aValue; }
    QString ParamCategory() const { return FCategory; }
    void SetParamCategory(const QString &aValue) { FCategory = aValue; }

    // Reads the section named Name() of the file.
    virtual void LoadData(const QString &aFileName);
    // Writes this parameter's keys into its section of the file at once
    // (other sections untouched, the file replaced atomically). Throws
    // std::runtime_error with the reason when the file cannot be written.
    virtual void SaveData(const QString &aFileName) const;

    // The same on a document already in memory (the store reads and writes
    // the whole file through one document).
    virtual void LoadFrom(const KIniFile &aIni);
    virtual void SaveTo(KIniFile &aIni) const;

    // Class tests, so callers need no casts for the common questions.
    virtual bool IsConnectionParameter() const { return false; }
    virtual bool IsAdditionalParameter() const { return false; }

protected:
    int FParamType = cParamType_Connection;
    QString FParameter;
    QString FName;
    QString FCategory;
};

class TKConnectionParameter : public TKParameterBase {
public:
    TKConnectionParameter(); // ParamType 0

    QString Connection() const { return FConnection; }
    void SetConnection(const QString &aValue) { FConnection = aValue; }
    bool ExcludeAdditionalParams() const { return FExcludeAdditionalParams; }
    void SetExcludeAdditionalParams(bool aValue) { FExcludeAdditionalParams = aValue; }

    void LoadData(const QString &aFileName) override;
    void SaveData(const QString &aFileName) const override;
    void LoadFrom(const KIniFile &aIni) override;
    void SaveTo(KIniFile &aIni) const override;
    bool IsConnectionParameter() const override { return true; }

private:
    QString FConnection;
    bool FExcludeAdditionalParams = false;
};

class TKAdditionalParameter : public TKParameterBase {
public:
    TKAdditionalParameter(); // ParamType 1

    bool DefaultInclude() const { return FDefaultInclude; }
    void SetDefaultInclude(bool aValue) { FDefaultInclude = aValue; }

    void LoadData(const QString &aFileName) override;
    void SaveData(const QString &aFileName) const override;
    void LoadFrom(const KIniFile &aIni) override;
    void SaveTo(KIniFile &aIni) const override;
    bool IsAdditionalParameter() const override { return true; }

private:
    bool FDefaultInclude = false;
};

// The store: parameters by exact name (letter case counts), owning them.
// Removing an entry or destroying the store destroys the parameter, so a
// pointer handed out stays valid until then.
class TKParameters {
public:
    using TItems = std::map<QString, std::unique_ptr<TKParameterBase>>; // ordinal order of names

    TKParameters();
    ~TKParameters();
    TKParameters(const TKParameters &) = delete;
    TKParameters &operator=(const TKParameters &) = delete;

    // aName is taken without the blanks around it (KSectionNameOnEntry); a
    // name that cannot be a section (empty, a line break, a control
    // character, "]") throws std::runtime_error with KSectionNameProblem().
    // Throws std::runtime_error(cParamDuplicateName) when the store holds
    // that name -- or one that differs from it only in ASCII letter case,
    // since both would share one section of the file -- and then, for a type
    // other than 0 and 1, std::runtime_error(KParamInvalidTypeMessage()).
    // The name checks come first.
    TKParameterBase *AddItem(const QString &aName, int aType);

    // Fills the store from every section of the file (names sorted ignoring
    // case, blank names skipped). Marks the store loaded only when the whole
    // file was read; a missing file is an empty, loaded store.
    // A section with a bad type stops the load: the parameters read so far
    // stay, the store stays unloaded, and the exception of AddItem leaves
    // this call. A file that could not be read whole, or that holds two
    // sections whose names differ only in case (the second could never be
    // seen and a full save would drop it), is read as far as it goes and
    // leaves the store unloaded without an exception. LoadError() then says
    // why, for the one message the main window shows.
    void LoadData(const QString &aFileName);
    // Rewrites the whole file (atomically) from the store; nothing unless
    // loaded. Never throws (it runs at shutdown): false with SaveError() set
    // when the file could not be written, the old file then left as it was.
    // An empty loaded store removes the file.
    bool SaveData(const QString &aFileName) const;

    TKParameterBase *Find(const QString &aName) const; // exact name; nullptr when absent
    bool Contains(const QString &aName) const { return Find(aName) != nullptr; }
    bool Remove(const QString &aName); // destroys the parameter; false when absent
    void Clear();
    int Count() const { return int(FItems.size()); }
    QStringList Names() const;              // ordinal order (character codes, case counts)
    const TItems &Items() const { return FItems; }

    bool IsLoaded() const { return FIsLoaded; }
    QString LoadError() const { return FLoadError; } // empty when loaded
    QString SaveError() const { return FSaveError; }

private:
    TItems FItems;
    QSet<QString> FFolded; // names folded to ASCII upper case
    bool FIsLoaded = false;
    QString FLoadError;
    mutable QString FSaveError;
};
