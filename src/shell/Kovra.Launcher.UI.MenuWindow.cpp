#include "shell/Kovra.Launcher.UI.MenuWindow.h"

#include "platform/KWindowPlacement.h"
#include "shell/Kovra.Launcher.UI.CloseOnDeactivation.h"
#include "shell/Kovra.Launcher.PopupWay.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

TKMenuWindow::TKMenuWindow(QMenu *aSource, QWidget *aParent)
    : QWidget(aParent, Qt::Window | Qt::FramelessWindowHint), FSource(aSource)
{
    setObjectName(QStringLiteral("FormTrayMenu"));
    setWindowTitle(QStringLiteral("Launcher menu"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("PopupMenuWindow"));
    // A child widget: it draws and handles the keys and the pointer as the
    // pop-up does, inside this window.
    FMenu->setWindowFlags(Qt::Widget);
    FMenu->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(FMenu);
    setFocusProxy(FMenu);
    // The menu hides itself on Escape, and when an entry of a sub-menu is
    // chosen, before the entry's handler runs (a dialog it opens comes up
    // over nothing of ours). Its own entries are taken before the menu sees
    // them (eventFilter), for the same reason; any other way of choosing
    // one still closes the window.
    const auto closeWindow = [this] {
        if (isVisible())
            close();
    };
    connect(FMenu, &QMenu::aboutToHide, this, closeWindow);
    connect(FMenu, &QMenu::triggered, this, closeWindow);
    FMenu->installEventFilter(this);
    // A click on another window.
    new TKCloseOnDeactivation(this);
    // A list rebuild replaces the entries while the window may be open.
    FSource->installEventFilter(this);
}

void TKMenuWindow::TakeEntries()
{
    for (QAction *action : FMenu->actions())
        FMenu->removeAction(action);
    FMenu->addActions(FSource->actions());
    FMenu->ensurePolished();
    setFixedSize(KFitIntoArea(FMenu->sizeHint(), FArea));
}

void TKMenuWindow::Open(const QRect &aArea)
{
    FArea = aArea;
    TakeEntries();
    FMenu->setActiveAction(nullptr);
    FMenu->setVisible(true); // hidden by the last choice or Escape
    // Ignored by Wayland compositors, which place new windows themselves;
    // elsewhere (the offscreen platform) the window opens centred.
    if (!aArea.isEmpty())
        move(KCentredPosition(size(), aArea));
    show();
    raise();
    activateWindow();
    FMenu->setFocus(Qt::PopupFocusReason);
}

bool TKMenuWindow::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == FMenu && isVisible()) {
        QAction *chosen = nullptr;
        if (aEvent->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(aEvent)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                chosen = FMenu->activeAction();
        } else if (aEvent->type() == QEvent::MouseButtonRelease) {
            chosen = FMenu->actionAt(static_cast<QMouseEvent *>(aEvent)->position().toPoint());
        }
        // An entry with a sub-menu opens it, as the menu does.
        if (chosen && chosen->isEnabled() && !chosen->isSeparator() && !chosen->menu()) {
            close();
            chosen->trigger();
            return true;
        }
    }
    if (aWatched == FSource && isVisible()) {
        switch (aEvent->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved:
        case QEvent::ActionChanged:
            // Once, after the source has handled the changes of this moment.
            if (!FRetakePending) {
                FRetakePending = true;
                QTimer::singleShot(0, this, [this] {
                    FRetakePending = false;
                    if (isVisible())
                        TakeEntries();
                });
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(aWatched, aEvent);
}
