// The update protocol against a real HTTP server on 127.0.0.1: the version
// file, the listing of package parts, and the package signature.

#include "UpdateFixture.h"
#include "downloader/LoopbackServer.h"

#include "maintenance/Kovra.Launcher.DownloadManager.h"
#include "maintenance/Kovra.Launcher.Update.h"
#include "maintenance/Kovra.Launcher.UpdateSignature.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records what the listing adds; the download itself is not part of these tests.
class TKItemRecorder : public IKDownloadManager {
public:
    QString GetCaption() const override { return QString(); }
    void SetCaption(const QString &) override {}
    int GetPacketSize() const override { return 51200; }
    // KListPackageParts() fills the map through Add(); the tests read Items directly.
    const QMap<QString, QString> &GetItems() const override { return Items; }
    qint64 FileSize() override { return -1; }
    void Add(const QString &aUrl, const QString &aFileName) override
    {
        // The same address twice fails the test, and the early return keeps the first file name.
        QVERIFY(!Items.contains(aUrl));
        Items.insert(aUrl, aFileName);
    }
    // Only noted; serverThatHasEveryPart() checks that the listing has asked for it.
    void SetStopAtFirstFailure(bool aStop) override { StopAtFirstFailure = aStop; }
    bool Download() override { return false; }
    bool IsDownloading() const override { return false; }
    // Maps address to local file. A map sorts by key, so it does not show the order of adding; the
    // order of the parts is checked through KPackageFilesInOrder().
    QMap<QString, QString> Items;
    bool StopAtFirstFailure = false;
};

// Laid straight into the server's folder, although KUpdateVersionUrl() asks for it below
// Kovra_Licence; the addresses under /files still find it.
const char *const cVersionFile = "Kovra_App_Version.txt";
// Every error of the version read starts with this, followed by the reason.
const QString cPrefix = QStringLiteral("Cannot connect to server.\r\n\r\n");

} // namespace

// Goes through the update from the outside in: version numbers and addresses, reading the version
// file, listing the parts, and checking the signature over them. Where the answer of a server
// matters, a loopback server is started on a scratch folder; where only the listing's own rules
// matter, a lambda returns the status and no network is used. TKItemRecorder takes the place of
// the download manager and keeps what would be fetched.
class TestUpdateModel : public QObject {
    Q_OBJECT
private slots:
    // The time-outs are shared by the whole process and some tests shorten them, so each test and
    // each data row starts from the same values.
    void init() { KSetUpdateTimeouts(5000, 5000); }

    void versionNumbers()
    {
        QCOMPARE(KAppVersionText(), QStringLiteral("1.0.1.32"));
        QCOMPARE(KAppVersionNumber(), 1000132);
        // 1000000 + 100 + 33; the next line is 2000000 + 100000 + 5.
        QCOMPARE(KVersionNumber(QStringLiteral("1.0.1.33")), 1000133);
        QCOMPARE(KVersionNumber(QStringLiteral("2.1.0.5")), 2100005);
        // Four fields are needed, and each must be a number; otherwise the answer is -1, which is
        // below every real version.
        QCOMPARE(KVersionNumber(QStringLiteral("1.0.1")), -1);
        QCOMPARE(KVersionNumber(QStringLiteral("1.0.1.x")), -1);
    }

    void addressesAndNames()
    {
        const QString base = QStringLiteral("https://example.org/launcher/");
        QCOMPARE(KUpdateVersionUrl(base), QStringLiteral("https://example.org/launcher/Kovra_Licence/Kovra_App_Version.txt"));
        QCOMPARE(KUpdatePackageUrl(base), QStringLiteral("https://example.org/launcher/Downloads/Launcher/Launcher.zip"));
        // Part numbers are filled up to two digits and grow beyond that: 3 gives .z03 and 123
        // gives .z123.
        QCOMPARE(KUpdatePartUrl(base, 3), QStringLiteral("https://example.org/launcher/Downloads/Launcher/Launcher.z03"));
        QCOMPARE(KUpdatePartUrl(base, 123), QStringLiteral("https://example.org/launcher/Downloads/Launcher/Launcher.z123"));
        QCOMPARE(KUpdateSignatureUrl(base), QStringLiteral("https://example.org/launcher/Downloads/Launcher/Launcher.zip.sig"));
        const QString exe = QStringLiteral("/opt/kovra/Kovra_Launcher");
        // On disk the files take the executable's name and folder, not the "Launcher" of the
        // server.
        QCOMPARE(KUpdatePackageFile(exe), QStringLiteral("/opt/kovra/Kovra_Launcher.zip"));
        QCOMPARE(KUpdatePartFile(exe, 2), QStringLiteral("/opt/kovra/Kovra_Launcher.z02"));
        QCOMPARE(KSetAsideFile(exe), QStringLiteral("/opt/kovra/Old_Kovra_Launcher"));
    }

    void versionFromText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one entry") << QByteArray("Kovra_Launcher=1000133\n") << "1000133";
        QTest::newRow("other letter case, CRLF") << QByteArray("Other=1\r\nKOVRA_launcher=1000140\r\n") << "1000140";
        // The order in the file does not decide: sorted as text, the line with 1000200 comes
        // before the one with 2000000.
        QTest::newRow("twice: the one sorted first wins")
            << QByteArray("Kovra_Launcher=2000000\nKovra_Launcher=1000200\n") << "1000200";
        // The name must match in full, so "Kovra_Launcher2" is another application.
        QTest::newRow("only other applications") << QByteArray("Kovra_Editor=5\nKovra_Launcher2=7\n") << "";
        QTest::newRow("empty") << QByteArray() << "";
        // QByteArrayLiteral keeps the zero bytes, where a plain QByteArray made from the text
        // would end at the first one. The zero before "=" makes the name a different one.
        QTest::newRow("binary") << QByteArrayLiteral("\x00\xff\xfe=\x01\nKovra_Launcher\x00=3") << "";
        QTest::newRow("no value") << QByteArray("Kovra_Launcher=\n") << "";
        QTest::newRow("first = separates") << QByteArray("Kovra_Launcher=1=2\n") << "1=2";
        // The mark stands in front of the first name, so that entry is found only if the mark is
        // taken off.
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBFKovra_Launcher=1000133\r\n") << "1000133";
    }
    void versionFromText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        // An empty text is the answer for a missing entry as well as for an entry without a value.
        QCOMPARE(KAppVersionFromText(text, QStringLiteral("Kovra_Launcher")), expected);
    }

    void versionFromServer_data()
    {
        QTest::addColumn<QString>("kind");    // how the server answers
        QTest::addColumn<QByteArray>("file"); // the version file
        QTest::addColumn<QString>("expected"); // the value, or the error after the prefix ("*": any)
        QTest::newRow("newer") << "files" << QByteArray("A=1\nKovra_Launcher=1000133\n") << "1000133";
        QTest::newRow("same") << "files" << QByteArray("Kovra_Launcher=1000132") << "1000132";
        // The reader hands the text on as it is; whether it is a number is decided later.
        QTest::newRow("not a number is still a value") << "files" << QByteArray("Kovra_Launcher=abc\n") << "abc";
        QTest::newRow("empty file") << "files" << QByteArray() << "!Application code is not valid";
        QTest::newRow("no entry") << "files" << QByteArray("Other=1\n") << "!Application code is not valid";
        // The entry itself is valid, so this row is about size alone.
        QTest::newRow("100 MB") << "big" << QByteArray() << "!*";
        QTest::newRow("missing file") << "missing" << QByteArray() << "!*";
        QTest::newRow("server error 500") << "error500" << QByteArray("Kovra_Launcher=1000133") << "!*";
        QTest::newRow("server hangs") << "hang" << QByteArray() << "!*";
        // The target holds a good version file, so the row fails if the redirect is followed.
        QTest::newRow("redirect to a local file") << "redirect" << QByteArray("Kovra_Launcher=1000133") << "!*";
    }
    void versionFromServer()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        QTemporaryDir root;
        // The good first line would yield 1000133 if a reader took the start of the file and left
        // the rest. Resizing gives the file its length without writing 100 MB from here.
        if (kind == QLatin1String("big")) {
            QFile big(root.filePath(QString::fromLatin1(cVersionFile)));
            QVERIFY(big.open(QIODevice::WriteOnly));
            big.write("Kovra_Launcher=1000133\n");
            QVERIFY(big.resize(100 * 1024 * 1024));
        } else if (kind != QLatin1String("missing")) {
            KWriteFile(root.filePath(QString::fromLatin1(cVersionFile)), file);
        }
        // Started after the files are laid out; "missing" is the one kind for which no file was
        // written.
        TLoopbackServer server;
        QVERIFY(server.Start(root.path()));
        QString base = server.Url(QStringLiteral("/files"));
        if (kind == QLatin1String("error500"))
            base = server.Url(QStringLiteral("/error500"));
        else if (kind == QLatin1String("hang")) {
            base = server.Url(QStringLiteral("/hang"));
            // Brings the time-out well under the 4000 allowed at the end.
            KSetUpdateTimeouts(700, 700);
        } else if (kind == QLatin1String("redirect")) {
            // The local file exists, so only the protocol limit stops it.
            const QString local = root.path() + QStringLiteral("/Kovra_Licence/Kovra_App_Version.txt");
            // The path repeats what KUpdateVersionUrl() adds to the base, so the redirected
            // address names a file that is really there.
            KWriteFile(local, file);
            // Encoded, so the slashes and the colon of the file address stay within one piece of
            // the path.
            base = server.Url(QStringLiteral("/redirect/") +
                              QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("file://") + root.path())));
        }
        QElapsedTimer timer;
        timer.start();
        // Both ways out are checked against the mark: a value read where an error was expected
        // fails, and so does an error where a value was expected.
        try {
            const QString value = GetAppVersionFromSite(QStringLiteral("Kovra_Launcher"), KUpdateVersionUrl(base));
            QVERIFY2(!expected.startsWith(QLatin1Char('!')), qPrintable(QStringLiteral("read ") + value));
            QCOMPARE(value, expected);
        } catch (const EKUpdateError &error) {
            QVERIFY2(expected.startsWith(QLatin1Char('!')), qPrintable(error.Message()));
            QVERIFY2(error.Message().startsWith(cPrefix), qPrintable(error.Message()));
            // The "!" is cut off before comparing, so "!Application code is not valid" is expected
            // as the prefix followed by that sentence. For "!*" some reason must follow the
            // prefix, whatever it says.
            if (expected != QLatin1String("!*"))
                QCOMPARE(error.Message(), cPrefix + expected.mid(1));
            else
                QVERIFY(error.Message().size() > cPrefix.size());
        }
        // Below the 5000 of init(), so a read that runs into the usual time-out fails here too.
        QVERIFY2(timer.elapsed() < 4000, "the read did not keep its time-out");
    }

    // A server whose certificate nobody vouches for is not believed.
    void certificateIsChecked()
    {
        QTemporaryDir root;
        KWriteFile(root.filePath(QString::fromLatin1(cVersionFile)), "Kovra_Launcher=1000133\n");
        const QString cert = root.filePath(QStringLiteral("cert.pem")), key = root.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        // The key is written without a passphrase, so the server can load it unattended. The
        // subjectAltName has to name the address, as clients compare it with the host they asked
        // for.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                       key, QStringLiteral("-out"), cert});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        // The server takes the pair from this variable, certificate and key joined by a colon. It
        // is removed right after the start and before the result is checked, so that a failed
        // start cannot leave it set for the servers of later tests.
        qputenv("KOVRA_LOOPBACK_TLS", (cert + QLatin1Char(':') + key).toLocal8Bit());
        TLoopbackServer server;
        const bool started = server.Start(root.path());
        qunsetenv("KOVRA_LOOPBACK_TLS");
        QVERIFY(started);
        const QString base = QStringLiteral("https://127.0.0.1:%1/files").arg(server.Port());
        try {
            GetAppVersionFromSite(QStringLiteral("Kovra_Launcher"), KUpdateVersionUrl(base));
            QFAIL("a self-signed certificate was accepted");
        } catch (const EKUpdateError &error) {
            qInfo("%s", qPrintable(error.Message()));
            // The wording comes from the TLS library, so either word is accepted as proof that the
            // certificate was the cause.
            QVERIFY2(error.Message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive) ||
                         error.Message().contains(QStringLiteral("SSL"), Qt::CaseInsensitive),
                     qPrintable(error.Message()));
        }
    }

    void listsPartsUntilOneIsMissing_data()
    {
        QTest::addColumn<QStringList>("onServer");
        QTest::addColumn<int>("listedParts");
        QTest::newRow("no parts") << QStringList{"Launcher.zip"} << 0;
        QTest::newRow("three parts")
            << QStringList{"Launcher.zip", "Launcher.z01", "Launcher.z02", "Launcher.z03"} << 3;
        // Launcher.z03 is on the server but is never reached, because the listing stops at the
        // missing .z02.
        QTest::newRow("gap after the first") << QStringList{"Launcher.zip", "Launcher.z01", "Launcher.z03"} << 1;
    }
    void listsPartsUntilOneIsMissing()
    {
        QFETCH(QStringList, onServer);
        QFETCH(int, listedParts);
        // One folder plays the server and the other the program's folder, so leftovers and served
        // files cannot be confused.
        QTemporaryDir root, program;
        for (const QString &name : onServer)
            KWriteFile(root.filePath(name), "x");
        const QString exe = program.filePath(QStringLiteral("Kovra_Launcher"));
        // Leftovers of an earlier update must go, so they cannot stand in.
        KWriteFile(KUpdatePartFile(exe, 1), "old part");
        KWriteFile(KUpdatePackageFile(exe), "old package");
        KWriteFile(KUpdateSignatureFile(exe), "old signature");
        TLoopbackServer server;
        QVERIFY(server.Start(root.path()));
        const QString base = server.Url(QStringLiteral("/files"));
        TKItemRecorder manager;
        // False means that the listing was not cancelled; a missing part is the normal end. The
        // empty functions stand for "no cancel check".
        QVERIFY(!KListPackageParts(base, exe, manager, KHeadPartProbe({}), {}));
        // The main file and the signature are listed without asking for them first: no row puts a
        // signature on the server, yet it is expected here.
        QMap<QString, QString> expected{{KUpdatePackageUrl(base), KUpdatePackageFile(exe)},
                                        {KUpdateSignatureUrl(base), KUpdateSignatureFile(exe)}};
        for (int n = 1; n <= listedParts; ++n)
            expected.insert(KUpdatePartUrl(base, n), KUpdatePartFile(exe, n));
        QCOMPARE(manager.Items, expected);
        QVERIFY(!QFile::exists(KUpdatePackageFile(exe)));
        QVERIFY(!QFile::exists(KUpdateSignatureFile(exe)));
        // A leftover part is deleted when its number is listed. With no parts on the server the
        // old .z01 stays on disk, which does no harm to the order below, since that is built from
        // the listed files.
        QCOMPARE(QFile::exists(KUpdatePartFile(exe, 1)), listedParts == 0);
        QStringList order;
        // Numbered parts go up from 1 and the main .zip comes last; the signature is listed for
        // download but is not one of the package files.
        for (int n = 1; n <= listedParts; ++n)
            order << KUpdatePartFile(exe, n);
        order << KUpdatePackageFile(exe);
        QCOMPARE(KPackageFilesInOrder(exe, manager.Items.values()), order);
    }

    void otherStatusesSkipAPart()
    {
        // A success other than 200 adds nothing but does not end the list.
        const QList<long> statuses{200, 204, 200};
        int probes = 0;
        TKItemRecorder manager;
        QTemporaryDir program;
        const QString exe = program.filePath(QStringLiteral("Kovra_Launcher"));
        // The host is never contacted, as the lambda gives the answers.
        KListPackageParts(QStringLiteral("http://h"), exe, manager,
                          [&](const QString &) -> long {
                              // The fourth request throws, which is how a missing part is reported
                              // and what ends the list. It is not counted, so probes stays at 3.
                              if (probes >= statuses.size())
                                  throw std::runtime_error("404");
                              return statuses.at(probes++);
                          },
                          {});
        QCOMPARE(probes, 3);
        QVERIFY(manager.Items.contains(KUpdatePartUrl(QStringLiteral("http://h"), 1)));
        QVERIFY(!manager.Items.contains(KUpdatePartUrl(QStringLiteral("http://h"), 2)));
        // The number follows the request and not the count of parts added, so the third part stays
        // 3 although the second was skipped.
        QVERIFY(manager.Items.contains(KUpdatePartUrl(QStringLiteral("http://h"), 3)));
    }

    // A server that answers 200 to every request: the list stops at a
    // bound, and the download of such a list ends at the first part that
    // cannot be fetched instead of trying each in turn.
    void serverThatHasEveryPart()
    {
        int probes = 0;
        TKItemRecorder manager;
        QTemporaryDir program;
        const QString exe = program.filePath(QStringLiteral("Kovra_Launcher"));
        // Running into the bound is not a cancel, so the result is false.
        QVERIFY(!KListPackageParts(QStringLiteral("http://h"), exe, manager,
                                   [&](const QString &) -> long {
                                       ++probes;
                                       return 200;
                                   },
                                   {}));
        QCOMPARE(probes, 999);
        // 999 parts plus the main file and the signature.
        QCOMPARE(manager.Items.size(), 2 + 999);
        QVERIFY(manager.Items.contains(KUpdatePartUrl(QStringLiteral("http://h"), 999)));
        QCOMPARE(manager.Items.value(KUpdatePartUrl(QStringLiteral("http://h"), 999)), exe + QStringLiteral(".z999"));
        QVERIFY(manager.StopAtFirstFailure);
        // The 999 parts and the .zip; the signature is left out.
        QCOMPARE(KPackageFilesInOrder(exe, manager.Items.values()).size(), 1000);
    }

    void cancelEndsTheListing()
    {
        QTemporaryDir root, program;
        // Filled up to two digits: 1 becomes Launcher.z01. Five parts are there, so only the
        // cancel can end the list early.
        for (int n = 1; n <= 5; ++n)
            KWriteFile(root.filePath(QStringLiteral("Launcher.z%1").arg(n, 2, 10, QLatin1Char('0'))), "x");
        TLoopbackServer server;
        QVERIFY(server.Start(root.path()));
        int probes = 0;
        bool cancel = false;
        // The request and the listing look at the same flag, so setting it reaches both.
        const auto probe = KHeadPartProbe([&] { return cancel; });
        TKItemRecorder manager;
        const bool cancelled = KListPackageParts(server.Url(QStringLiteral("/files")),
                                                 program.filePath(QStringLiteral("Kovra_Launcher")), manager,
                                                 [&](const QString &aUrl) {
                                                     // Set just before the second request goes out, so
                                                     // the cancel falls in the middle of the list.
                                                     if (++probes == 2)
                                                         cancel = true;
                                                     return probe(aUrl);
                                                 },
                                                 [&] { return cancel; });
        QVERIFY(cancelled);
        // After the cancel no third part is asked for.
        QCOMPARE(probes, 2);
    }

    void hangingPartRequestEndsTheList()
    {
        // Only the second value is short; it is the one that bounds a part request.
        KSetUpdateTimeouts(5000, 600);
        QTemporaryDir root, program;
        TLoopbackServer server;
        QVERIFY(server.Start(root.path()));
        TKItemRecorder manager;
        QElapsedTimer timer;
        timer.start();
        // The time-out ends the list as a missing part would, without an exception reaching the
        // caller.
        KListPackageParts(server.Url(QStringLiteral("/hang")), program.filePath(QStringLiteral("Kovra_Launcher")), manager,
                          KHeadPartProbe({}), {});
        QCOMPARE(manager.Items.size(), 2); // the main file and its signature, no part
        QVERIFY(timer.elapsed() < 4000);
    }

    void signature_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::newRow("right") << "right" << true << "";
        QTest::newRow("missing") << "missing" << false << "is not signed";
        QTest::newRow("signed by another key") << "other key" << false << "does not match";
        QTest::newRow("a part changed after signing") << "tampered" << false << "does not match";
        QTest::newRow("parts in another order") << "order" << false << "does not match";
        QTest::newRow("a part missing") << "part missing" << false << "does not match";
        // Told in the same words as a signature that does not fit, not as a fault of its own.
        QTest::newRow("signature not base64") << "garbage" << false << "does not match";
        QTest::newRow("no key") << "no key" << false << "UpdatePublicKey";
        QTest::newRow("key too short") << "short key" << false << "UpdatePublicKey";
    }
    void signature()
    {
        QFETCH(QString, case_);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The order in which the package is signed and checked: numbered parts first, then the
        // .zip.
        const QStringList files{dir.filePath(QStringLiteral("p.z01")), dir.filePath(QStringLiteral("p.z02")),
                                dir.filePath(QStringLiteral("p.zip"))};
        // Each file gets its own size and seed (1000 with 10, 1001 with 11, 1002 with 12), so no
        // two are alike and swapping them changes what is signed.
        for (int i = 0; i < files.size(); ++i)
            KWriteFile(files.at(i), KNoise(1000 + i, quint32(i + 10)));
        const QString sig = dir.filePath(QStringLiteral("p.zip.sig"));
        const TKTestKeys keys, otherKeys;
        QString key = keys.PublicBase64();
        QStringList checked = files;
        // All cases not named here begin with a good signature over the files in the right order,
        // and the next block then spoils one thing.
        if (case_ == QLatin1String("other key"))
            otherKeys.Sign(files, sig);
        else if (case_ == QLatin1String("order"))
            keys.Sign({files.at(1), files.at(0), files.at(2)}, sig);
        else if (case_ != QLatin1String("missing"))
            keys.Sign(files, sig);
        if (case_ == QLatin1String("tampered")) {
            QByteArray data = KReadFile(files.at(1));
            // Flips a single bit in the middle of the second file and leaves its length as it was.
            data[500] = char(data[500] ^ 1);
            KWriteFile(files.at(1), data);
        } else if (case_ == QLatin1String("part missing")) {
            // The file stays on disk; it is only left out of the list to be checked.
            checked.removeAt(1);
        } else if (case_ == QLatin1String("garbage")) {
            KWriteFile(sig, "not a signature at all");
        } else if (case_ == QLatin1String("no key")) {
            key.clear();
        } else if (case_ == QLatin1String("short key")) {
            // Still valid base64 but holding just 16 bytes, so it is the length that must be
            // noticed.
            key = QString::fromLatin1(keys.Public.left(16).toBase64());
        }
        QString error;
        // A refusal comes back as false with a text and not as an exception. For a bad key the
        // text names the setting to correct.
        QCOMPARE(KVerifyPackageSignature(checked, sig, key, &error), accepted);
        if (!accepted)
            QVERIFY2(error.contains(message), qPrintable(error));
    }

    // Runs the real script, so its signature format and part order cannot drift away from
    // KVerifyPackageSignature() unnoticed.
    void signingScriptMakesWhatTheLauncherChecks()
    {
        QTemporaryDir dir;
        const QString pkg = dir.filePath(QStringLiteral("pkg"));
        KWriteFile(pkg + QStringLiteral("/Launcher.z01"), KNoise(3000, 1));
        KWriteFile(pkg + QStringLiteral("/Launcher.z02"), KNoise(3000, 2));
        KWriteFile(pkg + QStringLiteral("/Launcher.zip"), KNoise(500, 3));
        const QString script = QStringLiteral(KOVRA_SOURCE_DIR "/scripts/update-signing.sh");
        QProcess keygen;
        keygen.start(QStringLiteral("bash"), {script, QStringLiteral("keygen"), dir.filePath(QStringLiteral("k.pem"))});
        QVERIFY(keygen.waitForFinished(30000));
        QCOMPARE(keygen.exitCode(), 0);
        // The script writes the private key to the file and prints the public one; trimming takes
        // off the line end, leaving the text that belongs in UpdatePublicKey.
        const QString publicKey = QString::fromLatin1(keygen.readAllStandardOutput()).trimmed();
        QProcess sign;
        // The script is given only the folder and has to find the parts and their order by itself.
        sign.start(QStringLiteral("bash"), {script, QStringLiteral("sign"), dir.filePath(QStringLiteral("k.pem")), pkg});
        QVERIFY(sign.waitForFinished(30000));
        QCOMPARE(sign.exitCode(), 0);
        QString error;
        // The order the launcher uses; the signature made by the script must fit exactly this.
        const QStringList parts{pkg + QStringLiteral("/Launcher.z01"), pkg + QStringLiteral("/Launcher.z02"),
                                pkg + QStringLiteral("/Launcher.zip")};
        QVERIFY2(KVerifyPackageSignature(parts, pkg + QStringLiteral("/Launcher.zip.sig"), publicKey, &error),
                 qPrintable(error));
        // Without the first part the same signature must fail, which shows that the script signed
        // all the parts and not just the .zip.
        QVERIFY(!KVerifyPackageSignature(parts.mid(1), pkg + QStringLiteral("/Launcher.zip.sig"), publicKey, &error));
    }
};

QTEST_GUILESS_MAIN(TestUpdateModel)
#include "tst_UpdateModel.moc"
