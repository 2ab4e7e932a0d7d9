/*
 * Keeps the application's shortcuts registered with the desktop portal through asynchronous D-Bus
 * calls, and passes key presses and assigned keys on as signals. Bind and Remove only edit the
 * list and queue Flush, which closes the current session and starts CreateSession. Its answer
 * either completes the registration or leads on to BindInSession and, if that returns no list, to
 * ListInSession. Ask sends each of these calls and parks a callback in FRequests, which OnResponse
 * finds again by object path. FState, FDirty and FTimedOut decide whether a change may restart
 * this chain. Except for the blocking Offered, progress needs a running event loop.
 */
#include "KPortalShortcuts.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace kplatform {

const char *const PortalShortcuts::cService = "org.freedesktop.portal.Desktop";
const char *const PortalShortcuts::cPath = "/org/freedesktop/portal/desktop";
const char *const PortalShortcuts::cInterface = "org.freedesktop.portal.GlobalShortcuts";
const char *const PortalShortcuts::cSessionToken = "kovra_launcher";

namespace {

const char *const cRequestInterface = "org.freedesktop.portal.Request";
const char *const cSessionInterface = "org.freedesktop.portal.Session";

QString Text(const char *aText)
{
    return QString::fromLatin1(aText);
}

QString NoAnswerText()
{
    return QStringLiteral("The desktop did not answer the request for the global hot key.");
}

// A variant as D-Bus hands it over: plain, or still marshalled.
template <typename T>
T Unwrap(const QVariant &aValue)
{
    // Complex types nested in a variant stay marshalled as QDBusArgument, and value<T>() would
    // turn them into an empty T, so they are demarshalled here.
    if (aValue.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<T>(aValue.value<QDBusArgument>());
    return aValue.value<T>();
}

// An object path sent as "o" or, by older portals, as "s".
QString PathText(const QVariant &aValue)
{
    if (aValue.userType() == qMetaTypeId<QDBusObjectPath>())
        return aValue.value<QDBusObjectPath>().path();
    return aValue.toString();
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &aArgument, const PortalShortcutEntry &aEntry)
{
    // The D-Bus signature (sa{sv}) follows from the order of these writes, so the fields must be
    // written and read in the same order in both operators.
    aArgument.beginStructure();
    aArgument << aEntry.id << aEntry.properties;
    aArgument.endStructure();
    return aArgument;
}

const QDBusArgument &operator>>(const QDBusArgument &aArgument, PortalShortcutEntry &aEntry)
{
    aArgument.beginStructure();
    aArgument >> aEntry.id >> aEntry.properties;
    aArgument.endStructure();
    return aArgument;
}

void RegisterPortalShortcutTypes()
{
    // The initialiser of the static runs once per process, however many objects call this
    // function.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<PortalShortcutList>();
        return true;
    }();
    Q_UNUSED(registered);
}

PortalShortcuts::PortalShortcuts(const QDBusConnection &aBus, QObject *aParent)
    : QObject(aParent), FBus(aBus)
{
    RegisterPortalShortcutTypes();
    // The timer is created before the early return below, because DropRequests stops it without a
    // null check and the destructor runs DropRequests even when there was no bus.
    FAnswerTimer = new QTimer(this);
    FAnswerTimer->setSingleShot(true);
    connect(FAnswerTimer, &QTimer::timeout, this, [this] {
        // Still listening: a desktop that shows a dialog may answer later.
        FTimedOut = true;
        Fail(NoAnswerText());
    });
    // Without a bus nothing is subscribed; Flush makes the same check and stays Idle, so Bind then
    // only stores entries.
    if (!FBus.isConnected())
        return;
    FBus.connect(Text(cService), Text(cPath), Text(cInterface), QStringLiteral("Activated"), this,
                 SLOT(OnActivated(QDBusMessage)));
    FBus.connect(Text(cService), Text(cPath), Text(cInterface), QStringLiteral("ShortcutsChanged"), this,
                 SLOT(OnShortcutsChanged(QDBusMessage)));
    FWatcher = new QDBusServiceWatcher(Text(cService), FBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // A portal that is replaced in one step reports an old and a new owner together. The old state
    // is therefore torn down first, and the list is queued again afterwards.
    connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &aOldOwner, const QString &aNewOwner) {
                if (!aOldOwner.isEmpty())
                    PortalGone();
                if (!aNewOwner.isEmpty())
                    PortalBack();
            });
}

PortalShortcuts::~PortalShortcuts()
{
    DropRequests();
    CloseSession();
}

std::shared_ptr<PortalShortcuts> PortalShortcuts::Shared()
{
    // The weak pointer lets the session close when the last holder lets go; the next call then
    // builds a new object.
    static std::weak_ptr<PortalShortcuts> shared;
    std::shared_ptr<PortalShortcuts> portal = shared.lock();
    if (!portal) {
        portal = std::make_shared<PortalShortcuts>(QDBusConnection::sessionBus());
        shared = portal;
    }
    return portal;
}

// Reads the interface's "version" property with a blocking call. An error reply, a timeout, an
// empty reply or a value that does not convert to at least 1 all count as not offered.
bool PortalShortcuts::Offered(const QDBusConnection &aBus, int aTimeoutMs)
{
    if (!aBus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(Text(cService), Text(cPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({Text(cInterface), QStringLiteral("version")});
    const QDBusMessage reply = aBus.call(get, QDBus::Block, aTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return Unwrap<QDBusVariant>(reply.arguments().constFirst()).variant().toUInt() >= 1;
}

// Ids are unique in FShortcuts. Binding an id again with the same texts returns without a request,
// so a repeated registration does not tear down the open session.
void PortalShortcuts::Bind(const QString &aId, const QString &aDescription, const QString &aTrigger)
{
    for (Shortcut &s : FShortcuts) {
        if (s.id != aId)
            continue;
        if (s.description == aDescription && s.trigger == aTrigger)
            return;
        s.description = aDescription;
        s.trigger = aTrigger;
        Schedule();
        return;
    }
    // The new entry starts with no assigned key and no error; TakeAssigned fills both in from the
    // desktop's answer.
    FShortcuts.push_back({aId, aDescription, aTrigger, {}, {}});
    Schedule();
}

void PortalShortcuts::Remove(const QString &aId)
{
    for (int i = 0; i < FShortcuts.size(); ++i) {
        if (FShortcuts.at(i).id == aId) {
            // Returning right after the removal is enough, because Bind keeps ids unique. An
            // unknown id schedules nothing.
            FShortcuts.remove(i);
            Schedule();
            return;
        }
    }
}

QString PortalShortcuts::AssignedText(const QString &aId) const
{
    for (const Shortcut &s : FShortcuts)
        if (s.id == aId)
            return s.assigned;
    return QString();
}

QString PortalShortcuts::ErrorText(const QString &aId) const
{
    // FError describes a failure of the whole session, so it takes precedence over the text of a
    // single shortcut.
    if (!FError.isEmpty())
        return FError;
    for (const Shortcut &s : FShortcuts)
        if (s.id == aId)
            return s.error;
    return QString();
}

void PortalShortcuts::Schedule()
{
    // The launcher registers its keys one after the other; the desktop gets
    // them in one request.
    if (FFlushQueued)
        return;
    FFlushQueued = true;
    // The zero timeout runs Flush from the event loop: three Bind calls in one handler give a
    // single CreateSession with three entries. Passing this as context drops the call if the
    // object is destroyed first.
    QTimer::singleShot(0, this, [this] { Flush(); });
}

void PortalShortcuts::Flush()
{
    FFlushQueued = false;
    // A pending create or bind request is left alone until it has timed out; after that it is
    // given up and the chain starts afresh.
    if ((FState == State::Creating || FState == State::Binding) && !FTimedOut) {
        FDirty = true; // asked again once the desktop has answered
        return;
    }
    DropRequests();
    FDirty = false;
    // The next session uses the same fixed token, so the old one is closed before CreateSession
    // asks for it.
    CloseSession();
    FState = State::Idle;
    // With an empty list the work ends here, so removing the last shortcut leaves no session open.
    if (!FBus.isConnected() || FShortcuts.isEmpty())
        return;
    CreateSession();
}

void PortalShortcuts::CreateSession()
{
    FState = State::Creating;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), Text(cSessionToken));
    // Plasma 5.27 registers this list and ignores BindShortcuts' one.
    options.insert(QStringLiteral("shortcuts"), QVariant::fromValue(Entries()));
    Ask(QStringLiteral("CreateSession"), {}, options, [this](uint aCode, const QVariantMap &aResults) {
        if (Refused(aCode))
            return;
        FSession = PathText(aResults.value(QStringLiteral("session_handle")));
        if (FSession.isEmpty()) {
            Fail(QStringLiteral("The desktop refused the global hot key: it opened no session."));
            FState = State::Idle;
            return;
        }
        if (FDirty) {
            Flush();
            return;
        }
        // Plasma 5.27 binds the list it was given here and answers with
        // the keys; its BindShortcuts would only open the System Settings
        // at every start.
        const QVariant bound = aResults.value(QStringLiteral("shortcuts"));
        // An answer that names only some of the shortcuts is not enough; those still go through
        // BindShortcuts.
        if (CoversAll(bound)) {
            FState = State::Bound;
            FTimedOut = false;
            // The error is cleared before TakeAssigned emits changed(), so listeners that call
            // ErrorText from their slot read the new state.
            FError.clear();
            TakeAssigned(bound);
            return;
        }
        BindInSession();
    });
}

// Compares ids only and tolerates extra entries. With shortcuts "a" and "b", an answer listing
// just "a" gives false, as does an answer without any list, which arrives as an invalid variant.
bool PortalShortcuts::CoversAll(const QVariant &aShortcuts) const
{
    if (!aShortcuts.isValid())
        return false;
    QStringList ids;
    for (const PortalShortcutEntry &entry : Unwrap<PortalShortcutList>(aShortcuts))
        ids << entry.id;
    for (const Shortcut &s : FShortcuts)
        if (!ids.contains(s.id))
            return false;
    return true;
}

void PortalShortcuts::BindInSession()
{
    FState = State::Binding;
    const QList<QVariant> arguments{QVariant::fromValue(QDBusObjectPath(FSession)), QVariant::fromValue(Entries()),
                                    QString()};
    Ask(QStringLiteral("BindShortcuts"), arguments, {}, [this](uint aCode, const QVariantMap &aResults) {
        if (Refused(aCode))
            return;
        // Bound is set before Flush can be called, because Flush in the Binding state would only
        // set FDirty again and return.
        FState = State::Bound;
        FTimedOut = false;
        if (FDirty) {
            Flush();
            return;
        }
        // TakeAssigned emits changed() itself. Only when no list came back does the disappearance
        // of an earlier error have to be announced here, before the keys are asked for separately.
        const bool hadError = !FError.isEmpty();
        FError.clear();
        const auto shortcuts = aResults.constFind(QStringLiteral("shortcuts"));
        if (shortcuts != aResults.constEnd()) {
            TakeAssigned(*shortcuts);
            return;
        }
        if (hadError)
            emit changed();
        ListInSession();
    });
}

// Runs with FState already Bound, so a Flush in the meantime simply drops this request. A non-zero
// code is ignored: the shortcuts are bound, only their key texts stay as they were.
void PortalShortcuts::ListInSession()
{
    const QList<QVariant> arguments{QVariant::fromValue(QDBusObjectPath(FSession))};
    Ask(QStringLiteral("ListShortcuts"), arguments, {}, [this](uint aCode, const QVariantMap &aResults) {
        if (aCode == 0)
            TakeAssigned(aResults.value(QStringLiteral("shortcuts")));
    });
}

void PortalShortcuts::CloseSession()
{
    if (FSession.isEmpty())
        return;
    // The result of Close is not awaited. FSession is emptied at once, so OnActivated and
    // OnShortcutsChanged ignore signals that still arrive before another session is open.
    if (FBus.isConnected())
        FBus.asyncCall(
            QDBusMessage::createMethodCall(Text(cService), FSession, Text(cSessionInterface), QStringLiteral("Close")));
    FSession.clear();
}

// Sends one portal method, with the options map appended as its last argument. The reply to the
// call only names the request object; the actual result reaches aAnswer later through OnResponse.
void PortalShortcuts::Ask(const QString &aMethod, QList<QVariant> aArguments, QVariantMap aOptions, Answer aAnswer)
{
    // The counter keeps paths distinct within this object: the first request uses "kovra1", the
    // second "kovra2".
    const QString token = QStringLiteral("kovra%1").arg(++FRequestCount);
    aOptions.insert(QStringLiteral("handle_token"), token);
    // The answer may come before the call returns: listen first.
    const QString path = RequestPath(token);
    FBus.connect(Text(cService), path, Text(cRequestInterface), QStringLiteral("Response"), this,
                 SLOT(OnResponse(QDBusMessage)));
    FRequests.push_back({path, std::move(aAnswer)});
    // One timer serves all requests, and each new one restarts the full waiting time.
    FAnswerTimer->start(FAnswerTimeoutMs);

    QDBusMessage call = QDBusMessage::createMethodCall(Text(cService), Text(cPath), Text(cInterface), aMethod);
    aArguments << aOptions;
    call.setArguments(aArguments);
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher *aWatcher) {
        aWatcher->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *aWatcher;
        // The request is looked up again by path instead of keeping an iterator, because FRequests
        // may have grown, shrunk or been cleared since the call was sent.
        auto request = std::find_if(FRequests.begin(), FRequests.end(),
                                    [&](const Request &aRequest) { return aRequest.path == path; });
        if (request == FRequests.end())
            return; // answered already, or given up
        if (reply.isError()) {
            // A failed call ends the whole chain: all requests and the session go, and the next
            // Flush starts from Idle.
            DropRequests();
            CloseSession();
            FState = State::Idle;
            Fail(QStringLiteral("The desktop refused the global hot key: %1").arg(reply.error().message()));
            return;
        }
        // Portals older than the predictable path name their own.
        const QString actual = reply.value().path();
        if (!actual.isEmpty() && actual != path) {
            FBus.disconnect(Text(cService), path, Text(cRequestInterface), QStringLiteral("Response"), this,
                            SLOT(OnResponse(QDBusMessage)));
            FBus.connect(Text(cService), actual, Text(cRequestInterface), QStringLiteral("Response"), this,
                         SLOT(OnResponse(QDBusMessage)));
            // The stored path must follow the subscription, since OnResponse matches on it and
            // DropRequests unsubscribes with it.
            request->path = actual;
        }
    });
}

void PortalShortcuts::OnResponse(const QDBusMessage &aMessage)
{
    auto request = std::find_if(FRequests.begin(), FRequests.end(),
                                [&](const Request &aRequest) { return aRequest.path == aMessage.path(); });
    if (request == FRequests.end())
        return;
    const QList<QVariant> arguments = aMessage.arguments();
    // A response without a code counts as 2, which Refused treats as a general refusal rather than
    // a cancellation.
    const uint code = arguments.value(0, 2u).toUInt();
    const QVariantMap results = Unwrap<QVariantMap>(arguments.value(1));
    // The callback is moved out and its entry erased before it runs, because it may call Ask or
    // DropRequests, which change FRequests and would invalidate the iterator.
    Answer answer = std::move(request->answer);
    FBus.disconnect(Text(cService), request->path, Text(cRequestInterface), QStringLiteral("Response"), this,
                    SLOT(OnResponse(QDBusMessage)));
    FRequests.erase(request);
    if (FRequests.isEmpty())
        FAnswerTimer->stop();
    answer(code, results);
}

void PortalShortcuts::OnActivated(const QDBusMessage &aMessage)
{
    const QList<QVariant> arguments = aMessage.arguments();
    // The subscription covers the whole interface, so signals are filtered by session handle here.
    if (FSession.isEmpty() || PathText(arguments.value(0)) != FSession)
        return;
    const QString id = arguments.value(1).toString();
    // A shortcut that was removed but is still registered until the queued Flush runs finds no
    // entry here, and its press is ignored.
    for (const Shortcut &s : FShortcuts)
        if (s.id == id)
            emit activated(id);
}

void PortalShortcuts::OnShortcutsChanged(const QDBusMessage &aMessage)
{
    const QList<QVariant> arguments = aMessage.arguments();
    if (FSession.isEmpty() || PathText(arguments.value(0)) != FSession)
        return;
    TakeAssigned(arguments.value(1));
}

// Forgets the pending callbacks without running them; a late reply then finds no entry in
// FRequests. FState is left to the caller.
void PortalShortcuts::DropRequests()
{
    for (const Request &request : std::as_const(FRequests))
        FBus.disconnect(Text(cService), request.path, Text(cRequestInterface), QStringLiteral("Response"), this,
                        SLOT(OnResponse(QDBusMessage)));
    FRequests.clear();
    FAnswerTimer->stop();
    FTimedOut = false;
}

// Leaves FState and the requests untouched, which lets the answer timer report an error while the
// request stays open for a late answer.
void PortalShortcuts::Fail(const QString &aText)
{
    FError = aText;
    emit changed();
}

// Returns true after a complete teardown, so the callbacks only have to return. Code 1 means the
// user cancelled; every other non-zero code gets the general text.
bool PortalShortcuts::Refused(uint aCode)
{
    if (aCode == 0)
        return false;
    DropRequests();
    CloseSession();
    FState = State::Idle;
    Fail(aCode == 1 ? QStringLiteral("The global hot key was cancelled in the desktop's dialog.")
                    : QStringLiteral("The desktop refused the global hot key."));
    return true;
}

// Matches entries to shortcuts by id. Unknown ids are skipped, and a shortcut missing from the
// list keeps its previous texts. A description of "Alt+Q" becomes the assigned text and clears the
// error; an absent one leaves the key empty and sets the error.
void PortalShortcuts::TakeAssigned(const QVariant &aShortcuts)
{
    const PortalShortcutList entries = Unwrap<PortalShortcutList>(aShortcuts);
    for (const PortalShortcutEntry &entry : entries) {
        for (Shortcut &s : FShortcuts) {
            if (s.id != entry.id)
                continue;
            s.assigned = entry.properties.value(QStringLiteral("trigger_description")).toString();
            // The desktop keeps a key another program holds for that one.
            s.error = s.assigned.isEmpty()
                          ? QStringLiteral("The desktop gave it no key; choose one in the desktop's keyboard settings.")
                          : QString();
        }
    }
    emit changed();
}

void PortalShortcuts::PortalGone()
{
    DropRequests();
    FSession.clear(); // went with the portal
    FState = State::Idle;
    // No pending change needs remembering, because PortalBack sends the whole list anyway.
    FDirty = false;
    if (!FShortcuts.isEmpty())
        Fail(QStringLiteral("The desktop portal stopped; the hot key comes back when it runs again."));
}

void PortalShortcuts::PortalBack()
{
    if (!FShortcuts.isEmpty())
        Schedule();
}

PortalShortcutList PortalShortcuts::Entries() const
{
    PortalShortcutList entries;
    for (const Shortcut &s : FShortcuts) {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), s.description);
        // The trigger is only a preference; the key actually given comes back as
        // "trigger_description".
        properties.insert(QStringLiteral("preferred_trigger"), s.trigger);
        entries.push_back({s.id, properties});
    }
    return entries;
}

QString PortalShortcuts::SenderPart() const
{
    // ":1.42" becomes "1_42".
    QString sender = FBus.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString PortalShortcuts::RequestPath(const QString &aToken) const
{
    // For bus name ":1.42" and token "kovra3" this gives
    // /org/freedesktop/portal/desktop/request/1_42/kovra3. It has to equal the path the portal
    // builds, or an early Response would be missed.
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(SenderPart(), aToken);
}

} // namespace kplatform
