/*
 * Turns the state handed to Show into a sentence, a line to copy or a GNOME button. Show keeps the
 * state and compares it with the previous one, so GNOME is asked about an existing entry only when
 * the row comes to the GNOME case, and a key change carries over to an entry known to be there.
 * The button works from that kept state and the same added flag. Follow passes on the signal of
 * one hot-key object at a time and leaves the redrawing to whoever calls Show.
 */
#include "shell/Kovra.Launcher.UI.HotKeyWayRow.h"

#include "platform/linux/KGnomeShortcut.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const char *const cGnomeAdd = "Add to GNOME keyboard shortcuts";
const char *const cGnomeRemove = "Remove from GNOME keyboard shortcuts";

} // namespace

TKHotKeyWayRow::TKHotKeyWayRow(QWidget *aParent) : QWidget(aParent)
{
    setObjectName(QStringLiteral("HotKeyWayRow"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    lblHotKeyWay = new QLabel(this);
    lblHotKeyWay->setObjectName(QStringLiteral("lblHotKeyWay"));
    lblHotKeyWay->setWordWrap(true);
    grid->addWidget(lblHotKeyWay, 0, 0, 1, 2);
    edtHotKeyBinding = new QLineEdit(this);
    edtHotKeyBinding->setObjectName(QStringLiteral("edtHotKeyBinding"));
    edtHotKeyBinding->setReadOnly(true); // selectable, not editable
    grid->addWidget(edtHotKeyBinding, 1, 0);
    btnCopyBinding = new QPushButton(QStringLiteral("Copy"), this);
    btnCopyBinding->setObjectName(QStringLiteral("btnCopyBinding"));
    connect(btnCopyBinding, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(edtHotKeyBinding->text()); });
    grid->addWidget(btnCopyBinding, 1, 1);
    btnGnomeShortcut = new QPushButton(QString::fromLatin1(cGnomeAdd), this);
    btnGnomeShortcut->setObjectName(QStringLiteral("btnGnomeShortcut"));
    connect(btnGnomeShortcut, &QPushButton::clicked, this, [this] { btnGnomeShortcutClick(); });
    grid->addWidget(btnGnomeShortcut, 2, 0, 1, 2, Qt::AlignLeft);
    edtHotKeyBinding->hide();
    btnCopyBinding->hide();
    btnGnomeShortcut->hide();
}

// An empty Way compares unequal to a value, so a state without one gives false and needs no check
// first.
bool TKHotKeyWayRow::GnomeBinding(const TState &aState) const
{
    return aState.Way == kplatform::HotKeyWay::DesktopBinding && aState.Desktop == kplatform::BindingDesktop::Gnome;
}

void TKHotKeyWayRow::Show(const TState &aState)
{
    // Both comparisons need the old FState, so they come before it is overwritten. FShown keeps
    // the default state from counting as an earlier one.
    const bool firstGnome = GnomeBinding(aState) && !(FShown && GnomeBinding(FState));
    const bool keyChanged = FShown && (aState.Key != FState.Key || aState.Modifiers != FState.Modifiers);
    FState = aState;
    FShown = true;

    setVisible(aState.Way.has_value());
    if (!aState.Way)
        return;
    lblHotKeyWay->setText(kplatform::HotKeyWayText(*aState.Way, aState.Assigned, aState.Desktop, aState.FindAssigned));
    const bool binding = *aState.Way == kplatform::HotKeyWay::DesktopBinding;
    const bool gnome = GnomeBinding(aState);
    // Stays empty for another way, for GNOME and for a cleared key; an empty line hides the field
    // and its Copy button together.
    const QString line =
        binding && !gnome && aState.Key != 0
            ? kplatform::BindingLine(aState.Desktop, aState.Key, aState.Modifiers, aState.Executable)
            : QString();
    edtHotKeyBinding->setText(line);
    // setText leaves the cursor at the end, which would show the tail of a long line instead of
    // its start.
    edtHotKeyBinding->setCursorPosition(0);
    edtHotKeyBinding->setVisible(!line.isEmpty());
    btnCopyBinding->setVisible(!line.isEmpty());
    btnGnomeShortcut->setVisible(gnome);
    if (!gnome)
        return;
    if (firstGnome) {
        QString error;
        // A query that yields no answer counts as not added, and its error text is dropped.
        FGnomeAdded = kplatform::GnomeShortcut().IsAdded(&error).value_or(false);
    } else if (FGnomeAdded && keyChanged) {
        // Ours follows the field: a cleared key takes the entry out.
        QString error;
        // Only Remove fills error here, as AddGnomeShortcut emits its own. After a removal the
        // flag is false, so a key recorded later is not added until the button is pressed.
        const bool done = aState.Key == 0 ? kplatform::GnomeShortcut().Remove(&error) : AddGnomeShortcut(aState);
        if (aState.Key == 0 && done)
            FGnomeAdded = false;
        if (!done && !error.isEmpty())
            emit Error(error);
    }
    ShowGnomeButton();
}

void TKHotKeyWayRow::ShowGnomeButton()
{
    btnGnomeShortcut->setText(QString::fromLatin1(FGnomeAdded ? cGnomeRemove : cGnomeAdd));
    // Removing needs no key, adding does: with the key cleared and nothing added the button is
    // grey.
    btnGnomeShortcut->setEnabled(FGnomeAdded || FState.Key != 0);
}

bool TKHotKeyWayRow::AddGnomeShortcut(const TState &aState)
{
    QString error;
    const QString binding = kplatform::GnomeAccelerator(aState.Key, aState.Modifiers);
    if (!kplatform::GnomeShortcut().Add(QStringLiteral("Launcher menu"),
                                        kplatform::LauncherCommand(aState.Executable, QStringLiteral("--menu")),
                                        binding, &error)) {
        emit Error(error);
        return false;
    }
    return true;
}

// The flag changes only when the call succeeded, so after a failure the button keeps its caption
// and the click can be repeated.
void TKHotKeyWayRow::btnGnomeShortcutClick()
{
    if (FGnomeAdded) {
        QString error;
        if (kplatform::GnomeShortcut().Remove(&error))
            FGnomeAdded = false;
        else
            emit Error(error);
    } else if (FState.Key != 0 && AddGnomeShortcut(FState)) {
        FGnomeAdded = true;
    }
    ShowGnomeButton();
}

void TKHotKeyWayRow::Follow(kplatform::IHotKey *aHotKey)
{
    if (aHotKey == FFollowed)
        return;
    if (FFollowed)
        disconnect(FFollowed, nullptr, this, nullptr);
    // A QPointer turns null when the followed object is destroyed, so the disconnect above never
    // gets a dangling pointer. Null as the argument just ends the following.
    FFollowed = aHotKey;
    if (aHotKey)
        connect(aHotKey, &kplatform::IHotKey::assignedChanged, this, &TKHotKeyWayRow::AnswerChanged);
}
