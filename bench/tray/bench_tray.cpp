// The peer of the launcher's footprint: a bare Qt tray program, a tray icon
// with a picture and a small menu, nothing else. The picture comes from the
// same place as the launcher's, so both load the same theme machinery.
//
//   bench_tray

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QIcon icon = QIcon::fromTheme(QStringLiteral("system-run"));
    if (icon.isNull())
        icon = app.style()->standardIcon(QStyle::SP_ComputerIcon);

    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    menu.addAction(QStringLiteral("Settings"));
    menu.addSeparator();
    QAction *quit = menu.addAction(QStringLiteral("Exit"));
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);

    QSystemTrayIcon tray(icon);
    tray.setToolTip(QStringLiteral("Bare tray"));
    tray.setContextMenu(&menu);
    tray.show();
    return QApplication::exec();
}
