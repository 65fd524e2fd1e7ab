// The favourites and the play history: their files, the journal the watchers append to and
// its fold into the history, and what is in their place when it is not a file of ours.
#include "games/favourites.h"
#include "games/play_history.h"
#include "launch/play_journal.h"
#include "launch/process_launcher.h"
#include "test_files.h"
#include "test_processes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the favourites, the play history and the journal as real files in a folder that init()
// makes anew for each run. An ended start becomes a journal line, written here by journalLine() or
// by a real watcher, and PlayHistory::fold() moves such lines into the history file and empties
// the journal. Much depends on that order: the same line met twice, or a fold broken off between
// the two writes, must not count a play twice. The last test puts something else in the place of
// each file and expects it to be moved aside, reported once and the path usable again.
enum class Which
{
    Favourites,
    History,
    Journal
};

// What is put in a file's place. The first two would keep a plain read waiting or going without
// end, and the sparse file would have it take in 3 GB.
enum class Hostile
{
    Fifo,
    LinkToDevZero,
    LinkOutside,
    Sparse3GB,
    Damaged
};

// A journal line as a watcher writes it.
QByteArray journalLine(const QByteArray& id, const char* set, qint64 startMs, qint64 endMs,
                       const char* how = "exit", int code = 0, int errorlevel = 0,
                       qint64 watchMs = 5000)
{
    // The id, the watch time and the set go through the program's own recordPrefix(), so these
    // lines follow its format. The rest is spelled out here: for a 2 s play from Jan2 it is "
    // 1798884000000 1798884002000 exit 0 0" and a line break, without which the line counts as
    // cut.
    return PlayJournal::recordPrefix(id, std::chrono::milliseconds(watchMs),
                                     QString::fromUtf8(set)) +
           ' ' + QByteArray::number(startMs) + ' ' + QByteArray::number(endMs) + ' ' + how + ' ' +
           QByteArray::number(code) + ' ' + QByteArray::number(errorlevel) + '\n';
}

constexpr qint64 Jan2 = 1798884000000; // 2 Jan 2027, 10:00 UTC

} // namespace

class PlaysTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void favouritesIgnoreLetterCaseAndKeepTheirNames();
    void historyCountsEachEndedStartOnce_data();
    void historyCountsEachEndedStartOnce();
    void foldKilledBeforeTheJournalIsEmptiedCountsNothingTwice();
    void descriptionSaysHowOftenAndHowLong_data();
    void descriptionSaysHowOftenAndHowLong();
    void watcherRecordsTheEnd_data();
    void watcherRecordsTheEnd();
    void journalHeldByAnotherKeepsNoEndUnreported();
    void hostileFileReadsAsEmptyAndIsSetAside_data();
    void hostileFileReadsAsEmptyAndIsSetAside();

private:
    QString path(Which which) const
    {
        // The journal's file is named "plays", unlike its enumerator. The switch has no default,
        // so a compiler can warn when a new enumerator is not handled.
        switch (which) {
        case Which::Favourites:
            return m_folder + QStringLiteral("favourites");
        case Which::History:
            return m_folder + QStringLiteral("history");
        case Which::Journal:
            break;
        }
        return m_folder + QStringLiteral("plays");
    }

    // Deletes its folder when it is replaced or destroyed, so no file of one run is seen by the
    // next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

// Qt Test calls this before each test function and again before each of its data rows. The
// folder's name ends in a slash because path() just appends the file's name to it.
void PlaysTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->path() + QStringLiteral("/vantrel/");
    QVERIFY(QDir().mkpath(m_folder));
}

void PlaysTest::favouritesIgnoreLetterCaseAndKeepTheirNames()
{
    Favourites favourites;
    favourites.mark(QStringLiteral("MSLUG"), true);
    // Blanks, a comma and a percent sign must come back unchanged from a file that holds one set
    // to a line.
    favourites.mark(QStringLiteral("a game, with blanks%"), true);
    favourites.mark(QStringLiteral("kof98"), true);
    // Unmarking ignores letter case too: KOF98 takes away what was marked as kof98.
    favourites.mark(QStringLiteral("KOF98"), false);
    QVERIFY(favourites.contains(u"mslug"));
    QVERIFY(!favourites.contains(u"kof98"));
    QVERIFY(favourites.save(path(Which::Favourites)).written);

    QString message;
    const Favourites read = Favourites::load(path(Which::Favourites), &message);
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QStringList sets = read.sets();
    // No order is promised for sets(), so the names are sorted before they are compared. The sort
    // minds letter case, which puts "MSLUG" before "a game".
    sets.sort();
    QCOMPARE(sets, (QStringList{QStringLiteral("MSLUG"), QStringLiteral("a game, with blanks%")}));
    QVERIFY(read.contains(u"Mslug"));
    // No file is no favourite, and no message.
    const Favourites none = Favourites::load(m_folder + QStringLiteral("missing"), &message);
    QVERIFY(none.isEmpty());
    QVERIFY(message.isEmpty());
}

void PlaysTest::historyCountsEachEndedStartOnce_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<qint64>("plays");
    QTest::addColumn<qint64>("playedMs");

    // A start that fails before its watch time is over, 5000 ms in these lines, is no play; a
    // failing exit code, a signal or an errorlevel each count as failing. A good end counts
    // however short it was, and after the watch a failure counts too, as the row with 60000 ms
    // shows.
    QTest::newRow("a 2 s play") << journalLine("a1", "mslug", Jan2, Jan2 + 2000) << qint64(1)
                                << qint64(2000);
    QTest::newRow("failed at once: no play")
        << journalLine("a1", "mslug", Jan2, Jan2 + 100, "exit", 1) << qint64(0) << qint64(0);
    QTest::newRow("signal at once: no play")
        << journalLine("a1", "mslug", Jan2, Jan2 + 100, "signal", 11) << qint64(0) << qint64(0);
    QTest::newRow("errorlevel at once: no play")
        << journalLine("a1", "mslug", Jan2, Jan2 + 100, "exit", 0, 3) << qint64(0) << qint64(0);
    QTest::newRow("failure after the watch: a play")
        << journalLine("a1", "mslug", Jan2, Jan2 + 60000, "exit", 1) << qint64(1) << qint64(60000);
    // Two ids, so two plays, under one entry despite the spelling: 1000 ms and 3000 ms make 4000.
    QTest::newRow("letter case ignored, times added")
        << journalLine("a1", "mslug", Jan2, Jan2 + 1000) +
               journalLine("a2", "MSLUG", Jan2 + 5000, Jan2 + 8000)
        << qint64(2) << qint64(4000);
    // The id decides: both lines carry a1, so the second adds neither a play nor time.
    QTest::newRow("the same line twice counts once")
        << journalLine("a1", "mslug", Jan2, Jan2 + 1000) +
               journalLine("a1", "mslug", Jan2, Jan2 + 1000)
        << qint64(1) << qint64(1000);
    // Neither the bad lines in front nor the last one, which has no end and no line break, may
    // spoil the good line between them or cause a message.
    QTest::newRow("a cut line and garbage are no plays")
        << QByteArray("play x 5000\n\x01\x02 garbage\n") +
               journalLine("a1", "mslug", Jan2, Jan2 + 1000) + "play a9 5000 mslug 1"
        << qint64(1) << qint64(1000);
}

void PlaysTest::historyCountsEachEndedStartOnce()
{
    QFETCH(QByteArray, journal);
    QFETCH(qint64, plays);
    QFETCH(qint64, playedMs);
    writeFile(path(Which::Journal), journal);
    const FoldedHistory folded = PlayHistory::fold(path(Which::History), path(Which::Journal));
    QVERIFY2(folded.messages.isEmpty(), qPrintable(folded.messages.join(QLatin1Char('\n'))));
    const PlayHistory::Entry* entry = folded.history.find(u"Mslug");
    // A set with no counted play may have no entry at all, so a null pointer is read as zero.
    QCOMPARE(entry ? entry->plays : 0, plays);
    QCOMPARE(entry ? entry->playedMs : 0, playedMs);

    // Kept: the next start reads the same from the history, the journal emptied.
    const FoldedHistory again = PlayHistory::fold(path(Which::History), path(Which::Journal));
    entry = again.history.find(u"mslug");
    QCOMPARE(entry ? entry->plays : 0, plays);
    QCOMPARE(entry ? entry->playedMs : 0, playedMs);
    // The ids are those found in the journal by this very fold, not all that the history ever took
    // in. The journal was emptied, so there are none.
    QVERIFY(again.ids.isEmpty());
    QVERIFY(readFile(path(Which::Journal)).startsWith("journal "));
    // A watcher's line added since is counted.
    QFile file(path(Which::Journal));
    // Appending keeps the header the fold left behind, as a watcher has to. Writing the file anew
    // would lose it.
    QVERIFY(file.open(QIODevice::Append));
    file.write(journalLine("b1", "mslug", Jan2 + 90000, Jan2 + 91000));
    file.close();
    const FoldedHistory later = PlayHistory::fold(path(Which::History), path(Which::Journal));
    entry = later.history.find(u"mslug");
    QVERIFY(entry);
    QCOMPARE(entry->plays, plays + 1);
    QCOMPARE(entry->playedMs, playedMs + 1000);
    // The last start is when the newest play began, not when it ended at Jan2 + 91000.
    QCOMPARE(entry->lastStartMs, Jan2 + 90000);
}

void PlaysTest::foldKilledBeforeTheJournalIsEmptiedCountsNothingTwice()
{
    const QByteArray first = journalLine("a1", "mslug", Jan2, Jan2 + 1000);
    // The journal is tried without a header and with one, since the fold has to know its own lines
    // again in either form.
    for (const QByteArray& journal :
         {first, QByteArray("journal 7\n") + first}) { // as the watchers began it, or after a fold
        // The second pass must not add to the history of the first. On the first pass there is no
        // file, so remove() fails and the second condition holds instead.
        QVERIFY(QFile::remove(path(Which::History)) || !QFileInfo::exists(path(Which::History)));
        writeFile(path(Which::Journal), journal);
        QCOMPARE(PlayHistory::fold(path(Which::History), path(Which::Journal))
                     .history.find(u"mslug")
                     ->plays,
                 qint64(1));
        // The history was written, the journal not yet emptied; then a watcher added a line.
        writeFile(path(Which::Journal),
                  journal + journalLine("a2", "mslug", Jan2 + 5000, Jan2 + 7000));
        // The line a1 is in the history and in the journal at once. Just a2 may be added: 2 plays
        // and not 3, and 1000 + 2000 = 3000 ms.
        const FoldedHistory again = PlayHistory::fold(path(Which::History), path(Which::Journal));
        const PlayHistory::Entry* entry = again.history.find(u"mslug");
        QVERIFY(entry);
        QCOMPARE(entry->plays, qint64(2));
        QCOMPARE(entry->playedMs, qint64(3000));
    }
}

void PlaysTest::descriptionSaysHowOftenAndHowLong_data()
{
    QTest::addColumn<qint64>("plays");
    QTest::addColumn<qint64>("playedMs");
    QTest::addColumn<QString>("text");
    const qint64 hour = 3600 * 1000;
    // The text names the larger units and drops the rest without rounding: 3 h 20 min 59 s loses
    // its seconds, and 2400 ms in the next row becomes 2 s.
    QTest::newRow("12 plays") << qint64(12) << qint64(3 * hour + 20 * 60 * 1000 + 59000)
                              << QStringLiteral("played 12 times, 3 h 20 min in all, last on 2 "
                                                "Jan 2027");
    QTest::newRow("one short play")
        << qint64(1) << qint64(2400)
        << QStringLiteral("played once, 2 s in all, last on 2 Jan 2027");
    QTest::newRow("minutes") << qint64(2) << qint64(14 * 60 * 1000)
                             << QStringLiteral("played 2 times, 14 min in all, last on 2 Jan 2027");
    // With no plays the text is empty, not "played 0 times", and no date is given.
    QTest::newRow("never") << qint64(0) << qint64(0) << QString();
}

void PlaysTest::descriptionSaysHowOftenAndHowLong()
{
    QFETCH(qint64, plays);
    QFETCH(qint64, playedMs);
    QFETCH(QString, text);
    // Jan2 would not do here: 10:00 UTC is already 3 Jan at UTC+14 and still 1 Jan at UTC-11,
    // while local noon is far from both midnights.
    const qint64 noonLocal =
        QDateTime(QDate(2027, 1, 2), QTime(12, 0)).toMSecsSinceEpoch(); // 2 Jan wherever we are
    const PlayHistory::Entry entry{QStringLiteral("mslug"), plays, playedMs, noonLocal};
    QCOMPARE(PlayHistory::description(entry), text);
}

void PlaysTest::watcherRecordsTheEnd_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<qint64>("plays");
    QTest::addColumn<qint64>("atLeastMs");
    // Two seconds lie within the watch of 5 s given below, but the exit is a good one, so it is a
    // play. The limit of 1900 ms leaves some room for how the time is measured.
    QTest::newRow("runs 2 s and exits 0")
        << QByteArray("sleep 2\nexit 0\n") << qint64(1) << qint64(1900);
    QTest::newRow("fails at once") << QByteArray("exit 3\n") << qint64(0) << qint64(0);
}

void PlaysTest::watcherRecordsTheEnd()
{
    QFETCH(QByteArray, script);
    QFETCH(qint64, plays);
    QFETCH(qint64, atLeastMs);
    const QString program = m_dir->path() + QStringLiteral("/stand-in");
    // The script is started as a program, so it needs the owner's right to execute as well as its
    // #! line.
    writeFile(program, "#!/bin/sh\n" + script,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ProcessLauncher::Request request{program, {}, m_dir->path(), {}, {}};
    // This has to come before the start, because the launcher is given the same request that was
    // passed here. The id it returns is how the end is found again after the fold.
    const QByteArray id = PlayJournal::recordEndOf(request, QStringLiteral("mslug"),
                                                   std::chrono::seconds(5), path(Which::Journal));
    QVERIFY(!id.isEmpty());
    DetachedProcessLauncher launcher;
    const ProcessLauncher::Result started = launcher.startDetached(request);
    QVERIFY(started.started);
    // The end is in the journal before it is reported.
    char byte;
    // Reads the report to its end and throws it away. This is the wait for the watcher: a fold
    // made any sooner could find the journal without the line.
    while (::read(started.endReport->descriptor(), &byte, 1) > 0) {
    }
    const FoldedHistory folded = PlayHistory::fold(path(Which::History), path(Which::Journal));
    // The id is expected in both rows. A start that failed at once is no play, but its end is
    // still known.
    QVERIFY(folded.ids.contains(id));
    const PlayHistory::Entry* entry = folded.history.find(u"MSLUG");
    QCOMPARE(entry ? entry->plays : 0, plays);
    if (plays > 0) {
        QVERIFY2(entry->playedMs >= atLeastMs, qPrintable(QString::number(entry->playedMs)));
        // The start and the time played add up to the end, which must lie within a minute of now.
        // That shows the times are milliseconds since the epoch and not of some other clock.
        QVERIFY(qAbs(entry->lastStartMs + entry->playedMs - QDateTime::currentMSecsSinceEpoch()) <
                60000);
    }
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(path(Which::Journal)).constData(), &status), 0);
    // The journal tells what was played and when, so just its owner may read it.
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
}

void PlaysTest::journalHeldByAnotherKeepsNoEndUnreported()
{
    // A fold that never lets go of the journal (a program stopped while it folds).
    writeFile(path(Which::Journal), "journal 3\n");
    const int held = ::open(QFile::encodeName(path(Which::Journal)).constData(), O_RDWR);
    QVERIFY(held >= 0);
    // flock() ties the lock to this open file and not to the process, so it shuts out a watcher
    // that opens the journal itself. It is held until the report has been read to its end.
    QCOMPARE(::flock(held, LOCK_EX), 0);
    const QString program = m_dir->path() + QStringLiteral("/stand-in");
    writeFile(program, "#!/bin/sh\nexit 0\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ProcessLauncher::Request request{program, {}, m_dir->path(), {}, {}};
    const QByteArray id = PlayJournal::recordEndOf(request, QStringLiteral("garou"),
                                                   std::chrono::seconds(5), path(Which::Journal));
    DetachedProcessLauncher launcher;
    const ProcessLauncher::Result started = launcher.startDetached(request);
    QVERIFY(started.started);
    QByteArray report;
    char chunk[256];
    for (ssize_t got; (got = ::read(started.endReport->descriptor(), chunk, sizeof chunk)) > 0;)
        report.append(chunk, got);
    // The watcher must not wait for the lock without end: the loop above would then never finish,
    // and the launcher would never learn how the program ended.
    QVERIFY2(report.startsWith("exit 0\n"), report.constData());
    ::close(held);
    const FoldedHistory folded = PlayHistory::fold(path(Which::History), path(Which::Journal));
    QVERIFY(folded.ids.contains(id));
    // The play is in the journal as well, so the held lock cost neither the report nor the count.
    // An end with code 0 is a play even at once.
    QCOMPARE(folded.history.find(u"GAROU")->plays, qint64(1));
}

void PlaysTest::hostileFileReadsAsEmptyAndIsSetAside_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<Hostile>("hostile");
    const std::pair<Which, const char*> files[] = {{Which::Favourites, "favourites"},
                                                   {Which::History, "history"},
                                                   {Which::Journal, "journal"}};
    const std::pair<Hostile, const char*> kinds[] = {{Hostile::Fifo, "FIFO"},
                                                     {Hostile::LinkToDevZero, "link to /dev/zero"},
                                                     {Hostile::LinkOutside, "link out"},
                                                     {Hostile::Sparse3GB, "sparse 3 GB"},
                                                     {Hostile::Damaged, "damaged"}};
    // Three files by five kinds, less the one left out, make 14 rows, with names such as "history:
    // FIFO".
    for (const auto& [which, file] : files) {
        for (const auto& [hostile, kind] : kinds) {
            // A journal's line that is not a play's is passed over, not a damaged journal.
            if (which == Which::Journal && hostile == Hostile::Damaged)
                continue;
            QTest::addRow("%s: %s", file, kind) << which << hostile;
        }
    }
}

void PlaysTest::hostileFileReadsAsEmptyAndIsSetAside()
{
    QFETCH(Which, which);
    QFETCH(Hostile, hostile);
    // What was there before the hostile file: the history and favourites of another start.
    if (which != Which::Favourites) {
        Favourites favourites;
        favourites.mark(QStringLiteral("mslug"), true);
        QVERIFY(favourites.save(path(Which::Favourites)).written);
    }
    const QString file = path(which);
    const QByteArray native = QFile::encodeName(file);
    const QString outside = m_dir->path() + QStringLiteral("/elsewhere");
    // A favourites file in good form. If the link were followed, kof98 would be read and the check
    // for an empty result would fail.
    const QByteArray outsideBytes = "vantrel favourites 1\nkof98\n";
    switch (hostile) {
    case Hostile::Fifo:
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        break;
    case Hostile::LinkToDevZero:
        QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
        break;
    case Hostile::LinkOutside:
        writeFile(outside, outsideBytes);
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), native.constData()), 0);
        break;
    // The size grows without the disk filling, as the added part is a hole. 3LL makes the shift 64
    // bits wide; 3 << 30 does not fit a 32-bit int.
    case Hostile::Sparse3GB:
        writeFile(file, which == Which::Favourites ? QByteArray("vantrel favourites 1\n")
                                                   : QByteArray("vantrel play history 1\n"));
        QCOMPARE(::truncate(native.constData(), 3LL << 30), 0);
        break;
    // Both begin with a correct first line, so it is the body that gives them away: a last name
    // without its line break, and an x where a number belongs.
    case Hostile::Damaged:
        writeFile(file, which == Which::Favourites
                            ? QByteArray("vantrel favourites 1\nmslug")
                            : QByteArray("vantrel play history 1\njournal 1 0\nmslug 1 x 0\n"));
        break;
    }

    QStringList messages;
    if (which == Which::Favourites) {
        QString message;
        QVERIFY(Favourites::load(file, &message).isEmpty());
        if (!message.isEmpty())
            messages << message;
    } else {
        // One fold call covers two cases, since it reads the history and the journal; whichever
        // was replaced, the result is an empty history. The favourites saved above must still be
        // there, as just the bad file may be moved.
        const FoldedHistory folded = PlayHistory::fold(path(Which::History), path(Which::Journal));
        QVERIFY(folded.history.isEmpty());
        messages = folded.messages;
        QVERIFY(Favourites::load(path(Which::Favourites), nullptr).contains(u"mslug"));
    }
    // Exactly one message, and it has to name the old path and the new one, so that the user can
    // find what was moved.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(file), qPrintable(messages.first()));
    // Moved aside, whole: a link as a link, what it named untouched.
    struct stat status;
    // lstat() looks at the name itself. stat() would follow a link and could not tell whether the
    // link is gone.
    QCOMPARE(::lstat(native.constData(), &status), -1);
    // Without QDir::System the list leaves out pipes and devices, and the moved FIFO would seem
    // lost. For the journal the pattern is "plays.unreadable-*".
    const QStringList aside = QDir(m_folder).entryList(
        {QFileInfo(file).fileName() + QStringLiteral(".unreadable-*")}, QDir::System | QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY(messages.first().contains(aside.first()));
    if (hostile == Hostile::LinkOutside)
        QCOMPARE(readFile(outside), outsideBytes);

    // Read again, the path is free: nothing, and no message; the next write makes a file.
    messages.clear();
    // A message here would mean that the first read left something behind. A save or a fold then
    // has to make the file anew at the same path.
    if (which == Which::Favourites) {
        QString message;
        QVERIFY(Favourites::load(file, &message).isEmpty());
        QVERIFY(message.isEmpty());
        Favourites favourites;
        favourites.mark(QStringLiteral("garou"), true);
        QVERIFY(favourites.save(file).written);
    } else {
        writeFile(path(Which::Journal), journalLine("a1", "garou", Jan2, Jan2 + 1000));
        const FoldedHistory folded = PlayHistory::fold(path(Which::History), path(Which::Journal));
        QVERIFY2(folded.messages.isEmpty(), qPrintable(folded.messages.join(QLatin1Char('\n'))));
        QCOMPARE(folded.history.find(u"garou")->plays, qint64(1));
    }
    // lstat() again, so that a link put back in place would not pass for a regular file. The size
    // tells a new small file from the sparse one.
    QCOMPARE(::lstat(native.constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QVERIFY(status.st_size < 4096);
    if (hostile == Hostile::LinkOutside)
        QCOMPARE(readFile(outside), outsideBytes);
}

// Makes a main() with no graphical part, so the tests run without a display. The .moc file follows
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(PlaysTest)
#include "plays_test.moc"
