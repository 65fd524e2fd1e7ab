#pragma once

#include "common/program_state.h"
#include "launch/process_launcher.h"
#include "test_installation.h"
#include "test_processes.h"
#include "test_services.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// Helpers for the tests that feed the program hostile and broken input. They work on raw
// bytes wherever a file name is involved: the names under test include some that no QString
// can carry.
namespace Hostile {

inline bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

inline QByteArray readRaw(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

inline QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Every entry under root, by raw relative path: kind, permission bits and a hash of the
// contents, so that a test can tell exactly which files a command changed.
inline void snapshotInto(const QByteArray& root, const QByteArray& relative,
                         QMap<QByteArray, QByteArray>& out)
{
    DIR* handle = ::opendir((root + relative).constData());
    if (!handle)
        return;
    while (const dirent* entry = ::readdir(handle)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = relative + name;
        struct stat info;
        if (::lstat((root + path).constData(), &info) != 0)
            continue;
        QByteArray description = QByteArray::number(info.st_mode, 8);
        if (S_ISREG(info.st_mode)) {
            description +=
                ' ' +
                QCryptographicHash::hash(readRaw(root + path), QCryptographicHash::Sha1).toHex();
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink((root + path).constData(), target, sizeof target);
            description += " -> " + QByteArray(target, length > 0 ? length : 0);
        }
        out.insert(path, description);
        if (S_ISDIR(info.st_mode))
            snapshotInto(root, path + '/', out);
    }
    ::closedir(handle);
}

inline QMap<QByteArray, QByteArray> snapshot(const QString& root)
{
    QMap<QByteArray, QByteArray> out;
    snapshotInto(encoded(root) + '/', {}, out);
    return out;
}

// The raw relative paths whose entry differs between two snapshots.
inline QList<QByteArray> changedPaths(const QMap<QByteArray, QByteArray>& before,
                                      const QMap<QByteArray, QByteArray>& after)
{
    QList<QByteArray> changed;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (after.value(it.key()) != it.value())
            changed.append(it.key());
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()))
            changed.append(it.key());
    }
    return changed;
}

// An emulator that writes its arguments, NUL-separated, to a file, as raw bytes.
inline bool writeFakeEmulator(const QString& directory, const QString& record)
{
    const QByteArray script = encoded(directory + QStringLiteral("NeoRage.exe"));
    const QByteArray target = encoded(record);
    const QByteArray text = "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + target + ".tmp\" && mv \"" +
                            target + ".tmp\" \"" + target + "\"\n";
    return writeRaw(script, text) && ::chmod(script.constData(), 0755) == 0;
}

inline QList<QByteArray> parseRecord(QByteArray bytes)
{
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes.split('\0');
}

// Removes a tree by its raw names, which QDir cannot do for a name that is not valid UTF-8;
// permissions a test took away are given back first.
inline void removeTree(const QString& root)
{
    const QByteArray path = encoded(root);
    ::nftw(
        path.constData(),
        [](const char* entry, const struct stat* info, int type, struct FTW*) {
            if (type == FTW_D || type == FTW_DNR)
                ::chmod(entry, 0755);
            Q_UNUSED(info);
            return 0;
        },
        16, FTW_PHYS);
    ::nftw(
        path.constData(),
        [](const char* entry, const struct stat*, int type, struct FTW*) {
            if (type == FTW_DP)
                ::rmdir(entry);
            else
                ::unlink(entry);
            return 0;
        },
        16, FTW_PHYS | FTW_DEPTH);
}

// A program directory, an emulator directory with the recording emulator, a ROM directory and
// a screenshot directory in a temporary directory of their own.
struct ProgramTree
{
    QTemporaryDir dir;
    ProgramState state;
    QString record;
    TestServices recorders;
    StartingLauncher launcher;
    Services services = recorders.withLauncher(launcher);

    ProgramTree()
    {
        const QString root = dir.path() + QLatin1Char('/');
        makeInstallation(root, state);
        record = root + QStringLiteral("launched.args");
        writeFakeEmulator(state.EmulatorDir, record);
    }
    ~ProgramTree() { removeTree(dir.path()); }
    QString root() const { return dir.path(); }
};

} // namespace Hostile
