// NEO.INI read for a command without a window: the three directories as a start reads them, or
// one message that says what is wrong and what to run.

#include "startup/command_settings.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "test_files.h"
#include "test_installation.h"

#include <QTemporaryDir>
#include <QTest>

// One table-driven test: each row gives the text of NEO.INI and what the command needs, and names
// the start of the expected message, or none when reading should succeed.
class CommandSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void readsOrSaysWhatIsWrong_data();
    void readsOrSaysWhatIsWrong();
};

void CommandSettingsTest::readsOrSaysWhatIsWrong_data()
{
    QTest::addColumn<QByteArray>("neoIni"); // empty: no NEO.INI at all
    QTest::addColumn<CommandSettings::Needs>("needs");
    QTest::addColumn<QString>("message"); // its start, with ROOT/ for the test's folder

    using Needs = CommandSettings::Needs;
    // ROOT/ is replaced by the temporary folder when the test runs. Roms ends in a slash and Bmp
    // does not, so both spellings are read.
    const QByteArray good = "[Path]\r\nNeoGeo=ROOT/emu\r\nRoms=ROOT/roms/\r\nBmp=ROOT/shots\r\n";
    QTest::newRow("every directory there") << good << Needs::AllDirectories << QString();
    QTest::newRow("no NEO.INI") << QByteArray() << Needs::RomFolder
                                << QStringLiteral("NEO.INI was not found in ROOT/app/: start "
                                                  "vantrel without options once");
    QByteArray noRoms = good;
    // The file says ROOT/gone, while the message shows ROOT/gone/: the separator is added on
    // reading.
    noRoms.replace("ROOT/roms/", "ROOT/gone");
    QTest::newRow("ROM folder gone")
        << noRoms << Needs::RomFolder
        << QStringLiteral("Path roms is wrong (ROOT/gone/ in ROOT/app/NEO.INI): start vantrel");
    QByteArray noEmulator = good;
    noEmulator.replace("ROOT/emu", "ROOT/none");
    // The same file serves two rows and only the need differs: a missing emulator folder matters
    // when a game is to be started, not when the ROM folder is enough.
    QTest::newRow("emulator folder gone, the games alone needed")
        << noEmulator << Needs::RomFolder << QString();
    QTest::newRow("emulator folder gone, a game to start")
        << noEmulator << Needs::AllDirectories
        << QStringLiteral("Path emulator is wrong (ROOT/none/ in ROOT/app/NEO.INI)");
}

void CommandSettingsTest::readsOrSaysWhatIsWrong()
{
    QFETCH(QByteArray, neoIni);
    QFETCH(CommandSettings::Needs, needs);
    QFETCH(QString, message);

    QTemporaryDir work;
    const QString root = work.path() + QLatin1Char('/');
    // Holds the expected directories. The state that read() fills is a separate one, so a value
    // that was not read shows up as a difference.
    ProgramState installed;
    makeInstallation(root, installed);
    // replace() changes the fetched copy in place; it stays non-empty, so the check at the end can
    // still ask whether the row had a file.
    if (!neoIni.isEmpty())
        writeFile(root + QStringLiteral("app/NEO.INI"), neoIni.replace("ROOT/", root.toUtf8()));

    ProgramState state;
    IniStore ini;
    // The home folder is passed in and lies inside the temporary folder, which keeps the user's
    // own out of the test.
    const QString said = CommandSettings::read(state, ini, root + QStringLiteral("app"), needs,
                                               {.home = root + QStringLiteral("home")});
    message.replace(QStringLiteral("ROOT/"), root);
    if (message.isEmpty()) {
        QCOMPARE(said, QString());
        QCOMPARE(state.RomDir, installed.RomDir);
        QCOMPARE(state.ScreenshotDir, installed.ScreenshotDir);
    } else {
        // Just the beginning is compared; the text may go on after it.
        QVERIFY2(said.startsWith(message), qPrintable(said));
    }
    // Checked for both outcomes: the program's folder is set even when reading ends in a message.
    QCOMPARE(state.AppDir, installed.AppDir);
    // Nothing is written for a command.
    QCOMPARE(QFileInfo::exists(root + QStringLiteral("app/NEO.INI")), !neoIni.isEmpty());
}

QTEST_GUILESS_MAIN(CommandSettingsTest)
#include "command_settings_test.moc"
