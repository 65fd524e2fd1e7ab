/*
 * Checks how a game is prepared for DOSBox and how what was prepared is cleaned up again.
 * DosBox::prepare gets the emulator, a game path, options and a root, and the tests read its
 * result back from disk: the configuration file, the links behind the drives and the lock. init()
 * gives every run fresh directories, so a count of stagings starts from zero. The later tests
 * follow a staging's lifetime, in which a held lock is what keeps removeEndedStagings away from
 * it.
 */
#include "launch/dos_box.h"
#include "launch/process_launcher.h"
#include "test_files.h"
#include "test_processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/types.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The DOS command line DOSBox runs: the line after "c:" in its configuration's autoexec.
QString dosCommandOf(const EmulatorRunner::Start& start)
{
    // The second argument is the configuration's path, as the first is "-conf"; value() gives an
    // empty string instead of failing when there are no arguments.
    const QStringList lines = QString::fromLatin1(readFile(start.arguments.value(1))).split(u'\n');
    const qsizetype autoexec = lines.indexOf(u"[autoexec]"_s);
    // indexOf compares whole lines, so "mount c ..." is not taken for "c:". The guard matters
    // because a start index of -1 would mean the last line, not a failed search.
    const qsizetype drive = autoexec < 0 ? -1 : lines.indexOf(u"c:"_s, autoexec);
    return drive < 0 ? QString() : lines.value(drive + 1);
}

} // namespace

class DosBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void commandAndDrives_data();
    void commandAndDrives();
    void tooLongACommandIsRefused();
    void stagingStaysWhileItsDosBoxRuns();
    void cleanUpNeverTakesAStagingBeingMade();

private:
    // A root that does not exist yet gives an empty list too.
    QStringList stagings() const
    {
        return QDir(m_root).entryList({u"vantrel-dosbox-*"_s}, QDir::Dirs | QDir::Hidden);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;     // where the staging directories go
    QString m_emulator; // the emulator's path
    // Ends in a slash, so the tests append file names to it directly.
    QString m_roms;
};

// Qt Test runs this before each test function and each data row, so files from one row cannot give
// another row's game a twin or a BIOS.
void DosBoxTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString base = m_dir->path();
    // Only the path is set here; the directory itself is not made, so prepare has to cope with a
    // missing root.
    m_root = base + u"/runtime"_s;
    m_roms = base + u"/my roms/"_s;
    QVERIFY(QDir().mkpath(base + u"/emu"_s));
    QVERIFY(QDir().mkpath(m_roms));
    m_emulator = base + u"/emu/NeoRage.exe"_s;
    writeFile(m_emulator, "MZ");
}

void DosBoxTest::commandAndDrives_data()
{
    QTest::addColumn<QStringList>("files");  // made in the ROM directory
    QTest::addColumn<QString>("game");       // the game's path below it; "/" ends a directory
    QTest::addColumn<QString>("command");    // the DOS command line
    // Only whether this is empty counts: any other text means that D: links to the whole ROM
    // directory.
    QTest::addColumn<QString>("driveD");     // what drive D: shows, "" for the staging's own
    QTest::addColumn<QString>("linkTarget"); // the link D: holds for the game, when it holds one
    QTest::addColumn<QString>("bios");       // the BIOS D: holds beside it as neogeo.zip

    QTest::newRow("8.3 archive") << QStringList{u"kof98.zip"_s} << u"kof98.zip"_s
                                 << u"neorage.exe d:\\kof98.zip -vga"_s << u"roms"_s << QString()
                                 << QString();
    // Only the last dot can stay: "kof98.rev2" loses its dot and is cut to eight characters,
    // "kof98rev".
    QTest::newRow("two dots") << QStringList{u"kof98.rev2.zip"_s} << u"kof98.rev2.zip"_s
                              << u"neorage.exe d:\\kof98rev.zip -vga"_s << QString()
                              << u"kof98.rev2.zip"_s << QString();
    // No character of the name is left to use, so the link is called "game".
    QTest::newRow("nothing DOS can spell")
        << QStringList{u"ゲーム.zip"_s} << u"ゲーム.zip"_s << u"neorage.exe d:\\game.zip -vga"_s
        << QString() << u"ゲーム.zip"_s << QString();
    // Both names are the same to DOS, so D: may hold only the chosen file. The row needs a file
    // system that tells letter case apart.
    QTest::newRow("case twins") << QStringList{u"aof.zip"_s, u"AOF.ZIP"_s} << u"aof.zip"_s
                                << u"neorage.exe d:\\aof.zip -vga"_s << QString() << u"aof.zip"_s
                                << QString();
    QTest::newRow("8.3 directory")
        << QStringList{} << u"mslug/"_s << u"neorage.exe d:\\mslug\\ -vga"_s << u"roms"_s
        << QString() << QString();
    QTest::newRow("long directory")
        << QStringList{} << u"Metal Slug/"_s << u"neorage.exe d:\\metalslu\\ -vga"_s << QString()
        << u"Metal Slug"_s << QString();
    // The BIOS beside a long-named game stays in reach, whatever its letter case.
    QTest::newRow("long name, BIOS beside")
        << QStringList{u"King of Fighters 98.zip"_s, u"NeoGeo.ZIP"_s}
        << u"King of Fighters 98.zip"_s << u"neorage.exe d:\\kingoffi.zip -vga"_s << QString()
        << u"King of Fighters 98.zip"_s << u"NeoGeo.ZIP"_s;
    QTest::newRow("long directory, BIOS beside")
        << QStringList{u"neogeo.zip"_s} << u"Metal Slug/"_s << u"neorage.exe d:\\metalslu\\ -vga"_s
        << QString() << u"Metal Slug"_s << u"neogeo.zip"_s;
    // "Neo Geo" would shorten to "neogeo" and take the BIOS's place, so the game's link becomes
    // game.zip and both fit on D:.
    QTest::newRow("a game whose link would be the BIOS's name")
        << QStringList{u"Neo Geo.zip"_s, u"neogeo.zip"_s} << u"Neo Geo.zip"_s
        << u"neorage.exe d:\\game.zip -vga"_s << QString() << u"Neo Geo.zip"_s << u"neogeo.zip"_s;
}

void DosBoxTest::commandAndDrives()
{
    QFETCH(QStringList, files);
    QFETCH(QString, game);
    QFETCH(QString, command);
    QFETCH(QString, driveD);
    QFETCH(QString, linkTarget);
    QFETCH(QString, bios);
    for (const QString& file : files)
        writeFile(m_roms + file, "ROM");
    if (game.endsWith(u'/'))
        QVERIFY(QDir(m_roms).mkdir(game));

    const EmulatorRunner::Start start =
        DosBox::prepare(u"/usr/bin/dosbox"_s, m_emulator, m_roms + game, {u"-vga"_s}, m_root);
    QCOMPARE(start.error, QString());
    QCOMPARE(dosCommandOf(start), command);
    QCOMPARE(start.program, u"/usr/bin/dosbox"_s);
    QCOMPARE(start.runnerName, u"DOSBox"_s);
    const QString config = QString::fromLatin1(readFile(start.arguments.value(1)));
    QCOMPARE(start.arguments.value(0), u"-conf"_s);
    // Quiet: nothing of the staging reaches the player's screen.
    const QString stage = start.removeWhenEnded;
    // The drives must be mounted before "c:" and the command. "if not errorlevel 1" holds only for
    // exit code 0, so level.bat on E: runs just after a non-zero one.
    QVERIFY2(config.contains(u"[autoexec]\n@echo off\nmount c "_s + stage + u"/c >nul\nmount d "_s +
                             stage + u"/d >nul\nmount e "_s + stage + u"/e >nul\nc:\n"_s + command +
                             u"\nif not errorlevel 1 exit\ncall e:\\level.bat\nexit\n"_s),
             qPrintable(config));
    for (const QString& line : {u"cycles=max"_s, u"core=dynamic"_s, u"memsize=63"_s,
                                u"priority=normal,normal"_s, u"fullscreen=true"_s})
        QVERIFY2(config.contains(line), qPrintable(line));
    QCOMPARE(start.errorlevelFile, stage + u"/e/LEVEL.TXT"_s);

    QCOMPARE(QFileInfo(stage + u"/c"_s).symLinkTarget(), QFileInfo(m_emulator).absolutePath());
    const QFileInfo d(stage + u"/d"_s);
    if (!driveD.isEmpty()) {
        // cleanPath drops the slash at the end of m_roms, which the link's target does not have.
        QCOMPARE(d.symLinkTarget(), QDir::cleanPath(m_roms));
        return;
    }
    // A real directory, since links made through a linked D: would land in the player's own ROM
    // directory.
    QVERIFY(d.isDir() && !d.isSymLink());
    QStringList links = QDir(d.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (!bios.isEmpty()) {
        // Taking the BIOS out of the list leaves the game's link as the one entry allowed below.
        QVERIFY2(links.removeOne(u"neogeo.zip"_s), qPrintable(links.join(u' ')));
        QCOMPARE(QFileInfo(d.filePath() + u"/neogeo.zip"_s).symLinkTarget(),
                 QDir::cleanPath(m_roms + bios));
    }
    QCOMPARE(links.size(), 1);
    QString dosName = command.section(u' ', 1, 1).mid(3); // after "d:\\"
    if (dosName.endsWith(u'\\'))
        dosName.chop(1);
    QCOMPARE(links.first(), dosName);
    QCOMPARE(QFileInfo(d.filePath() + u'/' + links.first()).symLinkTarget(),
             QDir::cleanPath(m_roms + linkTarget));
}

void DosBoxTest::tooLongACommandIsRefused()
{
    writeFile(m_roms + u"kof98.zip"_s, "ROM");
    // " d:\kof98.zip" is 13 characters, 36 times " -x" 108, and " -xxxx" 6: 127 in all.
    QStringList options;
    for (int i = 0; i < 36; ++i)
        options.append(u"-x"_s);
    options.append(u"-xxxx"_s);
    const EmulatorRunner::Start refused =
        DosBox::prepare(u"/usr/bin/dosbox"_s, m_emulator, m_roms + u"kof98.zip"_s, options, m_root);
    QVERIFY2(refused.error.contains(u"126 characters"_s), qPrintable(refused.error));
    QVERIFY(refused.program.isEmpty());
    QCOMPARE(stagings(), QStringList()); // nothing left behind

    options.last() = u"-xxx"_s; // 126 characters pass
    const EmulatorRunner::Start accepted =
        DosBox::prepare(u"/usr/bin/dosbox"_s, m_emulator, m_roms + u"kof98.zip"_s, options, m_root);
    QCOMPARE(accepted.error, QString());
    // What follows the program name counts, its leading space included: 13 + 108 + 5 = 126.
    QCOMPARE(dosCommandOf(accepted).size() - QStringLiteral("neorage.exe").size(), 126);
}

void DosBoxTest::stagingStaysWhileItsDosBoxRuns()
{
    writeFile(m_roms + u"kof98.zip"_s, "ROM");
    EmulatorRunner::Start start =
        DosBox::prepare(u"/usr/bin/dosbox"_s, m_emulator, m_roms + u"kof98.zip"_s, {}, m_root);
    QCOMPARE(start.error, QString());
    QCOMPARE(stagings().size(), 1);

    // The program started while the lock is held, handed its descriptor, keeps it after the
    // front end lets go.
    DetachedProcessLauncher launcher;
    const ProcessLauncher::Result child = launcher.startDetached(
        {u"/bin/sleep"_s, {u"60"_s}, m_dir->path(), {}, {}, start.keepUntilStarted->descriptor(), {}});
    QVERIFY(child.started);
    // Closes this process's hold on the lock; from here only the child's inherited descriptor
    // protects the staging.
    start.keepUntilStarted.reset();
    DosBox::removeEndedStagings(m_root);
    QCOMPARE(stagings().size(), 1);

    ::kill(pid_t(child.processId), SIGKILL);
    // The lock is free only once the process has ended, so cleaning up right after the signal
    // could still find it held.
    QVERIFY(waitForProcessEnd(child.processId, 10000));
    DosBox::removeEndedStagings(m_root);
    QCOMPARE(stagings(), QStringList());
    // The links went, not what they pointed at.
    QCOMPARE(readFile(m_roms + u"kof98.zip"_s), QByteArray("ROM"));
    QCOMPARE(readFile(m_emulator), QByteArray("MZ"));
}

void DosBoxTest::cleanUpNeverTakesAStagingBeingMade()
{
    // Another instance cleans up without pause while this one makes staging after staging:
    // each must be whole when it is handed out, its lock held. Ended ones may go meanwhile.
    writeFile(m_roms + u"kof98.zip"_s, "ROM");
    std::atomic<bool> stop{false};
    std::thread otherInstance([&] {
        while (!stop.load())
            DosBox::removeEndedStagings(m_root);
    });
    // Failures are gathered rather than checked in the loop: a failing QVERIFY returns at once,
    // and destroying a thread that was not joined ends the whole program.
    QStringList lost;
    for (int round = 0; round < 2000 && lost.isEmpty(); ++round) {
        // Lives until the end of the round, so the files are checked while its lock is still held.
        EmulatorRunner::Start start =
            DosBox::prepare(u"/usr/bin/dosbox"_s, m_emulator, m_roms + u"kof98.zip"_s, {}, m_root);
        if (!start.error.isEmpty())
            lost.append(start.error);
        else if (!QFileInfo(start.removeWhenEnded + u"/dosbox.conf"_s).isFile() ||
                 !QFileInfo(start.removeWhenEnded + u"/lock"_s).isFile())
            lost.append(start.removeWhenEnded);
    }
    // Must come before join(), which would otherwise wait forever.
    stop.store(true);
    otherInstance.join();
    QCOMPARE(lost, QStringList());
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(DosBoxTest)
#include "dos_box_test.moc"
