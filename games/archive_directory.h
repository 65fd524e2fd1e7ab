#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace SetCheck {

// One member of an archive's central directory.
struct Member
{
    QString name; // as stored, "/" between folders
    qint64 size = 0;
    quint32 crc = 0;
};

// An archive's central directory, read with libzip without decompressing anything; error
// (the REASON of "not a readable archive: REASON") is empty when it could be read. The file
// size and modification time (ns) tell which version of the archive it was read from.
struct Directory
{
    QList<Member> members;
    QString error;
    qint64 fileSize = -1;
    qint64 modifiedNs = 0;
};

// Archives come from anywhere, so what one claims is checked before libzip builds anything
// on it: more than MaximumMembers members, or more than the file's bytes could hold (a member
// takes at least 46 bytes of the central directory), is refused, and so is a member larger
// than MaximumMemberSize, one named outside the archive ("../x", "/etc/x") and an encrypted
// one.
constexpr qint64 MaximumMembers = 65536;
constexpr qint64 MaximumMemberSize = qint64(1) << 30;

// The directory of the archive at path (a FIFO or device in its place is refused unread).
Directory readDirectory(const QString& path);
// The directory of an archive held in memory.
Directory readDirectory(QByteArrayView bytes);

// How the deep check reads one member: decompressed, no further than limit bytes.
struct MemberData
{
    qint64 size = 0;     // the bytes decompressed (at most limit)
    quint32 crc = 0;     // their CRC-32
    bool longer = false; // there was more than limit
    QString error;       // the member could not be decompressed
    bool cancelled = false;
};
// Decompresses the members of the archive at path named in names (their names as in its
// directory), each up to limits[i] bytes; read(bytes) is called as data goes by, and cancel
// (when given) is looked at between blocks. error is set when the archive cannot be opened.
QList<MemberData> readMembers(const QString& path, const QStringList& names,
                              const QList<qint64>& limits, const std::function<void(qint64)>& read,
                              const std::atomic<bool>* cancel, QString* error);

} // namespace SetCheck
