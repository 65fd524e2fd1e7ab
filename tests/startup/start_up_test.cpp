/*
 * Runs StartUp::prepare on temporary folders and checks what it leaves in ProgramState. It settles
 * which folder holds the settings, calls the first-run stage if no settings file is found there,
 * reads the three directories and gives each a final separator, and then calls the validation
 * stage. Both stages are passed in as functions, first run before validation, so a test can count
 * them, look at the state in between or run the real first-run stage.
 */
#include "common/program_state.h"
#include "startup/gui/start_up.h"
#include "startup/path_rules.h"
#include "test_files.h"
#include "test_services.h"
#include "without_permission_override.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The first-run stage as it runs for real, with the dialog accepted as it opens.
void acceptFirstRun(ProgramState& state, Services& services)
{
    // Accepts without picking anything, so the file that results has three empty values.
    PathRules::runFirstRunStage(state, services, [&state](bool) { state.SetupAccepted = 1; });
}

} // namespace

class StartUpTest : public QObject
{
    Q_OBJECT
private slots:
    void appDirEndsWithOneSeparator_data();
    void appDirEndsWithOneSeparator();
    void readsAndNormalisesTheDirectories_data();
    void readsAndNormalisesTheDirectories();
    void missingConfigRunsTheFirstRunStage();
    void configInAnotherCaseIsUsed();
    void readOnlyProgramFolderKeepsTheSettingsInTheUserFolder();
    void unwritableHomeIsReported();
};

void StartUpTest::appDirEndsWithOneSeparator_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("without separator") << QString();
    QTest::newRow("with separator") << QStringLiteral("/");
}

void StartUpTest::appDirEndsWithOneSeparator()
{
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    ProgramState state;
    TestServices services;
    // Neither stage is of interest here, so both do nothing.
    StartUp::Stages stages{[](ProgramState&, Services&) {}, [](ProgramState&, Services&) {}};
    StartUp::prepare(state, services.services, dir.path() + suffix, stages);
    QCOMPARE(state.AppDir, dir.path() + QLatin1Char('/'));
}

void StartUpTest::readsAndNormalisesTheDirectories_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("directories");
    // A missing value is read as empty and then gets its separator, which makes it "/".
    QTest::newRow("no Path section")
        << QByteArray("[MSLUG]\r\nVideoMode=1\r\n")
        << QStringList{QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("/")};
    // A separator is added where none is present: "/emu" becomes "/emu/" and "/roms/" stays.
    // "/shots//" is not shortened, and it is left to validation to reject it.
    QTest::newRow("separator appended once")
        << QByteArray("[Path]\r\nNeoGeo=/emu\r\nRoms=/roms/\r\nBmp=/shots//\r\n")
        << QStringList{QStringLiteral("/emu/"), QStringLiteral("/roms/"),
                       QStringLiteral("/shots//")};
    // Section and key names are found in any case, and plain LF line ends are accepted.
    QTest::newRow("empty values") << QByteArray("[path]\nneogeo=\nROMS=\nbmp=\n")
                                  << QStringList{QStringLiteral("/"), QStringLiteral("/"),
                                                 QStringLiteral("/")};
}

void StartUpTest::readsAndNormalisesTheDirectories()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, directories);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("NEO.INI"));
    writeFile(ini, file);
    ProgramState state;
    TestServices services;
    int firstRuns = 0;
    int validations = 0;
    StartUp::Stages stages{[&](ProgramState&, Services&) { ++firstRuns; },
                           [&](ProgramState& seen, Services&) {
                               ++validations;
                               // Checked inside the stage, because validation needs the
                               // directories already read and completed.
                               QCOMPARE(seen.RomDir, directories.at(1));
                           }};
    StartUp::prepare(state, services.services, dir.path(), stages);
    QCOMPARE((QStringList{state.EmulatorDir, state.RomDir, state.ScreenshotDir}), directories);
    QCOMPARE(firstRuns, 0);
    QCOMPARE(validations, 1);
    QVERIFY(!state.FreshConfig);
    QCOMPARE(QFile(ini).size(), file.size()); // reading writes nothing back
}

void StartUpTest::missingConfigRunsTheFirstRunStage()
{
    QTemporaryDir dir;
    ProgramState state;
    TestServices services;
    int firstRuns = 0;
    // Starts as true, so the later check proves both that validation ran and that there was no
    // file at that time.
    bool fileExistedAtValidation = true;
    StartUp::Stages stages{[&](ProgramState&, Services&) { ++firstRuns; },
                           [&](ProgramState& seen, Services&) {
                               fileExistedAtValidation = QFile::exists(seen.configFile());
                           }};
    StartUp::prepare(state, services.services, dir.path(), stages);
    // The replaced stage writes no file, as after a cancel. Start-up still goes on to validation,
    // with "/" for all three directories.
    QCOMPARE(firstRuns, 1);
    QVERIFY(state.FreshConfig);
    QVERIFY(!fileExistedAtValidation);
    QCOMPARE((QStringList{state.EmulatorDir, state.RomDir, state.ScreenshotDir}),
             (QStringList{QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("/")}));
}

void StartUpTest::configInAnotherCaseIsUsed()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("neo.ini")), "[Path]\nRoms=/r\n");
    ProgramState state;
    TestServices services;
    StartUp::Stages stages{[](ProgramState&, Services&) { QFAIL("not a first run"); },
                           [](ProgramState&, Services&) {}};
    StartUp::prepare(state, services.services, dir.path(), stages);
    QVERIFY(!state.FreshConfig);
    QCOMPARE(state.RomDir, QStringLiteral("/r/"));
    // The file keeps the spelling found on disk, so later writes go to the same file and do not
    // create a second one.
    QCOMPARE(state.configFile(), dir.filePath(QStringLiteral("neo.ini")));
}

void StartUpTest::readOnlyProgramFolderKeepsTheSettingsInTheUserFolder()
{
    QTemporaryDir work;
    const QString program = work.filePath(QStringLiteral("usr/bin"));
    // Mode 0555 lets the folder be read and entered, but no file can be created in it.
    makeFolder(program, 0555);
    // Handed to prepare in place of the real environment, so the test stays inside its temporary
    // folder. The space in the name is there to be carried through unchanged.
    const SettingsFolder::UserEnvironment user{.configHome =
                                                   work.filePath(QStringLiteral("my config")),
                                               .home = work.filePath(QStringLiteral("home"))};
    const QString folder = work.filePath(QStringLiteral("my config/vantrel/"));
    // Made after the folders and before prepare. The mode bits have to bind this process, which
    // they would not for root, so the test stops if that is not in effect.
    WithoutPermissionOverride asUser;
    QVERIFY(asUser.active());

    ProgramState first;
    TestServices services;
    StartUp::prepare(first, services.services, program,
                     {acceptFirstRun, [](ProgramState&, Services&) {}}, user);
    // AppDir moves to the user's folder as well, and with it the place where configFile() looks.
    QCOMPARE(first.AppDir, folder);
    QVERIFY(first.FreshConfig);
    QCOMPARE(services.messages.texts(), QStringList());
    QFile written(folder + QStringLiteral("NEO.INI"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("[Path]\r\nNeoGeo=\r\nRoms=\r\nBmp=\r\n"));
    QVERIFY(!QFileInfo::exists(program + QStringLiteral("/NEO.INI")));

    // The next start finds the file there and runs no first-run stage.
    ProgramState second;
    StartUp::prepare(second, services.services, program,
                     {[](ProgramState&, Services&) { QFAIL("not a first run"); },
                      [](ProgramState&, Services&) {}},
                     user);
    QCOMPARE(second.configFile(), folder + QStringLiteral("NEO.INI"));
    QVERIFY(!second.FreshConfig);
    ::chmod(QFile::encodeName(program).constData(), 0755);
}

void StartUpTest::unwritableHomeIsReported()
{
    QTemporaryDir work;
    const QString program = work.filePath(QStringLiteral("bin"));
    const QString home = work.filePath(QStringLiteral("home"));
    makeFolder(program, 0555);
    makeFolder(home, 0555);
    WithoutPermissionOverride asUser;
    QVERIFY(asUser.active());

    ProgramState state;
    TestServices services;
    bool validated = false;
    // No configHome is given, so the folder is derived from home as ".config/vantrel/". The stage
    // list holds the real first-run stage, which will also try to write there.
    StartUp::prepare(state, services.services, program,
                     {acceptFirstRun, [&](ProgramState&, Services&) { validated = true; }},
                     {.home = home});
    const QString folder = home + QStringLiteral("/.config/vantrel/");
    QCOMPARE(state.AppDir, folder);
    QVERIFY(state.FreshConfig);
    // Neither failure stops start-up, and validation is still reached.
    QVERIFY(validated);
    // One message for the folder and one for the file that was then to be written into it.
    QCOMPARE(services.messages.shown.size(), 2);
    // The reason names ".config", the first level that had to be created in the protected home,
    // and not the full path.
    QCOMPARE(
        services.messages.shown[0].text,
        QStringLiteral("%1 could not be created: %2/.config: Permission denied").arg(folder, home));
    QCOMPARE(services.messages.shown[0].style, MessageService::Critical);
    QVERIFY2(services.messages.shown[1].text.startsWith(
                 folder + QStringLiteral("NEO.INI could not be created: ")),
             qPrintable(services.messages.shown[1].text));
    QCOMPARE(services.messages.shown[1].style, MessageService::Critical);
    ::chmod(QFile::encodeName(program).constData(), 0755);
    ::chmod(QFile::encodeName(home).constData(), 0755);
}

// Runs without any application object, since no test here needs widgets or an event loop.
QTEST_APPLESS_MAIN(StartUpTest)
#include "start_up_test.moc"
