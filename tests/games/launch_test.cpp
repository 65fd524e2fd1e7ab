// The start of the emulator on a game, without starting anything: which program, which
// arguments, which working directory, and the refusals when one of them is missing.

#include "games/launch.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Emulator
{
    None,       // the emulator directory does not exist
    Missing,    // it exists and holds no emulator
    Exact,      // NeoRage.exe
    OtherCase,  // neorage.EXE
};

enum class Game
{
    Archive,     // an archive of the given name exists
    Missing,     // no such file
    Undecodable, // a name whose bytes are not UTF-8
};

// Owner read, write and execute, 0700 in octal. It is passed to writeFile for the emulator script
// only; the archives are written without it.
constexpr auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

class LaunchTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void buildsTheStart_data();
    void buildsTheStart();

private:
    // Replaced by init() before each data row, so one row's files never show up in the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each data row. Assigning a new directory destroys the old one, which
// deletes what the last row left in it.
void LaunchTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void LaunchTest::buildsTheStart_data()
{
    QTest::addColumn<Emulator>("emulator");
    QTest::addColumn<Game>("game");
    QTest::addColumn<QString>("gameName");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("optionArguments"); // after the game's path
    QTest::addColumn<QString>("error");               // what the refusal starts with

    const QString mslug = QStringLiteral("mslug.zip");
    QTest::newRow("no options") << Emulator::Exact << Game::Archive << mslug << QString()
                                << QStringList() << QString();
    QTest::newRow("options split at blanks, runs of blanks skipped")
        << Emulator::Exact << Game::Archive << mslug << QStringLiteral("  -vga   -f2 -s25 ")
        << QStringList{QStringLiteral("-vga"), QStringLiteral("-f2"), QStringLiteral("-s25")}
        << QString();
    // The blanks, quotes, semicolon, dollar sign and star would each mean something to a shell.
    // The whole argument list is compared, so the path has to come back as the one element in
    // front of "-v".
    QTest::newRow("a name a shell would split or expand stays one argument")
        << Emulator::Exact << Game::Archive << QStringLiteral("King's \"Fighters\"; $HOME *.zip")
        << QStringLiteral("-v") << QStringList{QStringLiteral("-v")} << QString();
    // The expected program is the path as spelled on disk, so "neorage.EXE" must be found and
    // returned with its own spelling, not as "NeoRage.exe".
    QTest::newRow("emulator in another case")
        << Emulator::OtherCase << Game::Archive << mslug << QStringLiteral("-j")
        << QStringList{QStringLiteral("-j")} << QString();
    QTest::newRow("emulator directory missing")
        << Emulator::None << Game::Archive << mslug << QString() << QStringList()
        << QStringLiteral("the emulator directory");
    QTest::newRow("no emulator in its directory")
        << Emulator::Missing << Game::Archive << mslug << QString() << QStringList()
        << QStringLiteral("there is no NeoRage.exe in");
    QTest::newRow("game gone since it was listed")
        << Emulator::Exact << Game::Missing << mslug << QString() << QStringList()
        << QStringLiteral("the game");
    // The game name is empty because the test builds this path from raw bytes and overwrites the
    // one made from the column.
    QTest::newRow("game name not UTF-8")
        << Emulator::Exact << Game::Undecodable << QString() << QString() << QStringList()
        << QStringLiteral("the name of the game");
}

void LaunchTest::buildsTheStart()
{
    QFETCH(Emulator, emulator);
    QFETCH(Game, game);
    QFETCH(QString, gameName);
    QFETCH(QString, options);
    QFETCH(QStringList, optionArguments);
    QFETCH(QString, error);

    const QString root = m_dir->path() + QLatin1Char('/');
    const QString emulatorDir = root + QStringLiteral("neorage/");
    const QString romDir = root + QStringLiteral("roms/");
    QVERIFY(QDir().mkpath(romDir));
    if (emulator != Emulator::None)
        QVERIFY(QDir().mkpath(emulatorDir));
    QString program;
    // Stays empty for None and Missing. Those rows expect a refusal and return before the program
    // is compared.
    if (emulator == Emulator::Exact || emulator == Emulator::OtherCase) {
        program = emulatorDir + (emulator == Emulator::Exact ? QStringLiteral("NeoRage.exe")
                                                             : QStringLiteral("neorage.EXE"));
        writeFile(program, "#!/bin/sh\nexit 0\n", executable);
    }

    QString gamePath = zipGamePath(romDir, gameName);
    // Declared ahead of the guard, which captures it by reference and so sees the value assigned
    // further down. The guard runs on every way out, including the early return of a failed
    // QVERIFY, and does nothing while this is empty.
    QByteArray undecodable;
    // QTemporaryDir cannot remove a name it cannot decode.
    const auto removeUndecodable = qScopeGuard([&] {
        if (!undecodable.isEmpty())
            ::unlink(undecodable.constData());
    });
    if (game == Game::Archive) {
        writeFile(gamePath, "ROM");
    } else if (game == Game::Undecodable) {
        // 0xE9 opens a three-byte UTF-8 sequence, but the "t" after it is no continuation byte, so
        // the name cannot be decoded. Only the directory part goes through encodeName; the rest is
        // appended as bytes.
        undecodable = QFile::encodeName(romDir) + "M\xE9tal Slug.zip";
        const int fd = ::open(undecodable.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        // Shown with a replacement character, which encodes back to no file at all.
        gamePath = QFile::decodeName(undecodable);
    }

    const LaunchCommand command = buildLaunchCommand(emulatorDir, gamePath, options);
    // Rows that expect a refusal end here. They give only the start of the message, and a refused
    // command must carry no arguments either.
    if (!error.isEmpty()) {
        QVERIFY2(command.error.startsWith(error), qPrintable(command.error));
        QVERIFY(command.arguments.isEmpty());
        return;
    }
    QCOMPARE(command.error, QString());
    QCOMPARE(command.program, program);
    // Comparing the whole list checks order and count too: "  -vga   -f2 -s25 " has to give four
    // elements, the path and three options, with none left empty by the runs of blanks.
    QCOMPARE(command.arguments, QStringList{gamePath} + optionArguments);
    QCOMPARE(command.workingDirectory, emulatorDir);
}

QTEST_GUILESS_MAIN(LaunchTest)
#include "launch_test.moc"
