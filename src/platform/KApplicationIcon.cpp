/*
 * Looks the launcher's icon up in the icon theme by name, with built-in pictures of 16 to 256
 * pixels as fallback.
 */
#include "KApplicationIcon.h"

QString KApplicationId() { return QStringLiteral("org.kovra.Launcher"); }

QIcon KApplicationIcon()
{
    QIcon builtIn;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/kovra/hicolor/%1x%1/apps/org.kovra.Launcher.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(KApplicationId(), builtIn);
}
