#pragma once
// The last stop of an error that escapes a handler of the user interface:
// instead of ending the program it is shown in one dialog, with an apology
// for the user and, folded away, the details a developer needs (message,
// reporting class, version, the call stack where the error was raised),
// which the user can copy, print or mail.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <exception>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QToolButton;

inline const char *const cDetailsRARA = "&Details >>";
inline const char *const cDetailsLALA = "&Details <<";
inline const char *const cLauncherVersion = "1.0.1.32";

class TFormExceptionHandler : public QDialog {
    Q_OBJECT
public:
    // The modal result of "Send Error Report".
    static constexpr int mrClose = 8;

    explicit TFormExceptionHandler(QWidget *aParent = nullptr);
    ~TFormExceptionHandler() override;

    // Shows aExcept, reported by Sender (none: no class line), modally.
    void AppException(QObject *Sender, std::exception_ptr aExcept);
    // The same with the class name of the reporter already taken (the
    // reporter may be gone by the time its error is shown).
    void AppException(const char *aSenderClass, std::exception_ptr aExcept);

    // Address shown to the user and used by the mail link.
    void SetDeveloperContact(const QString &aAddress);
    QString DeveloperContact() const { return FDeveloperContact; }
    // The window shown while the dialog is open (it may sit hidden in the
    // tray) and given back its visibility afterwards.
    void SetMainForm(QWidget *aForm) { FMainForm = aForm; }
    // What "Terminate" ends the program with, once the dialog's modal run
    // has returned; by default the message loops end.
    void SetTerminateHandler(std::function<void()> aHandler) { FTerminateHandler = std::move(aHandler); }

    int FoldedHeight() const;
    int UnfoldedHeight() const;
    QString MailLink() const;
    // Paints the dialog as it is shown onto aPrinter's first page.
    bool PrintTo(QPrinter &aPrinter);

    void btnDetailsClick();
    void btnCopyStackTraceClick();
    void btnEmailClick();
    void btnPrintClick();
    void btnTerminateClick();
    void btnOKClick();
    void FormClose();

    QFrame *Bevel1 = nullptr;
    QLabel *Image1 = nullptr;
    QPlainTextEdit *memUser = nullptr;
    QToolButton *btnCopyStackTrace = nullptr;
    QLabel *lblVersionNumber = nullptr;
    QLineEdit *edtBuildNumber = nullptr;
    QPushButton *btnDetails = nullptr;
    QPushButton *btnOK = nullptr;
    QPlainTextEdit *memTechnical = nullptr;
    QPushButton *btnEmail = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnTerminate = nullptr;
    QLabel *lblBottomRightOne = nullptr;
    QLabel *lblBottomRightTwo = nullptr;

private:
    void FormCreate();
    void FillUserText();
    void LayOut();
    void ApplyColours();
    void SetFolded(bool aFolded);

    QString FDeveloperContact;
    QPointer<QWidget> FMainForm;
    std::function<void()> FTerminateHandler;
    bool FTerminateRequested = false;
};

// The one dialog, reused for every error. The application object makes it
// when the first error is shown: an idle program does not carry its widgets
// and fonts. nullptr until then.
extern TFormExceptionHandler *varErrorFrame;
// The dialog, made now if it is not yet (nullptr without the application
// object).
TFormExceptionHandler *KErrorFrame();
// Settings the dialog gets when it is made, or at once if it exists: the
// developer's address, the window shown with it, what Terminate ends with.
void KSetErrorContact(const QString &aAddress);
void KSetErrorMainForm(QWidget *aForm);
void KSetErrorTerminateHandler(std::function<void()> aHandler);

// Hands an error caught on the user-interface thread to the dialog; the
// reporter is the object whose event was being delivered, if any.
void KShowUnhandledError(std::exception_ptr aError);

// Runs a handler of the user interface; an error escaping it is shown as
// above and goes no further (Qt's signal delivery is not exception-safe).
template <typename THandler>
void KRunHandler(THandler &&aHandler)
{
    try {
        aHandler();
    } catch (...) {
        KShowUnhandledError(std::current_exception());
    }
}

// The application object: makes the dialog when needed, tracks call stacks for the
// program's life, delivers events so that an error escaping a handler
// reaches the dialog, and sends worker errors to plain message boxes.
class TKLauncherApplication : public QApplication {
public:
    TKLauncherApplication(int &argc, char **argv);
    ~TKLauncherApplication() override;
    bool notify(QObject *aReceiver, QEvent *aEvent) override;
};
