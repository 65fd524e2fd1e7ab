#include "platform/atomic_file.h"

#include "platform/file_stamp.h"
#include "platform/system_error.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

// The process's umask as the program started with it, read before main while there is one
// thread only: the fallback where /proc does not say.
const mode_t startingMask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// The umask, read without changing it: setting it to 0 and back, as umask(2) alone allows,
// would leave a file another thread creates meanwhile without a mask. The kernel gives it in
// /proc/self/status since 4.7.
mode_t currentMask()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return startingMask;
    char text[4096];
    qsizetype size = 0;
    for (qsizetype got = 0; size < qsizetype(sizeof text) - 1 &&
                            (got = ::read(fd, text + size, sizeof text - 1 - size)) > 0;)
        size += got;
    ::close(fd);
    text[size] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (!line)
        return startingMask;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(line + 7, &end, 8);
    return end != line + 7 && mask <= 0777 ? mode_t(mask) : startingMask;
}

// A write's temporary file is locked from its creation until it is renamed or removed; one
// that nobody locks and that has not changed for this long was left by a killed write.
constexpr qint64 AbandonedAfterNs = qint64(10) * 60 * 1000 * 1000 * 1000;

// Where the bytes must go: the file a chain of symbolic links ends at.
QByteArray resolvedTarget(const QByteArray& path)
{
    QByteArray current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray link(static_cast<qsizetype>(info.st_size) + 256, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), link.data(), link.size());
        if (length < 0)
            return current;
        link.truncate(length);
        if (!link.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            link.prepend(slash >= 0 ? current.left(slash + 1) : QByteArray());
        }
        current = link;
    }
    return current;
}

// The temporary file of a write of baseName: "." baseName "." and six letters or digits, as
// mkstemp makes them.
bool isTemporaryName(const char* name, const QByteArray& baseName)
{
    const size_t length = std::strlen(name);
    const size_t prefix = size_t(baseName.size()) + 2;
    if (length != prefix + 6 || name[0] != '.' ||
        std::memcmp(name + 1, baseName.constData(), size_t(baseName.size())) != 0 ||
        name[prefix - 1] != '.')
        return false;
    for (size_t i = prefix; i < length; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// Removes what writes of baseName in directory left behind when they were killed: our own
// temporary files, regular and of our user, untouched for longer than any write takes, and
// not locked, as every write in progress (in this process or another) keeps its own.
void removeAbandonedTemporaries(const QByteArray& directory, const QByteArray& baseName)
{
    DIR* handle = ::opendir(directory.constData());
    if (!handle)
        return;
    const int directoryFd = ::dirfd(handle);
    const qint64 now = FileStamp::nowNs();
    while (const dirent* entry = ::readdir(handle)) {
        if (!isTemporaryName(entry->d_name, baseName))
            continue;
        struct stat info;
        if (::fstatat(directoryFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
            now - FileStamp::of(info).modified < AbandonedAfterNs)
            continue;
        const int fd =
            ::openat(directoryFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat opened;
        // Still the file looked at, and no write holds it.
        if (::fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino &&
            opened.st_dev == info.st_dev && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(directoryFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(handle);
}

bool writeAll(int fd, const QByteArray& contents, int* failure)
{
    const char* data = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *failure = errno;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

Result write(const QString& path, const QByteArray& contents, Access access)
{
    return write(
        path, [&contents](const Put& put) { put(contents); }, access);
}

Result write(const QString& path, const std::function<void(const Put& put)>& produce, Access access)
{
    Result result;
    const QByteArray target = resolvedTarget(QFile::encodeName(path));
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray directory = slash >= 0 ? target.left(slash + 1) : QByteArray("./");
    const QByteArray baseName = slash >= 0 ? target.mid(slash + 1) : target;

    struct stat existing;
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        result.error = QStringLiteral("it is a directory");
        return result;
    }
    mode_t mode = 0666;
    if (access == Access::Private) {
        mode = 0600;
    } else if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode = 0666 & ~currentMask();
    }

    removeAbandonedTemporaries(directory, baseName);
    QByteArray temporary = directory + '.' + baseName + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        result.error = systemErrorText(errno);
        return result;
    }
    // Marks the file as a write in progress for the clean-up above, in any process; a kill
    // releases it. A file system without locks leaves only the age to go by.
    ::flock(fd, LOCK_EX);
    int failure = 0;
    bool ok = true;
    produce([&](const QByteArray& piece) {
        ok = ok && writeAll(fd, piece, &failure);
        return ok;
    });
    if (ok && ::fchmod(fd, mode) != 0) {
        failure = errno;
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        failure = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        failure = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        result.error = systemErrorText(failure);
        return result;
    }
    // Make the rename itself durable.
    const int directoryFd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    result.written = true;
    return result;
}

QByteArray read(const QString& path, bool* ok, QString* error)
{
    QFile file(path);
    QByteArray contents;
    bool success = false;
    if (QFileInfo(path).isDir()) {
        if (error)
            *error = QStringLiteral("it is a directory");
    } else if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
    } else {
        contents = file.readAll();
        success = file.error() == QFileDevice::NoError;
        if (!success && error)
            *error = file.errorString();
    }
    if (ok)
        *ok = success;
    return contents;
}

} // namespace AtomicFile
