#pragma once
// Test helpers for the update: packages made by Info-ZIP's zip (split ones
// with -s), Ed25519 key pairs and signatures made with libsodium, small
// programs that say which version they are.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sodium.h>

struct TKTestKeys {
    QByteArray Public;
    QByteArray Secret;
    TKTestKeys()
    {
        if (sodium_init() < 0)
            qFatal("libsodium does not start");
        Public.resize(crypto_sign_PUBLICKEYBYTES);
        Secret.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(Public.data()),
                            reinterpret_cast<unsigned char *>(Secret.data()));
    }
    QString PublicBase64() const { return QString::fromLatin1(Public.toBase64()); }
    // Writes the base64 signature of the files' bytes, in order, to aSigFile.
    void Sign(const QStringList &aFiles, const QString &aSigFile) const
    {
        QByteArray message;
        for (const QString &name : aFiles) {
            QFile f(name);
            if (!f.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(name));
            message += f.readAll();
        }
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                             reinterpret_cast<const unsigned char *>(Secret.constData()));
        QFile out(aSigFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(sig.toBase64()) < 0)
            qFatal("cannot write %s", qPrintable(aSigFile));
    }
};

inline void KWriteFile(const QString &aPath, const QByteArray &aData, bool aExecutable = false)
{
    QDir().mkpath(QFileInfo(aPath).path());
    QFile f(aPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(aData) != aData.size())
        qFatal("cannot write %s", qPrintable(aPath));
    f.close();
    if (aExecutable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

inline QByteArray KReadFile(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A program that prints its version.
inline QByteArray KVersionProgram(const QByteArray &aVersion)
{
    return "#!/bin/sh\necho " + aVersion + "\n";
}

// What a program of KVersionProgram says it is; "<did not run>" when it
// does not run or fails.
inline QString KRunVersionProgram(const QString &aExe)
{
    QProcess p;
    p.start(aExe, {});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<did not run>");
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// Bytes that do not compress, so a split archive gets the parts wanted.
inline QByteArray KNoise(int aSize, quint32 aSeed)
{
    QByteArray data(aSize, '\0');
    quint32 x = aSeed * 2654435761u + 1;
    for (int i = 0; i < aSize; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x & 0xFF);
    }
    return data;
}

// Runs zip in aFolder (an argument list, no shell); fails the test when zip
// fails.
inline bool KRunZip(const QString &aFolder, const QStringList &aArgs, const QByteArray &aInput = QByteArray())
{
    QProcess zip;
    zip.setWorkingDirectory(aFolder);
    zip.start(QStringLiteral("zip"), aArgs);
    if (!zip.waitForStarted(10000))
        return false;
    if (!aInput.isEmpty())
        zip.write(aInput);
    zip.closeWriteChannel();
    return zip.waitForFinished(60000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

// The parts of a split archive "<aFolder>/<aBase>.z01 ... .zip" in order.
inline QStringList KSplitParts(const QString &aFolder, const QString &aBase)
{
    QStringList parts;
    for (int n = 1;; ++n) {
        const QString part = QStringLiteral("%1/%2.z%3").arg(aFolder, aBase).arg(n, 2, 10, QLatin1Char('0'));
        if (!QFile::exists(part))
            break;
        parts << part;
    }
    parts << aFolder + QLatin1Char('/') + aBase + QStringLiteral(".zip");
    return parts;
}

// An update package "Launcher.zip" made by zip in aSrc from aFiles (name in
// the package, bytes) and, when aWithExecutable, the program "Kovra_Launcher"
// of aVersion; split in parts of 64 KB when aSplit. Returns its parts in
// order, none when zip failed.
inline QStringList KMakePackage(const QString &aSrc, const QList<QPair<QString, QByteArray>> &aFiles,
                                const QByteArray &aVersion, bool aSplit, bool aWithExecutable = true)
{
    QStringList names;
    for (const auto &file : aFiles) {
        KWriteFile(aSrc + QLatin1Char('/') + file.first, file.second);
        names << file.first;
    }
    if (aWithExecutable) {
        KWriteFile(aSrc + QStringLiteral("/Kovra_Launcher"), KVersionProgram(aVersion), true);
        names << QStringLiteral("Kovra_Launcher");
    }
    QStringList args{QStringLiteral("-q")};
    if (aSplit)
        args << QStringLiteral("-s") << QStringLiteral("64k");
    if (!KRunZip(aSrc, args << QStringLiteral("Launcher.zip") << names))
        return {};
    return KSplitParts(aSrc, QStringLiteral("Launcher"));
}
