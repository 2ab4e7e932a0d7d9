#pragma once
// The temporary file a transfer writes its target under, and the look at the
// target's folder before it is made: partial files a killed run left there,
// and the space still free.

#include "Kovra.Launcher.Transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/file.h>

namespace ktransfer {

void RemoveLeftovers(const QString &aFolder, const QString &aTarget);
qint64 FreeSpace(const QString &aFolder);

// The target under a hidden temporary name in its own folder; renamed over
// the target when complete, removed otherwise.
class TTempTarget {
public:
    explicit TTempTarget(const QString &aFileName) : FFileName(aFileName) {}
    ~TTempTarget()
    {
        if (FFile.isOpen())
            FFile.close();
        if (!FCommitted && !FFile.fileName().isEmpty())
            QFile::remove(FFile.fileName());
    }

    // aNeeded: the size the file will have, -1 when not known; more than
    // the folder has free is refused before anything is written.
    bool Open(QString *aError, qint64 aNeeded = -1)
    {
        const QFileInfo target(FFileName);
        if (target.isDir()) {
            *aError = CreateError(QStringLiteral("Is a directory"));
            return false;
        }
        const QString folder = target.absolutePath();
        RemoveLeftovers(folder, target.fileName());
        const qint64 free = aNeeded > 0 ? FreeSpace(folder) : -1;
        if (free >= 0 && aNeeded > free) {
            *aError = QStringLiteral("Not enough free space for \"%1\": %2 bytes needed, %3 bytes free.")
                          .arg(QDir::toNativeSeparators(FFileName))
                          .arg(aNeeded)
                          .arg(free);
            return false;
        }
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString name = QStringLiteral("%1/.%2.%3.part")
                                     .arg(folder, target.fileName())
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            FFile.setFileName(name);
            if (FFile.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                // Held until the file is closed: tells a later run that this one is alive.
                ::flock(FFile.handle(), LOCK_EX | LOCK_NB);
                return true;
            }
            if (FFile.exists())
                continue;
            break;
        }
        *aError = CreateError(FFile.errorString());
        FFile.setFileName(QString());
        return false;
    }

    bool Write(const char *aData, qint64 aSize, QString *aError)
    {
        while (aSize > 0) {
            const qint64 written = FFile.write(aData, aSize);
            if (written <= 0) {
                *aError = QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FFile.errorString());
                return false;
            }
            aData += written;
            aSize -= written;
        }
        return true;
    }

    int Handle() const { return FFile.handle(); }
    QString WriteError(const QString &aReason) const
    {
        return QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, aReason);
    }

    void Commit()
    {
        FFile.close();
        if (FFile.error() != QFileDevice::NoError)
            throw EKDownloadError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FFile.errorString()));
        // rename(2) replaces an existing target in one step.
        if (std::rename(QFile::encodeName(FFile.fileName()).constData(), QFile::encodeName(FFileName).constData()) != 0)
            throw EKDownloadError(CreateError(QString::fromLocal8Bit(strerror(errno))));
        FCommitted = true;
    }

private:
    QString CreateError(const QString &aReason) const
    {
        return QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(FFileName), aReason);
    }

    QString FFileName;
    QFile FFile;
    bool FCommitted = false;
};

} // namespace ktransfer
