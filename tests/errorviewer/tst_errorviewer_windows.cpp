// The error dialog among the launcher's windows: which window owns it, its
// texts shown whole at larger fonts and with a long contact address, and
// its colours on a dark scheme. With the program's own application object.

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "platform/KReadableColor.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>
#include <QtTest>

#include "errorviewer/ErrorDialogWatch.h"

#include <functional>
#include <stdexcept>

namespace {

// Kept out of line so the throw has a stack frame of its own under this name, apart from its
// callers.
Q_NEVER_INLINE void KovraTestRaiseFromHandler(const char *aMessage)
{
    throw std::runtime_error(aMessage);
}

// Throws and catches for real, so the exception_ptr holds an exception that has passed through a
// throw. The pointer keeps it alive after the catch block ends, and runtime_error copies the text,
// so aMessage need not outlive the call.
Q_NEVER_INLINE std::exception_ptr RaisedError(const char *aMessage)
{
    try {
        KovraTestRaiseFromHandler(aMessage);
    } catch (...) {
        return std::current_exception();
    }
    // No path gets here, because the call above always throws.
    return {};
}

} // namespace

// Each test arms a TKWhenShown with a callback, then raises an error. The callback reads the
// dialog while it is up, stores what it saw in locals and clicks OK. The locals are checked right
// after the raising call, so the callback must have run by the time that call returns. The dialog
// is one shared object, so a test that changes it puts it back.
class TstErrorViewerWindows : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row, so a row does not start with a main form set by an
    // earlier one.
    void init()
    {
        QVERIFY(KErrorFrame());
        KSetErrorMainForm(nullptr);
    }

    // The dialog stands above the window the user works in (the window
    // manager keeps it over its owner): a modal editor when one is open,
    // else the main window; never a hidden window of its own.
    void dialogIsOwnedByTheWindowInUse_data()
    {
        QTest::addColumn<bool>("modalEditor");
        QTest::newRow("a modal editor over the main window") << true;
        QTest::newRow("the main window alone") << false;
    }

    // The editor is declared after its parent on purpose: it is destroyed first, so mainForm never
    // tries to delete a child that lives on the stack.
    void dialogIsOwnedByTheWindowInUse()
    {
        QFETCH(bool, modalEditor);
        QWidget mainForm;
        mainForm.show();
        QDialog editor(&mainForm);
        // In the other row the editor exists but stays hidden, and the main window must be the
        // owner.
        if (modalEditor) {
            editor.setModal(true);
            editor.show();
            QVERIFY(QTest::qWaitForWindowExposed(&editor));
        }
        varErrorFrame->SetMainForm(&mainForm);
        QWindow *owner = nullptr;
        TKWhenShown when([&](TFormExceptionHandler *aDlg) {
            // The owner has to be read while the dialog is up. A dialog without a native window
            // leaves it null, which fails the check below.
            owner = aDlg->windowHandle() ? aDlg->windowHandle()->transientParent() : nullptr;
            aDlg->btnOK->click();
        });
        KRunHandler([] { KovraTestRaiseFromHandler("owned"); });
        // Reset before the checks: a failing QVERIFY returns at once, and the shared dialog would
        // keep a pointer to a window that dies with this function.
        varErrorFrame->SetMainForm(nullptr);
        QVERIFY(when.Shown.Seen);
        QVERIFY(owner);
        QCOMPARE(owner, modalEditor ? editor.windowHandle() : mainForm.windowHandle());
    }

    // Every line of the apology shows without scrolling ("Press OK to
    // continue" last), also with a long contact address and larger fonts;
    // the first line of the details (the message) stays inside its box.
    void textsShowWhole_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("contact");
        const QString shortAddress = QStringLiteral("it@example.org");
        const QString longAddress = QStringLiteral("kovra.launcher.error.reports@support.kovra-launcher.example");
        // Three scales by two addresses make six rows, named for instance "font x1.5, long
        // address".
        for (double scale : {1.0, 1.5, 2.0}) {
            QTest::addRow("font x%.1f, short address", scale) << scale << shortAddress;
            QTest::addRow("font x%.1f, long address", scale) << scale << longAddress;
        }
    }

    void textsShowWhole()
    {
        QFETCH(double, scale);
        QFETCH(QString, contact);
        TFormExceptionHandler *dlg = varErrorFrame;
        // The fonts are saved because the dialog is shared with the other rows. Without the
        // restore below, a scale of 1.5 followed by 2.0 would multiply up to 3.0.
        const QFont userFont = dlg->memUser->font();
        const QFont technicalFont = dlg->memTechnical->font();
        QFont bigger = userFont;
        bigger.setPointSizeF(userFont.pointSizeF() * scale);
        dlg->memUser->setFont(bigger);
        dlg->memTechnical->setFont(bigger);
        dlg->SetDeveloperContact(contact);
        // Starting values that cannot pass: a scroll bar with nothing to scroll has a maximum of
        // 0, not -1.
        int userScroll = -1;
        int technicalScroll = -1;
        bool lastLineShown = false;
        // Joins several conditions. The buttons' geometry() is relative to their parent, so it
        // compares with the dialog's own rectangle only while they are its direct children; the
        // text box's top right corner is mapped to the dialog explicitly.
        bool inside = false;
        TKWhenShown when([&](TFormExceptionHandler *aDlg) {
            aDlg->btnDetails->click();
            // Lets the unfolded layout and the scroll ranges settle before they are measured.
            QCoreApplication::processEvents();
            userScroll = aDlg->memUser->verticalScrollBar()->maximum();
            technicalScroll = aDlg->memTechnical->horizontalScrollBar()->maximum();
            // Tests the end of the last line, not its start, since a line cut off at the edge
            // would still begin inside the viewport.
            QTextCursor last(aDlg->memUser->document()->lastBlock());
            last.movePosition(QTextCursor::EndOfBlock);
            lastLineShown = last.block().text() == QStringLiteral("Press OK to continue") &&
                            aDlg->memUser->viewport()->rect().contains(aDlg->memUser->cursorRect(last));
            // Unfolded, the whole window (the lower buttons too) stays on
            // the screen.
            inside = aDlg->screen()->availableGeometry().contains(aDlg->frameGeometry()) &&
                     QRect(QPoint(0, 0), aDlg->size()).contains(aDlg->btnTerminate->geometry()) &&
                     QRect(QPoint(0, 0), aDlg->size()).contains(aDlg->btnOK->geometry()) &&
                     QRect(QPoint(0, 0), aDlg->size()).contains(aDlg->memUser->mapTo(aDlg, QPoint(aDlg->memUser->width() - 1, 0)));
            aDlg->btnOK->click();
        });
        const std::string message = "Cannot open the notes file \"/home/someone/.local/share/Kovra Launcher/a rather "
                                    "long folder name/ClpBrd.kdat\": it is a folder";
        dlg->AppException(static_cast<QObject *>(nullptr), RaisedError(message.c_str()));
        // Everything is put back before the first check, because a failing check leaves the
        // function.
        dlg->memUser->setFont(userFont);
        dlg->memTechnical->setFont(technicalFont);
        dlg->SetDeveloperContact(QStringLiteral("kovra.launcher@kovra-launcher.example"));
        QVERIFY(when.Shown.Seen);
        QCOMPARE(userScroll, 0);
        QVERIFY(lastLineShown);
        QCOMPARE(technicalScroll, 0);
        QVERIFY(inside);
    }

    // Red and maroon read on a dark colour scheme too.
    void coloursReadOnTheScheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light scheme") << false;
        QTest::newRow("dark scheme") << true;
    }

    void coloursReadOnTheScheme()
    {
        QFETCH(bool, dark);
        // The palette belongs to the whole application, so it is restored before the checks too.
        const QPalette before = QApplication::palette();
        if (dark) {
            // This constructor takes the button colour, then the window colour, and Qt derives the
            // rest. Base and Text are set separately because the text box is measured on them.
            QPalette scheme(QColor(0xE0, 0xE0, 0xE0), QColor(0x2D, 0x2D, 0x2D));
            scheme.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
            scheme.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
            QApplication::setPalette(scheme);
        }
        // Zero fails the limit below if the callback never measures.
        double userContrast = 0;
        double labelContrast = 0;
        TKWhenShown when([&](TFormExceptionHandler *aDlg) {
            const QPalette user = aDlg->memUser->palette();
            // Each text is compared with the background it is drawn on: the text box on Base, the
            // label on Window.
            userContrast = KContrastRatio(user.color(QPalette::Text), user.color(QPalette::Base));
            const QPalette label = aDlg->lblVersionNumber->palette();
            labelContrast = KContrastRatio(label.color(QPalette::WindowText), label.color(QPalette::Window));
            aDlg->btnOK->click();
        });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("colours"));
        QApplication::setPalette(before);
        QVERIFY(when.Shown.Seen);
        QVERIFY2(userContrast >= 4.5, qPrintable(QString::number(userContrast)));
        QVERIFY2(labelContrast >= 4.5, qPrintable(QString::number(labelContrast)));
    }
};

int main(int argc, char *argv[])
{
    // A main of its own instead of QTEST_MAIN, which would create a plain QApplication. It has to
    // exist before any widget is made.
    TKLauncherApplication app(argc, argv);
    TstErrorViewerWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorviewer_windows.moc"
