#pragma once

#include "platform/file_stamp.h"

#include <QString>
#include <QStringList>

#include <atomic>

#include "platform/string_block.h"

// File look-up and listing with the rules a user coming from a case-blind file system expects.
namespace FileSystem {

// While one exists, a directory read on this thread (a listing, a check, a look-up) stops
// once stop is set, and counts as a directory that could not be read: for reads the program
// may stop wanting, as a large directory still being checked when the user ends the program.
class StopReadingWhen
{
public:
    explicit StopReadingWhen(const std::atomic<bool>& stop);
    ~StopReadingWhen();
    StopReadingWhen(const StopReadingWhen&) = delete;
    StopReadingWhen& operator=(const StopReadingWhen&) = delete;

private:
    const std::atomic<bool>* m_previous;
};

// Does name match one of the ";"-separated wildcard patterns ("*.bmp;*.JPG"), ignoring case?
bool matchesPatterns(const QString& name, const QString& patterns);

// Orders names ignoring case; names equal but for case keep the exact order between them.
bool lessIgnoringCase(const QString& a, const QString& b);
void sortIgnoringCase(QStringList& names);

// The bare names of the ordinary files of directory that match patterns, sorted ignoring
// case. A directory that cannot be read gives no names; ok (when given) says whether it could.
QStringList listFiles(const QString& directory, const QString& patterns, bool* ok = nullptr);
// The same names in one block: on a directory of a million archives, without a string made
// and freed for each.
StringBlock listFilesInBlock(const QString& directory, const QString& patterns, bool* ok = nullptr);

// How many threads read directory at once for listFiles and holdsExactly: more than one
// only for a large directory whose entries' positions can be cut into parts (ext4's
// indexed directories), and not within Parallel::OneThread.
int readPartsFor(const QString& directory);

// Whether the ordinary files of directory that match patterns are exactly names, in any order:
// a listing taken earlier checked against the directory as it is now. Compares digests of
// the names' texts, keeping nothing per entry.
bool holdsExactly(const QString& directory, const QString& patterns, const StringBlock& names);

// Whether names could be what listFiles gives for some directory by patterns: each a bare
// file name (not empty, "." or "..", no "/" or NUL) that matches patterns, in listFiles'
// order, none twice. A listing kept from an earlier start is taken only when it could.
bool couldBeListing(const StringBlock& names, const QString& patterns);

// The stamp of a directory (the empty path standing for "/"); error is ENOTDIR when the path
// names something else.
FileStamp directoryStamp(const QString& directory);

// The bare names of the sub-directories of directory, sorted ignoring case.
QStringList listDirectories(const QString& directory, bool* ok = nullptr);

// The full path of the ordinary file that answers to name in directory (which ends with "/"):
// the file of exactly that name, otherwise the first in name order whose name equals it
// ignoring case. Empty when there is none.
QString findFileIgnoringCase(const QString& directory, const QString& name);
// The file that answers to the first of names, in their order, that any file answers to, as
// findFileIgnoringCase finds it. One look at the directory answers all of them.
QString findFirstFileIgnoringCase(const QString& directory, const QStringList& names);

// Every entry of directory whose name equals name ignoring case (exact spelling included).
QStringList entriesNamedIgnoringCase(const QString& directory, const QString& name);

// Whether the file or directory at path can be handed on by this name. A name on disk that
// is not valid UTF-8 is shown with replacement characters (U+FFFD); encoded back, the text
// names no file, or another file that happens to carry those characters. So every component
// holding U+FFFD must be the exact encoding of exactly one entry of its directory. Components
// without it always encode back to the bytes they came from.
bool isFaithfulPath(const QString& path);

// Makes directory the process's working directory; false when it cannot be entered.
bool changeDirectory(const QString& directory);

// Appends "/" unless the text already ends with one; the empty text becomes "/".
QString withTrailingSeparator(const QString& directory);

} // namespace FileSystem
