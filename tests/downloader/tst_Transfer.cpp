/*
 * Runs downloads and local file copies against a server on the loopback address and checks the
 * bytes, results, reports and leftover files. Two levels are exercised: KTransferOne moves one
 * item under the callbacks of a TKTransferControl, while TTransferRun takes a list of items
 * through a worker and records progress, shown errors and cancellation. Pure helpers such as
 * KPacketCount, KPercentLine, KRequestUrl and KLimitProtocols are checked by tables of input and
 * expected output. The tests share one source folder, filled once before the server starts, and
 * init() gives each test row an empty target folder of its own. Run() also returns true for
 * cancelled runs, so tests look at Cancelled and at the item results separately.
 */
#include "DownloaderFixture.h"
#include "LoopbackServer.h"

#include <QTcpServer>
#include <QUrl>

#include <curl/curl.h>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using TItems = QVector<QPair<QString, QString>>;

namespace {
// The reports of a run in short: per item "-2 (rising counts up to N) -1", then
// "-1" at the end. Counts in between may be skipped (reports are spaced out),
// but they only ever rise, and the last count of an item is always reported.
QString ProgressShape(const QList<int> &aProgress)
{
    // For the reports -2, 1, 3, 4, -1, -1 the result is "-2 4 -1 -1": counts collapse to the last
    // one before the next negative marker. Counts that no marker follows do not show up in the
    // shape.
    QStringList shape;
    int last = 0;
    bool rising = true;
    for (int value : aProgress) {
        if (value >= 0) {
            // A count must exceed the one before it, so a repeated value fails too. As last starts
            // at 0 for each item, a reported count of 0 also fails; an item without data must
            // report no count at all.
            rising = rising && value > last;
            last = value;
            continue;
        }
        if (last > 0)
            shape << QString::number(last);
        // Counts start afresh with each item, so the first count of the next item is not compared
        // with the last of this one.
        last = 0;
        shape << QString::number(value);
    }
    return rising ? shape.join(' ') : QStringLiteral("counts not rising: ") + shape.join(' ');
}
// Builds the expected text from packet totals, for comparison with the recorded reports above. {1,
// 4} gives "-2 1 -1 -2 4 -1 -1", and {0} gives "-2 -1 -1". A braced list of numbers selects this
// overload.
QString ProgressShape(std::initializer_list<int> aPacketsPerItem)
{
    QStringList shape;
    for (int packets : aPacketsPerItem) {
        shape << "-2";
        if (packets > 0)
            shape << QString::number(packets);
        shape << "-1";
    }
    // One more -1 closes the whole run, after the -1 of its last item.
    shape << "-1";
    return shape.join(' ');
}
} // namespace

// Qt Test calls the private slots by name: a slot ending in _data supplies the rows for the slot
// of the same name without that ending. Renaming one of the two breaks the pair.
class TestTransfer : public QObject {
    Q_OBJECT

    QTemporaryDir FRoot;
    QString FSource; // served by the loopback server
    // Set anew by init(), so Dst() gives valid paths only from within a running test.
    QString FTarget;
    // Declared after FRoot, so it is destroyed first and the folder it serves from outlives it.
    TLoopbackServer FServer;

    QString Src(const QString &aName) const { return FSource + "/" + aName; }
    QString Dst(const QString &aName) const { return FTarget + "/" + aName; }

private slots:
    // Runs once before all tests. Later tests rely on these sizes: 200000 bytes make 4 packets of
    // 51200, 5000 make 1, 60000 make 2, and 2 MiB are large enough to pause or cancel midway.
    void initTestCase()
    {
        QVERIFY(FRoot.isValid());
        FSource = FRoot.filePath("source");
        QVERIFY(QDir().mkpath(FSource));
        QVERIFY(KWriteFile(Src("small.bin"), KTestContent(200000)));
        QVERIFY(KWriteFile(Src("other.bin"), KTestContent(5000, 'k')));
        QVERIFY(KWriteFile(Src("empty.bin"), QByteArray()));
        QVERIFY(KWriteFile(Src("big.bin"), KTestContent(2 * 1024 * 1024, 'q')));
        QVERIFY(KWriteFile(Src("name with spaces ä.bin"), KTestContent(60000, 'x')));
        QVERIFY(FServer.Start(FSource));
    }

    // Runs before each test function and again before each of its rows. A failed check here keeps
    // the test itself from running.
    void init()
    {
        // The row "http, no length" of downloadsOneItem gets the folder
        // "target-downloadsOneItem-http,_no_length". Tests without rows have a null data tag and
        // keep the name of the function alone.
        FTarget = FRoot.filePath(QStringLiteral("target-%1").arg(QTest::currentTestFunction()));
        if (QTest::currentDataTag())
            FTarget += QStringLiteral("-%1").arg(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
        // Many tests compare the full listing of this folder, so nothing from an earlier run of
        // the same row may remain. The call also succeeds when the folder does not exist yet.
        QDir(FTarget).removeRecursively();
        QVERIFY(QDir().mkpath(FTarget));
    }

    // The count is size / 51200, rounded to the nearest whole number with halves going to the even
    // neighbour: 76800 is 1.5 packets and gives 2, 128000 is 2.5 and gives 2 as well. An unknown
    // size of -1 counts as 0 packets.
    void packetCount_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("packets");
        QTest::newRow("unknown") << qint64(-1) << 0;
        QTest::newRow("empty") << qint64(0) << 0;
        QTest::newRow("under half a packet") << qint64(25599) << 0;
        QTest::newRow("half a packet rounds to even 0") << qint64(25600) << 0;
        QTest::newRow("just over half") << qint64(25601) << 1;
        QTest::newRow("one packet") << qint64(51200) << 1;
        QTest::newRow("one and a half rounds to even 2") << qint64(76800) << 2;
        QTest::newRow("two and a half rounds to even 2") << qint64(128000) << 2;
        // 1000000000 / 51200 is 19531.25, which rounds down.
        QTest::newRow("one gigabyte") << qint64(1000000000) << 19531;
        // 2^50 / 51200 is about 2.2e10, far above INT_MAX, so the expected count is held at
        // INT_MAX instead of wrapping.
        QTest::newRow("beyond int range") << (qint64(1) << 50) << int(INT_MAX);
    }
    void packetCount()
    {
        QFETCH(qint64, size);
        QFETCH(int, packets);
        QCOMPARE(KPacketCount(size), packets);
    }

    // The expected texts count 0.051 MB per packet: 40 packets show as 2.04MB and 20 as 1.02MB.
    // The percentage is cut off, not rounded, so 10000 of 39062 packets, 25.6 percent, shows as
    // 25.
    void percentLine_data()
    {
        QTest::addColumn<qint64>("read");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("line");
        QTest::newRow("start") << qint64(0) << 40 << "C" << 0 << "0 percent downloaded [0.00MB/2.04MB]";
        QTest::newRow("half") << qint64(20) << 40 << "C" << 50 << "50 percent downloaded [1.02MB/2.04MB]";
        QTest::newRow("integer division") << qint64(1) << 3 << "C" << 33 << "33 percent downloaded [0.05MB/0.15MB]";
        // A server may send more than it announced. Both the percentage and the amount read stop
        // at the maximum, so 50 of 40 reads as 40 of 40.
        QTest::newRow("more packets than announced") << qint64(50) << 40 << "C" << 100
                                                     << "100 percent downloaded [2.04MB/2.04MB]";
        // With a maximum of 0 there is nothing to divide by, so the percentage stays 0. The amount
        // read is not capped in this case: 7 * 0.051 is 0.357, shown as 0.36.
        QTest::newRow("no expected count") << qint64(7) << 0 << "C" << 0 << "0 percent downloaded [0.36MB/0.00MB]";
        QTest::newRow("nothing known") << qint64(0) << 0 << "C" << 0 << "0 percent downloaded [0.00MB/0.00MB]";
        // The read count does not fit in 32 bits, and neither would the maximum times 100, so the
        // arithmetic has to be wider than int. Capped at 2000000000 packets, the amount is
        // 102000000.00MB.
        QTest::newRow("no overflow") << qint64(3000000000LL) << 2000000000 << "C" << 100
                                     << "100 percent downloaded [102000000.00MB/102000000.00MB]";
        QTest::newRow("decimal comma") << qint64(20) << 40 << "de_DE" << 50 << "50 percent downloaded [1,02MB/2,04MB]";
        // Over 1000 MB: locales that group thousands must not do it here.
        QTest::newRow("2 GB, en_US") << qint64(10000) << 39062 << "en_US" << 25
                                     << "25 percent downloaded [510.00MB/1992.16MB]";
        QTest::newRow("2 GB, de_DE") << qint64(10000) << 39062 << "de_DE" << 25
                                     << "25 percent downloaded [510,00MB/1992,16MB]";
        QTest::newRow("2 GB, hi_IN") << qint64(10000) << 39062 << "hi_IN" << 25
                                     << "25 percent downloaded [510.00MB/1992.16MB]";
        QTest::newRow("no overflow, en_US") << qint64(3000000000LL) << 2000000000 << "en_US" << 100
                                            << "100 percent downloaded [102000000.00MB/102000000.00MB]";
        // The user's locale as it comes ("." below stands for its decimal separator).
        QTest::newRow("2 GB, the user's locale") << qint64(10000) << 39062 << "" << 25
                                                 << "25 percent downloaded [510.00MB/1992.16MB]";
    }
    void percentLine()
    {
        QFETCH(qint64, read);
        QFETCH(int, maximum);
        QFETCH(QString, locale);
        QFETCH(int, percent);
        QFETCH(QString, line);
        QCOMPARE(KPercentDone(read, maximum), percent);
        // A row that names no locale goes through the two-argument call, which picks the locale
        // itself. The only dots in the expected line are its two decimal separators, so replacing
        // every dot is enough to adapt it.
        if (locale.isEmpty()) {
            line.replace('.', QLocale().decimalPoint());
            QCOMPARE(KPercentLine(read, maximum), line);
        } else {
            QCOMPARE(KPercentLine(read, maximum, QLocale(locale)), line);
        }
    }

    // Bytes that may not stand in a URL become %XX, while escapes already present are kept, so an
    // encoded address is not encoded twice. A percent sign counts as an escape only when two hex
    // digits follow: "a%2.bin" has one, hence "a%252.bin".
    void requestUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("plain") << "http://h/files/a.bin" << QByteArray("http://h/files/a.bin");
        QTest::newRow("blanks") << "http://h/my files/a b.bin" << QByteArray("http://h/my%20files/a%20b.bin");
        QTest::newRow("escapes kept") << "http://h/a%20b%2Fc.bin" << QByteArray("http://h/a%20b%2Fc.bin");
        QTest::newRow("lone percent") << "http://h/100%.bin" << QByteArray("http://h/100%25.bin");
        QTest::newRow("percent and one digit") << "http://h/a%2.bin" << QByteArray("http://h/a%252.bin");
        QTest::newRow("percent and no hex") << "http://h/a%zz.bin" << QByteArray("http://h/a%25zz.bin");
        // Spelled as bytes: C3 A4 is the UTF-8 form of the letter, and each byte gets its own
        // escape. A \x escape takes in every hex digit that follows, so it matters that the next
        // character here is a dot.
        QTest::newRow("umlaut as UTF-8") << QString::fromUtf8("http://h/\xc3\xa4.bin") << QByteArray("http://h/%C3%A4.bin");
        // Left as it is, the # would start a fragment, which is not sent to a server, and the
        // request would ask for "build" only.
        QTest::newRow("hash is part of the name") << "http://h/build#2.zip" << QByteArray("http://h/build%232.zip");
        QTest::newRow("query kept") << "http://h/get?id=3&n=a b" << QByteArray("http://h/get?id=3&n=a%20b");
        QTest::newRow("characters a URL may not hold")
            << "http://h/a\"<>\\^`{|}[].bin" << QByteArray("http://h/a%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D.bin");
        QTest::newRow("control characters") << "http://h/a\tb\n.bin" << QByteArray("http://h/a%09b%0A.bin");
        QTest::newRow("allowed punctuation") << "https://u:p@h:8080/a-b_c.d~e!$&'()*+,;=:@/x"
                                             << QByteArray("https://u:p@h:8080/a-b_c.d~e!$&'()*+,;=:@/x");
        QTest::newRow("host only") << "http://h" << QByteArray("http://h");
    }
    void requestUrl()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, sent);
        QCOMPARE(KRequestUrl(url), sent);
    }

    // The limit to http and https fails closed: a library that takes neither
    // form of an option leaves no usable handle.
    void protocolLimit_data()
    {
        QTest::addColumn<QString>("refused"); // options the library refuses
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QString>("calls");
        QTest::newRow("text form") << "" << true << "protocols:list redirect:list";
        // Each option is tried in its text form first and as a bit mask only after that was
        // refused. Both options have to be accepted in one form or the other.
        QTest::newRow("bit mask only") << "protocols:list redirect:list" << true
                                       << "protocols:list protocols:mask redirect:list redirect:mask";
        QTest::newRow("redirect limit refused") << "redirect:list redirect:mask" << false
                                                << "protocols:list redirect:list redirect:mask";
        // Once both forms of the protocol option are refused the result is settled, so the
        // redirect option is not tried at all.
        QTest::newRow("protocol limit refused") << "protocols:list protocols:mask" << false
                                                << "protocols:list protocols:mask";
    }
    // The lambda takes the place of the library's option setter: it notes each call and refuses
    // those listed in the row. The order of the calls is therefore checked along with the result.
    void protocolLimit()
    {
        QFETCH(QString, refused);
        QFETCH(bool, limited);
        QFETCH(QString, calls);
        QStringList made;
        const bool result = KLimitProtocols([&](eTProtocolOption aOption, const char *aList, long aMask) {
            // The list pointer tells the two forms apart: it is null when the bit mask is being
            // passed.
            const QString call = QStringLiteral("%1:%2").arg(
                aOption == eTProtocolOption::epoProtocols ? "protocols" : "redirect", aList ? "list" : "mask");
            made << call;
            // QCOMPARE leaves by a plain return on failure, which does not fit a lambda that
            // returns bool. The inner lambda, called on the spot, returns nothing and takes that
            // return; the failure is still recorded.
            if (aList)
                [&] { QCOMPARE(QByteArray(aList), QByteArray("http,https")); }();
            else
                [&] { QCOMPARE(aMask, long(CURLPROTO_HTTP | CURLPROTO_HTTPS)); }();
            // Splitting first compares whole entries, so a refused call must match exactly, form
            // included.
            return !refused.split(' ').contains(call);
        });
        QCOMPARE(result, limited);
        QCOMPARE(made.join(' '), calls);
    }

    // With the real library: a redirect is followed within http, never to
    // another protocol.
    void redirectsStayOnHttp()
    {
        // Listening makes the system pick a free port. After the close nothing listens there,
        // which gives an address where a connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        // The target is encoded in full, slashes and colon included, so it travels as one segment
        // of the request path.
        const auto redirect = [&](const QString &aTo) {
            return FServer.Url("/redirect/" + QString::fromLatin1(QUrl::toPercentEncoding(aTo)));
        };
        TKTransferControl control;
        QString reason;
        // The results are compared as int so that a failure prints the two values.
        QCOMPARE(int(KTransferOne(redirect(FServer.Url("/files/other.bin")), Dst("http.bin"), control, &reason)),
                 int(eTTransferResult::etrComplete));
        QCOMPARE(KReadFile(Dst("http.bin")), KReadFile(Src("other.bin")));
        QCOMPARE(int(KTransferOne(redirect(QStringLiteral("ftp://127.0.0.1:%1/x").arg(closedPort)), Dst("ftp.bin"),
                                  control, &reason)),
                 int(eTTransferResult::etrCannotOpen));
        // A refused connection also ends as etrCannotOpen, so the result alone would not show that
        // the protocol was turned down. The message does.
        QVERIFY2(reason.contains("ftp") && reason.contains("not supported"), qPrintable(reason));
        QCOMPARE(KFolderEntries(FTarget), QStringList{"http.bin"});
    }

    // The file scheme is recognised in any letter case and stripped, and a path without a scheme
    // is local as it stands. Any other scheme, ftp included, is not local, and KLocalPath hands
    // such an address back unchanged.
    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("path");
        QTest::newRow("file url") << "file:///mnt/builds/a.zip" << true << "/mnt/builds/a.zip";
        QTest::newRow("file url, upper case") << "FILE:///mnt/a.zip" << true << "/mnt/a.zip";
        QTest::newRow("plain path") << "/mnt/builds/a.zip" << true << "/mnt/builds/a.zip";
        QTest::newRow("http") << "http://example.org/a.zip" << false << "http://example.org/a.zip";
        QTest::newRow("https") << "HTTPS://example.org/a.zip" << false << "HTTPS://example.org/a.zip";
        QTest::newRow("other scheme") << "ftp://example.org/a.zip" << false << "ftp://example.org/a.zip";
    }
    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, local);
        QFETCH(QString, path);
        QCOMPARE(KIsLocalUrl(url), local);
        QCOMPARE(KLocalPath(url), path);
    }

    // Remote and local sizes report trouble differently. A remote request throws when it fails and
    // returns -1 only when the answer gives no length; a local lookup does not throw but returns
    // -1 for a missing file and for a folder.
    void sizeRequest()
    {
        QCOMPARE(KRemoteFileSize(FServer.Url("/files/small.bin"), "Download Manager", 5000), qint64(200000));
        QCOMPARE(KRemoteFileSize(FServer.Url("/nolength/small.bin"), "Download Manager", 5000), qint64(-1));
        QVERIFY_THROWS_EXCEPTION(EKHttpError, KRemoteFileSize(FServer.Url("/files/missing.bin"), "Download Manager", 5000));
        QVERIFY_THROWS_EXCEPTION(EKHttpError, KRemoteFileSize(FServer.Url("/hang"), "Download Manager", 500));
        QCOMPARE(KLocalFileSize("file://" + Src("small.bin")), qint64(200000));
        QCOMPARE(KLocalFileSize(Src("small.bin")), qint64(200000));
        QCOMPARE(KLocalFileSize("file://" + Src("missing.bin")), qint64(-1));
        QCOMPARE(KLocalFileSize("file://" + FSource), qint64(-1));
    }

    // A url that starts with a slash is a route on the loopback server. Anything else is a prefix
    // put before the path of the source file, which is why the plain path row has nothing in that
    // column.
    void downloadsOneItem_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("announced");
        QTest::newRow("http") << "/files/small.bin" << "small.bin" << qint64(200000);
        QTest::newRow("http, no length") << "/nolength/small.bin" << "small.bin" << qint64(-1);
        // The size request says 100000 but 200000 bytes arrive. More than announced is accepted
        // and the file is kept whole; cutShortTransferFails covers the opposite case.
        QTest::newRow("http, more than announced") << "/bigger/small.bin" << "small.bin" << qint64(100000);
        QTest::newRow("http, empty file") << "/files/empty.bin" << "empty.bin" << qint64(0);
        QTest::newRow("file url") << "file://" << "small.bin" << qint64(200000);
        QTest::newRow("file url, spaces and umlaut") << "file://" << "name with spaces ä.bin" << qint64(60000);
        QTest::newRow("http, spaces and umlaut") << "/files/name with spaces ä.bin" << "name with spaces ä.bin"
                                                 << qint64(60000);
        QTest::newRow("http, spaces already encoded") << "/files/name%20with%20spaces%20%C3%A4.bin"
                                                      << "name with spaces ä.bin" << qint64(60000);
        QTest::newRow("plain path") << "" << "small.bin" << qint64(200000);
    }
    void downloadsOneItem()
    {
        QFETCH(QString, url);
        QFETCH(QString, source);
        QFETCH(qint64, announced);
        const QString address = url.startsWith('/') ? FServer.Url(url) : url + Src(source);
        TTransferRun run;
        QVERIFY(run.Run({{address, Dst("out.bin")}}));
        QVERIFY(!run.Cancelled);
        QCOMPARE(run.ShownErrors, QStringList());
        QCOMPARE(KReadFile(Dst("out.bin")), KReadFile(Src(source)));
        // The listing includes hidden files, so this also proves that no partial file stayed
        // behind.
        QCOMPARE(KFolderEntries(FTarget), QStringList{"out.bin"});
        // FileSize keeps what was announced, not what was received: 100000 for the /bigger row, -1
        // where no length was given.
        QCOMPARE(run.Transfer.Item(0).FileSize, announced);
        QCOMPARE(run.Transfer.Item(0).SizeError, QString());
        QCOMPARE(run.Transfer.FailedItems(), QStringList());
        // Rounded up, because a last packet that is only partly filled is reported too: 200000
        // bytes give 4 and 60000 give 2. KPacketCount rounds to the nearest instead and would give
        // 1 for 60000, so it cannot supply this number.
        const int packets = int((QFileInfo(Src(source)).size() + cPacketSize - 1) / cPacketSize);
        QCOMPARE(ProgressShape(run.Progress), ProgressShape({packets}));
    }

    // Mixes a server item with a local one, with a pause set between items. The reports must keep
    // to the order of the list, 1 packet for 5000 bytes and then 4 for 200000.
    void twoItemsInOrder()
    {
        TTransferRun run;
        run.Transfer.SetItemPause(500);
        const TItems items{{FServer.Url("/files/other.bin"), Dst("a.bin")}, {"file://" + Src("small.bin"), Dst("b.bin")}};
        QVERIFY(run.Run(items));
        QVERIFY(!run.Cancelled);
        QCOMPARE(KReadFile(Dst("a.bin")), KReadFile(Src("other.bin")));
        QCOMPARE(KReadFile(Dst("b.bin")), KReadFile(Src("small.bin")));
        QCOMPARE(ProgressShape(run.Progress), ProgressShape({1, 4}));
    }

    void itemsThatCannotBeLoadedAreSkipped()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        // What was there before a failed item stays as it was.
        QVERIFY(KWriteFile(Dst("notfound.bin"), "previous copy"));

        TTransferRun run;
        // Without a limit on silence the /hang item could hold up the run and the items after it
        // would not get their turn.
        run.Transfer.SetStallTimeout(1000);
        // Six items that fail in different ways come before one that works, so good.bin can only
        // appear if the run got past every failure. The expected results below are matched by
        // position, so a new item needs its entry there too.
        const TItems items{
            {FServer.Url("/files/missing.bin"), Dst("notfound.bin")},
            {FServer.Url("/hang"), Dst("hang.bin")},
            {FServer.Url("/broken/big.bin"), Dst("broken.bin")},
            {QStringLiteral("http://127.0.0.1:%1/files/small.bin").arg(closedPort), Dst("refused.bin")},
            {QStringLiteral("ftp://127.0.0.1:%1/small.bin").arg(closedPort), Dst("ftp.bin")},
            {"file://" + Src("missing.bin"), Dst("missinglocal.bin")},
            {FServer.Url("/files/small.bin"), Dst("good.bin")},
        };
        QVERIFY(run.Run(items));
        QVERIFY(!run.Cancelled);
        QCOMPARE(run.ShownErrors, QStringList());
        // The extra parentheses keep the macro from taking the comma inside the braces as a
        // separator between its arguments.
        QCOMPARE(KFolderEntries(FTarget), (QStringList{"good.bin", "notfound.bin"}));
        QCOMPARE(KReadFile(Dst("notfound.bin")), QByteArray("previous copy"));
        QCOMPARE(KReadFile(Dst("good.bin")), KReadFile(Src("small.bin")));
        // Only the /broken item ends as etrFailed; the others end as etrCannotOpen, the one that
        // hangs included.
        const QList<eTTransferResult> expected{eTTransferResult::etrCannotOpen, eTTransferResult::etrCannotOpen,
                                               eTTransferResult::etrFailed,     eTTransferResult::etrCannotOpen,
                                               eTTransferResult::etrCannotOpen, eTTransferResult::etrCannotOpen,
                                               eTTransferResult::etrComplete};
        QStringList failed;
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(int(run.Transfer.Item(i).Result), int(expected.at(i)));
            // The last item is the one that succeeds. FailedItems() lists source addresses, not
            // targets, in the order of the items.
            if (i < items.size() - 1)
                failed << items.at(i).first;
        }
        QCOMPARE(run.Transfer.FailedItems(), failed);
        // The size requests that failed say why; local files need none.
        QVERIFY(run.Transfer.Item(0).SizeError.contains("404"));
        QVERIFY(!run.Transfer.Item(1).SizeError.isEmpty());
        QCOMPARE(run.Transfer.Item(5).SizeError, QString());
        // A missing local file shows up as size -1 without a size error, in line with
        // KLocalFileSize, which does not throw.
        QCOMPARE(run.Transfer.Item(5).FileSize, qint64(-1));
    }

    void cancelMidwayKeepsFinishedFiles_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("pauseFirst");
        QTest::newRow("http") << "http" << false;
        QTest::newRow("http, while paused") << "http" << true;
    }
    void cancelMidwayKeepsFinishedFiles()
    {
        QFETCH(QString, second);
        QFETCH(bool, pauseFirst);
        QVERIFY(KWriteFile(Dst("b.bin"), "previous copy"));
        TTransferRun run;
        int started = 0;
        // Waiting for the second new-file report matters because the first item reaches 3 packets
        // as well. The test is for 3 or more, since single counts may be skipped, and the check
        // for a pending cancellation makes this act once only.
        run.OnProgress = [&](int aValue) {
            if (aValue == cProgressNewFile)
                ++started;
            else if (started == 2 && aValue >= 3 && !run.Worker.CancellationPending()) {
                // The pause is set before the cancel, so the cancel has to get through to a
                // transfer that is already held.
                if (pauseFirst)
                    run.Transfer.SetPaused(true);
                run.Worker.Cancel();
            }
        };
        const QString secondUrl = second == "http" ? FServer.Url("/slow/big.bin") : "file://" + Src("big.bin");
        QVERIFY(run.Run({{FServer.Url("/files/small.bin"), Dst("a.bin")}, {secondUrl, Dst("b.bin")}}));
        QVERIFY(run.Cancelled);
        QVERIFY(run.Worker.IsCancelled());
        QCOMPARE(KReadFile(Dst("a.bin")), KReadFile(Src("small.bin")));
        // The partly loaded file never replaced what was there.
        QCOMPARE(KReadFile(Dst("b.bin")), QByteArray("previous copy"));
        QCOMPARE(KFolderEntries(FTarget), (QStringList{"a.bin", "b.bin"}));
        // A cancelled item counts among the failed ones, while the item finished before it does
        // not.
        QCOMPARE(run.Transfer.FailedItems(), QStringList{secondUrl});
        QCOMPARE(int(run.Transfer.Item(1).Result), int(eTTransferResult::etrCancelled));
        // A run that completes ends with cProgressFileDone; a cancelled one must not give that
        // closing report.
        QVERIFY(run.Progress.last() != cProgressFileDone);
    }

    // Driven from the transfer's own thread, so the moment of the pause and of
    // the cancel is exact also for local files that copy in an instant.
    void cancelWhilePausedStopsTheTransfer_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("http") << "/files/big.bin";
        QTest::newRow("file url") << "file://";
        QTest::newRow("plain path") << "";
    }
    void cancelWhilePausedStopsTheTransfer()
    {
        QFETCH(QString, url);
        const QString address = url.startsWith('/') ? FServer.Url(url) : url + Src("big.bin");
        QVERIFY(KWriteFile(Dst("out.bin"), "previous copy"));
        // The canceller thread writes one of these flags while the transfer polls it, hence the
        // atomics.
        std::atomic<bool> paused{false};
        std::atomic<bool> cancelled{false};
        std::atomic<int> reported{0};
        std::thread canceller;
        TKTransferControl control;
        control.Cancelled = [&] { return cancelled.load(); };
        control.Paused = [&] { return paused.load(); };
        int pausedAt = 0;
        control.Packets = [&](int aPackets) {
            reported = aPackets;
            // Besides fixing the moment of the pause, the check of paused ensures that only one
            // thread is started. Assigning to a std::thread that is still joinable would end the
            // program.
            if (aPackets >= 3 && !paused) {
                pausedAt = aPackets;
                paused = true;
                canceller = std::thread([&] {
                    // Gives the transfer time to settle into the pause, so that the cancel meets a
                    // waiting transfer and not a reading one.
                    QThread::msleep(20);
                    cancelled = true;
                });
            }
        };
        QCOMPARE(int(KTransferOne(address, Dst("out.bin"), control)), int(eTTransferResult::etrCancelled));
        // The thread has been started by now: it alone sets the flag behind the etrCancelled
        // result checked above.
        canceller.join();
        QVERIFY(pausedAt >= 3);
        QCOMPARE(reported.load(), pausedAt); // nothing was read after the pause
        QCOMPARE(KReadFile(Dst("out.bin")), QByteArray("previous copy"));
        QCOMPARE(KFolderEntries(FTarget), QStringList{"out.bin"});
    }

    // The pause is a flag the transfer looks at before each read. A read
    // already on its way when the flag is set (the user-interface thread
    // sets it whenever it likes) may still finish; once the transfer has
    // looked at the flag, nothing more is read until it is cleared. Nothing
    // here depends on how fast this machine is: the transfer's own looks at
    // the flag tell when the pause has taken hold.
    void pauseStopsReads()
    {
        std::atomic<bool> paused{false};
        std::atomic<int> packets{0};
        std::atomic<int> heldAt{-1}; // packets when the transfer first saw the pause
        std::atomic<int> looks{0};   // its looks at the flag while paused
        TKTransferControl control;
        control.Paused = [&] {
            if (!paused.load())
                return false;
            // A failed exchange writes the current value into this variable, so it has to start at
            // -1 on each look. Only the first look finds -1 in heldAt and stores the packet count
            // there.
            int none = -1;
            heldAt.compare_exchange_strong(none, packets.load());
            ++looks;
            return true;
        };
        control.Packets = [&](int aPackets) { packets.store(aPackets); };
        // etrPending stands for "still running", so the waiting loop below can stop early if the
        // transfer ends before it was held.
        std::atomic<int> result{int(eTTransferResult::etrPending)};
        std::thread worker([&] {
            result.store(int(KTransferOne(FServer.Url("/slow/big.bin"), Dst("big.bin"), control)));
        });
        // One limit of 60 seconds covers both waits, so a transfer that makes no progress fails
        // the checks instead of blocking here.
        QDeadlineTimer deadline(60000);
        while (packets.load() < 2 && !deadline.hasExpired())
            QThread::msleep(1);
        // Read before the flag is set, which makes it a lower bound for the count at which the
        // transfer is held.
        const int atPause = packets.load();
        paused.store(true);
        // Two hundred looks: at least 200 ms of 1 ms waits, on any machine.
        while (looks.load() < 200 && result.load() == int(eTTransferResult::etrPending) && !deadline.hasExpired())
            QThread::msleep(1);
        // These values have to be taken before the pause is lifted. If the flag goes up at 2
        // packets while a third is on its way, atPause is 2 while held and afterLooks are both 3;
        // big.bin as a whole makes 41 packets.
        const int held = heldAt.load();
        const int afterLooks = packets.load();
        const int looked = looks.load();
        // The pause is lifted and the thread joined before any check. A failing check returns from
        // the function, and destroying a thread that was not joined would end the program.
        paused.store(false);
        worker.join();

        QVERIFY2(looked >= 200, qPrintable(QStringLiteral("the transfer looked at the pause %1 times").arg(looked)));
        QVERIFY(atPause >= 2);
        QVERIFY(held >= atPause);       // what was on its way may arrive
        QCOMPARE(afterLooks, held);     // nothing after the pause took hold
        QVERIFY(held < packets.load()); // it was paused midway, and went on
        QCOMPARE(result.load(), int(eTTransferResult::etrComplete));
        QCOMPARE(KReadFile(Dst("big.bin")), KReadFile(Src("big.bin")));
    }

    // Items of a package are required: the first that leaves no file ends
    // the run, and the ones after it are not fetched (no request, no file).
    // Other items fail one by one and the run goes on.
    void requiredItemThatFailsEndsTheRun_data()
    {
        QTest::addColumn<bool>("required");
        QTest::newRow("required") << true;
        QTest::newRow("not required") << false;
    }
    void requiredItemThatFailsEndsTheRun()
    {
        QFETCH(bool, required);
        TTransferRun run;
        const QString first = FServer.Url("/files/first.bin");
        const QString missing = FServer.Url("/files/no-such-part.bin");
        const QString after = FServer.Url("/files/other.bin");
        // Written only now, while the server is already running.
        QVERIFY(KWriteFile(Src("first.bin"), KTestContent(1000, 'f')));
        if (required)
            run.Transfer.SetRequired({first, missing, after});
        QVERIFY(run.Run({{first, Dst("first.bin")}, {missing, Dst("missing.bin")}, {after, Dst("other.bin")}}));
        QVERIFY(!run.Cancelled);
        QCOMPARE(int(run.Transfer.Item(0).Result), int(eTTransferResult::etrComplete));
        QCOMPARE(int(run.Transfer.Item(1).Result), int(eTTransferResult::etrCannotOpen));
        // etrPending shows that the item was not attempted. FailedItems() lists it all the same,
        // because it left no file either.
        QCOMPARE(int(run.Transfer.Item(2).Result),
                 int(required ? eTTransferResult::etrPending : eTTransferResult::etrComplete));
        QCOMPARE(run.Transfer.FailedItems(), required ? (QStringList{missing, after}) : QStringList{missing});
        QCOMPARE(KFolderEntries(FTarget),
                 required ? QStringList{"first.bin"} : (QStringList{"first.bin", "other.bin"}));
        // One new-file report per item that was begun: two when the run stops at the missing one,
        // three otherwise.
        QCOMPARE(run.Progress.count(cProgressNewFile), required ? 2 : 3);
        // Stopping at a required item is not a cancellation, so the closing report still comes.
        QCOMPARE(run.Progress.last(), cProgressFileDone);
    }

    // Trouble with the target is treated more strictly than trouble with the source: a source that
    // cannot be loaded is skipped, while this ends the run as cancelled with one shown error. The
    // second item is then not fetched either and also counts as failed.
    void targetThatCannotBeCreatedEndsTheRun()
    {
        TTransferRun run;
        const QString target = FTarget + "/no such folder/out.bin";
        QVERIFY(run.Run({{FServer.Url("/files/small.bin"), target}, {"file://" + Src("other.bin"), Dst("next.bin")}}));
        QVERIFY(run.Cancelled);
        QCOMPARE(run.ShownErrors.size(), 1);
        QVERIFY2(run.ShownErrors.first().startsWith("Cannot create file \"" + target + "\""),
                 qPrintable(run.ShownErrors.first()));
        QCOMPARE(KFolderEntries(FTarget), QStringList());
        QCOMPARE(run.Transfer.FailedItems().size(), 2);
    }

    // A response without a length of its own ends when the server closes; a
    // server that dies midway must not pass for one that is done.
    void cutShortTransferFails()
    {
        QVERIFY(KWriteFile(Dst("big.bin"), "previous copy"));
        TTransferRun run;
        const QString url = FServer.Url("/cutshort/big.bin");
        QVERIFY(run.Run({{url, Dst("big.bin")}, {FServer.Url("/files/other.bin"), Dst("other.bin")}}));
        QVERIFY(!run.Cancelled);
        // The size comes from the separate size request. It is what the 1000 received bytes are
        // measured against, as the response itself gives no length.
        QCOMPARE(run.Transfer.Item(0).FileSize, qint64(2 * 1024 * 1024));
        QCOMPARE(int(run.Transfer.Item(0).Result), int(eTTransferResult::etrFailed));
        QCOMPARE(run.Transfer.Item(0).Error, QStringLiteral("The transfer ended after 1000 of 2097152 bytes."));
        QCOMPARE(run.Transfer.FailedItems(), QStringList{url});
        QCOMPARE(KReadFile(Dst("big.bin")), QByteArray("previous copy"));
        QCOMPARE(KReadFile(Dst("other.bin")), KReadFile(Src("other.bin")));
        QCOMPARE(KFolderEntries(FTarget), (QStringList{"big.bin", "other.bin"}));
    }

    // One byte every 50 ms is a connection that never stalls and never ends.
    void tooSlowServerEndsTheItem()
    {
        TTransferRun run;
        // One byte every 50 ms is 20 bytes a second, far below the 1000 set here.
        run.Transfer.SetLowSpeedLimit(1000, 2);
        // Gives up on a transfer that never ends, so a fault fails the test
        // instead of hanging it.
        QTimer::singleShot(20000, &run.Worker, [&] { run.Worker.Cancel(); });
        const QString url = FServer.Url("/trickle/other.bin");
        QVERIFY(run.Run({{url, Dst("other.bin")}}));
        // Tells the two ways out apart: had the timer ended the transfer, the run would be
        // cancelled and this check would fail.
        QVERIFY(!run.Cancelled);
        QCOMPARE(int(run.Transfer.Item(0).Result), int(eTTransferResult::etrFailed));
        QVERIFY2(run.Transfer.Item(0).Error.contains("too slow"), qPrintable(run.Transfer.Item(0).Error));
        QCOMPARE(KFolderEntries(FTarget), QStringList());
    }

    // Refused before anything is written, with a message that says why.
    void announcedSizeBeyondFreeSpaceIsRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("http, announced by the response") << "/huge/small.bin";
        QTest::newRow("http, announced by the size request only") << "/announce/%1/small.bin";
        QTest::newRow("local file") << "file://";
    }
    void announcedSizeBeyondFreeSpaceIsRefused()
    {
        QFETCH(QString, url);
        struct statvfs fs {};
        QVERIFY(::statvfs(QFile::encodeName(FTarget).constData(), &fs) == 0);
        // f_bavail counts the blocks open to ordinary users, leaving out those reserved for root,
        // and f_frsize is the unit it is counted in.
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        // The extra 1 GiB keeps the size out of reach even if other programs free some space while
        // the test runs.
        const qint64 tooBig = free + (qint64(1) << 30);
        QString address;
        if (url.startsWith('/')) {
            // Only the /announce route has a place for the size; the others go to the server as
            // written.
            address = FServer.Url(url.contains("%1") ? url.arg(tooBig) : url);
        } else {
            // A sparse file: it takes no room on the disk itself.
            address = url + FRoot.filePath("sparse.bin");
            QFile sparse(FRoot.filePath("sparse.bin"));
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            if (!sparse.resize(tooBig))
                QSKIP("this file system holds no file that large");
        }
        TTransferRun run;
        // Should a transfer start regardless, it is stopped at once rather
        // than left to fill the disk.
        run.OnProgress = [&](int aValue) {
            if (aValue > 0)
                run.Worker.Cancel();
        };
        QVERIFY(run.Run({{address, Dst("out.bin")}}));
        // Removed before the checks, since a failing check returns at once and would leave the
        // file behind for the tests that follow.
        QFile::remove(FRoot.filePath("sparse.bin"));
        QVERIFY(run.Cancelled);
        QCOMPARE(run.ShownErrors.size(), 1);
        QVERIFY2(run.ShownErrors.first().startsWith(QStringLiteral("Not enough free space for \"%1\": ").arg(Dst("out.bin"))),
                 qPrintable(run.ShownErrors.first()));
        // Not even a partial file may be there, which shows that the refusal came before the
        // target was touched.
        QCOMPARE(KFolderEntries(FTarget), QStringList());
    }

    // What a killed run left for the same target goes; what a running one
    // holds, other targets' files and anything that is not a plain file stay.
    void partialFilesOfAKilledRunAreRemoved_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("http") << "/files/small.bin";
        QTest::newRow("file url") << "file://";
    }
    void partialFilesOfAKilledRunAreRemoved()
    {
        QFETCH(QString, url);
        const QString address = url.startsWith('/') ? FServer.Url(url) : url + Src("small.bin");
        // Lies outside the target folder and is reached only through the link made below, so its
        // content shows whether the clean-up followed that link.
        const QString outside = FRoot.filePath("outside-" + QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(KWriteFile(outside, "not ours to delete"));
        // Names that qualify for removal are a dot, the target's name, a dot, eight lowercase hex
        // digits and ".part". The files below each miss one condition: held by a lock, another
        // target, no digits, uppercase digits, a link, a folder.
        QVERIFY(KWriteFile(Dst(".out.bin.0123abcd.part"), "left by a killed run"));
        QVERIFY(KWriteFile(Dst(".out.bin.ffffffff.part"), "left by another killed run"));
        QVERIFY(KWriteFile(Dst(".out.bin.89abcdef.part"), "a run still going"));
        QVERIFY(KWriteFile(Dst(".other.bin.0123abcd.part"), "another target"));
        QVERIFY(KWriteFile(Dst(".out.bin.part"), "not a name we give"));
        QVERIFY(KWriteFile(Dst(".out.bin.0123ABCD.part"), "not a name we give"));
        QVERIFY(QFile::link(outside, Dst(".out.bin.fedcba98.part")));
        QVERIFY(QDir().mkpath(Dst(".out.bin.76543210.part")));
        // A flock belongs to the open file description, not to the process. A lock taken through
        // this descriptor therefore conflicts with one tried through another, and the test can
        // play the part of a second running program.
        const int held = ::open(QFile::encodeName(Dst(".out.bin.89abcdef.part")).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

        TKTransferControl control;
        const eTTransferResult result = KTransferOne(address, Dst("out.bin"), control);
        ::close(held);
        QCOMPARE(int(result), int(eTTransferResult::etrComplete));
        QCOMPARE(KReadFile(Dst("out.bin")), KReadFile(Src("small.bin")));
        // Of the files made above only 0123abcd and ffffffff are gone. The folder is missing from
        // this list because KFolderEntries leaves folders out, so it gets a check of its own.
        QCOMPARE(KFolderEntries(FTarget), (QStringList{".other.bin.0123abcd.part", ".out.bin.0123ABCD.part",
                                                       ".out.bin.89abcdef.part", ".out.bin.fedcba98.part",
                                                       ".out.bin.part", "out.bin"}));
        QVERIFY(QFileInfo(Dst(".out.bin.76543210.part")).isDir());
        QCOMPARE(KReadFile(outside), QByteArray("not ours to delete"));
    }

    // A copied program stays a program; set-id bits never come along, and
    // the umask applies as to any new file.
    void copyKeepsPermissionBits_data()
    {
        // The expected mode is mode & 0777 & ~umask. For 02775 with umask 002 the set-group-id bit
        // goes and 0775 is left, which the umask does not reduce further; 0777 with umask 022
        // becomes 0755.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("expected");
        QTest::newRow("program") << "file://" << 0755 << 022 << 0755;
        QTest::newRow("program, plain path") << "" << 0755 << 022 << 0755;
        QTest::newRow("document") << "file://" << 0644 << 022 << 0644;
        QTest::newRow("private") << "file://" << 0600 << 022 << 0600;
        QTest::newRow("world-writable, umask 022") << "file://" << 0777 << 022 << 0755;
        QTest::newRow("program, umask 077") << "file://" << 0755 << 077 << 0700;
        QTest::newRow("set-user-id") << "file://" << 04755 << 022 << 0755;
        QTest::newRow("set-group-id, umask 002") << "file://" << 02775 << 002 << 0775;
        QTest::newRow("sticky") << "file://" << 01777 << 0 << 0777;
        // The copy ends up without write permission for its owner, yet its content still has to be
        // written in full.
        QTest::newRow("read-only") << "" << 0444 << 022 << 0444;
    }
    void copyKeepsPermissionBits()
    {
        QFETCH(QString, prefix);
        QFETCH(int, mode);
        // This local variable hides the system function of the same name, so the calls below need
        // the leading "::".
        QFETCH(int, umask);
        QFETCH(int, expected);
        const QString source = FRoot.filePath("mode-" + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(KWriteFile(source, "#!/bin/sh\nexit 0\n"));
        // Set explicitly, because the mode of a newly written file depends on the umask in force
        // and carries no set-id bits.
        QCOMPARE(::chmod(QFile::encodeName(source).constData(), mode_t(mode)), 0);
        // The umask belongs to the whole process. It is put back right after the transfer and
        // before any check, so a failing row cannot pass a value such as 077 on to later tests.
        const mode_t previous = ::umask(mode_t(umask));
        TKTransferControl control;
        const eTTransferResult result = KTransferOne(prefix + source, Dst("tool"), control);
        ::umask(previous);
        QCOMPARE(int(result), int(eTTransferResult::etrComplete));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(Dst("tool")).constData(), &st), 0);
        // The mask 07777 drops the file type but keeps the set-id and sticky bits, so a bit that
        // came along would be noticed. Text in base 8 makes a failure read as 755 and not 493.
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(expected, 8));
        QCOMPARE(KReadFile(Dst("tool")), QByteArray("#!/bin/sh\nexit 0\n"));
    }

    // An empty list is a mistake of the caller, not a run with nothing to do: it ends as cancelled
    // with one shown message. The check stops before the line number, so edits to the reporting
    // code do not break it.
    void noItemsFailsTheAssertion()
    {
        TTransferRun run;
        QVERIFY(run.Run({}));
        QVERIFY(run.Cancelled);
        QCOMPARE(run.ShownErrors.size(), 1);
        QVERIFY(run.ShownErrors.first().startsWith("Assertion failure (Kovra.UI.Downloader, line "));
    }
};

// Supplies main() with a QCoreApplication, so timers and sockets work without a display. The moc
// output is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_Transfer.moc"
