// "SAVE PARAMETER FOR ALL GAME" over 10,000 games rewrites all of NEO.INI. Killed at any
// moment, it must leave the file exactly as it was or exactly as the finished save leaves it.
#include "common/ini_store.h"
#include "games/game_settings.h"
#include "kill_rounds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

namespace {

constexpr int GameCount = 10000;
constexpr int Kills = 200;
constexpr int WritersAtOnce = 5;
const char* const ChildRole = "--save-all-child";

QStringList gameNames()
{
    QStringList games;
    games.reserve(GameCount);
    for (int index = 0; index < GameCount; ++index)
        games.append(QStringLiteral("game%1").arg(index, 5, 10, QLatin1Char('0')));
    return games;
}

// Every game has its section with values the save changes, and a key of its own it keeps.
QByteArray oldFile()
{
    QByteArray bytes = QByteArrayLiteral("; settings of the front end\r\n[Path]\r\n"
                                         "NeoGeo=/emu/\r\nRoms=/emu/roms/\r\nBmp=/emu/shots/\r\n");
    for (const QString& game : gameNames()) {
        bytes += QByteArrayLiteral("\r\n[") + game.toUtf8() +
                 QByteArrayLiteral("]\r\nVideoMode=0\r\nVSync=0\r\nScanLines=0\r\nFrameSkip=0\r\n"
                                   "ForceJoy=0\r\nSkipAnalyse=0\r\nPlayed=3\r\n");
    }
    return bytes;
}

const EmulatorOptions savedOptions{2, 4, 3, 1, 1, 1};

int runChild(const QString& file)
{
    const QStringList games = gameNames();
    IniStore ini;
    // The program has read the file before the button can be pressed.
    (void)ini.ReadIniValue(QStringLiteral("Path"), QStringLiteral("Roms"), file);
    return KillRounds::childRun([&] {
        return GameSettings::SaveSettingsForAllGames(ini, file, games, savedOptions, false)
            .write.written;
    });
}

} // namespace

class IniCrashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saveForAllGamesKilledLeavesOldOrNew();

private:
    QTemporaryDir m_dir;
    QStringList m_directories;
    QByteArray m_old;
    QByteArray m_new;
    qint64 m_saveMicros = 0;
};

namespace {

QString iniFile(const QString& directory)
{
    return directory + QStringLiteral("/NEO.INI");
}

QStringList childArguments(const QString& directory)
{
    return {QLatin1String(ChildRole), iniFile(directory)};
}

} // namespace

void IniCrashTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_directories = KillRounds::workDirectories(m_dir.path(), WritersAtOnce);
    m_old = oldFile();

    // Uninterrupted saves, side by side as the rounds run them, give the new bytes and how
    // long a save takes.
    QList<QStringList> arguments;
    for (const QString& directory : m_directories) {
        KillRounds::writePlain(iniFile(directory), m_old);
        arguments.append(childArguments(directory));
    }
    const QList<qint64> durations = KillRounds::runToCompletion(arguments);
    for (qsizetype i = 0; i < m_directories.size(); ++i) {
        QVERIFY2(durations[i] >= 0, "an uninterrupted save failed");
        bool ok = false;
        const QByteArray saved = KillRounds::readPlain(iniFile(m_directories[i]), &ok);
        QVERIFY(ok);
        if (i == 0)
            m_new = saved;
        QCOMPARE(saved, m_new);
        QCOMPARE(QDir(m_directories[i]).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("NEO.INI")});
    }
    QVERIFY(m_new != m_old);
    IniDocument saved(m_new);
    QCOMPARE(saved.value(QStringLiteral("game09999"), QStringLiteral("FrameSkip")),
             QStringLiteral("4"));
    QCOMPARE(saved.value(QStringLiteral("game00000"), QStringLiteral("Played")),
             QStringLiteral("3"));
    m_saveMicros = KillRounds::median(durations);
    qInfo("one save of %d games: %lld us (median of %d side by side); old %lld bytes, new %lld "
          "bytes",
          GameCount, static_cast<long long>(m_saveMicros), WritersAtOnce,
          static_cast<long long>(m_old.size()), static_cast<long long>(m_new.size()));
}

void IniCrashTest::saveForAllGamesKilledLeavesOldOrNew()
{
    const KillRounds::Tally tally = KillRounds::run(
        Kills, m_saveMicros, m_directories, childArguments,
        [&](const QString& directory) { KillRounds::writePlain(iniFile(directory), m_old); },
        [&](const QString& directory) {
            bool ok = false;
            const QByteArray bytes = KillRounds::readPlain(iniFile(directory), &ok);
            if (!ok)
                return KillRounds::Outcome::Damaged;
            // What the program would read must be what was written.
            if (IniDocument(bytes).toBytes() != bytes)
                return KillRounds::Outcome::Damaged;
            if (bytes == m_old)
                return KillRounds::Outcome::Old;
            return bytes == m_new ? KillRounds::Outcome::New : KillRounds::Outcome::Damaged;
        },
        QStringLiteral(".NEO.INI.*"));
    QCOMPARE(tally.damaged, 0);
    QCOMPARE(tally.old + tally.updated, Kills);
    QVERIFY2(tally.kills > 0, "every write ended before its kill");
    // A busy machine can stretch the write past the delays; the rounds then prove less.
    if (tally.old == 0 || tally.updated == 0)
        qWarning("the kills did not fall both before and after the file was replaced");
    // Nothing but the file and a temporary file of an interrupted write may remain.
    for (const QString& directory : m_directories) {
        QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::Dirs |
                                           QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("NEO.INI")});
    }
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], ChildRole) == 0)
        return runChild(QString::fromLocal8Bit(argv[2]));
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    IniCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ini_crash_test.moc"
