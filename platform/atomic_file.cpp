#include "platform/atomic_file.h"

#include "platform/system_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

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
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    QByteArray temporary = directory + '.' + baseName + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        result.error = systemErrorText(errno);
        return result;
    }
    int failure = 0;
    bool ok = writeAll(fd, contents, &failure);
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
