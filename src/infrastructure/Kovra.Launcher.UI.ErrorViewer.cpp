#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"

#include "infrastructure/BackgroundWorker.h"
#include "infrastructure/KCallStack.h"
#include "infrastructure/Kovra.UI.BackgroundWorker.h"
#include "platform/KPlatform.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

TFormExceptionHandler *varErrorFrame = nullptr;

namespace {

const char *const cDefaultContact = "kovra.launcher@kovra-launcher.example";

// Where errors caught on the user-interface thread go; the dialog takes it
// when it is made.
std::function<void(const char *, std::exception_ptr)> gAppExceptionHandler;

// The application object is alive: the dialog may be made on demand.
bool gMakeOnDemand = false;

// What a dialog made later starts with.
struct TKErrorFrameSetup {
    QString Contact = QString::fromLatin1(cDefaultContact);
    QPointer<QWidget> MainForm;
    std::function<void()> TerminateHandler;
};

TKErrorFrameSetup &Setup()
{
    static TKErrorFrameSetup setup;
    return setup;
}

// The class of the object whose event is being delivered (innermost first):
// the reporter of an error caught while it runs. Its name, not the object,
// because a handler may destroy the object that called it.
thread_local const char *tDeliveringClass = nullptr;

class TKDeliveryScope {
public:
    explicit TKDeliveryScope(const char *aClass)
        : FPrevious(tDeliveringClass)
    {
        tDeliveringClass = aClass;
    }
    ~TKDeliveryScope() { tDeliveringClass = FPrevious; }

private:
    const char *FPrevious;
};

// A plain box: for an error that arrives while the dialog is already open.
void ShowPlainError(std::exception_ptr aError)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Launcher"), TBackgroundWorker::ExceptionMessage(aError),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace

TFormExceptionHandler::TFormExceptionHandler(QWidget *aParent)
    : QDialog(aParent), FDeveloperContact(QString::fromLatin1(cDefaultContact))
{
    setWindowTitle(QStringLiteral("Quarnel [Launcher]"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 544, 176);

    Image1 = new QLabel(Bevel1);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    Image1->setGeometry(10, 10, 48, 48);

    memUser = new QPlainTextEdit(Bevel1);
    memUser->setReadOnly(true);
    memUser->setFont(fixed);
    memUser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A long contact address wraps rather than hiding behind a scroll bar.
    memUser->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memUser->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memUser->setStyleSheet(QStringLiteral("QPlainTextEdit { color: red; }"));
    memUser->setGeometry(66, 8, 410, 160);

    btnCopyStackTrace = new QToolButton(Bevel1);
    btnCopyStackTrace->setAutoRaise(true);
    btnCopyStackTrace->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy"),
                                                style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    btnCopyStackTrace->setIconSize(QSize(32, 32));
    btnCopyStackTrace->setToolTip(QStringLiteral("Copy"));
    btnCopyStackTrace->setGeometry(484, 8, 52, 160);

    lblVersionNumber = new QLabel(QStringLiteral("Version Number:"), this);
    QFont bold = lblVersionNumber->font();
    bold.setBold(true);
    lblVersionNumber->setFont(bold);
    lblVersionNumber->setStyleSheet(QStringLiteral("QLabel { color: maroon; }"));
    lblVersionNumber->setGeometry(8, 196, 130, 24);

    edtBuildNumber = new QLineEdit(this);
    edtBuildNumber->setReadOnly(true);
    edtBuildNumber->setGeometry(140, 196, 120, 24);

    btnDetails = new QPushButton(QString::fromLatin1(cDetailsRARA), this);
    btnDetails->setGeometry(352, 194, 100, 28);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(460, 194, 92, 28);
    btnOK->setDefault(true);

    // Marks the bottom of the folded window.
    lblBottomRightOne = new QLabel(this);
    lblBottomRightOne->setGeometry(540, 210, 12, 13);
    lblBottomRightOne->setVisible(false);

    memTechnical = new QPlainTextEdit(this);
    memTechnical->setReadOnly(true);
    memTechnical->setFont(fixed);
    memTechnical->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memTechnical->setLineWrapMode(QPlainTextEdit::NoWrap);
    memTechnical->setGeometry(8, 254, 544, 240);

    btnEmail = new QPushButton(QStringLiteral("Send Error Report"), this);
    btnEmail->setToolTip(QStringLiteral("Send error report"));
    btnEmail->setGeometry(8, 502, 150, 28);
    btnPrint = new QPushButton(QStringLiteral("Print"), this);
    btnPrint->setGeometry(166, 502, 92, 28);
    btnTerminate = new QPushButton(QStringLiteral("Terminate"), this);
    btnTerminate->setGeometry(266, 502, 92, 28);

    // Marks the bottom of the unfolded window.
    lblBottomRightTwo = new QLabel(this);
    lblBottomRightTwo->setGeometry(540, 518, 12, 13);
    lblBottomRightTwo->setVisible(false);

    connect(btnDetails, &QPushButton::clicked, this, [this] { btnDetailsClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCopyStackTrace, &QToolButton::clicked, this, [this] { btnCopyStackTraceClick(); });
    connect(btnEmail, &QPushButton::clicked, this, [this] { btnEmailClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnTerminate, &QPushButton::clicked, this, [this] { btnTerminateClick(); });
    // Every way out (OK, Send, the close box, Escape) folds the window.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });

    setFixedWidth(560);
    SetFolded(true);
    FillUserText();
    FormCreate();
}

TFormExceptionHandler::~TFormExceptionHandler()
{
    if (varErrorFrame == this)
        varErrorFrame = nullptr;
    gAppExceptionHandler = nullptr;
}

void TFormExceptionHandler::FormCreate()
{
    gAppExceptionHandler = [this](const char *aSenderClass, std::exception_ptr aError) {
        AppException(aSenderClass, aError);
    };
}

void TFormExceptionHandler::FillUserText()
{
    memUser->setPlainText(QStringList{QStringLiteral("A software error has occurred."),
                                      QStringLiteral("Please note what you were doing and the "),
                                      QStringLiteral("message in the Details Section."), QString(),
                                      QStringLiteral("We apologizes for any inconvenience "), QStringLiteral("caused."),
                                      QStringLiteral("Contact Developer:- ") + FDeveloperContact, QString(),
                                      QStringLiteral("Press OK to continue")}
                              .join(QLatin1Char('\n')));
}

void TFormExceptionHandler::SetDeveloperContact(const QString &aAddress)
{
    FDeveloperContact = aAddress;
    FillUserText();
}

int TFormExceptionHandler::FoldedHeight() const
{
    return lblBottomRightOne->y() + lblBottomRightOne->height() + 29;
}

int TFormExceptionHandler::UnfoldedHeight() const
{
    return lblBottomRightTwo->y() + lblBottomRightTwo->height() + 29;
}

QString TFormExceptionHandler::MailLink() const
{
    return QStringLiteral("mailto:") + FDeveloperContact + QStringLiteral("?subject=Laucnher%20Exception%20Report");
}

void TFormExceptionHandler::SetFolded(bool aFolded)
{
    setFixedHeight(aFolded ? FoldedHeight() : UnfoldedHeight());
    // Placed for its folded size, the dialog would reach below the screen
    // once unfolded: it moves up as far as needed to stay whole.
    if (isVisible()) {
        if (QScreen *shown = screen()) {
            const QRect area = shown->availableGeometry();
            const int below = frameGeometry().bottom() - area.bottom();
            if (below > 0)
                move(x(), std::max(area.top(), y() - below));
        }
    }
    btnDetails->setText(QString::fromLatin1(aFolded ? cDetailsRARA : cDetailsLALA));
    // Out of sight, out of the tab order.
    for (QWidget *w : {static_cast<QWidget *>(memTechnical), static_cast<QWidget *>(btnEmail),
                       static_cast<QWidget *>(btnPrint), static_cast<QWidget *>(btnTerminate)})
        w->setVisible(!aFolded);
}

void TFormExceptionHandler::AppException(QObject *Sender, std::exception_ptr aExcept)
{
    AppException(Sender ? Sender->metaObject()->className() : nullptr, aExcept);
}

void TFormExceptionHandler::AppException(const char *aSenderClass, std::exception_ptr aExcept)
{
    // One error at a time: a handler that fails while this dialog is open
    // (a timer, say) gets a plain box instead of a second run of this one.
    if (isVisible()) {
        ShowPlainError(aExcept);
        return;
    }
    edtBuildNumber->setText(QString::fromLatin1(cLauncherVersion));
    QStringList lines;
    lines << TBackgroundWorker::ExceptionMessage(aExcept);
    if (aSenderClass)
        lines << QStringLiteral("Exception from class: ") + QString::fromLatin1(aSenderClass);
    lines << QStringLiteral("Launcher Version: ") + edtBuildNumber->text();
    lines << QString();
    lines << TKCallStack::Resolve(TKCallStack::Captured(aExcept));
    memTechnical->clear();
    memTechnical->setPlainText(lines.join(QLatin1Char('\n')));

    const QPointer<QWidget> mainForm = FMainForm;
    const bool mainWasVisible = mainForm && mainForm->isVisible();
    if (mainForm)
        mainForm->show();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Return and Space both mean OK, whatever the user had focused before.
    btnOK->setFocus();
    exec();
    if (mainForm)
        mainForm->setVisible(mainWasVisible);
    if (FTerminateRequested) {
        FTerminateRequested = false;
        if (FTerminateHandler)
            FTerminateHandler();
        else
            QCoreApplication::exit(0);
    }
}

void TFormExceptionHandler::btnDetailsClick()
{
    try {
        SetFolded(height() >= lblBottomRightOne->y() + 60);
        btnOK->setFocus();
    } catch (...) {
    }
}

void TFormExceptionHandler::btnCopyStackTraceClick()
{
    QGuiApplication::clipboard()->setText(memTechnical->toPlainText());
}

void TFormExceptionHandler::btnEmailClick()
{
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("Do you want to copy error message to clipboard ?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::Yes);
    if (ask.exec() == QMessageBox::Yes)
        btnCopyStackTraceClick();
    // The desktop's mail program opens a new message; whether it could is
    // not ours to judge.
    kplatform::Platform().processStarter->Start(MailLink(), QString(), QString(), false);
    done(mrClose);
}

bool TFormExceptionHandler::PrintTo(QPrinter &aPrinter)
{
    QPainter painter;
    if (!painter.begin(&aPrinter))
        return false;
    // The dialog as it is shown, as large as the page allows.
    const QRectF page = aPrinter.pageLayout().paintRectPixels(aPrinter.resolution());
    const qreal scale = std::min(page.width() / width(), page.height() / height());
    painter.scale(scale, scale);
    render(&painter);
    return painter.end();
}

void TFormExceptionHandler::btnPrintClick()
{
    try {
        const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
        // Without a printer there is nothing to print to (and no file to
        // print into behind the user's back).
        if (!printer.isNull()) {
            QPrinter output(printer, QPrinter::HighResolution);
            PrintTo(output);
        }
    } catch (...) {
    }
    btnOK->setFocus();
}

void TFormExceptionHandler::btnTerminateClick()
{
    FTerminateRequested = true;
    reject();
}

void TFormExceptionHandler::btnOKClick()
{
    try {
        done(QDialog::Accepted);
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        memTechnical->clear();
    } catch (...) {
        QMessageBox::critical(this, QStringLiteral("Launcher"), TBackgroundWorker::ExceptionMessage(std::current_exception()));
    }
}

void TFormExceptionHandler::FormClose()
{
    try {
        SetFolded(true);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------

TFormExceptionHandler *KErrorFrame()
{
    if (!varErrorFrame && gMakeOnDemand) {
        varErrorFrame = new TFormExceptionHandler;
        const TKErrorFrameSetup &setup = Setup();
        varErrorFrame->SetDeveloperContact(setup.Contact);
        varErrorFrame->SetMainForm(setup.MainForm);
        varErrorFrame->SetTerminateHandler(setup.TerminateHandler);
    }
    return varErrorFrame;
}

void KSetErrorContact(const QString &aAddress)
{
    Setup().Contact = aAddress;
    if (varErrorFrame)
        varErrorFrame->SetDeveloperContact(aAddress);
}

void KSetErrorMainForm(QWidget *aForm)
{
    Setup().MainForm = aForm;
    if (varErrorFrame)
        varErrorFrame->SetMainForm(aForm);
}

void KSetErrorTerminateHandler(std::function<void()> aHandler)
{
    Setup().TerminateHandler = aHandler;
    if (varErrorFrame)
        varErrorFrame->SetTerminateHandler(std::move(aHandler));
}

void KShowUnhandledError(std::exception_ptr aError)
{
    KErrorFrame();
    if (gAppExceptionHandler)
        gAppExceptionHandler(tDeliveringClass, aError);
    else
        ShowPlainError(aError);
}

TKLauncherApplication::TKLauncherApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    TKCallStack::StartTracking();
    gMakeOnDemand = true;
    KInstallWorkerMessageBox();
    TBackgroundWorker::SetEventErrorHandler([](TBackgroundWorker *aWorker, std::exception_ptr aError) {
        if (TFormExceptionHandler *frame = KErrorFrame())
            frame->AppException(aWorker, aError);
        else
            ShowPlainError(aError);
    });
}

TKLauncherApplication::~TKLauncherApplication()
{
    TBackgroundWorker::SetEventErrorHandler(nullptr);
    gMakeOnDemand = false;
    delete varErrorFrame;
    Setup() = TKErrorFrameSetup();
    TKCallStack::StopTracking();
}

bool TKLauncherApplication::notify(QObject *aReceiver, QEvent *aEvent)
{
    const TKDeliveryScope scope(aReceiver ? aReceiver->metaObject()->className() : nullptr);
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (...) {
        KShowUnhandledError(std::current_exception());
    }
    return false;
}
