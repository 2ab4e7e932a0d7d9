#pragma once
// The door through which "kovra-launcher --menu" reaches the launcher already
// running in the session: the session bus where there is one, else a local
// socket in the user's runtime folder (an X11 session started without a
// bus). The second process asks and ends; the running one acts.

#include "platform/KPlatform.h"

#include <QObject>
#include <QString>
#include <optional>
#include <sys/types.h>

class QLocalServer;

namespace kplatform {

// The session bus's name of the running launcher, its object and interface.
extern const char *const cInstanceService;   // "org.kovra.Launcher"
extern const char *const cInstancePath;      // "/org/kovra/Launcher"
extern const char *const cInstanceInterface; // "org.kovra.Launcher"

// Whether a caller may drive the launcher: only its own user. A caller whose
// user the bus could not tell is refused.
bool InstanceCallerAllowed(std::optional<uint> aCallerUid, uid_t aOwnUid);

// The method a request is on the bus ("ShowMenu", "ShowFind") and back.
QString InstanceMethodName(InstanceRequest aRequest);
std::optional<InstanceRequest> InstanceRequestNamed(const QString &aMethod);

class InstanceBus : public QObject, public IInstanceBus {
    Q_OBJECT
public:
    // aSocketPath: the local socket used without a session bus; empty picks
    // one per session in $XDG_RUNTIME_DIR (none without that folder).
    explicit InstanceBus(const QString &aSocketPath = QString(), QObject *aParent = nullptr);
    ~InstanceBus() override;

    bool Serve(std::function<void(InstanceRequest)> aHandler, QString *aError) override;
    bool Send(InstanceRequest aRequest, QString *aError) override;

    // The local socket's path for the session of this environment.
    static QString SessionSocketPath();

private:
    bool ServeBus(QString *aError);
    bool ServeSocket(QString *aError);
    void Deliver(InstanceRequest aRequest);
    void AnswerSocket();

    QString FSocketPath;
    std::function<void(InstanceRequest)> FHandler;
    QObject *FBusObject = nullptr;
    QLocalServer *FServer = nullptr;
    friend class InstanceBusObject;
};

} // namespace kplatform
