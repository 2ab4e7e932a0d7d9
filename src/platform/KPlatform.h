#pragma once
// Platform services behind small interfaces: one Linux (X11) implementation
// in this folder, stand-ins for tests, and room for a Windows one later.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class QIcon;

namespace kplatform {

// Result of starting a process. Elevation refused/unavailable is reported
// separately so the caller can offer a normal start instead.
enum class StartStatus { Started, Failed, ElevationRefused };
struct StartResult {
    StartStatus status = StartStatus::Failed;
    QString errorText;
};

class IProcessStarter {
public:
    virtual ~IProcessStarter() = default;
    // Starts aExecutable (a program, a document, a folder or a web address)
    // with aParameter split into arguments as a shell splits words (quotes
    // respected, nothing expanded), in aWorkingFolder; does not wait and
    // leaves no zombie. A program is a file with program content that may be
    // executed; anything else goes to the desktop's opener, never elevated.
    // Failed carries the reason in words (the system's, where it has one).
    // The elevation prompt answers later: when the program was never started
    // (prompt dismissed, authorisation refused, the elevation tool failed
    // first), aOnElevationRefused runs on the user-interface thread; what the
    // program itself returns later never counts (an immediate refusal is
    // returned instead).
    virtual StartResult Start(const QString &aExecutable, const QString &aParameter,
                              const QString &aWorkingFolder, bool aElevated,
                              std::function<void()> aOnElevationRefused = {}) = 0;
};

// How global hot keys reach the launcher on this desktop.
enum class HotKeyWay {
    X11Grab,        // a key grab on the X server's root window
    Portal,         // the desktop portal's global shortcuts; the desktop may assign other keys
    DesktopBinding, // neither: the desktop's own keyboard settings run the launcher's command
};

class IHotKey : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Names the key for the desktop, before Register: aId stays the same
    // from run to run ("menu", "find"); aDescription is what the desktop's
    // keyboard settings show.
    virtual void SetPurpose(const QString &aId, const QString &aDescription)
    {
        Q_UNUSED(aId);
        Q_UNUSED(aDescription);
    }
    // aKey: a Qt::Key; aModifiers: Qt::ShiftModifier/ControlModifier/AltModifier.
    // Returns false with ErrorText() set when the key cannot be grabbed.
    virtual bool Register(int aKey, int aModifiers) = 0;
    virtual void Unregister() = 0;
    virtual QString ErrorText() const = 0;
    virtual HotKeyWay Way() const = 0;
    // The keys in force as the desktop reports them ("Alt+Q"), where the
    // desktop chooses (the portal); empty when unknown or as asked.
    virtual QString AssignedText() const { return QString(); }
signals:
    void activated();
    // The desktop bound, rebound or refused the key after Register
    // returned (the portal answers later): AssignedText or ErrorText changed.
    void assignedChanged();
};

class ISingleInstance {
public:
    virtual ~ISingleInstance() = default;
    // Claims the per-user, per-display lock of the given name. False when
    // another instance holds it.
    virtual bool TryAcquire(const QString &aName) = 0;
};

// ---- The running launcher's door for its command ("--menu", "--find") ----
// The launcher serving in this session owns the session bus name
// "org.kovra.Launcher" (object "/org/kovra/Launcher", interface
// "org.kovra.Launcher", methods ShowMenu and ShowFind, and Session, the
// session it serves); without a session bus, or when the launcher of another
// session of the user holds the name, a local socket in the user's runtime
// folder, one per session.
enum class InstanceRequest { ShowMenu, ShowFind };

class IInstanceBus {
public:
    virtual ~IInstanceBus() = default;
    // The running launcher opens the door: aHandler runs on the
    // user-interface thread for every request, after the caller got its
    // answer. False with aError set when no door could be opened.
    virtual bool Serve(std::function<void(InstanceRequest)> aHandler, QString *aError) = 0;
    // A second start hands aRequest to the launcher serving in this
    // session. False with aError set when none took it.
    virtual bool Send(InstanceRequest aRequest, QString *aError) = 0;
};

class IIconProvider {
public:
    virtual ~IIconProvider() = default;
    // The file's own icon (an executable's or .desktop icon) else its type's.
    virtual QIcon FetchIcon(const QString &aFileName) = 0;
    // The icon the desktop associates with the file's type.
    virtual QIcon FetchAssociatedIcon(const QString &aFileName) = 0;
};

class IWindowAttention {
public:
    virtual ~IWindowAttention() = default;
    virtual void Flash(QWidget *aWindow) = 0; // ask for attention and raise
};

struct Services {
    std::shared_ptr<IProcessStarter> processStarter;
    std::shared_ptr<ISingleInstance> singleInstance;
    std::shared_ptr<IIconProvider> iconProvider;
    std::shared_ptr<IWindowAttention> windowAttention;
    std::function<std::unique_ptr<IHotKey>(QObject *aParent)> createHotKey;
    std::shared_ptr<IInstanceBus> instanceBus; // the launcher command's door
};

// The services of this desktop; tests replace them with stand-ins.
Services &Platform();

// Commands the process starter hands documents and elevated starts to. The
// main window sets them from its settings ("Advanced"); each is a program
// name or path, optionally followed by arguments (split as a shell splits
// words). An empty text restores the default.
void SetOpenerCommand(const QString &aCommand);    // default "xdg-open"
QString OpenerCommand();
void SetElevationCommand(const QString &aCommand); // default "pkexec"
QString ElevationCommand();

} // namespace kplatform
