#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include <sys/stat.h>

// Writes bytes to path, replacing what was there; a file that cannot be written fails the
// test. Non-zero permissions are set on the file afterwards.
inline void writeFile(const QString& path, const QByteArray& bytes = {},
                      QFile::Permissions permissions = {})
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    if (permissions)
        QVERIFY2(QFile::setPermissions(path, permissions), qPrintable(path));
}

// Makes the folder path, with its parents, and gives it mode (0555: no one may write in it).
inline void makeFolder(const QString& path, mode_t mode)
{
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The bytes of path; a null array when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Distinct bytes everywhere, so that a byte written to the wrong place shows.
inline QByteArray numberedBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int index = 0; index < size; ++index)
        bytes[index] = static_cast<char>(index * 7 + 3);
    return bytes;
}

// A directory as the directory list shows it: without its trailing "/", but for the root.
inline QString withoutTrailingSeparator(const QString& directory)
{
    return directory.size() > 1 && directory.endsWith(QLatin1Char('/')) ? directory.chopped(1)
                                                                        : directory;
}
