// The peer of the launcher's footprint: a bare Qt tray program, a tray icon
// with a picture and a small menu, nothing else. The picture comes from the
// same place as the launcher's, so both load the same theme machinery.
//
//   bench_tray            the bare tray program
//   bench_tray --window   the same with what any program that starts as the
//                         launcher does carries besides: a small main window
//                         (a settings box, a tree, a menu bar), built at start
//                         and shown minimized with a progress dialog for a
//                         moment, then hidden again

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QMainWindow *MakeWindow()
{
    auto *window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("Window"));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *box = new QGroupBox(QStringLiteral("Settings"));
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Hot key"), new QLineEdit(QStringLiteral("Alt+Q")));
    form->addRow(QStringLiteral("Recent items"), new QSpinBox);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("<None>"), QStringLiteral("Top"), QStringLiteral("Bottom")});
    form->addRow(QStringLiteral("Groups"), combo);
    layout->addWidget(box);
    layout->addWidget(new QTreeWidget);
    layout->addWidget(new QLabel(QStringLiteral("Not updated")));
    window->setCentralWidget(central);
    QMenu *settings = window->menuBar()->addMenu(QStringLiteral("Settings"));
    settings->addAction(QStringLiteral("Auto Start"))->setCheckable(true);
    settings->addAction(QStringLiteral("Start Minimized"))->setCheckable(true);
    window->resize(360, 480);
    return window;
}

// Minimized window and a progress dialog for a moment, then both go.
void ShowForAMoment(QMainWindow *aWindow)
{
    aWindow->setWindowState(Qt::WindowMinimized);
    aWindow->show();
    auto *dialog = new QDialog(aWindow);
    dialog->setWindowTitle(QStringLiteral("Working"));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Please wait.")));
    layout->addWidget(new QProgressBar);
    layout->addWidget(new QPushButton(QStringLiteral("Cancel")));
    dialog->show();
    QTimer::singleShot(300, aWindow, [aWindow, dialog] {
        delete dialog;
        aWindow->setWindowState(Qt::WindowNoState);
        aWindow->hide();
    });
}

} // namespace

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

    QMainWindow *window = nullptr;
    if (QCoreApplication::arguments().contains(QStringLiteral("--window"))) {
        window = MakeWindow();
        ShowForAMoment(window);
    }
    const int result = QApplication::exec();
    delete window;
    return result;
}
