/*
 * Keeps the play counts of each set in a text file and brings them up to date from the journal
 * that the watchers write. PlayHistory::fold is the main path: it locks the journal, reads and
 * parses the history file, adds the journal lines not yet counted, writes the history back and
 * only then empties the journal. The generation and offset stored in the history tie it to one
 * state of the journal, so a fold cut short before the emptying does not count a play twice.
 * contents and parse mirror each other and have to change together.
 */
#include "games/play_history.h"

#include "games/user_file.h"
#include "platform/settings_folder.h"
#include "platform/system_error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Header = QByteArrayLiteral("vantrel play history 1");
const QByteArray JournalHeader = QByteArrayLiteral("journal ");

// Far more than a history of a million sets or a journal of a million plays takes.
constexpr qsizetype MaximumFileBytes = qsizetype(128) * 1024 * 1024;

QString keyOf(QStringView set)
{
    // Lookups and insertions in m_entries go through this key, so "ABC" and "abc" share one entry;
    // the spelling to show is kept in Entry::set.
    return set.toString().toCaseFolded();
}

// "2 s", "14 min", "3 h 20 min".
QString durationText(qint64 ms)
{
    // Whole units only, the rest is cut off: 12345678 ms are 12345 s, then 205 min, shown as "3 h
    // 25 min".
    const qint64 seconds = ms / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

// The journal, open and locked, or why it could not be.
struct LockedJournal
{
    int descriptor = -1;
    QString problem;

    // Closing the descriptor also gives up the lock, so the journal stays locked as long as this
    // object lives. A copy would close the same descriptor twice, so it is handed on by pointer.
    ~LockedJournal()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

// Leaves an open descriptor, a problem text, or neither when there is no journal, which is no
// error.
void lockJournal(const QString& file, LockedJournal* journal)
{
    // Looked at before it is opened: a FIFO or a device in its place is never opened.
    const QByteArray native = QFile::encodeName(file);
    struct stat status;
    if (::lstat(native.constData(), &status) != 0) {
        if (errno != ENOENT)
            journal->problem = systemErrorText(errno);
        return;
    }
    if (S_ISLNK(status.st_mode)) {
        journal->problem = QStringLiteral("a link, not a file");
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        journal->problem = S_ISFIFO(status.st_mode)
                               ? QStringLiteral("a named pipe, not a file")
                               : QStringLiteral("a device or directory, not a file");
        return;
    }
    if (status.st_size > MaximumFileBytes) {
        journal->problem = QStringLiteral("larger than %1 MB").arg(MaximumFileBytes >> 20);
        return;
    }
    // The path may have changed since lstat, so the flags guard the open itself: O_NOFOLLOW
    // refuses a link, O_NONBLOCK keeps it from waiting on a special file, and O_CLOEXEC keeps a
    // program started later from holding the descriptor and with it the lock. For the same reason
    // fstat then looks at what was really opened.
    const int descriptor =
        ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno != ENOENT)
            journal->problem = systemErrorText(errno);
        return;
    }
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        journal->problem = QStringLiteral("not a file");
        return;
    }
    journal->descriptor = descriptor;
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void appendNumber(QByteArray& bytes, qint64 value)
{
    // The longest qint64, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    bytes.append(digits, written.ptr - digits);
}

// A set's name as a field: percent-encoded where it holds anything but letters, digits and
// "-._~", as it mostly does not.
void appendName(QByteArray& bytes, const QString& name)
{
    for (const QChar unit : name) {
        const char16_t c = unit.unicode();
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_' ||
                           c == u'~';
        // One such character has the whole name encoded: "a b" becomes "a%20b". A blank or line
        // break would otherwise split the record, and a bare "%" would make decodedName decode a
        // name that was never encoded.
        if (!plain) {
            bytes += QUrl::toPercentEncoding(name);
            return;
        }
    }
    for (const QChar unit : name)
        bytes += char(unit.unicode());
}

QString decodedName(QByteArrayView field)
{
    if (!field.contains('%'))
        return QString::fromUtf8(field);
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field.toByteArray()));
}

// The fields of a line, split at single blanks, into at most room views; their count, or
// room + 1 when there are more.
qsizetype splitFields(QByteArrayView line, QByteArrayView* fields, qsizetype room)
{
    qsizetype count = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype blank = line.indexOf(' ', start);
        const qsizetype end = blank < 0 ? line.size() : blank;
        // Tested before the store, so fields is never written past room. Two blanks in a row give
        // an empty field, and an empty line gives one.
        if (count == room)
            return room + 1;
        fields[count++] = line.sliced(start, end - start);
        if (blank < 0)
            return count;
        start = blank + 1;
    }
}

bool readAll(int descriptor, QByteArray* bytes)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || status.st_size > MaximumFileBytes)
        return false;
    bytes->resize(qsizetype(status.st_size));
    qsizetype have = 0;
    while (have < bytes->size()) {
        // pread leaves the descriptor's own position at 0. fold relies on that: after it has
        // truncated the journal, writeAll starts at the beginning of the file.
        const ssize_t got =
            ::pread(descriptor, bytes->data() + have, size_t(bytes->size() - have), have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        have += got;
    }
    bytes->truncate(have);
    return true;
}

bool writeAll(int descriptor, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the next goes on where it stopped. A result
        // of 0 counts as a failure, or the loop might never end.
        const ssize_t written =
            ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

QString PlayHistory::defaultFile()
{
    const QString folder = SettingsFolder::stateFolder(SettingsFolder::UserEnvironment::current());
    return folder.isEmpty() ? QString() : folder + QStringLiteral("history");
}

// The pointer leads into m_entries and holds only until the history is changed or replaced; copy
// the entry to keep it.
const PlayHistory::Entry* PlayHistory::find(QStringView set) const
{
    if (m_entries.isEmpty())
        return nullptr;
    const auto found = m_entries.constFind(keyOf(set));
    return found == m_entries.constEnd() ? nullptr : &*found;
}

void PlayHistory::add(const PlayJournal::Play& play)
{
    if (play.failedStart())
        return;
    Entry& entry = m_entries[keyOf(play.set)];
    entry.set = play.set;
    ++entry.plays;
    entry.playedMs += play.endMs - play.startMs;
    // The greatest start wins, whatever order the plays come in: after starts at 500 and 300 it
    // stays 500.
    entry.lastStartMs = std::max(entry.lastStartMs, play.startMs);
}

void PlayHistory::addStart(const QString& set, qint64 startMs)
{
    Entry& entry = m_entries[keyOf(set)];
    entry.set = set;
    ++entry.plays;
    entry.lastStartMs = std::max(entry.lastStartMs, startMs);
}

QList<PlayHistory::Entry> PlayHistory::recent(int count) const
{
    QList<Entry> entries;
    entries.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        entries.append(entry);
    const auto later = [](const Entry& a, const Entry& b) {
        // The hash has no fixed order, so sets with the same last start are ordered by name to
        // give a steady list.
        return a.lastStartMs != b.lastStartMs ? a.lastStartMs > b.lastStartMs : a.set < b.set;
    };
    const qsizetype kept = std::min<qsizetype>(count, entries.size());
    std::partial_sort(entries.begin(), entries.begin() + kept, entries.end(), later);
    entries.resize(kept);
    return entries;
}

QByteArray PlayHistory::contents() const
{
    QByteArray bytes;
    bytes.reserve(64 + m_entries.size() * 48);
    bytes += Header + '\n' + JournalHeader;
    appendNumber(bytes, m_journalGeneration);
    bytes += ' ';
    appendNumber(bytes, m_journalOffset);
    bytes += '\n';
    for (const Entry& entry : m_entries) {
        appendName(bytes, entry.set);
        bytes += ' ';
        appendNumber(bytes, entry.plays);
        bytes += ' ';
        appendNumber(bytes, entry.playedMs);
        bytes += ' ';
        appendNumber(bytes, entry.lastStartMs);
        bytes += '\n';
    }
    return bytes;
}

bool PlayHistory::parse(const QByteArray& contents, PlayHistory* history)
{
    // With a line break at the end assured, the search for one in the loop below cannot fail, and
    // a file cut off in the middle of a line is refused.
    if (!contents.startsWith(Header + '\n') || !contents.endsWith('\n'))
        return false;
    // Filled apart and moved out at the end, so a file refused halfway leaves *history as it was.
    PlayHistory read;
    read.m_entries.reserve(contents.count('\n'));
    const QByteArrayView all(contents);
    qsizetype at = Header.size() + 1;
    bool journalSeen = false;
    QByteArrayView fields[4];
    while (at < all.size()) {
        const qsizetype end = all.indexOf('\n', at);
        const qsizetype count = splitFields(all.sliced(at, end - at), fields, 4);
        at = end + 1;
        bool ok[3] = {};
        if (!journalSeen) {
            if (count != 3 || fields[0] != JournalHeader.trimmed())
                return false;
            // For "journal 3 120" this gives generation 3, folded in up to byte 120.
            read.m_journalGeneration = fields[1].toLongLong(&ok[0]);
            read.m_journalOffset = fields[2].toLongLong(&ok[1]);
            if (!ok[0] || !ok[1] || read.m_journalGeneration < 0 || read.m_journalOffset < 0)
                return false;
            journalSeen = true;
            continue;
        }
        if (count != 4)
            return false;
        Entry entry;
        entry.set = decodedName(fields[0]);
        entry.plays = fields[1].toLongLong(&ok[0]);
        entry.playedMs = fields[2].toLongLong(&ok[1]);
        entry.lastStartMs = fields[3].toLongLong(&ok[2]);
        if (!ok[0] || !ok[1] || !ok[2] || entry.set.isEmpty() || entry.plays < 0 ||
            entry.playedMs < 0)
            return false;
        read.m_entries.insert(keyOf(entry.set), std::move(entry));
    }
    if (!journalSeen)
        return false;
    *history = std::move(read);
    return true;
}

FoldedHistory PlayHistory::fold(const QString& historyFile, const QString& journalFile)
{
    FoldedHistory folded;
    const QString lost = QStringLiteral("the plays it held are not counted");
    // The journal first: while it is locked no watcher adds to it, and no other start folds
    // it, so the history read next is the one the journal was last folded into.
    LockedJournal journal;
    if (!journalFile.isEmpty())
        lockJournal(journalFile, &journal);
    if (!journal.problem.isEmpty()) {
        folded.messages << UserFile::unreadableMessage(journalFile, journal.problem,
                                                       UserFile::setAside(journalFile), lost);
    }

    if (!historyFile.isEmpty()) {
        const UserFile::Read read = UserFile::read(historyFile, MaximumFileBytes);
        QString problem = read.problem;
        if (read.found && problem.isEmpty() && !parse(read.bytes, &folded.history))
            problem = QStringLiteral("it is damaged");
        if (!problem.isEmpty()) {
            folded.history = {};
            folded.messages << UserFile::unreadableMessage(
                historyFile, problem, UserFile::setAside(historyFile),
                QStringLiteral("the games played before are not counted"));
        }
    }
    // Without an open journal the history stands as its file gave it, and nothing is written.
    if (journal.descriptor < 0)
        return folded;

    QByteArray bytes;
    if (!readAll(journal.descriptor, &bytes))
        return folded;
    // "journal <n>" begins a journal that has been folded; one the watchers began has none.
    qint64 generation = 0;
    qsizetype bodyStart = 0;
    if (bytes.startsWith(JournalHeader)) {
        const qsizetype end = bytes.indexOf('\n');
        bool ok = false;
        // In "journal 4" the number starts at byte 8 and ends before the line break at 9. One that
        // cannot be read, or is not above 0, counts as generation 0, like a journal without this
        // line.
        if (end > 0)
            generation =
                bytes.sliced(JournalHeader.size(), end - JournalHeader.size()).toLongLong(&ok);
        if (!ok || generation <= 0)
            generation = 0;
        bodyStart = end > 0 ? end + 1 : bytes.size();
    }
    PlayHistory& history = folded.history;
    qsizetype from = bodyStart;
    // The stored offset holds only for the same generation and within this journal's size. With
    // generation 3 and offset 120 in the history, a journal of 200 bytes that begins "journal 3"
    // is folded from 120; one that begins "journal 4" is folded from 10, right after its first
    // line.
    if (generation == history.m_journalGeneration && history.m_journalOffset >= bodyStart &&
        history.m_journalOffset <= bytes.size())
        from = history.m_journalOffset;
    // Whole lines only: a watcher writes each at once, so a piece is no line of one.
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    if (end <= from)
        return folded;
    for (qsizetype at = from; at < end;) {
        const qsizetype lineEnd = bytes.indexOf('\n', at);
        PlayJournal::Play play;
        // A line that does not parse is passed over, and the offset moves beyond it too. An id met
        // twice in this stretch counts once.
        if (PlayJournal::parseLine(QByteArrayView(bytes).sliced(at, lineEnd - at), &play) &&
            !folded.ids.contains(play.id)) {
            history.add(play);
            // Kept for a failed start as well, which add does not count, so that PlaysSource drops
            // it from the running ones.
            folded.ids.insert(play.id);
        }
        at = lineEnd + 1;
    }
    // The history first, with how far the journal was folded: killed before the journal is
    // emptied, the next fold starts where this one ended.
    history.m_journalGeneration = generation;
    history.m_journalOffset = end;
    const QString folderError = SettingsFolder::makeFolder(QFileInfo(historyFile).absolutePath());
    const AtomicFile::Result written =
        folderError.isEmpty()
            ? AtomicFile::write(historyFile, history.contents(), AtomicFile::Access::Private)
            : AtomicFile::Result{false, folderError};
    if (!written.written) {
        folded.messages << QStringLiteral("%1 could not be written: %2; the games played are "
                                          "counted again at the next start.")
                               .arg(historyFile, written.error);
        // The journal is left as it is: its lines are still needed to count these plays at the
        // next start.
        return folded;
    }
    // A new generation, so that the offset kept in the history is not taken for this one's.
    const QByteArray header =
        JournalHeader + QByteArray::number(std::max(generation, qint64(0)) + 1) + '\n';
    // When the truncation fails, the journal keeps its generation, and the offset just written
    // makes the next fold skip what is counted. After generation 3 the emptied file begins with
    // "journal 4".
    if (::ftruncate(journal.descriptor, 0) == 0)
        writeAll(journal.descriptor, header);
    return folded;
}

QString PlayHistory::description(const Entry& entry)
{
    if (entry.plays <= 0)
        return {};
    const QString times = entry.plays == 1 ? QStringLiteral("played once")
                                           : QStringLiteral("played %1 times").arg(entry.plays);
    // The day is that of the local time zone, while the C locale keeps the month names English.
    const QString last = QLocale::c().toString(
        QDateTime::fromMSecsSinceEpoch(entry.lastStartMs).date(), QStringLiteral("d MMM yyyy"));
    return QStringLiteral("%1, %2 in all, last on %3")
        .arg(times, durationText(entry.playedMs), last);
}
