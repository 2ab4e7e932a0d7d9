#pragma once
// The settings panel's row under the hot-key field: one sentence on how the
// hot key works on this desktop and, where the desktop's own settings must
// run the launcher's command, what to enter there: GNOME's custom shortcut
// written at the press of a button, or the configuration line (sway,
// Hyprland) or command (other desktops) to copy.

#include "platform/KDesktopBinding.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TKHotKeyWayRow : public QWidget {
    Q_OBJECT
public:
    struct TState {
        std::optional<kplatform::HotKeyWay> Way; // none: no key was asked for
        QString Assigned;                        // the keys the desktop assigned (the portal)
        QString FindAssigned;                    // likewise for the find key
        kplatform::BindingDesktop Desktop = kplatform::BindingDesktop::Other;
        int Key = 0;       // the field's key as a Qt::Key, 0 when cleared
        int Modifiers = 0; // Qt's Shift, Control, Alt
        QString Executable;
    };

    explicit TKHotKeyWayRow(QWidget *aParent);

    // Says aState. Our GNOME shortcut, when there, follows the field's key:
    // rebound to a new key, removed when the key is cleared.
    void Show(const TState &aState);
    // A desktop that answers later (the portal) changes what is to be said:
    // AnswerChanged then.
    void Follow(kplatform::IHotKey *aHotKey);

    QLabel *lblHotKeyWay = nullptr;
    QLineEdit *edtHotKeyBinding = nullptr;   // the line or command, selectable
    QPushButton *btnCopyBinding = nullptr;   // "Copy"
    QPushButton *btnGnomeShortcut = nullptr; // "Add to GNOME keyboard shortcuts" / "Remove ..."

signals:
    void AnswerChanged();
    void Error(const QString &aText);

private:
    bool GnomeBinding(const TState &aState) const;
    void btnGnomeShortcutClick();
    bool AddGnomeShortcut(const TState &aState);
    void ShowGnomeButton();

    TState FState;
    bool FShown = false;
    bool FGnomeAdded = false;
    QPointer<kplatform::IHotKey> FFollowed;
};
