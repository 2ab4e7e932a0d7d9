#pragma once
// Answers the modal windows a handler opens, one step per window, while the
// handler waits in the window's own loop: the real QInputDialog and
// QMessageBox, looked at and answered as a user would.

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

// What a step saw of its window.
struct TKSeenModal {
    QString Kind;      // "input" or "box"
    QString Caption;   // window title
    QString Text;      // the box's text or the input's label
    QString Value;     // the input's prefilled text
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

class TKModalScript : public QObject {
public:
    TKModalScript()
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
    }
    // Types aText into the next input dialog and presses OK.
    TKModalScript &Input(const QString &aText)
    {
        FSteps.append({true, aText, QMessageBox::NoButton});
        return *this;
    }
    // Cancels the next input dialog.
    TKModalScript &CancelInput()
    {
        FSteps.append({true, QString(), QMessageBox::Cancel});
        return *this;
    }
    // Answers the next message box with aButton.
    TKModalScript &Box(QMessageBox::StandardButton aButton)
    {
        FSteps.append({false, QString(), aButton});
        return *this;
    }
    bool Finished() const { return Seen.size() == FSteps.size(); }

    QList<TKSeenModal> Seen;

private:
    struct TStep {
        bool Input;
        QString Text;
        QMessageBox::StandardButton Button;
    };
    void Poll()
    {
        QWidget *lModal = QApplication::activeModalWidget();
        if (!lModal || FHandled.contains(lModal) || Seen.size() >= FSteps.size())
            return;
        auto *lInput = qobject_cast<QInputDialog *>(lModal);
        auto *lBox = qobject_cast<QMessageBox *>(lModal);
        if (!lInput && !lBox)
            return;
        FHandled.append(lModal);
        const TStep lStep = FSteps.at(Seen.size());
        TKSeenModal lSeen;
        lSeen.Caption = lModal->windowTitle();
        if (lInput) {
            lSeen.Kind = QStringLiteral("input");
            lSeen.Text = lInput->labelText();
            lSeen.Value = lInput->textValue();
            Seen.append(lSeen);
            if (!lStep.Input || lStep.Button == QMessageBox::Cancel) {
                lInput->reject();
                return;
            }
            lInput->setTextValue(lStep.Text);
            lInput->accept();
            return;
        }
        lSeen.Kind = QStringLiteral("box");
        lSeen.Text = lBox->text();
        lSeen.Icon = lBox->icon();
        lSeen.DefaultButton = lBox->standardButton(lBox->defaultButton());
        Seen.append(lSeen);
        if (QAbstractButton *lButton = lBox->button(lStep.Input ? QMessageBox::Ok : lStep.Button))
            lButton->click();
        else
            lBox->reject();
    }

    QList<TStep> FSteps;
    QList<QPointer<QWidget>> FHandled;
    QTimer FTimer;
};
