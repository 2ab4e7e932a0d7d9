/*
 * Passes a request to show a window from a newly started launcher to the one already running in
 * the same session. The running side calls Serve, which registers an object and a name on the
 * session bus or, failing that, listens on a local socket. The starting side calls Send, which
 * tries the bus first, checks there that the owner serves this session, and then turns to the
 * socket. Requests from both ways meet in Deliver, which runs the handler later from the event
 * loop. The method names double as the words sent over the socket.
 */
#include "KInstanceBus.h"

#include "KLinuxSingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QTimer>

#include <unistd.h>

namespace kplatform {

const char *const cInstanceService = "org.kovra.Launcher";
const char *const cInstancePath = "/org/kovra/Launcher";
const char *const cInstanceInterface = "org.kovra.Launcher";

namespace {

constexpr int cAnswerTimeoutMs = 5000;

// Send compares this value with the one the running launcher returns from its Session slot, so
// both sides must work it out in the same way.
QString ThisSession()
{
    return LinuxSingleInstance::SessionKey(QProcessEnvironment::systemEnvironment());
}

QString SessionBusError(const QDBusConnection &aBus)
{
    const QString text = aBus.lastError().message();
    return text.isEmpty() ? QStringLiteral("There is no session bus.") : text;
}

} // namespace

// A caller whose user could not be found out is refused like a foreign one. With own uid 1000,
// only 1000 passes; 0 and nullopt do not.
bool InstanceCallerAllowed(std::optional<uint> aCallerUid, uid_t aOwnUid)
{
    return aCallerUid.has_value() && *aCallerUid == aOwnUid;
}

QString InstanceMethodName(InstanceRequest aRequest)
{
    // These names must match the slots of InstanceBusObject and the words InstanceRequestNamed
    // accepts, as Send uses them for both the bus call and the socket line.
    return aRequest == InstanceRequest::ShowFind ? QStringLiteral("ShowFind") : QStringLiteral("ShowMenu");
}

std::optional<InstanceRequest> InstanceRequestNamed(const QString &aMethod)
{
    if (aMethod == QLatin1String("ShowMenu"))
        return InstanceRequest::ShowMenu;
    if (aMethod == QLatin1String("ShowFind"))
        return InstanceRequest::ShowFind;
    return std::nullopt;
}

// The object on the bus; its scriptable slots are the interface's methods.
class InstanceBusObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kovra.Launcher")
public:
    explicit InstanceBusObject(InstanceBus *aOwner) : QObject(aOwner), FOwner(aOwner) {}

public slots:
    Q_SCRIPTABLE void ShowMenu() { Take(InstanceRequest::ShowMenu); }
    Q_SCRIPTABLE void ShowFind() { Take(InstanceRequest::ShowFind); }
    // The session this launcher serves: a user's bus may span several
    // sessions (one bus per user), the launchers do not.
    Q_SCRIPTABLE QString Session() { return ThisSession(); }

private:
    void Take(InstanceRequest aRequest)
    {
        // The connection and message of QDBusContext are valid only during a call from the bus, so
        // a direct call in this process skips the check.
        if (calledFromDBus()) {
            std::optional<uint> uid;
            if (const QDBusConnectionInterface *bus = connection().interface()) {
                // The user is asked of the bus itself, by the sender's connection name, and not
                // taken from anything the caller says. A failed query leaves uid empty, which is
                // refused below.
                const QDBusReply<uint> reply = bus->serviceUid(message().service());
                if (reply.isValid())
                    uid = reply.value();
            }
            if (!InstanceCallerAllowed(uid, ::getuid())) {
                // The error reply takes the place of the normal empty one. Send sees it as final
                // and does not go on to the socket.
                sendErrorReply(QDBusError::AccessDenied,
                               QStringLiteral("Only the user who runs the launcher may open its windows."));
                return;
            }
        }
        FOwner->Deliver(aRequest);
    }

    InstanceBus *FOwner;
};

InstanceBus::InstanceBus(const QString &aSocketPath, QObject *aParent)
    : QObject(aParent), FSocketPath(aSocketPath.isEmpty() ? SessionSocketPath() : aSocketPath)
{
}

InstanceBus::~InstanceBus()
{
    // At the program's very end the bus may be gone with the application;
    // the name goes with the process then anyway.
    if (FBusObject && QCoreApplication::instance()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(cInstancePath));
        bus.unregisterService(QString::fromLatin1(cInstanceService));
    }
}

QString InstanceBus::SessionSocketPath()
{
    // The runtime folder belongs to one user but may serve several sessions, so the session key in
    // the file name keeps their sockets apart.
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        return QString(); // elsewhere another user could stand in our place
    return QDir(runtime).filePath(QStringLiteral("Kovra_Launcher-%1.socket")
                                      .arg(LinuxSingleInstance::SessionKey(QProcessEnvironment::systemEnvironment())));
}

// A failed bus attempt may leave its text in aError even though the socket then works, so aError
// has a meaning only when false is returned. The bus is skipped when it is not connected.
bool InstanceBus::Serve(std::function<void(InstanceRequest)> aHandler, QString *aError)
{
    FHandler = std::move(aHandler);
    // The bus name taken by the launcher of another session of this user:
    // this session's starts find this one through the socket.
    if (QDBusConnection::sessionBus().isConnected() && ServeBus(aError))
        return true;
    return ServeSocket(aError);
}

bool InstanceBus::ServeBus(QString *aError)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *object = new InstanceBusObject(this);
    // The object is registered before the name is claimed, so that whoever finds the name also
    // finds the object behind it.
    if (!bus.registerObject(QString::fromLatin1(cInstancePath), object, QDBusConnection::ExportScriptableSlots)) {
        delete object;
        if (aError)
            *aError = SessionBusError(bus);
        return false;
    }
    // Without queueing, a name already taken is reported at once, and Serve can go on to the
    // socket instead of waiting in line for the name.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QString::fromLatin1(cInstanceService), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QString::fromLatin1(cInstancePath));
        delete object;
        if (aError)
            *aError = reply.isValid() ? QStringLiteral("Another launcher owns %1 on the session bus.")
                                            .arg(QString::fromLatin1(cInstanceService))
                                      : reply.error().message();
        return false;
    }
    // Set only once both object and name are registered; the destructor reads it to know whether
    // there is anything to release.
    FBusObject = object;
    return true;
}

bool InstanceBus::ServeSocket(QString *aError)
{
    if (FSocketPath.isEmpty()) {
        if (aError)
            *aError = QStringLiteral("There is neither a session bus nor a runtime folder.");
        return false;
    }
    FServer = new QLocalServer(this);
    // Limits the socket to the same user, the counterpart of the uid check on the bus. It has to
    // be set before listen, which creates the socket with these rights.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // The caller holds the single-instance lock: a socket left there is a
    // crashed launcher's.
    QLocalServer::removeServer(FSocketPath);
    if (!FServer->listen(FSocketPath)) {
        if (aError)
            *aError = FServer->errorString();
        delete FServer;
        FServer = nullptr;
        return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, &InstanceBus::AnswerSocket);
    return true;
}

void InstanceBus::AnswerSocket()
{
    // Several connections may be waiting by the time this runs, so all of them are taken.
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces: after "Show" alone nothing happens, and the next
            // readyRead finds the whole line once "Menu" and the line end are there.
            if (!socket->canReadLine())
                return;
            const auto request = InstanceRequestNamed(QString::fromLatin1(socket->readLine().trimmed()));
            socket->write(request ? "ok\n" : "unknown\n");
            socket->flush();
            // Closes only after pending data is written; the disconnected signal then deletes the
            // socket.
            socket->disconnectFromServer();
            if (request)
                Deliver(*request);
        });
    }
}

// The timer is tied to this object, so a request still waiting when the object is destroyed is
// dropped.
void InstanceBus::Deliver(InstanceRequest aRequest)
{
    // After the answer went out: the request may open a window, or a box
    // whose modal loop would keep the caller waiting.
    QTimer::singleShot(0, this, [this, aRequest] {
        if (FHandler)
            FHandler(aRequest);
    });
}

// Returns true only when a running launcher has accepted the request. It blocks meanwhile: each
// bus call and each socket wait has its own limit of five seconds, so the total can be longer.
bool InstanceBus::Send(InstanceRequest aRequest, QString *aError)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto call = [&bus](const QString &aMethod) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QString::fromLatin1(cInstanceService), QString::fromLatin1(cInstancePath),
                                           QString::fromLatin1(cInstanceInterface), aMethod);
        // The request is meant for a launcher that already runs; the bus must not start one to
        // answer it.
        message.setAutoStartService(false);
        return bus.call(message, QDBus::Block, cAnswerTimeoutMs);
    };
    if (bus.isConnected()) {
        // Only the launcher of this session; another session's owning the
        // name leaves this one's behind its socket.
        QDBusMessage reply = call(QStringLiteral("Session"));
        // A launcher of another session answers with a different key. That is a normal reply and
        // not an error, so the request is not sent to it and the code goes on to the socket.
        const bool ours = reply.type() == QDBusMessage::ReplyMessage &&
                          reply.arguments().value(0).toString() == ThisSession();
        if (ours) {
            reply = call(InstanceMethodName(aRequest));
            if (reply.type() == QDBusMessage::ReplyMessage)
                return true;
        }
        if (aError)
            *aError = reply.errorMessage();
        // A refusal is final; a name nobody owns may still leave a socket
        // (a launcher started before the bus, or behind another session's).
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") &&
            reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return false;
    }
    if (FSocketPath.isEmpty()) {
        if (aError && !bus.isConnected())
            *aError = QStringLiteral("There is neither a session bus nor a runtime folder.");
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(FSocketPath);
    if (!socket.waitForConnected(cAnswerTimeoutMs)) {
        if (aError)
            *aError = QStringLiteral("No launcher runs in this session.");
        return false;
    }
    socket.write(InstanceMethodName(aRequest).toLatin1() + '\n');
    socket.flush();
    QByteArray answer;
    // Collects the answer until its line end, as "ok" may come in pieces. A timeout or a closed
    // connection ends the loop with what has arrived.
    while (!answer.contains('\n') && socket.waitForReadyRead(cAnswerTimeoutMs))
        answer += socket.readAll();
    // The answer "unknown", a partial one and none at all count as failure alike.
    if (answer.trimmed() == "ok")
        return true;
    if (aError)
        *aError = QStringLiteral("The running launcher did not answer.");
    return false;
}

} // namespace kplatform

#include "KInstanceBus.moc"
