/*
 * Opens a path only when it leads to a regular file and reads it through the descriptor, so the
 * type check, the stamp and the bytes all concern one open file. readRegularFile builds on
 * openRegularFile and closes the descriptor on every way out. The caller's bytes and stamp are
 * filled in only on success.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qsizetype readFromFile(int fd, char* into, qsizetype room)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, static_cast<size_t>(room));
        // A read cut short is returned as it is, so a caller that wants more has to loop.
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

qsizetype readFromFileAt(int fd, qint64 offset, char* into, qsizetype room)
{
    for (;;) {
        const ssize_t got = ::pread(fd, into, static_cast<size_t>(room), offset);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

int openRegularFile(const QByteArray& nativePath, FileStamp* stamp, int* error)
{
    // O_NONBLOCK: a FIFO in the file's place must not hang the program; it is refused below.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat info;
    // errno is saved before close, which may overwrite it.
    if (::fstat(fd, &info) != 0) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return -1;
    }
    *stamp = FileStamp::of(info);
    return fd;
}

bool readRegularFile(const QByteArray& nativePath, QByteArray* bytes, FileStamp* stamp, int* error,
                     qsizetype limit, bool* whole)
{
    FileStamp opened;
    const int fd = openRegularFile(nativePath, &opened, error);
    if (fd < 0)
        return false;
    const qint64 fileSize = opened.size;
    // With limit 100, a file of 250 bytes gives head true and 100 bytes; one of exactly 100 counts
    // as whole.
    const bool head = limit >= 0 && fileSize > limit;
    if (whole)
        *whole = !head;
    QByteArray data(head ? limit : static_cast<qsizetype>(fileSize), Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (head && have == data.size())
            break;
        ssize_t got = 0;
        if (have < data.size()) {
            got = readFromFile(fd, data.data() + have, data.size() - have);
        } else {
            // The size fstat gave has been read: this read finds the end, or what the file
            // has grown by since.
            char more[4096];
            got = readFromFile(fd, more, sizeof more);
            if (got > 0)
                data.append(more, got);
        }
        if (got < 0) {
            *error = errno;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        have += got;
    }
    // A file that shrank since fstat ends early, leaving uninitialised bytes beyond have to cut
    // off.
    data.truncate(have);
    ::close(fd);
    *bytes = std::move(data);
    *stamp = opened;
    return true;
}
