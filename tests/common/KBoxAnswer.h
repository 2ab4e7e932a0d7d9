#pragma once
// Answers the message boxes a widget test meets, as a user would.

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers each message box that comes up modal with aButton (a box without
// that button is dismissed as Escape would) and keeps what it showed.
// Seen() runs first on each box, for what a fixture notes besides.
class TKBoxAnswer : public QObject {
public:
    explicit TKBoxAnswer(QMessageBox::StandardButton aButton)
        : FButton(aButton)
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            Texts << box->text();
            Icons << box->icon();
            DefaultButtons << box->standardButton(box->defaultButton());
            Seen(box);
            if (QAbstractButton *button = box->button(FButton))
                button->click();
            else
                box->reject();
        });
        FTimer.start();
    }
    QStringList Texts;
    QList<QMessageBox::Icon> Icons;
    QList<QMessageBox::StandardButton> DefaultButtons;

protected:
    virtual void Seen(QMessageBox *) {}

private:
    QMessageBox::StandardButton FButton;
    QTimer FTimer;
};
