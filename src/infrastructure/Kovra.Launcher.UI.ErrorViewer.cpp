#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"

#include "infrastructure/BackgroundWorker.h"
#include "infrastructure/KCallStack.h"
#include "infrastructure/Kovra.UI.BackgroundWorker.h"
#include "platform/KPlatform.h"
#include "platform/KReadableColor.h"
#include "platform/KWindowPlacement.h"
#include "platform/Kovra.Utils.Gui.h"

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
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>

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
                    QMessageBox::Ok, KDialogOwner());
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

    Image1 = new QLabel(Bevel1);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));

    memUser = new QPlainTextEdit(Bevel1);
    memUser->setReadOnly(true);
    memUser->setFont(fixed);
    memUser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A contact address too long for the screen wraps rather than hiding
    // behind a scroll bar.
    memUser->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memUser->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    btnCopyStackTrace = new QToolButton(Bevel1);
    btnCopyStackTrace->setAutoRaise(true);
    btnCopyStackTrace->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy"),
                                                style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    btnCopyStackTrace->setIconSize(QSize(32, 32));
    btnCopyStackTrace->setToolTip(QStringLiteral("Copy"));

    lblVersionNumber = new QLabel(QStringLiteral("Version Number:"), this);
    QFont bold = lblVersionNumber->font();
    bold.setBold(true);
    lblVersionNumber->setFont(bold);

    edtBuildNumber = new QLineEdit(this);
    edtBuildNumber->setReadOnly(true);

    btnDetails = new QPushButton(QString::fromLatin1(cDetailsRARA), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);

    // Marks the bottom of the folded window.
    lblBottomRightOne = new QLabel(this);
    lblBottomRightOne->setVisible(false);

    memTechnical = new QPlainTextEdit(this);
    memTechnical->setReadOnly(true);
    memTechnical->setFont(fixed);
    memTechnical->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The message comes first and may be long (a path, a server's answer):
    // it wraps within the box instead of running past its right edge.
    memTechnical->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memTechnical->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    btnEmail = new QPushButton(QStringLiteral("Send Error Report"), this);
    btnEmail->setToolTip(QStringLiteral("Send error report"));
    btnPrint = new QPushButton(QStringLiteral("Print"), this);
    btnTerminate = new QPushButton(QStringLiteral("Terminate"), this);

    // Marks the bottom of the unfolded window.
    lblBottomRightTwo = new QLabel(this);
    lblBottomRightTwo->setVisible(false);

    connect(btnDetails, &QPushButton::clicked, this, [this] { btnDetailsClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCopyStackTrace, &QToolButton::clicked, this, [this] { btnCopyStackTraceClick(); });
    connect(btnEmail, &QPushButton::clicked, this, [this] { btnEmailClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnTerminate, &QPushButton::clicked, this, [this] { btnTerminateClick(); });
    // Every way out (OK, Send, the close box, Escape) folds the window.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });

    FillUserText();
    ApplyColours();
    SetFolded(true);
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
    LayOut();
}

void TFormExceptionHandler::LayOut()
{
    // Sized from the texts it holds, in the fonts of this desktop and
    // scale: every line of the apology shows whole, "Press OK to continue"
    // included, without scrolling; the buttons fit their captions.
    const int margin = 8;
    const QFontMetrics fixed(memUser->font());
    const QStringList lines = memUser->toPlainText().split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, fixed.horizontalAdvance(line));
    const int frame = 2 * memUser->frameWidth() + 2 * int(std::ceil(memUser->document()->documentMargin())) + 4;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, memUser);
    const QRect area = KPointerScreenArea();
    const int maxWidth = area.isValid() ? area.width() - 40 : 1600; // a long address wraps beyond this
    const int besides = 66 + margin + 52 + margin + 2 * margin;     // picture, copy button, frames
    const int userWidth = std::clamp(widest + frame + scrollBar, 410, std::max(410, maxWidth - besides));
    const int textWidth = userWidth - frame - scrollBar;
    // Lines too long for the screen wrap: count them as the box will.
    int rows = 0;
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &line : lines) {
        QTextLayout layout(line, memUser->font());
        layout.setTextOption(wrapping);
        layout.beginLayout();
        int count = 0;
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine(), ++count)
            row.setLineWidth(textWidth);
        layout.endLayout();
        rows += std::max(1, count);
    }
    const int userHeight = std::max(160, rows * fixed.lineSpacing() + frame);

    const int width = std::max(560, 2 * margin + besides - 2 * margin + userWidth);
    Bevel1->setGeometry(margin, margin, width - 2 * margin, userHeight + 16);
    Image1->setGeometry(10, 10, 48, 48);
    memUser->setGeometry(66, 8, userWidth, userHeight);
    btnCopyStackTrace->setGeometry(Bevel1->width() - 8 - 52, 8, 52, userHeight);

    // The row under the strip: the version at the left, the buttons at the
    // right, each as wide as its text needs.
    const int rowTop = Bevel1->geometry().bottom() + 11;
    const int buttonHeight = std::max(28, btnOK->sizeHint().height());
    const int rowHeight = std::max(buttonHeight, edtBuildNumber->sizeHint().height());
    const int labelWidth = lblVersionNumber->sizeHint().width();
    lblVersionNumber->setGeometry(margin, rowTop, labelWidth, rowHeight);
    edtBuildNumber->setGeometry(margin + labelWidth + 4, rowTop + (rowHeight - edtBuildNumber->sizeHint().height()) / 2,
                                std::max(120, QFontMetrics(edtBuildNumber->font()).horizontalAdvance(
                                                  QString::fromLatin1(cLauncherVersion)) + 24),
                                edtBuildNumber->sizeHint().height());
    const int okWidth = std::max(92, btnOK->sizeHint().width());
    // As wide as the wider of its two captions, so it does not jump.
    const QFontMetrics buttonFont(btnDetails->font());
    int detailsWidth = std::max(100, btnDetails->sizeHint().width());
    for (const char *caption : {cDetailsRARA, cDetailsLALA})
        detailsWidth = std::max(
            detailsWidth, buttonFont.horizontalAdvance(QString::fromLatin1(caption).remove(QLatin1Char('&'))) + 24);
    btnOK->setGeometry(width - margin - okWidth, rowTop + (rowHeight - buttonHeight) / 2, okWidth, buttonHeight);
    btnDetails->setGeometry(btnOK->x() - 8 - detailsWidth, btnOK->y(), detailsWidth, buttonHeight);
    const int rowBottom = rowTop + rowHeight;
    lblBottomRightOne->setGeometry(width - margin - 12, rowBottom - 12, 12, 13);

    // Unfolded, the window must fit the screen whole (its buttons last): on
    // a small or scaled screen the details box gives up height, it scrolls.
    const int titleBar = fontMetrics().height() + 12;
    const int room = area.isValid() ? area.height() - titleBar - (rowBottom + 32) - 9 - buttonHeight - 30 : 240;
    memTechnical->setGeometry(margin, rowBottom + 32, width - 2 * margin, std::clamp(room, 80, 240));
    const int lowerTop = memTechnical->geometry().bottom() + 9;
    int left = margin;
    for (QPushButton *button : {btnEmail, btnPrint, btnTerminate}) {
        const int w = std::max(button == btnEmail ? 150 : 92, button->sizeHint().width());
        button->setGeometry(left, lowerTop, w, buttonHeight);
        left += w + 8;
    }
    lblBottomRightTwo->setGeometry(width - margin - 12, lowerTop + buttonHeight - 12, 12, 13);

    setFixedWidth(width);
    setFixedHeight(memTechnical->isVisibleTo(this) ? UnfoldedHeight() : FoldedHeight());
}

void TFormExceptionHandler::ApplyColours()
{
    // Red and maroon as far as the colour scheme lets them read: on a dark
    // one they turn lighter.
    QPalette user = QApplication::palette(memUser);
    user.setColor(QPalette::Text, KAccentColor(user, QColor(Qt::red), QPalette::Base));
    memUser->setPalette(user);
    QPalette label = QApplication::palette(lblVersionNumber);
    label.setColor(QPalette::WindowText, KAccentColor(label, QColor(0x80, 0x00, 0x00), QPalette::Window));
    lblVersionNumber->setPalette(label);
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
    if (mainForm && !mainWasVisible) {
        KMoveToPointerScreen(mainForm);
        KShowNormal(mainForm);
    }
    // Above the window the user was working in (the parameter editor, say),
    // not behind it; on the monitor the user works on.
    KSetDialogOwner(this, KDialogOwner(mainForm));
    ApplyColours();
    LayOut(); // for the screen it opens on
    KCentreOnPointerScreen(this);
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
