/*
 * Holds the favourites and the play history for the window and reads them on a pool thread. read
 * hands the worker copies of the file paths; the worker sends its results back as queued calls on
 * the window's thread, and there the members are replaced and the signals sent. Starts of games
 * are kept in m_runningPlays until a fold reports their ids, and playsOf and recent add them to
 * the history read last. The first read has to deliver the paths before a later one can do
 * anything.
 */
#include "games/plays_source.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace {

// The journal's size, -1 when there is none: a journal that has not changed holds no new play.
qint64 journalSize(const QString& journal)
{
    struct stat status;
    if (journal.isEmpty() || ::lstat(QFile::encodeName(journal).constData(), &status) != 0)
        return -1;
    return qint64(status.st_size);
}

} // namespace

PlaysSource::PlaysSource(QObject* window) : m_window(window)
{
    // One thread makes the reads run one after another, so results arrive in the order they were
    // asked for and the newest history is set last.
    m_reader.setMaxThreadCount(1);
}

PlaysSource::~PlaysSource()
{
    waitForDone();
}

void PlaysSource::waitForDone()
{
    m_reader.waitForDone();
}

void PlaysSource::read(bool first)
{
    // The paths arrive together with m_favouritesRead; before that a later read would have no
    // files to fold.
    if (!first && !m_favouritesRead)
        return; // the first read is still to come
    // The journal as it was at the last read holds no new play.
    if (!first && journalSize(m_journalFile) == m_journalSizeSeen)
        return;
    // Numbers the reads, so that only the newest one asked for sets the size that later calls
    // compare with.
    const quint64 generation = ++m_playsGeneration;
    m_reader.start([this, first, generation, historyFile = m_historyFile,
                    journalFile = m_journalFile]() mutable {
        // The files' places are worked out here too: the user database may be asked.
        if (first) {
            const QString favouritesFile = Favourites::defaultFile();
            historyFile = PlayHistory::defaultFile();
            journalFile = PlayJournal::defaultFile();
            QString message;
            Favourites favourites = Favourites::load(favouritesFile, &message);
            // The favourites first, on their own: the stars show before the history is read.
            QMetaObject::invokeMethod(
                m_window,
                [this, favouritesFile, historyFile, journalFile, favourites = std::move(favourites),
                 message]() mutable {
                    m_favouritesFile = favouritesFile;
                    m_historyFile = historyFile;
                    m_journalFile = journalFile;
                    m_favourites = std::move(favourites);
                    m_favouritesRead = true;
                    emit favouritesLoaded(message);
                },
                Qt::QueuedConnection);
        }
        FoldedHistory folded = PlayHistory::fold(historyFile, journalFile);
        const qint64 sizeAfter = journalSize(journalFile);
        QMetaObject::invokeMethod(
            m_window,
            [this, generation, folded = std::move(folded), sizeAfter]() mutable {
                if (generation == m_playsGeneration)
                    m_journalSizeSeen = sizeAfter;
                // The history and the removal of its ids change in one event on the window's
                // thread, so a play is not seen both as running and as counted.
                m_playHistory = std::move(folded.history);
                for (const QByteArray& id : std::as_const(folded.ids))
                    m_runningPlays.remove(id);
                emit historyRead(folded.messages);
            },
            Qt::QueuedConnection);
    });
}

QString PlaysSource::toggleFavourite(const QString& game)
{
    const bool marked = !m_favourites.contains(game);
    // Marked in memory first, because save writes what m_favourites holds; a failed save turns the
    // mark back.
    m_favourites.mark(game, marked);
    const AtomicFile::Result saved = m_favourites.save(m_favouritesFile);
    if (saved.written)
        return {};
    m_favourites.mark(game, !marked);
    return QStringLiteral("%1 could not be written: %2").arg(m_favouritesFile, saved.error);
}

PlayHistory::Entry PlaysSource::playsOf(QStringView game) const
{
    PlayHistory::Entry entry;
    if (const PlayHistory::Entry* kept = m_playHistory.find(game))
        entry = *kept;
    for (const RunningPlay& play : m_runningPlays) {
        if (QStringView(play.game).compare(game, Qt::CaseInsensitive) != 0)
            continue;
        entry.set = play.game;
        // With 4 plays in the history and one start running this gives 5, the time played
        // unchanged. A game with neither keeps an empty entry with 0 plays.
        ++entry.plays;
        entry.lastStartMs = std::max(entry.lastStartMs, play.startMs);
    }
    return entry;
}

QList<PlayHistory::Entry> PlaysSource::recent(int count) const
{
    QList<PlayHistory::Entry> recent = m_playHistory.recent(count);
    for (const RunningPlay& play : std::as_const(m_runningPlays)) {
        const auto same = std::find_if(recent.begin(), recent.end(), [&](const auto& entry) {
            return entry.set.compare(play.game, Qt::CaseInsensitive) == 0;
        });
        if (same != recent.end())
            same->lastStartMs = std::max(same->lastStartMs, play.startMs);
        else
            recent.append(
                {.set = play.game, .plays = 1, .playedMs = 0, .lastStartMs = play.startMs});
    }
    // A running start can move a game to the front or add one to the list, so it is sorted again
    // and cut back to count.
    std::sort(recent.begin(), recent.end(),
              [](const auto& a, const auto& b) { return a.lastStartMs > b.lastStartMs; });
    if (recent.size() > count)
        recent.resize(count);
    return recent;
}

void PlaysSource::started(const QByteArray& id, const QString& game, qint64 startMs)
{
    m_runningPlays.insert(id, {game, startMs});
}

bool PlaysSource::takeBackLatest(const QString& game)
{
    auto latest = m_runningPlays.end();
    for (auto play = m_runningPlays.begin(); play != m_runningPlays.end(); ++play) {
        // The end iterator stands for none found yet. Of two starts of the game at 100 and 250 the
        // one at 250 is taken back, and the other stays.
        if (play->game == game &&
            (latest == m_runningPlays.end() || play->startMs > latest->startMs))
            latest = play;
    }
    if (latest == m_runningPlays.end())
        return false;
    m_runningPlays.erase(latest);
    return true;
}
