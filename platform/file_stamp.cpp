#include "platform/file_stamp.h"

#include <QtGlobal>

#include <ctime>
#include <limits>

namespace {

// Saturated at the ends of qint64 (the years 1677 and 2262), which a time set by hand can
// pass; such a stamp still differs from any other.
qint64 nanoseconds(const timespec& time)
{
    qint64 total = 0;
    if (__builtin_mul_overflow(static_cast<qint64>(time.tv_sec), qint64(1'000'000'000), &total) ||
        __builtin_add_overflow(total, static_cast<qint64>(time.tv_nsec), &total))
        return time.tv_sec < 0 ? std::numeric_limits<qint64>::min()
                               : std::numeric_limits<qint64>::max();
    return total;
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
    // Any two times may come from a kept file: their distance is taken without overflow.
    const qint64 latest = qMax(modified, changed);
    return error == 0 && momentNs >= latest &&
           quint64(momentNs) - quint64(latest) >= quint64(TrustedAfterNs);
}

qint64 FileStamp::nowNs()
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}
