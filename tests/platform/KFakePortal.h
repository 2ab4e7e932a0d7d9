#pragma once
// A desktop portal with global shortcuts on a private bus, for the portal
// hot key's tests: it records every call, answers through Request objects as
// the real portal does, and can be made to answer with an error, refuse,
// stay silent, or leave the bus and come back. It runs on a thread of its
// own, so the code under test may also wait for it.

#include "platform/linux/KPortalShortcuts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <functional>

struct TKPortalCall {
    QString method;
    QString sender;
    QString session;                      // the session handed in (BindShortcuts, ListShortcuts)
    QVariantMap options;
    kplatform::PortalShortcutList shortcuts; // BindShortcuts' list, or CreateSession's options' one
    QString parentWindow;
};

// The session object: counts Close calls.
class TKFakePortalSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    using QObject::QObject;
    std::function<void()> OnClose;
public slots:
    void Close()
    {
        if (OnClose)
            OnClose();
    }
};

class TKFakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    enum class Mode { Answer, Error, Refuse, Cancel, Silent };

    explicit TKFakePortal(const QString &aAddress)
        : FAddress(aAddress)
    {
    }

    uint version() const { return 1; }

    // What each method does; Answer unless set.
    QMap<QString, Mode> Modes;
    // trigger_description per shortcut id in the answers; the preferred
    // trigger as it was sent for the others.
    QMap<QString, QString> Assigned;
    // Binds CreateSession's list and reports it in the answer, as Plasma
    // 5.27 does.
    bool BindsAtCreation = false;
    // Reports the keys in BindShortcuts' answer; otherwise only ListShortcuts does.
    bool BindAnswersList = true;
    QList<TKPortalCall> Calls;
    QStringList Closed; // sessions closed by their owner

    // Joins the bus under the portal's name (again after Leave).
    bool Join()
    {
        FBus = QDBusConnection::connectToBus(FAddress, QStringLiteral("fake-portal-%1").arg(++FJoins));
        if (!FBus.isConnected())
            return false;
        FBus.registerObject(QString::fromLatin1(kplatform::PortalShortcuts::cPath), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        return FBus.registerService(QString::fromLatin1(kplatform::PortalShortcuts::cService));
    }
    // Leaves the bus as a portal that ended does.
    void Leave()
    {
        const QString name = FBus.name();
        FBus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
        qDeleteAll(FSessions);
        FSessions.clear();
    }

    void EmitActivated(const QString &aSession, const QString &aId)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kplatform::PortalShortcuts::cPath),
                                                         QString::fromLatin1(kplatform::PortalShortcuts::cInterface),
                                                         QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(aSession)) << aId << qulonglong(1234) << QVariantMap();
        FBus.send(signal);
    }
    void EmitShortcutsChanged(const QString &aSession, const QString &aId, const QString &aTrigger)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kplatform::PortalShortcuts::cPath),
                                                         QString::fromLatin1(kplatform::PortalShortcuts::cInterface),
                                                         QStringLiteral("ShortcutsChanged"));
        const kplatform::PortalShortcutList list{{aId, {{QStringLiteral("trigger_description"), aTrigger}}}};
        signal << QVariant::fromValue(QDBusObjectPath(aSession)) << QVariant::fromValue(list);
        FBus.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap &aOptions, const QDBusMessage &aMessage)
    {
        TKPortalCall call{QStringLiteral("CreateSession"), aMessage.service(), {}, aOptions, {}, {}};
        const QVariant shortcuts = aOptions.value(QStringLiteral("shortcuts"));
        if (shortcuts.userType() == qMetaTypeId<QDBusArgument>())
            call.shortcuts = qdbus_cast<kplatform::PortalShortcutList>(shortcuts.value<QDBusArgument>());
        Calls << call;
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(SenderPart(aMessage),
                                         aOptions.value(QStringLiteral("session_handle_token")).toString());
        if (Modes.value(call.method) == Mode::Answer) {
            auto *object = new TKFakePortalSession;
            object->OnClose = [this, session] {
                Closed << session;
                FBus.unregisterObject(session);
            };
            FSessions << object;
            FBus.registerObject(session, object, QDBusConnection::ExportAllSlots);
        }
        // Older front ends hand the session back as a string.
        QVariantMap results{{QStringLiteral("session_handle"), session}};
        if (BindsAtCreation)
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(Bound(call.shortcuts)));
        return Answer(call.method, aOptions, aMessage, results);
    }

    // The list's type spelled out: QtDBus looks slot arguments up by name.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath &aSession, const QList<kplatform::PortalShortcutEntry> &aShortcuts,
                                  const QString &aParentWindow, const QVariantMap &aOptions,
                                  const QDBusMessage &aMessage)
    {
        Calls << TKPortalCall{QStringLiteral("BindShortcuts"), aMessage.service(), aSession.path(), aOptions,
                              aShortcuts, aParentWindow};
        FBound = Bound(aShortcuts);
        QVariantMap results;
        if (BindAnswersList)
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(FBound));
        return Answer(QStringLiteral("BindShortcuts"), aOptions, aMessage, results);
    }

    QDBusObjectPath ListShortcuts(const QDBusObjectPath &aSession, const QVariantMap &aOptions,
                                  const QDBusMessage &aMessage)
    {
        Calls << TKPortalCall{QStringLiteral("ListShortcuts"), aMessage.service(), aSession.path(), aOptions, {}, {}};
        return Answer(QStringLiteral("ListShortcuts"), aOptions, aMessage,
                      {{QStringLiteral("shortcuts"), QVariant::fromValue(FBound)}});
    }

private:
    // The list as the desktop reports it back.
    kplatform::PortalShortcutList Bound(const kplatform::PortalShortcutList &aAsked) const
    {
        kplatform::PortalShortcutList bound;
        for (const kplatform::PortalShortcutEntry &entry : aAsked) {
            const QString trigger = Assigned.value(
                entry.id, entry.properties.value(QStringLiteral("preferred_trigger")).toString());
            bound.push_back({entry.id,
                             {{QStringLiteral("description"), entry.properties.value(QStringLiteral("description"))},
                              {QStringLiteral("trigger_description"), trigger}}});
        }
        return bound;
    }

    QDBusObjectPath Answer(const QString &aMethod, const QVariantMap &aOptions, const QDBusMessage &aMessage,
                           const QVariantMap &aResults)
    {
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(SenderPart(aMessage), aOptions.value(QStringLiteral("handle_token")).toString());
        const Mode mode = Modes.value(aMethod);
        if (mode == Mode::Error) {
            aMessage.setDelayedReply(true);
            FBus.send(aMessage.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                QStringLiteral("Not for this application")));
            return {};
        }
        if (mode != Mode::Silent) {
            const uint code = mode == Mode::Refuse ? 2 : mode == Mode::Cancel ? 1 : 0;
            // After the method's own reply, as the real portal does.
            QTimer::singleShot(0, this, [this, request, code, aResults] {
                QDBusMessage response = QDBusMessage::createSignal(
                    request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
                response << code << (code == 0 ? aResults : QVariantMap());
                FBus.send(response);
            });
        }
        return QDBusObjectPath(request);
    }

    static QString SenderPart(const QDBusMessage &aMessage)
    {
        return aMessage.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    QString FAddress;
    QDBusConnection FBus{QString()};
    int FJoins = 0;
    QList<TKFakePortalSession *> FSessions;
    kplatform::PortalShortcutList FBound;
};
