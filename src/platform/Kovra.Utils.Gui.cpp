#include "Kovra.Utils.Gui.h"

#include "KPlatform.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <algorithm>

using namespace kplatform;

EKOSError::EKOSError(const QString &aMessage) : std::runtime_error(aMessage.toStdString()), FMessage(aMessage) {}

namespace {

// A window that can own a dialog: shown, and not a menu, tool tip or other
// pop-up (those close as soon as the dialog takes the focus).
bool CanOwn(const QWidget *aWindow)
{
    if (!aWindow || !aWindow->isVisible())
        return false;
    const Qt::WindowType type = aWindow->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

} // namespace

QWidget *KDialogOwner(QWidget *aFallback)
{
    if (QWidget *modal = QApplication::activeModalWidget(); CanOwn(modal))
        return modal;
    if (QWidget *active = QApplication::activeWindow(); CanOwn(active))
        return active;
    if (aFallback && CanOwn(aFallback->window()))
        return aFallback->window();
    return nullptr;
}

void KSetDialogOwner(QWidget *aDialog, QWidget *aOwner)
{
    if (!aDialog || !aDialog->isWindow())
        return;
    QWindow *owner = nullptr;
    if (aOwner && aOwner->window() != aDialog) {
        aOwner->window()->winId(); // a window that was never shown has no handle yet
        owner = aOwner->window()->windowHandle();
    }
    aDialog->winId();
    if (QWindow *dialog = aDialog->windowHandle())
        dialog->setTransientParent(owner);
}

int KWindowTitleWidth(const QString &aCaption)
{
    // The window manager draws the caption in a font of its own, usually a
    // bold one of the desktop's size; the buttons and the window icon take
    // about a square of the title bar's height each.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar = metrics.height() + 10;
    return metrics.horizontalAdvance(aCaption) + 5 * bar + 24;
}

QString KAskText(QWidget *aParent, const QString &aCaption, const QString &aPrompt, const QString &aText,
                 bool *aOk)
{
    QInputDialog dialog(aParent);
    dialog.setWindowTitle(aCaption);
    dialog.setLabelText(aPrompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(aText);
    // The dialog's layout fixes its size to what the contents need, so the
    // room for the caption is given to the text box.
    if (auto *edit = dialog.findChild<QLineEdit *>()) {
        const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        edit->setMinimumWidth(
            std::max(edit->minimumWidth(), KWindowTitleWidth(aCaption) - margins.left() - margins.right()));
    }
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (aOk)
        *aOk = ok;
    return ok ? dialog.textValue() : QString();
}

void KShowNormal(QWidget *aWindow)
{
    if (!aWindow)
        return;
    if (!aWindow->isVisible()) {
        // Qt writes the hint when the window leaves the minimised state, not
        // when it is shown: pass through that state while hidden.
        const Qt::WindowStates normal = aWindow->windowState() & ~Qt::WindowMinimized;
        aWindow->setWindowState(normal | Qt::WindowMinimized);
        aWindow->setWindowState(normal);
    }
    aWindow->show();
    if (aWindow->isMinimized())
        aWindow->showNormal();
    aWindow->raise();
    aWindow->activateWindow();
}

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
