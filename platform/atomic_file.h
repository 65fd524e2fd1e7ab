#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces a file's contents so that a crash, a power cut or a full disk leaves either the
// old contents or the new ones, never a mixture: the bytes go to a temporary file in the
// same directory, are flushed to disk, and the temporary file then takes the old one's place
// by rename. The file's permission bits are kept, and a symbolic link keeps pointing at the
// file it names, which is the one updated. A write first removes the temporary files that
// earlier writes of the same file left when they were killed (ours by name and user, unlocked,
// untouched for ten minutes); a write in progress holds a lock on its own.
namespace AtomicFile {

struct Result
{
    bool written = false;
    QString error; // the reason, in words a user can act on, when nothing was written
};

enum class Access
{
    Kept,    // an existing file's permission bits, else those the umask leaves of 0666
    Private, // 0600: readable by the owner alone, from the first byte on
};

Result write(const QString& path, const QByteArray& contents, Access access = Access::Kept);

// The same for contents made a piece at a time, so that a large file needs no copy of itself
// in memory: produce hands each piece, in order, to put, and may stop once put returns false
// (the write failed; nothing is then replaced).
using Put = std::function<bool(const QByteArray& piece)>;
Result write(const QString& path, const std::function<void(const Put& put)>& produce,
             Access access = Access::Kept);

// Reads the whole file. ok is false when it does not exist or cannot be read.
QByteArray read(const QString& path, bool* ok = nullptr, QString* error = nullptr);

} // namespace AtomicFile
