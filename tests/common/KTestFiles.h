#pragma once
// Whole-file reads and writes for test fixtures.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

// The file's bytes; "<missing>" when it cannot be read, so a missing file
// never passes for an empty one.
inline QByteArray ReadAll(const QString &aFileName)
{
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteAll(const QString &aFileName, const QByteArray &aBytes)
{
    QFile file(aFileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(aBytes), qint64(aBytes.size()));
}
