#pragma once
// The desktop half of Kovra.Utils: window flashing and file icons, as free
// functions over Platform(). Elevated starts go through the launch flow and
// its process starter, which tells a refusal from a failure.

#include <QIcon>
#include <QString>

#include <stdexcept>

class QWidget;

// An operation the operating system refused, with its text.
class EKOSError : public std::runtime_error {
public:
    explicit EKOSError(const QString &aMessage);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// The window the user is working in, to own a dialog or a message box: the
// modal window on top (the parameter editor over its browser, say), else
// the active window (menus and pop-ups aside), else aFallback while it is
// shown; nullptr when there is none. A box owned by a window other than the
// one in use may open behind it, and that window then looks frozen.
QWidget *KDialogOwner(QWidget *aFallback = nullptr);

// Makes the window manager keep the top-level aDialog above aOwner (and
// place it over it) without making it aOwner's child: a long-lived dialog
// must not die with the window that happened to own it once. Takes effect
// at the dialog's next show.
void KSetDialogOwner(QWidget *aDialog, QWidget *aOwner);

// The width a window needs for aCaption to show whole in its title bar
// (the caption in the title font plus room for the title bar's buttons).
int KWindowTitleWidth(const QString &aCaption);

// A one-line text prompt (as QInputDialog::getText) whose caption shows
// whole. aOk: whether the user confirmed.
QString KAskText(QWidget *aParent, const QString &aCaption, const QString &aPrompt, const QString &aText,
                 bool *aOk);

// Shows the top-level aWindow in its normal state (not minimised), in
// front and active. A window once shown minimised keeps "start iconic" as
// its hint to the window manager, and some managers (xfwm4) map it
// minimised again at the next show; the hint is set back to normal first.
void KShowNormal(QWidget *aWindow);

// Asks the desktop for the window's attention and brings it to the front.
void KFlashWindow(QWidget *aWindow);

// The file's own icon, else its type's. Raises EKOSError when the file does
// not exist or has no extension (callers check both first).
void FetchIcon(const QString &aFileName, QIcon &aIcon);

// The icon the desktop associates with the file's type; a null icon when
// the file does not exist.
void FetchAssociatedIcon(const QString &aFileName, QIcon &aIcon);
