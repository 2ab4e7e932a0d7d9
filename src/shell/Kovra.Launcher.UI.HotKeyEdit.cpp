#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"

#include "shell/Kovra.Launcher.Config.h"

#include <QKeyEvent>

TKHotKeyEdit::TKHotKeyEdit(QWidget *aParent)
    : QLineEdit(aParent)
{
    setReadOnly(true); // the text only shows what was recorded
    setContextMenuPolicy(Qt::NoContextMenu);
    ShowValue();
}

void TKHotKeyEdit::SetHotKey(int aShortCut)
{
    FHotKey = KShortCutToText(aShortCut).isEmpty() ? 0 : aShortCut;
    ShowValue();
}

void TKHotKeyEdit::ShowValue()
{
    const QString text = KShortCutToText(FHotKey);
    setText(text.isEmpty() ? tr("None") : text);
}

bool TKHotKeyEdit::event(QEvent *aEvent)
{
    // While the field has the focus a pressed combination belongs to it, not
    // to a menu shortcut of the window (Ctrl+P, Ctrl+M).
    if (aEvent->type() == QEvent::ShortcutOverride) {
        aEvent->accept();
        return true;
    }
    if (aEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(aEvent);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(aEvent);
}

void TKHotKeyEdit::keyPressEvent(QKeyEvent *aEvent)
{
    const int key = aEvent->key();
    const Qt::KeyboardModifiers pressed = aEvent->modifiers();
    const Qt::KeyboardModifiers modifiers = pressed & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_unknown:
        aEvent->accept(); // a modifier alone is not a shortcut yet
        return;
    default:
        break;
    }
    int shortCut = 0;
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && modifiers == Qt::NoModifier &&
        !(pressed & Qt::MetaModifier))
        shortCut = 0;
    else {
        // Shift+Tab arrives as Backtab.
        shortCut = KQtKeyToShortCut(key == Qt::Key_Backtab ? int(Qt::Key_Tab) : key, int(modifiers));
        // The shortcut cannot carry the Super key: dropping it would leave a
        // combination the user never pressed (Super+Q would become Q).
        if (!KIsHotKeyCombination(shortCut) || (pressed & Qt::MetaModifier)) {
            aEvent->accept();
            return;
        }
    }
    aEvent->accept();
    if (shortCut == FHotKey)
        return;
    FHotKey = shortCut;
    ShowValue();
    emit HotKeyChanged(FHotKey);
}
