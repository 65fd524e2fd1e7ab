#pragma once

#include "games/favourites.h"
#include "games/play_history.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

// The favourites and the play history, read on their own thread, with the starts of this
// program still running counted in.
class PlaysSource : public QObject
{
    Q_OBJECT
public:
    // What is read is brought on window's thread, among window's own events.
    explicit PlaysSource(QObject* window);
    ~PlaysSource() override;

    // The first read (first) works out the files' places and reads the favourites, then the
    // history; a later one reads the history again when the journal has changed since.
    void read(bool first);
    void waitForDone();

    bool favouritesRead() const { return m_favouritesRead; }
    const Favourites& favourites() const { return m_favourites; }
    // Marks or unmarks game as a favourite and keeps the mark; when it cannot be kept, the mark
    // stays as it was and the message says why.
    QString toggleFavourite(const QString& game);

    // The history of game with the starts still running counted in.
    PlayHistory::Entry playsOf(QStringView game) const;
    // The last count games played, the latest first, the starts still running among them.
    QList<PlayHistory::Entry> recent(int count) const;
    // A start of game, by its id in the journal, until the history has its play.
    void started(const QByteArray& id, const QString& game, qint64 startMs);
    // Takes back the latest start of game (one that failed is no play); false without one.
    bool takeBackLatest(const QString& game);

signals:
    // The favourites have been read; message says what could not be.
    void favouritesLoaded(const QString& message);
    // The history has been read, with messages of what could not be.
    void historyRead(const QStringList& messages);

private:
    QObject* m_window;
    // Worked out with the first read, off the window thread.
    QString m_favouritesFile;
    QString m_historyFile;
    QString m_journalFile;
    Favourites m_favourites;
    bool m_favouritesRead = false;
    PlayHistory m_playHistory;
    qint64 m_journalSizeSeen = -1;
    quint64 m_playsGeneration = 0;
    // Starts not yet in the history, by their id in the journal.
    struct RunningPlay
    {
        QString game;
        qint64 startMs = 0;
    };
    QHash<QByteArray, RunningPlay> m_runningPlays;
    QThreadPool m_reader;
};
