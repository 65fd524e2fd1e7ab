#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ssize_t readSome(int fd, char* into, size_t room)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, room);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace

bool readRegularFile(const QByteArray& nativePath, QByteArray* bytes, FileStamp* stamp,
                     int* error, qsizetype limit, bool* whole)
{
    // O_NONBLOCK: a FIFO in the file's place must not hang the program; it is refused below.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        *error = errno;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    const bool head = limit >= 0 && info.st_size > limit;
    if (whole)
        *whole = !head;
    QByteArray data(head ? limit : static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (head && have == data.size())
            break;
        ssize_t got = 0;
        if (have < data.size()) {
            got = readSome(fd, data.data() + have, static_cast<size_t>(data.size() - have));
        } else {
            // The size fstat gave has been read: this read finds the end, or what the file
            // has grown by since.
            char more[4096];
            got = readSome(fd, more, sizeof more);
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
    data.truncate(have);
    ::close(fd);
    *bytes = std::move(data);
    *stamp = FileStamp::of(info);
    return true;
}
