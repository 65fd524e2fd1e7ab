#pragma once

#include "platform/file_system.h"
#include "platform/string_block.h"

#include <QString>

#include <optional>

// The last listing of a ROM directory, kept in a file of its own so that the next start can
// show a large list at once. A kept listing is handed out only for the same directory and
// pattern while the directory's identity and time stamps are those it was listed with, and
// only when the listing began at least FileStamp::TrustedAfterNs after the directory last
// changed: a change
// after that moves a time stamp even on file systems that count in whole seconds. A file that
// is damaged, cut short or of another layout reads as no listing, and so does anything in the
// file's place that could hang or flood the reader (a FIFO, a device, a link out of the
// cache folder, a file larger than any listing) and a listing that no directory listing
// could give (a name like "..", "." or "a/b", one the pattern does not take, names out of
// order or twice): the checksum is no secret. The caller still checks a
// listing it was handed against the directory itself (FileSystem::holdsExactly), since time
// stamps can be set back by hand.
class GameListCache
{
public:
    explicit GameListCache(QString file) : m_file(std::move(file)) {}

    // $XDG_CACHE_HOME/vantrel/game-list, ~/.cache/vantrel/game-list without it; empty when
    // neither is known. Root keeps to a folder of its own (SettingsFolder::cacheFolder).
    static QString defaultFile();

    QString file() const { return m_file; }

    // The archives kept for directory and pattern, if the directory still has the stamp
    // they were listed with.
    std::optional<StringBlock> read(const QString& directory, const QString& pattern,
                                    const FileStamp& now) const;
    // The archives kept for directory and pattern whatever the directory's stamp is now: a
    // listing the directory has changed since, to show only until the directory is read.
    std::optional<StringBlock> readEarlier(const QString& directory, const QString& pattern) const;

    // Keeps archives as the listing of directory by pattern, begun at listedAtNs with the
    // directory's stamp taken just before. Writes nothing, and says so, when the stamp is too
    // young to vouch for the listing. A failed write leaves the previous file whole.
    bool write(const QString& directory, const QString& pattern, const FileStamp& stamp,
               qint64 listedAtNs, const StringBlock& archives) const;

    // A kept file of the body head + units (units: the archives' units, head: all that comes
    // before them), its header and checksum made as write makes them: for a file made by hand,
    // whose checksum then holds whatever its body says.
    static QByteArray sealedFile(const QByteArray& head, const QByteArray& units);

    // Whether a listing begun at listedAtNs can be trusted with stamp.
    static bool settled(const FileStamp& stamp, qint64 listedAtNs);

private:
    // read, with the stamp checked against now when now is given.
    std::optional<StringBlock> readListing(const QString& directory, const QString& pattern,
                                           const FileStamp* now) const;

    QString m_file;
};
