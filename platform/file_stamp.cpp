#include "platform/file_stamp.h"

#include <QtGlobal>

#include <ctime>

namespace {

qint64 nanoseconds(const timespec& time)
{
    return static_cast<qint64>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileStamp FileStamp::of(const struct stat& info)
{
    FileStamp stamp;
    stamp.error = 0;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.mode = info.st_mode;
    stamp.size = info.st_size;
    stamp.modified = nanoseconds(info.st_mtim);
    stamp.changed = nanoseconds(info.st_ctim);
    return stamp;
}

FileStamp FileStamp::ofPath(const QByteArray& nativePath)
{
    struct stat info;
    if (::stat(nativePath.constData(), &info) != 0) {
        FileStamp missing;
        missing.error = errno;
        return missing;
    }
    return of(info);
}

bool FileStamp::isTooYoungToTrust() const
{
    return error == 0 && !isSettledAt(nowNs());
}

bool FileStamp::isSettledAt(qint64 momentNs) const
{
    return error == 0 && momentNs - qMax(modified, changed) >= TrustedAfterNs;
}

qint64 FileStamp::nowNs()
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}
