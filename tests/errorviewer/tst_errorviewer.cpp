// The error dialog with the program's application object: errors raised in
// handlers reach it with their message, reporter, version and the call stack
// of the raise; folding, copying, mailing, printing and ending the program.

#include "infrastructure/BackgroundWorker.h"
#include "infrastructure/KCallStack.h"
#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "platform/KPlatform.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "common/KBoxAnswer.h"
#include "errorviewer/ErrorDialogWatch.h"

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Line of the latest throw in KovraTestRaiseFromHandler, written just before it. The stack test
// compares it with the line number printed for the raising frame.
int gRaiseLine = 0;

// Named and never inlined, so that the stack must name them.
const int cRaiserLine = __LINE__ + 1;
Q_NEVER_INLINE void KovraTestRaiseFromHandler(const char *aMessage)
{
    // The throw must stay on the very next line: __LINE__ + 1 counts on it, so not even a comment
    // may come between the two. The signature is tied in the same way to the line of cRaiserLine
    // above it. Lines added before this one do no harm, because the expected distance is computed
    // from both numbers.
    gRaiseLine = __LINE__ + 1;
    throw std::runtime_error(aMessage);
}

// The raise happens inside the C++ library (std::__throw_out_of_range_fmt).
Q_NEVER_INLINE int KovraTestIndexOutOfRange(const std::vector<int> &aList)
{
    // An index equal to the size is one past the end for a list of any length. The test passes an
    // empty list, so index 0 meets size 0, and both zeros show up in the expected message.
    return aList.at(aList.size());
}

// A type from Qt's range for application events, so no event of Qt's own sets off the raise in
// TKFailingWidget. Other types go on to QWidget there.
const QEvent::Type cFailEvent = QEvent::Type(QEvent::User + 13);

// Also notes whether the error dialog was open behind each box.
class TKErrorBoxAnswer : public TKBoxAnswer {
public:
    using TKBoxAnswer::TKBoxAnswer;
    // Grows in step with Parents: entry i of both lists belongs to the same box.
    QList<bool> ErrorDialogOpenBehind;

protected:
    // Reads both facts while the box is still up. After the answer the error dialog may be closed
    // as well, and its visibility would say nothing about the moment the box was shown.
    void Seen(QMessageBox *aBox) override
    {
        ErrorDialogOpenBehind << (varErrorFrame && varErrorFrame->isVisible());
        Parents << aBox->parentWidget();
    }

public:
    // Not owned, and meant for comparing addresses only: a parent may be gone by the time the test
    // looks.
    QList<QWidget *> Parents;
};

// Throws straight out of event(), with no KRunHandler around it, so the error has to be caught by
// whatever delivers the event.
class TKFailingWidget : public QWidget {
    Q_OBJECT
public:
    static const int cEventLine = __LINE__ + 2;
protected:
    bool event(QEvent *aEvent) override
    {
        if (aEvent->type() == cFailEvent)
            KovraTestRaiseFromHandler("event handler failed"); // cEventLine + 3
        return QWidget::event(aEvent);
    }
};

// Starts nothing and keeps what it was asked to start, so that sending a report opens no mail
// program. A test puts it into the platform's processStarter and must put the saved one back.
class TKRecordingStarter : public kplatform::IProcessStarter {
public:
    // Reports success for every request. The callback passed as the last argument is dropped and
    // never called.
    kplatform::StartResult Start(const QString &aExecutable, const QString &aParameter, const QString &aWorkingFolder,
                                 bool aElevated, std::function<void()>) override
    {
        Calls << QStringList{aExecutable, aParameter, aWorkingFolder, aElevated ? "elevated" : "plain"};
        return {kplatform::StartStatus::Started, {}};
    }
    // One row for each call: executable, parameter, working folder, then "elevated" or "plain".
    QList<QStringList> Calls;
};

// An error with its stack, caught as a handler's caller would catch it.
// Never inlined: the stack must show it as a frame of its own.
Q_NEVER_INLINE std::exception_ptr RaisedError(const char *aMessage)
{
    try {
        KovraTestRaiseFromHandler(aMessage);
    } catch (...) {
        // The pointer keeps the exception alive after the handler is left, so the caller can pass
        // it to AppException later.
        return std::current_exception();
    }
    // Not reached, since the call above always throws; it only gives the function a return on
    // every path.
    return {};
}

const QRegularExpression cFrameLine(QStringLiteral(R"(^\[0x[0-9a-f]{16}\] (\?\?|\S.* \+ 0x[0-9a-f]+)$)"));

} // namespace

// The tests share the one dialog in varErrorFrame, so each has to leave it closed and its settings
// usable for the next. AppException returns only after the dialog is closed. A test therefore sets
// up its TKWhenShown first, lets that act on the open dialog from its timer, and checks the
// results afterwards.
class TstErrorViewer : public QObject {
    Q_OBJECT

private slots:
    // The dialog is made when the first error needs it, with what was set
    // before; later settings reach the made dialog at once.
    void initTestCase()
    {
        // Holds only while nothing has asked for the dialog yet, so it has to come before the
        // first KErrorFrame call. Qt Test runs initTestCase ahead of the other tests.
        QVERIFY(!varErrorFrame);
        KSetErrorContact(QStringLiteral("first@example.org"));
        TFormExceptionHandler *frame = KErrorFrame();
        QVERIFY(frame);
        QCOMPARE(KErrorFrame(), frame);
        QVERIFY(frame->memUser->toPlainText().contains(QStringLiteral("Contact Developer:- first@example.org")));
        // Also the contact the later tests count on, for instance in the expected mail link of
        // sendErrorReport.
        KSetErrorContact(QStringLiteral("kovra.launcher@kovra-launcher.example"));
        QVERIFY(!frame->memUser->toPlainText().contains(QStringLiteral("first@example.org")));
    }

    // Qt Test runs this before every test function and every data row.
    void init()
    {
        QVERIFY(KErrorFrame());
        // Drops a main form left by an earlier test, where it was a local widget that no longer
        // exists.
        KSetErrorMainForm(nullptr);
        // Makes an unexpected termination fail the test. It also replaces the handler of
        // terminateEndsOnceTheDialogIsClosed, which refers to local variables of that test.
        KSetErrorTerminateHandler([] { QFAIL("Terminate was not asked for"); });
    }

    void dialogIsMadeOnceWithItsTexts()
    {
        TFormExceptionHandler *dlg = varErrorFrame;
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Quarnel [Launcher]"));
        // Compared line by line and exactly, blanks at the end of a line included.
        QCOMPARE(dlg->memUser->toPlainText().split(QLatin1Char('\n')),
                 (QStringList{"A software error has occurred.", "Please note what you were doing and the ",
                              "message in the Details Section.", "", "We apologizes for any inconvenience ",
                              "caused.", "Contact Developer:- kovra.launcher@kovra-launcher.example", "",
                              "Press OK to continue"}));
        QVERIFY(dlg->memUser->isReadOnly());
        QVERIFY(dlg->btnOK->isDefault());
        QCOMPARE(dlg->btnEmail->text(), QStringLiteral("Send Error Report"));
        QCOMPARE(dlg->btnEmail->toolTip(), QStringLiteral("Send error report"));
        QCOMPARE(dlg->btnPrint->text(), QStringLiteral("Print"));
        QCOMPARE(dlg->btnTerminate->text(), QStringLiteral("Terminate"));
        QCOMPARE(dlg->lblVersionNumber->text(), QStringLiteral("Version Number:"));

        dlg->SetDeveloperContact(QStringLiteral("it-desk@example.org"));
        QCOMPARE(dlg->memUser->toPlainText().split(QLatin1Char('\n')).value(6),
                 QStringLiteral("Contact Developer:- it-desk@example.org"));
        QCOMPARE(dlg->MailLink(), QStringLiteral("mailto:it-desk@example.org?subject=Laucnher%20Exception%20Report"));
        // The dialog outlives this test, so the contact goes back to the one set in initTestCase.
        dlg->SetDeveloperContact(QStringLiteral("kovra.launcher@kovra-launcher.example"));
    }

    // "how" picks the way to the error: 0 a click handler, 1 the event handler of a widget, 2 a
    // click handler whose error starts inside the C++ library.
    void handlerErrorReachesTheDialog_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("raiser");
        QTest::newRow("button's click handler") << 0 << "handler failed" << "QPushButton" << "KovraTestRaiseFromHandler";
        QTest::newRow("widget's event handler") << 1 << "event handler failed" << "TKFailingWidget"
                                                << "KovraTestRaiseFromHandler";
        // The message is the wording of GNU's libstdc++ for at(0) on an empty vector; another
        // standard library words it differently.
        QTest::newRow("raised inside the C++ library")
            << 2 << "vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)" << "QPushButton"
            << "KovraTestIndexOutOfRange";
    }

    void handlerErrorReachesTheDialog()
    {
        QFETCH(int, how);
        QFETCH(QString, message);
        QFETCH(QString, sender);
        QFETCH(QString, raiser);

        QPushButton button(QStringLiteral("Go"));
        TKFailingWidget failing;
        // Qt does not support exceptions that pass through a signal's emission, so the handler's
        // body runs inside KRunHandler and the error does not leave the slot.
        connect(&button, &QPushButton::clicked, &button, [how] {
            KRunHandler([how] {
                if (how == 2)
                    KovraTestIndexOutOfRange({});
                else
                    KovraTestRaiseFromHandler("handler failed");
            });
        });
        button.show();
        failing.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        // Has to exist before the error is raised: the dialog opens inside the click or the event
        // delivery below, and that call comes back only once the dialog is closed.
        TKWhenShown when([](TFormExceptionHandler *aDlg) { aDlg->btnOK->click(); });
        if (how == 1) {
            // The event queue takes ownership of the event. sendPostedEvents then delivers just
            // this type to just this widget, at once, so the dialog has come and gone when the
            // call returns.
            QCoreApplication::postEvent(&failing, new QEvent(cFailEvent));
            QCoreApplication::sendPostedEvents(&failing, cFailEvent);
        } else {
            QTest::mouseClick(&button, Qt::LeftButton);
        }
        QVERIFY(when.Shown.Seen);
        QCOMPARE(when.Shown.Build, QStringLiteral("1.0.1.32"));
        const QStringList lines = when.Shown.Lines();
        QCOMPARE(lines.mid(0, 4), (QStringList{message, "Exception from class: " + sender,
                                               "Launcher Version: 1.0.1.32", QString()}));
        // The frames start at index 4, after the message, the class line, the version and an empty
        // line. Without a sender the class line is missing and they start at index 3.
        const QStringList frames = lines.mid(4);
        QVERIFY2(frames.size() >= 3, qPrintable(when.Shown.Technical));
        for (const QString &frame : frames)
            QVERIFY2(cFrameLine.match(frame).hasMatch(), qPrintable(frame));
        // The stack is the raise's, not the report's: the raising routine
        // comes before the handler and the event delivery.
        int raiserAt = -1;
        // Finds the first frame that names the raiser. The "::" in front comes from the unnamed
        // namespace, and the "(" behind keeps a longer name with the same beginning from matching.
        for (int i = 0; i < frames.size() && raiserAt < 0; ++i)
            if (frames[i].contains(QStringLiteral("::") + raiser + QLatin1Char('(')))
                raiserAt = i;
        QVERIFY2(raiserAt >= 0, qPrintable(when.Shown.Technical));
        // Before the raiser only the C++ library's own frames (its throw
        // helper, and checks the compiler did not inline), none of ours.
        for (int i = 0; i < raiserAt; ++i)
            QVERIFY2(frames[i].endsWith(QStringLiteral("] ??")) || frames[i].contains(QStringLiteral("] std::")),
                     qPrintable(when.Shown.Technical));
        // In the library case the throw happens in the library's own frames, so the raiser need
        // not come first and its line is not that of a throw.
        if (how != 2) {
            QCOMPARE(raiserAt, 0);
            // Its line, from the test's own debug information, with its
            // distance from the routine's first line.
            const QRegularExpression line(QStringLiteral(R"(\(Line (\d+), "tst_errorviewer\.cpp" \+ (\d+)\))"));
            const QRegularExpressionMatch m = line.match(frames[0]);
            QVERIFY2(m.hasMatch(), qPrintable(frames[0]));
            QCOMPARE(m.captured(1).toInt(), gRaiseLine);
            QCOMPARE(m.captured(2).toInt(), gRaiseLine - cRaiserLine);
        }
        if (how == 1) {
            // The handler's raising branch lies in code the compiler may move
            // away from the routine; the distance still counts from the
            // routine's first line.
            const QRegularExpression line(QStringLiteral(R"(TKFailingWidget::event\(QEvent\*\).* \(Line (\d+), "tst_errorviewer\.cpp" \+ (\d+)\))"));
            // Frame 0 is the raiser, so frame 1 is its caller, the event handler of the widget.
            const QRegularExpressionMatch m = line.match(frames.value(1));
            QVERIFY2(m.hasMatch(), qPrintable(frames.value(1)));
            QCOMPARE(m.captured(1).toInt(), TKFailingWidget::cEventLine + 3);
            QCOMPARE(m.captured(2).toInt(), 3);
        }
        // In all three cases the error starts below the application's event delivery, so notify
        // must appear somewhere in the stack.
        bool delivered = false;
        for (const QString &frame : frames)
            delivered = delivered || frame.contains(QStringLiteral("TKLauncherApplication::notify"));
        QVERIFY2(delivered, qPrintable(when.Shown.Technical));
        // No module names, in any form.
        QVERIFY(!when.Shown.Technical.contains(QStringLiteral(".so")));
        // The blank after the name matters: the frames may name the source file
        // tst_errorviewer.cpp, but not the program itself.
        QVERIFY(!when.Shown.Technical.contains(QStringLiteral("tst_errorviewer ")));
        // OK empties the details for the next error.
        QVERIFY(varErrorFrame->memTechnical->toPlainText().isEmpty());
        QVERIFY(!varErrorFrame->isVisible());
    }

    // The line's distance from its routine needs both names of the source
    // file to be seen as one, also in a build with relative file names.
    void sameSourceFile_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << "/src/a/Thing.cpp" << "/src/a/Thing.cpp" << true;
        // The second name resolves to /src/a/Thing.cpp. Without its leading steps the first is
        // src/a/Thing.cpp, which is the end of that path, so the two count as the same file.
        QTest::newRow("relative and joined") << "../../src/a/Thing.cpp" << "/b/t/../../src/a/Thing.cpp" << true;
        // The same pair swapped: the order of the arguments must not matter.
        QTest::newRow("joined and relative") << "/b/t/../../src/a/Thing.cpp" << "../../src/a/Thing.cpp" << true;
        QTest::newRow("steps in an absolute name") << "/src/x/../a/Thing.cpp" << "/src/a/Thing.cpp" << true;
        QTest::newRow("other folder") << "../../src/b/Thing.cpp" << "/b/t/../../src/a/Thing.cpp" << false;
        QTest::newRow("other file") << "/src/a/Thing.cpp" << "/src/a/Thing.h" << false;
        // Thing.cpp is the end of MyThing.cpp as text, but not as a whole path component.
        QTest::newRow("name ends another") << "../Thing.cpp" << "/src/a/MyThing.cpp" << false;
        // Two absolute names are complete, so an equal file name at the end is not enough.
        QTest::newRow("two absolute") << "/one/Thing.cpp" << "/two/Thing.cpp" << false;
    }
    void sameSourceFile()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(KSameSourceFile(a, b), same);
    }

    void errorWithoutSenderHasNoClassLine()
    {
        TKWhenShown when([](TFormExceptionHandler *aDlg) { aDlg->btnOK->click(); });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("no sender here"));
        QVERIFY(when.Shown.Seen);
        const QStringList lines = when.Shown.Lines();
        QCOMPARE(lines.mid(0, 3), (QStringList{"no sender here", "Launcher Version: 1.0.1.32", QString()}));
        QVERIFY2(lines.value(3).contains(QStringLiteral("KovraTestRaiseFromHandler(char const*)")),
                 qPrintable(when.Shown.Technical));
        // RaisedError has already returned when the dialog opens. Finding it in the text shows
        // that the stack was taken at the raise and not when AppException was called.
        QVERIFY2(lines.join('\n').contains(QStringLiteral("RaisedError(char const*)")), qPrintable(when.Shown.Technical));
    }

    void errorShownOutsideAnyHandlerHasNoClassLine()
    {
        // Caught by code that runs outside any event delivery.
        TKWhenShown when([](TFormExceptionHandler *aDlg) { aDlg->btnOK->click(); });
        KRunHandler([] { KovraTestRaiseFromHandler("before the loop"); });
        QVERIFY(when.Shown.Seen);
        QCOMPARE(when.Shown.Lines().mid(0, 3), (QStringList{"before the loop", "Launcher Version: 1.0.1.32", QString()}));
    }

    void detailsFoldAndUnfold()
    {
        TFormExceptionHandler *dlg = varErrorFrame;
        // Each height is the bottom edge of a marker label plus 29: a label at y 200 that is 10
        // high gives 239.
        const int folded = dlg->lblBottomRightOne->y() + dlg->lblBottomRightOne->height() + 29;
        const int unfolded = dlg->lblBottomRightTwo->y() + dlg->lblBottomRightTwo->height() + 29;
        // Amounts to the first label being less than 31 high, as its height plus 29 must stay
        // below 60. With the next check it makes sure that the two heights differ, or the
        // comparison of heights below would prove nothing.
        QVERIFY(folded < dlg->lblBottomRightOne->y() + 60);
        QVERIFY(unfolded >= dlg->lblBottomRightOne->y() + 60);
        QList<int> heights;
        QStringList captions;
        QList<bool> technicalShown;
        QList<bool> onScreen;
        TKWhenShown when([&](TFormExceptionHandler *aDlg) {
            // Each round notes the state and then clicks, so the three readings are folded,
            // unfolded, folded. The third click leaves the dialog unfolded when OK closes it.
            for (int i = 0; i < 3; ++i) {
                heights << aDlg->height();
                captions << aDlg->btnDetails->text();
                technicalShown << aDlg->memTechnical->isVisible();
                onScreen << aDlg->screen()->availableGeometry().contains(aDlg->frameGeometry());
                aDlg->btnDetails->click();
            }
            aDlg->btnOK->click();
        });
        dlg->AppException(static_cast<QObject *>(nullptr), RaisedError("fold"));
        QVERIFY(when.Shown.Seen);
        QCOMPARE(heights, (QList<int>{folded, unfolded, folded}));
        QCOMPARE(captions, (QStringList{"&Details >>", "&Details <<", "&Details >>"}));
        QCOMPARE(technicalShown, (QList<bool>{false, true, false}));
        // Unfolded, it still fits on the screen (it was centred folded).
        QVERIFY2(dlg->screen()->availableGeometry().height() >= unfolded, "the test screen is too small");
        QCOMPARE(onScreen, (QList<bool>{true, true, true}));
    }

    void nextErrorOpensFolded_data()
    {
        QTest::addColumn<int>("closeBy");
        QTest::newRow("OK") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Escape") << 2;
        QTest::newRow("Send Error Report") << 3;
    }

    void nextErrorOpensFolded()
    {
        QFETCH(int, closeBy);
        // Needed for the row that closes with Send Error Report, which would otherwise start a
        // real mail program. The box answer below serves the same row.
        auto starter = std::make_shared<TKRecordingStarter>();
        const auto saved = kplatform::Platform().processStarter;
        kplatform::Platform().processStarter = starter;
        TKBoxAnswer answer(QMessageBox::No);
        // Unfolds the dialog and moves the focus away from OK before closing, so that there is a
        // state the second error could wrongly inherit.
        TKWhenShown first([closeBy](TFormExceptionHandler *aDlg) {
            aDlg->btnDetails->click();
            aDlg->memUser->setFocus(); // the next error still starts on OK
            if (closeBy == 0)
                aDlg->btnOK->click();
            else if (closeBy == 1)
                aDlg->close();
            else if (closeBy == 2)
                QTest::keyClick(aDlg, Qt::Key_Escape);
            else
                aDlg->btnEmail->click();
        });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("first"));
        // Put back before the first check, because a failing check leaves the function at once.
        kplatform::Platform().processStarter = saved;
        QVERIFY(first.Shown.Seen);
        // Folded again as soon as it is closed, not only when the next error opens it.
        QCOMPARE(varErrorFrame->btnDetails->text(), QStringLiteral("&Details >>"));

        TKWhenShown second([](TFormExceptionHandler *aDlg) { aDlg->btnOK->click(); });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("second"));
        QVERIFY(second.Shown.Seen);
        QCOMPARE(second.Shown.Details, QStringLiteral("&Details >>"));
        QCOMPARE(second.Shown.Height, varErrorFrame->FoldedHeight());
        QCOMPARE(second.Shown.Lines().value(0), QStringLiteral("second"));
        QVERIFY(second.Shown.OkFocused);
    }

    void copyPutsTheTechnicalTextOnTheClipboard()
    {
        // A known text beforehand, so that what is found later can only come from the button.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QString copied;
        TKWhenShown when([&](TFormExceptionHandler *aDlg) {
            aDlg->btnCopyStackTrace->click();
            copied = QGuiApplication::clipboard()->text();
            aDlg->btnOK->click();
        });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("copy me"));
        QVERIFY(when.Shown.Seen);
        // Compared with the text noted at opening, since OK has emptied the field in the dialog by
        // now.
        QCOMPARE(copied, when.Shown.Technical);
        QVERIFY(copied.startsWith(QStringLiteral("copy me\nLauncher Version: 1.0.1.32\n\n[0x")));
    }

    void sendErrorReport_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("copied");
        QTest::newRow("No") << QMessageBox::No << false;
        QTest::newRow("Yes") << QMessageBox::Yes << true;
    }

    // Either answer must lead to the same mail link and the same result code; only the clipboard
    // differs.
    void sendErrorReport()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, copied);
        auto starter = std::make_shared<TKRecordingStarter>();
        const auto saved = kplatform::Platform().processStarter;
        kplatform::Platform().processStarter = starter;
        QGuiApplication::clipboard()->setText(QStringLiteral("the user's own text"));

        TKBoxAnswer box(answer);
        // Stays -1 if the dialog never reports that it finished.
        int result = -1;
        connect(varErrorFrame, &QDialog::finished, this, [&](int aResult) { result = aResult; });
        TKWhenShown when([](TFormExceptionHandler *aDlg) {
            aDlg->btnDetails->click();
            aDlg->btnEmail->click();
        });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("mail me"));
        // The dialog lives on after this test while the lambda refers to the local result, so the
        // connection must end here.
        disconnect(varErrorFrame, &QDialog::finished, this, nullptr);
        kplatform::Platform().processStarter = saved;

        QVERIFY(when.Shown.Seen);
        QCOMPARE(box.Texts, QStringList{"Do you want to copy error message to clipboard ?"});
        QCOMPARE(box.Icons, QList<QMessageBox::Icon>{QMessageBox::Question});
        QCOMPARE(box.DefaultButtons, QList<QMessageBox::StandardButton>{QMessageBox::Yes});
        QCOMPARE(QGuiApplication::clipboard()->text(), copied ? when.Shown.Technical : QStringLiteral("the user's own text"));
        // Exactly one start, not elevated, with the link in the place of the executable.
        QCOMPARE(starter->Calls,
                 (QList<QStringList>{{"mailto:kovra.launcher@kovra-launcher.example?subject=Laucnher%20Exception%20Report",
                                      "", "", "plain"}}));
        QCOMPARE(result, int(TFormExceptionHandler::mrClose));
    }

    void printRendersTheDialog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("error.pdf"));
        bool printed = false;
        bool okFocused = false;
        TKWhenShown when([&](TFormExceptionHandler *aDlg) {
            aDlg->btnDetails->click();
            // Prints to a PDF file, so the rendering is tested without a printer.
            QPrinter pdf(QPrinter::HighResolution);
            pdf.setOutputFormat(QPrinter::PdfFormat);
            pdf.setOutputFileName(file);
            printed = aDlg->PrintTo(pdf);
            // The button itself goes to the default printer: only pressed
            // where there is none, so that the test never prints for real.
            if (QPrinterInfo::defaultPrinter().isNull()) {
                // Takes the focus away from OK first; otherwise finding it there after printing
                // would prove nothing.
                aDlg->memTechnical->setFocus();
                if (aDlg->focusWidget() != aDlg->memTechnical)
                    return aDlg->btnOK->click(); // the check below fails
                aDlg->btnPrint->click();
                okFocused = aDlg->focusWidget() == aDlg->btnOK;
            } else {
                // With a default printer the button is not pressed, so the focus goes unchecked on
                // such a machine.
                okFocused = true;
            }
            aDlg->btnOK->click();
        });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("print me"));
        QVERIFY(when.Shown.Seen);
        QVERIFY(printed);
        QVERIFY(okFocused);
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        // Looks for the file header, a page object and a minimum size, as the rendered picture
        // itself is not compared.
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.contains("/Type /Page"));
        QVERIFY2(bytes.size() > 4000, QByteArray::number(bytes.size()).constData());
    }

    void mainWindowIsShownForTheDialogAndGivenBackItsVisibility_data()
    {
        QTest::addColumn<bool>("visibleBefore");
        QTest::newRow("hidden in the tray") << false;
        QTest::newRow("open") << true;
    }

    void mainWindowIsShownForTheDialogAndGivenBackItsVisibility()
    {
        QFETCH(bool, visibleBefore);
        QWidget mainForm;
        mainForm.setVisible(visibleBefore);
        varErrorFrame->SetMainForm(&mainForm);
        TKWhenShown when([](TFormExceptionHandler *aDlg) { aDlg->btnOK->click(); }, &mainForm);
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("window"));
        // The form is a local variable, so the dialog must let go of it before the test ends.
        varErrorFrame->SetMainForm(nullptr);
        QVERIFY(when.Shown.Seen);
        // True in both rows: a hidden main window is brought up for the dialog and hidden again
        // afterwards, an open one stays open.
        QVERIFY(when.Shown.MainVisible);
        QCOMPARE(mainForm.isVisible(), visibleBefore);
    }

    void okResetsTheBusyCursor()
    {
        // Override cursors form a stack. Two are pushed because a single restore would still leave
        // the wait cursor in force; the check at the end needs the stack to be empty.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        TKWhenShown when([](TFormExceptionHandler *aDlg) { aDlg->btnOK->click(); });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("busy"));
        QVERIFY(when.Shown.Seen);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void terminateEndsOnceTheDialogIsClosed()
    {
        int ended = 0;
        // Tells a click that was never reached (-1) from one after which nothing had ended yet
        // (0).
        int endedAtTheClick = -1;
        bool endedWhileOpen = false;
        varErrorFrame->SetTerminateHandler([&] {
            endedWhileOpen = varErrorFrame->isVisible();
            ++ended;
        });
        TKWhenShown when([&](TFormExceptionHandler *aDlg) {
            aDlg->btnDetails->click();
            aDlg->btnTerminate->click();
            // The click only records the request. The handler runs once the dialog is closed, so
            // the count is still 0 here and 1 after AppException has returned.
            endedAtTheClick = ended;
        });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("end it"));
        QVERIFY(when.Shown.Seen);
        QCOMPARE(endedAtTheClick, 0);
        QCOMPARE(ended, 1);
        QVERIFY(!endedWhileOpen);

        // The next error is not taken for a second request.
        ended = 0;
        TKWhenShown next([](TFormExceptionHandler *aDlg) { aDlg->btnOK->click(); });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("go on"));
        QVERIFY(next.Shown.Seen);
        QCOMPARE(ended, 0);
    }

    void workerErrorsGoToThePlainBox()
    {
        // Raised on the worker thread: the worker's plain box, not the dialog.
        TBackgroundWorker worker;
        worker.SetName(QStringLiteral("bkGndWorker"));
        worker.SetOnWork([](TBackgroundWorker *) { throw std::runtime_error("Disk full"); });
        {
            // Set up before the worker starts, and in a block of its own so that it is gone before
            // the second half, which expects the dialog instead of a box.
            TKErrorBoxAnswer box(QMessageBox::Ok);
            worker.Execute();
            worker.WaitFor();
            QCOMPARE(box.Texts, QStringList{"Disk full"});
            QCOMPARE(box.Icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
            QCOMPARE(box.ErrorDialogOpenBehind, QList<bool>{false});
        }
        // Work that ended in an error counts as cancelled.
        QVERIFY(worker.IsCancelled());

        // Raised by its handler on the user-interface thread: the dialog,
        // reported by the worker.
        worker.SetOnWork([](TBackgroundWorker *aW) { aW->ReportProgressWait(5); });
        worker.SetOnWorkProgress([](TBackgroundWorker *, int) { KovraTestRaiseFromHandler("progress failed"); });
        TKWhenShown when([](TFormExceptionHandler *aDlg) { aDlg->btnOK->click(); });
        // Runs the same worker a second time, so its earlier failure must not keep it from
        // starting.
        worker.Execute();
        worker.WaitFor();
        QVERIFY(when.Shown.Seen);
        QCOMPARE(when.Shown.Lines().mid(0, 2),
                 (QStringList{"progress failed", "Exception from class: TBackgroundWorker"}));
        QVERIFY2(when.Shown.Lines().value(4).contains(QStringLiteral("KovraTestRaiseFromHandler")),
                 qPrintable(when.Shown.Technical));
    }

    void errorWhileTheDialogIsOpenGetsAPlainBox()
    {
        TKErrorBoxAnswer box(QMessageBox::Ok);
        TKWhenShown when([](TFormExceptionHandler *aDlg) {
            // Raised from the watcher's own action, while the first error still holds the dialog
            // open. OK is clicked only after the box has been answered.
            KRunHandler([] { KovraTestRaiseFromHandler("second error"); });
            aDlg->btnOK->click();
        });
        varErrorFrame->AppException(static_cast<QObject *>(nullptr), RaisedError("first error"));
        QVERIFY(when.Shown.Seen);
        QCOMPARE(box.Texts, QStringList{"second error"});
        QCOMPARE(box.ErrorDialogOpenBehind, QList<bool>{true});
        // Over the error dialog, not behind it.
        QCOMPARE(box.Parents, QList<QWidget *>{varErrorFrame});
    }
};

int main(int argc, char *argv[])
{
    // The program's own application class instead of a plain QApplication: the tests look for its
    // notify in the stack. It has to exist before any widget is made.
    TKLauncherApplication app(argc, argv);
    TstErrorViewer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorviewer.moc"
