#pragma once

#include "launch/play_journal.h"
#include "platform/atomic_file.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

// What was played: for each set (letter case ignored) the number of plays, the time played and
// the last start. Kept in a file of its own, never in NEO.INI: a line "vantrel play history
// 1", a line "journal <generation> <offset>" (how far the play journal has been folded in),
// then a line a set: its name percent-encoded, its plays, its time and its last start in
// milliseconds since the epoch. A set that is gone from the ROM folder keeps its line.
class PlayHistory
{
public:
    struct Entry
    {
        QString set;
        qint64 plays = 0;
        qint64 playedMs = 0;
        qint64 lastStartMs = 0;
    };

    // "$XDG_STATE_HOME/vantrel/history", "~/.local/state/vantrel/history" without it; empty
    // when neither is known.
    static QString defaultFile();

    // The entry of set; nothing when it was never played.
    const Entry* find(QStringView set) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    // Counts a start that ended: a start the watch reports as failed counts nothing.
    void add(const PlayJournal::Play& play);
    // Counts a start still running: a play without time yet.
    void addStart(const QString& set, qint64 startMs);
    // The count last played, the last first.
    QList<Entry> recent(int count) const;

    QByteArray contents() const;
    static bool parse(const QByteArray& contents, PlayHistory* history);

    // The history as its file and the journal give it, the journal's new lines folded in and
    // written to the file, the journal then emptied (FoldedHistory). Run off the window
    // thread: the journal is locked meanwhile (the watchers wait for it). Files that are not
    // what the program wrote read as empty, are moved aside, and each gives one message.
    static struct FoldedHistory fold(const QString& historyFile, const QString& journalFile);

    // "played 12 times, 3 h 20 min in all, last on 2 Jan 2027"; empty for a game never played.
    static QString description(const Entry& entry);

private:
    QHash<QString, Entry> m_entries; // by the set's name case-folded
    qint64 m_journalGeneration = 0;  // the journal's, as far as it was folded in
    qint64 m_journalOffset = 0;
};

struct FoldedHistory
{
    PlayHistory history;
    QSet<QByteArray> ids; // the starts whose lines were folded in
    QStringList messages;
};
