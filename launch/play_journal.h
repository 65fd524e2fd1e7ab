#pragma once

#include "launch/process_launcher.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

// The journal of plays: one line a start, appended by the start's watcher when the game ends,
// so that a game still running when Vantrel ends still gets its time. The next start folds the
// lines into the history (PlayHistory) and empties the journal. A line:
//
//     play <id> <watch-ms> <set> <start-ms> <end-ms> <exit|signal> <code> <errorlevel>
//
// the set percent-encoded, the times in milliseconds since the epoch; the watcher writes it
// with one write(2) to the file opened for appending, under an exclusive flock(2) that the
// fold holds while it reads and empties the file. The first line of a journal that has been
// folded names its generation: "journal <n>".
namespace PlayJournal {

// "$XDG_STATE_HOME/vantrel/plays", "~/.local/state/vantrel/plays" without it; empty when
// neither is known.
QString defaultFile();

// The journal's part of a start's line, made before the start: what the watcher writes ahead
// of the times and the end. id tells the start apart from every other.
QByteArray recordPrefix(const QByteArray& id, std::chrono::milliseconds watchTime,
                        const QString& set);

// A start id: 16 hexadecimal digits, random.
QByteArray newPlayId();

// Makes the start of request count as a play of set: its watcher appends the start's line to
// journal (its folder made when missing) when the program ends. The start's id, or nothing when
// there is no journal to keep.
QByteArray recordEndOf(ProcessLauncher::Request& request, const QString& set,
                       std::chrono::milliseconds watchTime, const QString& journal = defaultFile());

// One line, read back.
struct Play
{
    QByteArray id;
    QString set;
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 watchMs = 0;
    bool signalled = false;
    int code = 0;
    int errorlevel = 0;

    // A start that the watch reports as failed: it ended with a failure within the watch
    // time. It counts neither as a play nor for time.
    bool failedStart() const
    {
        return (signalled || code != 0 || errorlevel != 0) && endMs - startMs < watchMs;
    }
};

// The line without its line break; nothing when it is not a play's line.
bool parseLine(QByteArrayView line, Play* play);

} // namespace PlayJournal
