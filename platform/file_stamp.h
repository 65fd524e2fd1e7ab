#pragma once

#include <QByteArray>

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

// What tells one version of a file or directory from the next without reading it: the
// device and inode, the type and permission bits, the size and the modification and change
// times. Caches keep a stamp beside what they read and read again once it differs.
struct FileStamp
{
    int error = ENOENT; // 0 when the path could be looked at
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;

    bool operator==(const FileStamp& other) const = default;

    static FileStamp of(const struct stat& info);
    // The stamp of what path names, links followed; error set when it cannot be looked at.
    static FileStamp ofPath(const QByteArray& nativePath);

    // File times advance in ticks of a clock, not in nanoseconds: a change within one tick
    // of a read keeps the stamp the read saw. The coarsest tick of the file systems a
    // user's folders may be on is FAT's two seconds; a stamp younger than that stands for
    // nothing, and what it describes is read again. A stamp with error set is not young.
    static constexpr qint64 TrustedAfterNs = qint64(2) * 1000 * 1000 * 1000;
    bool isTooYoungToTrust() const;
    // Whether what was read at momentNs is vouched for by this stamp: the path could be
    // looked at and had not changed for TrustedAfterNs by then.
    bool isSettledAt(qint64 momentNs) const;

    // The system clock, in nanoseconds since 1970, as the stamps' times count.
    static qint64 nowNs();
};
