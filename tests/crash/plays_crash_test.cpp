// The favourites' write and the history's fold, killed at any moment: the favourites file is
// as it was or as written, and the history with the journal counts every play exactly once.
#include "games/favourites.h"
#include "games/play_history.h"
#include "kill_rounds.h"
#include "launch/play_journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

namespace {

constexpr int Kills = 100;
constexpr int WritersAtOnce = 5;
// The two counts set the size of the files, and so how long the measured write takes.
constexpr int FavouriteCount = 10000;
constexpr int PlayedSets = 20000;
// The roles are passed as the first argument of a child process, and main compares them before it
// starts any test.
const char* const FavouritesRole = "--write-favourites-child";
const char* const FoldRole = "--fold-history-child";

QString favouritesFile(const QString& directory)
{
    return directory + QStringLiteral("/favourites");
}
QString historyFile(const QString& directory)
{
    return directory + QStringLiteral("/history");
}
QString journalFile(const QString& directory)
{
    return directory + QStringLiteral("/plays");
}

// Marks set0 up to the set numbered count - 1, so raising the count by one adds exactly one
// favourite.
Favourites favourites(int count)
{
    Favourites marked;
    for (int set = 0; set < count; ++set)
        marked.mark(QStringLiteral("set%1").arg(set), true);
    return marked;
}

// A history of PlayedSets sets played once each (the last set as well), folded already.
QByteArray oldHistory()
{
    // Built once per process, as folding 20000 records is needed only for its bytes. The temporary
    // folder is gone when the lambda returns.
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        QByteArray journal;
        for (int set = 0; set < PlayedSets; ++set)
            journal += PlayJournal::recordPrefix(QByteArray::number(set), std::chrono::seconds(5),
                                                 QStringLiteral("set%1").arg(set)) +
                       " 1000 3000 exit 0 0\n";
        KillRounds::writePlain(journalFile(dir.path()), journal);
        PlayHistory::fold(historyFile(dir.path()), journalFile(dir.path()));
        bool ok = false;
        return KillRounds::readPlain(historyFile(dir.path()), &ok);
    }();
    return bytes;
}

// The journal after that fold, with one more play of set0.
QByteArray newPlays()
{
    // The first argument is none of the numbers 0 to 19999 given to the old records, so this is a
    // second, distinct play of set0.
    return "journal 1\n" +
           PlayJournal::recordPrefix("new", std::chrono::seconds(5), QStringLiteral("set0")) +
           " 5000 9000 exit 0 0\n";
}

// Does one write in the child process and returns what childRun makes of its success. A save
// succeeds when it reports the file written, a fold when it has no messages.
int runChild(const char* role, const QString& directory)
{
    if (std::strcmp(role, FavouritesRole) == 0) {
        // Built outside childRun, so that the callback holds the save alone.
        const Favourites marked = favourites(FavouriteCount + 1);
        return KillRounds::childRun([&] { return marked.save(favouritesFile(directory)).written; });
    }
    return KillRounds::childRun([&] {
        return PlayHistory::fold(historyFile(directory), journalFile(directory)).messages.isEmpty();
    });
}

} // namespace

class PlaysCrashTest : public QObject
{
    Q_OBJECT
private slots:
    void killedWriteLeavesAWholeFile_data();
    void killedWriteLeavesAWholeFile();
};

void PlaysCrashTest::killedWriteLeavesAWholeFile_data()
{
    QTest::addColumn<bool>("fold");
    QTest::newRow("favourites") << false;
    QTest::newRow("history folded from the journal") << true;
}

void PlaysCrashTest::killedWriteLeavesAWholeFile()
{
    QFETCH(bool, fold);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList directories = KillRounds::workDirectories(dir.path(), WritersAtOnce);
    const QByteArray oldFavourites = favourites(FavouriteCount).contents();
    // These are the bytes a finished save must leave. If contents() and save() disagreed, a
    // completed write would count as Damaged.
    const QByteArray newFavourites = favourites(FavouriteCount + 1).contents();
    const QByteArray history = oldHistory();
    // oldHistory does not pass on whether its read succeeded, so a missing or empty history is
    // caught here.
    QVERIFY(history.startsWith("vantrel play history 1\n"));
    // Puts a directory back to its state before the write. For the fold this means both files, as
    // the new play must be waiting in the journal again.
    const auto prepare = [&](const QString& directory) {
        if (fold) {
            KillRounds::writePlain(historyFile(directory), history);
            KillRounds::writePlain(journalFile(directory), newPlays());
        } else {
            KillRounds::writePlain(favouritesFile(directory), oldFavourites);
        }
    };
    const auto arguments = [&](const QString& directory) {
        return QStringList{QString::fromLatin1(fold ? FoldRole : FavouritesRole), directory};
    };

    QList<QStringList> runs;
    for (const QString& directory : directories) {
        prepare(directory);
        runs.append(arguments(directory));
    }
    // These runs are not killed. They prove that the write works at all and give the time that
    // KillRounds::run receives; a negative duration means failure.
    const QList<qint64> durations = KillRounds::runToCompletion(runs);
    for (const qint64 duration : durations)
        QVERIFY2(duration >= 0, "an uninterrupted write failed");
    const qint64 writeMicros = KillRounds::median(durations);
    qInfo("one write: %lld us", static_cast<long long>(writeMicros));

    const auto outcome = [&](const QString& directory) {
        bool ok = false;
        if (!fold) {
            const QByteArray bytes = KillRounds::readPlain(favouritesFile(directory), &ok);
            // Favourites are compared byte for byte, so an unreadable, shortened or mixed file is
            // neither old nor new and counts as Damaged.
            if (ok && bytes == oldFavourites)
                return KillRounds::Outcome::Old;
            return ok && bytes == newFavourites ? KillRounds::Outcome::New
                                                : KillRounds::Outcome::Damaged;
        }
        // Has to be read before the fold below, which may rewrite the history itself.
        const bool before = KillRounds::readPlain(historyFile(directory), &ok) == history;
        // The next start folds again: set0 has its two plays, whatever the kill cut short.
        const FoldedHistory next =
            PlayHistory::fold(historyFile(directory), journalFile(directory));
        // The old history has one play of set0 and the journal one more, so 2 is right. A lost
        // play would give 1, and a play folded again after the kill would give 3.
        const PlayHistory::Entry* entry = next.history.find(u"set0");
        // The last set, set19999, has no new play and must keep its single one. Together with the
        // size of 20000 this shows a history that was cut short.
        const PlayHistory::Entry* last =
            next.history.find(QStringLiteral("set%1").arg(PlayedSets - 1));
        if (!next.messages.isEmpty() || !entry || entry->plays != 2 || entry->playedMs != 6000 ||
            !last || last->plays != 1 || next.history.size() != PlayedSets)
            return KillRounds::Outcome::Damaged;
        // The counts are right on both sides; this only tells whether the kill came before or
        // after the history changed.
        return before ? KillRounds::Outcome::Old : KillRounds::Outcome::New;
    };
    const QString temporaries =
        fold ? QStringLiteral(".history.*") : QStringLiteral(".favourites.*");
    const KillRounds::Tally tally =
        KillRounds::run(Kills, writeMicros, directories, arguments, prepare, outcome, temporaries);
    QCOMPARE(tally.damaged, 0);
    // Old and new together must make up the 100 rounds, so a round without a verdict fails too.
    QCOMPARE(tally.old + tally.updated, Kills);
    QVERIFY2(tally.kills > 0, "every write ended before its kill");
    // Only a warning, since where the kills fall depends on the speed of the machine and the
    // outcomes seen are still valid.
    if (tally.old == 0 || tally.updated == 0)
        qWarning("the kills did not fall both before and after the file was replaced");
}

int main(int argc, char** argv)
{
    // The child leaves here, before QTest could take the role and directory for its own arguments.
    // Other command lines go on to the tests.
    if (argc == 3 &&
        (std::strcmp(argv[1], FavouritesRole) == 0 || std::strcmp(argv[1], FoldRole) == 0))
        return runChild(argv[1], QString::fromLocal8Bit(argv[2]));
    // Writing to a pipe whose reader has been killed then returns an error instead of ending the
    // test program.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    PlaysCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "plays_crash_test.moc"
