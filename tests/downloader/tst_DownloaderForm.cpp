/*
 * Runs the real download manager with its window on HTTP and local sources, then compares labels,
 * bars, failure list and target folder with what the run should leave. The source files are made
 * once and served by the loopback server, while each test or data row writes to a target folder of
 * its own. Download returns only when the run is over, so whatever must be seen or clicked
 * meanwhile is done by timers. The worker's error handlers are shared by the whole process and are
 * cleared after each test.
 */
#include "DownloaderFixture.h"
#include "LoopbackServer.h"
#include "maintenance/Kovra.UI.Downloader.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Gives the text of the assertion that aCall raises, or an empty string when it raises none. Other
// exceptions pass through and fail the test.
QString AssertionOf(const std::function<void()> &aCall)
{
    try {
        aCall();
    } catch (const EKAssertionFailed &e) {
        return e.Message().section(QStringLiteral(", line "), 0, 0);
    }
    return QString();
}

// Calls aStep every few milliseconds while a modal run is going on, until it
// returns true; the watch ends with the test that holds it.
std::unique_ptr<QTimer> WhileRunning(const std::function<bool()> &aStep)
{
    // The caller has to keep the returned pointer, as dropping it deletes the timer and ends the
    // watch. Whatever aStep captures by reference must outlive it, so the tests declare the watch
    // after those variables.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QTimer *t = timer.get();
    // The timer is also the context object, so the connection goes away with it. The step is held
    // by copy.
    QObject::connect(t, &QTimer::timeout, t, [t, aStep] {
        if (aStep())
            t->stop();
    });
    t->start();
    return timer;
}
} // namespace

// Qt Test calls initTestCase once, and init and cleanup around each test function and each of its
// data rows.
class TestDownloaderForm : public QObject {
    Q_OBJECT

    QTemporaryDir FRoot;
    QString FSource;
    QString FTarget;
    TLoopbackServer FServer;
    QWidget FOwner;

    QString Src(const QString &aName) const { return FSource + "/" + aName; }
    QString Dst(const QString &aName) const { return FTarget + "/" + aName; }

private slots:
    // The window speaks the user's locale as it comes; tests that need
    // another one set it and put it back.
    void initTestCase()
    {
        FSource = FRoot.filePath("source");
        QVERIFY(QDir().mkpath(FSource));
        QVERIFY(KWriteFile(Src("small.bin"), KTestContent(200000)));
        // 3145728 bytes are a little over 61 packets of 51200, which leaves the cancel tests
        // enough bar steps to click, go on and click again.
        QVERIFY(KWriteFile(Src("big.bin"), KTestContent(3 * 1024 * 1024, 'q')));
        QVERIFY(FServer.Start(FSource));
    }

    void init()
    {
        // A folder per test and row lets the checks compare the whole folder listing. The row
        // "size unknown" of oneItem gets "target-oneItem-size_unknown"; a test without rows has no
        // data tag and keeps the short name.
        FTarget = FRoot.filePath(QStringLiteral("target-%1").arg(QTest::currentTestFunction()));
        if (QTest::currentDataTag())
            FTarget += QStringLiteral("-%1").arg(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(FTarget));
    }

    void cleanup()
    {
        // Handlers set by the tests capture local variables by reference. Clearing them here works
        // also when a failed check has left the test early.
        TBackgroundWorker::SetWorkErrorHandler(nullptr);
        TBackgroundWorker::SetEventErrorHandler(nullptr);
    }

    void assertions()
    {
        // This assertion carries its own text, unlike the ones below, which share the general
        // "Assertion failure".
        QCOMPARE(AssertionOf([] { TKDownloadManager manager(nullptr); }),
                 QStringLiteral("Owner cannot be nil (Kovra.UI.Downloader"));
        TKDownloadManager manager(&FOwner);
        // The one valid item, which the calls below collide with. Nothing is fetched, since
        // Download is not called.
        manager.Add("http://127.0.0.1/a", Dst("a"));
        const QString failure = QStringLiteral("Assertion failure (Kovra.UI.Downloader");
        // In turn: empty URL, empty target, a URL already listed, a target already listed. The
        // count afterwards shows that a refused Add leaves the list as it was.
        QCOMPARE(AssertionOf([&] { manager.Add("", Dst("b")); }), failure);
        QCOMPARE(AssertionOf([&] { manager.Add("http://127.0.0.1/b", ""); }), failure);
        QCOMPARE(AssertionOf([&] { manager.Add("http://127.0.0.1/a", Dst("b")); }), failure);
        QCOMPARE(AssertionOf([&] { manager.Add("http://127.0.0.1/b", Dst("a")); }), failure);
        QCOMPARE(manager.GetItems().size(), 1);
        QCOMPARE(AssertionOf([&] { TFormDownloader form(&FOwner, nullptr); }), failure);
    }

    void windowAsCreated()
    {
        TKDownloadManager manager(&FOwner);
        QCOMPARE(manager.GetCaption(), QStringLiteral("Download Manager"));
        QCOMPARE(manager.GetPacketSize(), 51200);
        QCOMPARE(manager.GetOwnerForm(), &FOwner);
        // The same window that Download shows later, so tests can fetch it first and read its
        // labels during and after the run.
        TFormDownloader *form = manager.GetDialog();
        QCOMPARE(form->parentWidget(), &FOwner);
        QCOMPARE(form->lblTitle->text(), QStringLiteral("Downloading file(s)"));
        QVERIFY(form->lblTitle->font().bold());
        QCOMPARE(form->lblText->text(), QStringLiteral("Please wait . . . !"));
        QCOMPARE(form->lblText->toolTip(), QStringLiteral("Copy to clipboard"));
        QVERIFY(form->lblFileIndex->font().italic());
        QCOMPARE(form->btnCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(form->size(), QSize(400, 180));
        QCOMPARE(form->pbAll->width(), 120);
        QVERIFY(!form->Paused());
        manager.SetCaption("Update");
        // Set after the window exists, so this checks that the caption reaches an open dialog too.
        QCOMPARE(form->windowTitle(), QStringLiteral("Update"));
        QVERIFY(!manager.IsDownloading());
    }

    void oneItem_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<qint64>("size");
        QTest::newRow("http") << "/files/small.bin" << "100 percent downloaded [0.20MB/0.20MB]" << qint64(200000);
        // The size request learns 100000 bytes but 200000 arrive: the line stops at 100 percent
        // and 0.10MB, yet the whole file is kept.
        QTest::newRow("more sent than announced") << "/bigger/small.bin" << "100 percent downloaded [0.10MB/0.10MB]"
                                                  << qint64(100000);
        // With no length to go by, the total stays 0.00MB, the percentage 0 and the size -1,
        // though the file arrives whole.
        QTest::newRow("size unknown") << "/nolength/small.bin" << "0 percent downloaded [0.20MB/0.00MB]" << qint64(-1);
        QTest::newRow("file url") << "file://" << "100 percent downloaded [0.20MB/0.20MB]" << qint64(200000);
        QTest::newRow("plain path") << "" << "100 percent downloaded [0.20MB/0.20MB]" << qint64(200000);
    }
    void oneItem()
    {
        QFETCH(QString, url);
        QFETCH(QString, lastLine);
        QFETCH(qint64, size);
        // The expected lines are written with a point, and their only points are decimal ones.
        lastLine.replace('.', QLocale().decimalPoint()); // the user's decimal separator
        const QString address = url.startsWith('/') ? FServer.Url(url) : url + Src("small.bin");
        TKDownloadManager manager(&FOwner);
        manager.Add(address, Dst("out.bin"));
        QStringList lines;
        TFormDownloader *form = manager.GetDialog();
        // Notes each new text of the percent label. The step returns false throughout, so it keeps
        // looking until the test ends.
        const auto watch = WhileRunning([&] {
            if (lines.isEmpty() || lines.last() != form->lblPercentDone->text())
                lines << form->lblPercentDone->text();
            return false;
        });
        QVERIFY(manager.Download());
        QVERIFY(!manager.IsDownloading());
        // isHidden rather than isVisible: the window is closed by now, so isVisible would be false
        // for each child, whether or not it had been hidden.
        QVERIFY(form->pbAll->isHidden());
        QVERIFY(form->lblFileIndex->isHidden());
        QCOMPARE(form->lblText->text(), address);
        QCOMPARE(form->lblPercentDone->text(), lastLine);
        // Holds in each row, also when the size is unknown.
        QCOMPARE(form->pbMain->value(), form->pbMain->maximum());
        QCOMPARE(KReadFile(Dst("out.bin")), KReadFile(Src("small.bin")));
        QCOMPARE(manager.FailedItems(), QStringList());
        QCOMPARE(manager.URL(), address);
        QCOMPARE(manager.FileName(), Dst("out.bin"));
        // What the size request learned (a local file's size straight from disk).
        QCOMPARE(manager.FileSize(), size);
        // The first word is the percentage, as in "100 percent downloaded".
        for (const QString &line : lines) // never more than 100
            QVERIFY2(line.startsWith("Connecting") || line.section(' ', 0, 0).toInt() <= 100, qPrintable(line));
    }

    // A file over 1000 MB: the amounts carry the locale's decimal separator
    // and never a group separator, also in locales that group thousands.
    void percentLineOfALargeFile_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("line");
        QTest::newRow("the user's locale") << "" << "0 percent downloaded [0.20MB/1992.16MB]";
        QTest::newRow("en_US") << "en_US" << "0 percent downloaded [0.20MB/1992.16MB]";
        QTest::newRow("de_DE") << "de_DE" << "0 percent downloaded [0,20MB/1992,16MB]";
    }
    void percentLineOfALargeFile()
    {
        QFETCH(QString, locale);
        QFETCH(QString, line);
        // Keeps a copy of the default locale, to be put back after the run.
        const QLocale previous;
        if (locale.isEmpty())
            line.replace('.', QLocale().decimalPoint());
        else
            QLocale::setDefault(QLocale(locale));
        // Announced as 2,000,000,000 bytes; what comes is the small file, so
        // the item ends short of its size and leaves no file.
        const QString url = FServer.Url("/announce/2000000000/small.bin");
        TKDownloadManager manager(&FOwner);
        manager.Add(url, Dst("out.bin"));
        const bool done = manager.Download();
        // Put back before the first check, because a failing check returns at once and would leave
        // the row's locale to later tests. The label was already filled during the run.
        QLocale::setDefault(previous);
        QVERIFY(done);
        TFormDownloader *form = manager.GetDialog();
        // 2000000000 / 51200 is 39062.5, and the bar takes 39062. The line's total agrees with
        // 39062 packets of 0.051MB, or 1992.162, and its 0.20MB with four of them, 0.204.
        QCOMPARE(form->pbMain->maximum(), 39062);
        QCOMPARE(form->lblPercentDone->text(), line);
        // An item that ends short is listed as failed with its reason, while the run itself still
        // counts as done.
        QCOMPARE(manager.FailedItems(), QStringList{url});
        QCOMPARE(manager.Failure(url).Reason, QStringLiteral("The transfer ended after 200000 of 2000000000 bytes."));
        QCOMPARE(KFolderEntries(FTarget), QStringList());
    }

    void twoItemsShowTheFileCounter()
    {
        TKDownloadManager manager(&FOwner);
        // Added first but run second, since "file:" sorts before "http:".
        manager.Add(FServer.Url("/files/small.bin"), Dst("a.bin"));
        manager.Add("file://" + Src("big.bin"), Dst("b.bin"));
        QVERIFY(manager.Download());
        TFormDownloader *form = manager.GetDialog();
        QVERIFY(!form->pbAll->isHidden());
        QVERIFY(!form->lblFileIndex->isHidden());
        QCOMPARE(form->lblFileIndex->text(), QStringLiteral("Downloading file 2 of 2"));
        QCOMPARE(form->pbAll->value(), 2);
        QCOMPARE(form->pbAll->maximum(), 2);
        // The items run in the order of their URLs: the HTTP one came last.
        QCOMPARE(manager.URL(), FServer.Url("/files/small.bin"));
        // The main bar is set anew for each item, so it ends with the packets of the small file
        // and not those of big.bin.
        QCOMPARE(form->pbMain->maximum(), KPacketCount(200000));
        QCOMPARE(manager.FileSize(), qint64(200000));
        QCOMPARE(KReadFile(Dst("a.bin")), KReadFile(Src("small.bin")));
        QCOMPARE(KReadFile(Dst("b.bin")), KReadFile(Src("big.bin")));
    }

    void cancelAskedTwice()
    {
        TKDownloadManager manager(&FOwner);
        const QString slow = FServer.Url("/slow/big.bin");
        // "/files/" sorts before "/slow/", so this item is complete before the slow one starts and
        // must survive the cancel.
        manager.Add(FServer.Url("/files/small.bin"), Dst("a.bin"));
        manager.Add(slow, Dst("b.bin"));
        TFormDownloader *form = manager.GetDialog();
        QStringList questions;
        // Where the bar stood at the first No. The second click waits for three more steps, which
        // proves that the download went on.
        int valueAtNo = -1;
        // Takes the place of the message box: false means No, true means Yes. The state is noted
        // first, to show that transfer and bars are paused while the question is open.
        form->SetCancelQuestion([&](TFormDownloader *aForm) {
            questions << QStringLiteral("paused=%1 bars=%2").arg(aForm->Paused()).arg(aForm->BarsPaused());
            if (questions.size() == 1) {
                valueAtNo = aForm->pbMain->value();
                return false; // No: goes on from where it paused
            }
            return true;
        });
        int clicks = 0;
        const auto watch = WhileRunning([&] {
            // Until the second item is shown there is nothing to click; the result only says
            // whether both clicks are done.
            if (!form->isVisible() || form->lblFileIndex->text() != "Downloading file 2 of 2")
                return clicks == 2;
            if ((clicks == 0 && form->pbMain->value() >= 3) || (clicks == 1 && form->pbMain->value() >= valueAtNo + 3)) {
                ++clicks;
                form->btnCancel->click();
                // click() has already run the question and its answer, so the pause must be over
                // here. The extra entry would break the comparison of questions below.
                if (clicks == 1 && (form->Paused() || form->BarsPaused()))
                    questions << "still paused after No";
            }
            return clicks == 2;
        });
        // A cancelled run returns false, unlike one that merely skipped items.
        QVERIFY(!manager.Download());
        QCOMPARE(questions, (QStringList{"paused=1 bars=1", "paused=1 bars=1"}));
        QVERIFY(!manager.IsDownloading());
        QVERIFY(!form->isVisible());
        QCOMPARE(KReadFile(Dst("a.bin")), KReadFile(Src("small.bin")));
        QCOMPARE(KFolderEntries(FTarget), QStringList{"a.bin"});
        QCOMPARE(manager.FailedItems(), QStringList{slow});
    }

    // The question box itself, as the user meets it: a warning whose default
    // button is No, so Enter goes on with the download; Yes stops it.
    void cancelAsksTheRealQuestion()
    {
        TKDownloadManager manager(&FOwner);
        const QString slow = FServer.Url("/slow/big.bin");
        manager.Add(slow, Dst("b.bin"));
        TFormDownloader *form = manager.GetDialog();
        QStringList boxes;
        int valueAtNo = -1;
        // The box needs a timer of its own, because the watch below is still inside click() while
        // the box is open.
        QTimer boxWatch;
        boxWatch.setInterval(5);
        connect(&boxWatch, &QTimer::timeout, this, [&] {
            // The cast gives null for any other modal widget, so ticks without an open question do
            // nothing.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Packs all that matters about the box into one string, with each condition as 0 or 1,
            // so one comparison covers text, icon, buttons, default, parent and pause.
            boxes << QStringLiteral("%1|warning=%2|buttons=%3|default No=%4|parent=%5|paused=%6")
                         .arg(box->text())
                         .arg(box->icon() == QMessageBox::Warning)
                         .arg(box->standardButtons() == (QMessageBox::Yes | QMessageBox::No))
                         .arg(box->defaultButton() == box->button(QMessageBox::No))
                         .arg(box->parentWidget() == form)
                         .arg(form->Paused() && form->BarsPaused());
            // The first box gets Enter and so its default button, the second an explicit Yes.
            if (boxes.size() == 1) {
                valueAtNo = form->pbMain->value();
                QTest::keyClick(box, Qt::Key_Return); // the default answer
            } else {
                box->button(QMessageBox::Yes)->click();
            }
        });
        boxWatch.start();
        int clicks = 0;
        const auto watch = WhileRunning([&] {
            if (!form->isVisible())
                return false;
            // The first click waits for two steps of the bar. The second also needs valueAtNo set,
            // so it cannot come before the first box was answered, and then two steps more.
            if ((clicks == 0 && form->pbMain->value() >= 2) ||
                (clicks == 1 && valueAtNo >= 0 && form->pbMain->value() >= valueAtNo + 2)) {
                ++clicks;
                form->btnCancel->click(); // returns once the box is answered
            }
            return clicks == 2;
        });
        QVERIFY(!manager.Download());
        const QString asked = "Do you want to cancel downloading ?|warning=1|buttons=1|default No=1|parent=1|paused=1";
        QCOMPARE(boxes, (QStringList{asked, asked}));
        QCOMPARE(clicks, 2);
        QVERIFY(!manager.IsDownloading());
        QCOMPARE(manager.FailedItems(), QStringList{slow});
        QCOMPARE(KFolderEntries(FTarget), QStringList());
    }

    void closeRefusedWhileRunning()
    {
        TKDownloadManager manager(&FOwner);
        manager.Add(FServer.Url("/slow/big.bin"), Dst("b.bin"));
        TFormDownloader *form = manager.GetDialog();
        QStringList refused;
        const auto watch = WhileRunning([&] {
            // Two steps on the bar show that the transfer is truly under way before the window is
            // asked to close.
            if (!form->isVisible() || form->pbMain->value() < 2)
                return false;
            // Tries both ways out, close() and Escape. The window must stay, and the run must
            // still deliver the whole file.
            form->close();
            QTest::keyClick(form, Qt::Key_Escape);
            refused << QStringLiteral("visible=%1 running=%2").arg(form->isVisible()).arg(manager.IsDownloading());
            return true;
        });
        QVERIFY(manager.Download());
        QCOMPARE(refused, QStringList{"visible=1 running=1"});
        QCOMPARE(KReadFile(Dst("b.bin")), KReadFile(Src("big.bin")));
    }

    void missingItemIsSkippedAndReported()
    {
        QStringList reported;
        TBackgroundWorker::SetEventErrorHandler([&](TBackgroundWorker *, std::exception_ptr aError) {
            reported << TBackgroundWorker::ExceptionMessage(aError);
        });
        TKDownloadManager manager(&FOwner);
        const QString missing = FServer.Url("/files/missing.bin");
        manager.Add(missing, Dst("missing.bin"));
        // Sorts after missing.bin, so its arrival shows that the run goes on past a failed item.
        manager.Add(FServer.Url("/files/small.bin"), Dst("a.bin"));
        QVERIFY(manager.Download()); // the described result: skipped items do not fail the run
        QCOMPARE(manager.FailedItems(), QStringList{missing});
        QCOMPARE(KFolderEntries(FTarget), QStringList{"a.bin"});
        // The size request's error goes to the unhandled-error dialog.
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported.first().contains("404"), qPrintable(reported.first()));
    }

    void targetThatCannotBeCreated()
    {
        QStringList shown;
        TBackgroundWorker::SetWorkErrorHandler([&](TBackgroundWorker *, const QString &aMessage) { shown << aMessage; });
        TKDownloadManager manager(&FOwner);
        // The parent folder does not exist, so the file cannot be created. Unlike a missing
        // source, this ends the run with false and one message from the worker.
        manager.Add("file://" + Src("small.bin"), FTarget + "/missing folder/a.bin");
        QVERIFY(!manager.Download());
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith("Cannot create file"), qPrintable(shown.first()));
        QVERIFY(!manager.IsDownloading());
    }

    void labelClickCopiesTheUrl()
    {
        TKDownloadManager manager(&FOwner);
        TFormDownloader *form = manager.GetDialog();
        // The click copies whatever the label shows, so a text set by hand is enough and no
        // download is needed.
        form->lblText->setText("http://127.0.0.1/x.zip");
        QTest::mouseClick(form->lblText, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1/x.zip"));
    }
};

// With Qt Widgets this creates a QApplication, which the windows and the clipboard need. The moc
// file is included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDownloaderForm)
#include "tst_DownloaderForm.moc"
