/*
 * Fills KPlatform's interfaces with services that do nothing: a start fails with a message, icons
 * come back null, a hot key refuses to register. NullServices shares one object per service, but
 * its createHotKey builds a new key at each call, which the caller then owns.
 */
#include "KPlatformDummy.h"

#include <QCoreApplication>
#include <QIcon>

namespace kplatform {

void UnavailableHotKey::SetPurpose(const QString &aId, const QString &)
{
    FId = aId;
}

bool UnavailableHotKey::Register(int, int)
{
    return false;
}

QString UnavailableHotKey::ErrorText() const
{
    // One arg() call fills both places, so a "%2" inside the path is not replaced. With FId
    // "find", /opt/app gives "/opt/app --find".
    const QString command = QStringLiteral("%1 --%2").arg(QCoreApplication::applicationFilePath(), FId);
    return QStringLiteral("This desktop gives programs no global hot key: bind the key to \"%1\" in the "
                          "desktop's keyboard settings.")
        .arg(command);
}

StartResult NullProcessStarter::Start(const QString &aExecutable, const QString &, const QString &, bool,
                                      std::function<void()>)
{
    // The callback is not called: the status alone reports the failure.
    return {StartStatus::Failed, QStringLiteral("Cannot start \"%1\": starting programs is switched off.").arg(aExecutable)};
}

QIcon NullIconProvider::FetchIcon(const QString &)
{
    return {};
}

QIcon NullIconProvider::FetchAssociatedIcon(const QString &)
{
    return {};
}

Services NullServices()
{
    Services services;
    services.processStarter = std::make_shared<NullProcessStarter>();
    services.singleInstance = std::make_shared<NullSingleInstance>();
    services.iconProvider = std::make_shared<NullIconProvider>();
    services.windowAttention = std::make_shared<NullWindowAttention>();
    services.createHotKey = [](QObject *aParent) -> std::unique_ptr<IHotKey> {
        return std::make_unique<UnavailableHotKey>(aParent);
    };
    return services;
}

} // namespace kplatform
