#include "Kovra.Utils.Gui.h"

#include "KPlatform.h"

#include <QFileInfo>

using namespace kplatform;

EKOSError::EKOSError(const QString &aMessage) : std::runtime_error(aMessage.toStdString()), FMessage(aMessage) {}

void KFlashWindow(QWidget *aWindow)
{
    Platform().windowAttention->Flash(aWindow);
}

void FetchIcon(const QString &aFileName, QIcon &aIcon)
{
    const QIcon icon = Platform().iconProvider->FetchIcon(aFileName);
    if (icon.isNull()) {
        const QString reason = QFileInfo::exists(aFileName) ? QStringLiteral("The file has no icon: \"%1\".")
                                                            : QStringLiteral("The file cannot be found: \"%1\".");
        throw EKOSError(reason.arg(aFileName));
    }
    aIcon = icon;
}

void FetchAssociatedIcon(const QString &aFileName, QIcon &aIcon)
{
    aIcon = Platform().iconProvider->FetchAssociatedIcon(aFileName);
}
