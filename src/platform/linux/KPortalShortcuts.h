#pragma once
// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts)
// over D-Bus: one portal session per process that holds every hot key of the
// launcher, so the desktop shows them together and recognises them on the
// next start by the fixed session token.
//
// The portal answers through Request objects: each call names a token, the
// answer comes as the Response signal of the object path made from the
// caller's bus name and that token, so the signal is subscribed before the
// call goes out. The session is created with the list of shortcuts, and
// BindShortcuts follows unless the desktop's answer already reports them
// all. Several Bind calls in a row become one request; a change
// after the session exists opens a new session with the whole list, because
// some desktops (KDE Plasma 5.27) register only the list given when the
// session is created.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QTimer;

namespace kplatform {

// One entry of the portal's shortcut lists, D-Bus type (sa{sv}).
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcutEntry>;
QDBusArgument &operator<<(QDBusArgument &aArgument, const PortalShortcutEntry &aEntry);
const QDBusArgument &operator>>(const QDBusArgument &aArgument, PortalShortcutEntry &aEntry);
// Makes the types above known to QtDBus (done by every PortalShortcuts too).
void RegisterPortalShortcutTypes();

class PortalShortcuts : public QObject {
    Q_OBJECT
public:
    static const char *const cService;     // org.freedesktop.portal.Desktop
    static const char *const cPath;        // /org/freedesktop/portal/desktop
    static const char *const cInterface;   // org.freedesktop.portal.GlobalShortcuts
    static const char *const cSessionToken; // the same from run to run

    explicit PortalShortcuts(const QDBusConnection &aBus, QObject *aParent = nullptr);
    ~PortalShortcuts() override;

    // The process's session on the session bus, shared by its hot keys
    // while any of them holds it.
    static std::shared_ptr<PortalShortcuts> Shared();
    // Whether the desktop portal on aBus offers global shortcuts; waits at
    // most aTimeoutMs (the portal may first have to be started).
    static bool Offered(const QDBusConnection &aBus, int aTimeoutMs);

    bool BusConnected() const { return FBus.isConnected(); }
    // Adds or replaces a shortcut: aTrigger in the portal's syntax
    // ("CTRL+ALT+q"). The desktop is asked once the current event is done.
    void Bind(const QString &aId, const QString &aDescription, const QString &aTrigger);
    void Remove(const QString &aId);

    // The keys the desktop reports for aId ("Alt+Q"); empty until it answers.
    QString AssignedText(const QString &aId) const;
    // Why aId does not work, or empty while it does or the answer is awaited.
    QString ErrorText(const QString &aId) const;
    // How long an answer may take before it is reported as missing; a late
    // answer still counts.
    void SetAnswerTimeout(int aMs) { FAnswerTimeoutMs = aMs; }

signals:
    void activated(const QString &aId);
    // Assigned keys or error texts changed.
    void changed();

private slots:
    void OnResponse(const QDBusMessage &aMessage);
    void OnActivated(const QDBusMessage &aMessage);
    void OnShortcutsChanged(const QDBusMessage &aMessage);

private:
    struct Shortcut {
        QString id;
        QString description;
        QString trigger;
        QString assigned;
        QString error;
    };
    enum class State { Idle, Creating, Binding, Bound };
    using Answer = std::function<void(uint aCode, const QVariantMap &aResults)>;
    struct Request {
        QString path;
        Answer answer;
    };

    void Schedule();
    void Flush();
    void CreateSession();
    void BindInSession();
    void ListInSession();
    void CloseSession();
    void Ask(const QString &aMethod, QList<QVariant> aArguments, QVariantMap aOptions, Answer aAnswer);
    void DropRequests();
    void Fail(const QString &aText);
    bool Refused(uint aCode);
    void TakeAssigned(const QVariant &aShortcuts);
    bool CoversAll(const QVariant &aShortcuts) const;
    void PortalGone();
    void PortalBack();
    PortalShortcutList Entries() const;
    QString RequestPath(const QString &aToken) const;
    QString SenderPart() const;

    QDBusConnection FBus;
    QVector<Shortcut> FShortcuts;
    State FState = State::Idle;
    QString FSession;
    QString FError; // for every shortcut
    QVector<Request> FRequests;
    bool FFlushQueued = false;
    bool FDirty = false; // the list changed while a request was out
    bool FTimedOut = false;
    uint FRequestCount = 0;
    int FAnswerTimeoutMs = 8000;
    QTimer *FAnswerTimer = nullptr;
    QDBusServiceWatcher *FWatcher = nullptr;
};

} // namespace kplatform

Q_DECLARE_METATYPE(kplatform::PortalShortcutEntry)
