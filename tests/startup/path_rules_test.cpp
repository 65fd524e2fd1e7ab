/*
 * Checks the directory test and the three stages built on it (validation, first run and change
 * directory) without any widgets. ScriptedDialog takes the place of the setup dialog: a stage
 * calls the function from show(), which changes the same ProgramState the stage works on, much as
 * a user's input would. The tests then compare the state, the recorded messages, the working
 * directory and the contents of the settings file. Every test starts from an empty state whose
 * AppDir points into m_root.
 */
#include "common/program_state.h"
#include "platform/file_system.h"
#include "startup/path_rules.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <unistd.h>

namespace {

// The path setup dialog as the stages see it: each opening applies the next of the user's
// edits (as OK would) and records whether cancel was offered. With no edit left it fixes all
// three directories, so a loop that asks too often still ends and the count shows it.
class ScriptedDialog
{
public:
    using Edit = std::function<void(ProgramState&)>;

    // Keeps a reference to the state, which must be the one passed to the stage, or the edits
    // would have no effect there.
    ScriptedDialog(ProgramState& state, QList<Edit> edits, QString fallback)
        : m_state(state), m_edits(std::move(edits)), m_fallback(std::move(fallback))
    {
    }

    // The returned function captures this object, so the ScriptedDialog must live until the stage
    // has returned. The tests keep it in a local variable for that reason.
    PathRules::ShowSetupDialog show()
    {
        return [this](bool cancelAllowed) {
            // Recorded before anything else, for fallback openings too, so the length of the list
            // is the number of times the dialog was opened.
            cancelOffered.append(cancelAllowed);
            if (m_edits.isEmpty()) {
                m_state.EmulatorDir = m_state.RomDir = m_state.ScreenshotDir = m_fallback;
                m_state.SetupAccepted = 1;
                return;
            }
            // Removes the edit from the list and then runs it. An edit sets SetupAccepted itself
            // if its test needs that.
            m_edits.takeFirst()(m_state);
        };
    }

    QList<bool> cancelOffered;

private:
    ProgramState& m_state;
    QList<Edit> m_edits;
    QString m_fallback;
};

// Makes two spellings of one directory comparable by resolving links and dropping extra
// separators, so "emu//" and "emu" give the same text. A path that does not exist gives an empty
// string, so compare existing directories with it.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

// Lets a list of edits be stored in a test data column and fetched again with QFETCH.
Q_DECLARE_METATYPE(ScriptedDialog::Edit)

class PathRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void directoryTest_data();
    void directoryTest();
    void validationReportsOneFailurePerPass_data();
    void validationReportsOneFailurePerPass();
    void validationWarnsOnceWhenNeoIniCannotBeWritten();
    void firstRunWritesTheFirstVersion_data();
    void firstRunWritesTheFirstVersion();
    void firstRunFileThatCannotBeCreated_data();
    void firstRunFileThatCannotBeCreated();
    void changeDirectoryWritesBackAndTellsWhetherRomsChanged_data();
    void changeDirectoryWritesBackAndTellsWhetherRomsChanged();

private:
    QString dir(const char* name) const
    {
        return m_root.path() + QLatin1Char('/') + QString::fromLatin1(name) + QLatin1Char('/');
    }

    // Created together with the test object, because the _data functions run before init() and
    // already build paths from it.
    QTemporaryDir m_root;
    QString m_startDirectory;
    ProgramState m_state;
};

void PathRulesTest::init()
{
    m_startDirectory = QDir::currentPath();
    QVERIFY(m_root.isValid());
    // The state of a first start: no directory known yet but the program's.
    makeInstallationFolders(m_root.path() + QLatin1Char('/'));
    QVERIFY(QDir().mkpath(dir("other")));
    // The test object is shared by all tests, so the state of the previous one is thrown away
    // here.
    m_state = ProgramState();
    // Must come before configFile() is used, since the settings file lies in AppDir.
    m_state.AppDir = dir("app");
    // This removes a file but not a directory. Tests that put a directory in its place therefore
    // remove it themselves.
    QFile::remove(m_state.configFile());
}

void PathRulesTest::cleanup()
{
    QDir::setCurrent(m_startDirectory);
}

void PathRulesTest::directoryTest_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("passes");
    // Kept apart from the result, because a directory can fail the test and still become the
    // working directory.
    QTest::addColumn<bool>("entered");

    QTest::newRow("existing directory") << dir("emu") << true << true;
    QTest::newRow("without final separator") << dir("emu").chopped(1) << true << true;
    QTest::newRow("root") << QStringLiteral("/") << true << true;
    QTest::newRow("missing") << dir("missing") << false << false;
    // "emu//" can be entered, yet it fails because of the doubled separator. The working directory
    // has moved by then, so a failed test does not mean it is unchanged.
    QTest::newRow("two final separators, though it exists")
        << dir("emu") + QLatin1Char('/') << false << true;
    QTest::newRow("root written twice") << QStringLiteral("//") << false << true;
    QTest::newRow("empty") << QString() << false << false;
}

void PathRulesTest::directoryTest()
{
    QFETCH(QString, directory);
    QFETCH(bool, passes);
    QFETCH(bool, entered);

    // Starts in a directory that no row uses, so the final comparison tells whether the tested one
    // was entered.
    QVERIFY(QDir::setCurrent(dir("other")));
    QCOMPARE(PathRules::passesDirectoryTest(directory), passes);
    QCOMPARE(canonical(QDir::currentPath()), canonical(entered ? directory : dir("other")));
}

void PathRulesTest::validationReportsOneFailurePerPass_data()
{
    using Edit = ScriptedDialog::Edit;
    QTest::addColumn<QStringList>("directories");
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QStringList>("messages");

    const QStringList good{dir("emu"), dir("roms"), dir("shots")};
    // Builds an edit that sets all three directories. It runs long after this function has
    // returned, so the names are captured by copy. They point to string literals, which last as
    // long as the program.
    auto fix = [this](const char* emu, const char* roms, const char* shots) -> Edit {
        return [=, this](ProgramState& state) {
            state.EmulatorDir = dir(emu);
            state.RomDir = dir(roms);
            state.ScreenshotDir = dir(shots);
        };
    };

    QTest::newRow("all pass") << good << QList<Edit>() << QStringList();
    QTest::newRow("emulator missing") << QStringList{dir("missing"), dir("roms"), dir("shots")}
                                      << QList<Edit>{fix("emu", "roms", "shots")}
                                      << QStringList{QStringLiteral("Path emulator is wrong")};
    // Both directories are wrong, but the first pass reports the emulator alone. The first edit
    // repairs it and leaves the ROMs missing, so the second pass reports those, giving two
    // messages and two openings.
    QTest::newRow("emulator and ROMs wrong: one at a time")
        << QStringList{dir("missing"), dir("missing"), dir("shots")}
        << QList<Edit>{fix("emu", "missing", "shots"), fix("emu", "roms", "shots")}
        << QStringList{QStringLiteral("Path emulator is wrong"),
                       QStringLiteral("Path roms is wrong")};
    QTest::newRow("emulator ends with two separators")
        << QStringList{dir("emu") + QLatin1Char('/'), dir("roms"), dir("shots")}
        << QList<Edit>{fix("emu", "roms", "shots")}
        << QStringList{QStringLiteral("Path emulator is wrong")};
    QTest::newRow("ROMs end with two separators")
        << QStringList{dir("emu"), dir("roms") + QLatin1Char('/'), dir("shots")}
        << QList<Edit>{fix("emu", "roms", "shots")}
        << QStringList{QStringLiteral("Path roms is wrong")};
    QTest::newRow("screenshots end with two separators")
        << QStringList{dir("emu"), dir("roms"), dir("shots") + QLatin1Char('/')}
        << QList<Edit>{fix("emu", "roms", "shots")}
        << QStringList{QStringLiteral("Path screenshots is wrong")};
    // The first edit changes nothing, so the same message appears a second time before the second
    // edit ends the loop.
    QTest::newRow("OK without a change asks again")
        << QStringList{dir("emu"), dir("roms"), dir("missing")}
        << QList<Edit>{fix("emu", "roms", "missing"), fix("emu", "roms", "shots")}
        << QStringList{QStringLiteral("Path screenshots is wrong"),
                       QStringLiteral("Path screenshots is wrong")};
}

void PathRulesTest::validationReportsOneFailurePerPass()
{
    QFETCH(QStringList, directories);
    QFETCH(QList<ScriptedDialog::Edit>, edits);
    QFETCH(QStringList, messages);

    m_state.EmulatorDir = directories[0];
    m_state.RomDir = directories[1];
    m_state.ScreenshotDir = directories[2];
    // An arbitrary text that must survive, since validation, unlike the other two stages, does not
    // set the caption.
    m_state.PickerCaption = QStringLiteral("left as it was");
    TestServices services;
    ScriptedDialog dialog(m_state, edits, dir("other"));

    PathRules::runValidationStage(m_state, services.services, dialog.show());

    QCOMPARE(services.messages.texts(), messages);
    for (const auto& message : services.messages.shown)
        QCOMPARE(message.style, MessageService::Critical);
    // One opening for each message, all without cancel: two messages expect {false, false}. A
    // stage that asks once too often makes the list longer and fails here.
    QCOMPARE(dialog.cancelOffered, QList<bool>(messages.size(), false));
    QCOMPARE(m_state.PickerCaption, QStringLiteral("left as it was"));
    // The screenshot directory is the last one tested, so it is the working directory afterwards,
    // also when nothing was wrong.
    QCOMPARE(canonical(QDir::currentPath()), canonical(m_state.ScreenshotDir));

    const QString file = m_state.configFile();
    // With no failure there is nothing to save, and the stage must not create the file.
    if (messages.isEmpty()) {
        QVERIFY(!QFile::exists(file));
        return;
    }
    const QString section = QStringLiteral("Path");
    // After a repair all three keys are written, including those of directories that had passed.
    QCOMPARE(services.ini.ReadIniValue(section, QStringLiteral("NeoGeo"), file), dir("emu"));
    QCOMPARE(services.ini.ReadIniValue(section, QStringLiteral("Roms"), file), dir("roms"));
    QCOMPARE(services.ini.ReadIniValue(section, QStringLiteral("Bmp"), file), dir("shots"));
}

void PathRulesTest::validationWarnsOnceWhenNeoIniCannotBeWritten()
{
    // A directory in the file's place cannot be replaced by a file, even by root.
    QVERIFY(QDir().mkpath(m_state.configFile()));
    m_state.EmulatorDir = dir("missing");
    m_state.RomDir = dir("roms");
    m_state.ScreenshotDir = dir("shots");
    TestServices services;
    ScriptedDialog dialog(
        m_state, {[this](ProgramState& state) { state.EmulatorDir = dir("emu"); }}, dir("other"));

    PathRules::runValidationStage(m_state, services.services, dialog.show());
    // Removed before the checks, because a failing check leaves the function at once, and init()
    // could not delete this directory for the next test.
    QDir(m_state.configFile()).removeRecursively();

    // One message for the wrong path and one for the failed write.
    QCOMPARE(services.messages.shown.size(), 2);
    QCOMPARE(services.messages.shown[0].text, QStringLiteral("Path emulator is wrong"));
    const RecordingMessages::Message warning = services.messages.shown[1];
    QCOMPARE(warning.style, MessageService::Critical);
    QVERIFY2(
        warning.text.startsWith(m_state.configFile() + QStringLiteral(" could not be written: ")),
        qPrintable(warning.text));
    // Some reason must follow the colon. Its wording is left open because it can differ between
    // systems.
    QVERIFY(warning.text.size() >
            (m_state.configFile() + QStringLiteral(" could not be written: ")).size());
    // The failed write does not stop the stage: it still ends in the screenshot directory.
    QCOMPARE(canonical(QDir::currentPath()), canonical(dir("shots")));
}

void PathRulesTest::firstRunWritesTheFirstVersion_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QByteArray>("contents");

    QTest::newRow("accepted with picks")
        << true << QStringList{dir("emu"), dir("roms"), dir("shots")}
        << (QStringLiteral("[Path]\r\nNeoGeo=%1\r\nRoms=%2\r\nBmp=%3\r\n")
                .arg(dir("emu"), dir("roms"), dir("shots"))
                .toUtf8());
    QTest::newRow("accepted without browsing")
        << true << QStringList{QString(), QString(), QString()}
        << QByteArray("[Path]\r\nNeoGeo=\r\nRoms=\r\nBmp=\r\n");
    // Expects UTF-8, where é is the two bytes C3 A9. In the last name the literal is split after
    // A9, because the c that follows is a hex digit and would be read as part of the escape. The
    // first-run stage writes names without testing them, so these directories need not exist.
    QTest::newRow("names beyond ASCII")
        << true
        << QStringList{QStringLiteral("/jeux/émulateur/"), QStringLiteral("/jeux/ROMs/"),
                       QStringLiteral("/jeux/écrans/")}
        << QByteArray("[Path]\r\nNeoGeo=/jeux/\xC3\xA9mulateur/"
                      "\r\nRoms=/jeux/ROMs/\r\nBmp=/jeux/"
                      "\xC3\xA9"
                      "crans/\r\n");
    // No contents are expected, as the file must not exist after a cancel.
    QTest::newRow("cancelled") << false << QStringList{dir("emu"), dir("roms"), dir("shots")}
                               << QByteArray();
}

void PathRulesTest::firstRunWritesTheFirstVersion()
{
    QFETCH(bool, accepted);
    QFETCH(QStringList, picked);
    QFETCH(QByteArray, contents);

    // A file left from before is replaced whole.
    if (accepted) {
        QFile old(m_state.configFile());
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Neither the old section nor the game section may survive, which the comparison of the
        // whole contents shows.
        old.write("[Old]\r\nstale=1\r\n[MSLUG]\r\nVideoMode=3\r\n");
    }
    TestServices services;
    ScriptedDialog dialog(m_state, {[&](ProgramState& state) {
                              // A cancel touches no directory and reports itself through
                              // SetupAccepted alone.
                              if (accepted) {
                                  state.EmulatorDir = picked[0];
                                  state.RomDir = picked[1];
                                  state.ScreenshotDir = picked[2];
                              }
                              state.SetupAccepted = accepted ? 1 : 0;
                          }},
                          dir("other"));

    PathRules::runFirstRunStage(m_state, services.services, dialog.show());

    QCOMPARE(dialog.cancelOffered, QList<bool>{true});
    QCOMPARE(m_state.PickerCaption, QStringLiteral("FIND DIRECTORY"));
    QVERIFY(services.messages.shown.isEmpty());
    QCOMPARE(QFile::exists(m_state.configFile()), accepted);
    QCOMPARE(readFile(m_state.configFile()), contents);
}

void PathRulesTest::firstRunFileThatCannotBeCreated_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("emulatorDir");
    QTest::newRow("directory in the file's place") << QStringLiteral("directory") << dir("emu");
    QTest::newRow("write-protected program directory") << QStringLiteral("read-only") << dir("emu");
    // Written as it stands, this name would end the NeoGeo line and add a Roms line of its own.
    // The stage has to refuse it, with no obstacle on the disk.
    QTest::newRow("line break in a picked name")
        << QString() << dir("emu") + QStringLiteral("\nRoms=/elsewhere/");
}

void PathRulesTest::firstRunFileThatCannotBeCreated()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, emulatorDir);
    // Permission bits do not hold back root, so the write would succeed and the row would prove
    // nothing.
    if (obstacle == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root writes into write-protected directories");

    if (obstacle == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(m_state.configFile()));
    // Without write permission no file can be created in the directory, while the execute
    // permission still lets it be entered and its entries examined.
    if (obstacle == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(m_state.AppDir, QFile::ReadOwner | QFile::ExeOwner));
    TestServices services;
    ScriptedDialog dialog(m_state, {[&](ProgramState& state) {
                              state.EmulatorDir = emulatorDir;
                              state.RomDir = dir("roms");
                              state.ScreenshotDir = dir("shots");
                              state.SetupAccepted = 1;
                          }},
                          dir("other"));

    PathRules::runFirstRunStage(m_state, services.services, dialog.show());
    // Noted before the cleanup below, which clears the path. The cleanup in turn comes before the
    // checks, so that a failing one cannot leave a protected directory for the next row.
    const bool isFile = QFileInfo(m_state.configFile()).isFile();
    QFile::setPermissions(m_state.AppDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(m_state.configFile()).removeRecursively();

    QVERIFY(!isFile);
    QCOMPARE(services.messages.shown.size(), 1);
    QCOMPARE(services.messages.shown[0].style, MessageService::Critical);
    const QString prefix = m_state.configFile() + QStringLiteral(" could not be created: ");
    QVERIFY2(services.messages.shown[0].text.startsWith(prefix),
             qPrintable(services.messages.shown[0].text));
    QVERIFY(services.messages.shown[0].text.size() > prefix.size());
    // Nothing of the attempt is left beside the file either.
    QCOMPARE(QDir(m_state.AppDir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void PathRulesTest::changeDirectoryWritesBackAndTellsWhetherRomsChanged_data()
{
    // An empty string in either of these two columns means that the dialog leaves that directory
    // as it is.
    QTest::addColumn<QString>("newEmulatorDir");
    QTest::addColumn<QString>("newRomDir");
    QTest::addColumn<bool>("romsChanged");

    // Start-up appended the separator that the stored value lacked; a cancel writes it back.
    QTest::newRow("cancelled") << QString() << QString() << false;
    QTest::newRow("new ROM directory") << QString() << dir("other") << true;
    // Names are compared with regard to case, so going from "roms" to "ROMS" counts as a new
    // directory.
    QTest::newRow("ROM directory differing only in case")
        << QString() << m_root.path() + QStringLiteral("/ROMS/") << true;
    // The result speaks of the ROMs alone. The new emulator directory is still written to the
    // file.
    QTest::newRow("only the emulator directory") << dir("other") << QString() << false;
}

void PathRulesTest::changeDirectoryWritesBackAndTellsWhetherRomsChanged()
{
    QFETCH(QString, newEmulatorDir);
    QFETCH(QString, newRomDir);
    QFETCH(bool, romsChanged);

    {
        // The inner block closes the file at its end, so the text is on disk before the stage
        // opens it.
        QFile file(m_state.configFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("[Path]\r\nNeoGeo=%1\r\nRoms=%2\r\nBmp=%3\r\n[MSLUG]\r\nVSync=1\r\n")
                .arg(dir("emu").chopped(1), dir("roms"), dir("shots"))
                .toUtf8());
    }
    m_state.EmulatorDir = dir("emu");
    m_state.RomDir = dir("roms");
    m_state.ScreenshotDir = dir("shots");
    TestServices services;
    ScriptedDialog dialog(m_state, {[&](ProgramState& state) {
                              if (!newEmulatorDir.isEmpty())
                                  state.EmulatorDir = newEmulatorDir;
                              if (!newRomDir.isEmpty())
                                  state.RomDir = newRomDir;
                          }},
                          dir("other"));

    // Told of a new ROM directory (to read it while the keys are written), before the write.
    QStringList romDirsWhenTold;
    const QString file = m_state.configFile();
    const QString section = QStringLiteral("Path");
    // Notes the ROM directory at the moment of the call, once from the state and once from the
    // file, to show the order of the two steps.
    const auto told = [&] {
        romDirsWhenTold << m_state.RomDir
                        << IniStore().ReadIniValue(section, QStringLiteral("Roms"), file);
    };
    QCOMPARE(PathRules::runChangeDirectory(m_state, services.services, dialog.show(), told),
             romsChanged);
    // For a new directory the list holds the new value from the state and then the old one from
    // the file, so the call came before the write. Exactly two entries also mean a single call.
    // Without a change it stays empty.
    QCOMPARE(romDirsWhenTold, romsChanged ? (QStringList{newRomDir, dir("roms")}) : QStringList());
    QCOMPARE(dialog.cancelOffered, QList<bool>{true});
    QCOMPARE(m_state.PickerCaption, QStringLiteral("FIND DIRECTORY"));
    QVERIFY(services.messages.shown.isEmpty());

    // The file began with this value lacking its final separator, so even the cancelled row shows
    // that a write took place.
    QCOMPARE(services.ini.ReadIniValue(section, QStringLiteral("NeoGeo"), file),
             m_state.EmulatorDir);
    QCOMPARE(services.ini.ReadIniValue(section, QStringLiteral("Roms"), file), m_state.RomDir);
    QCOMPARE(services.ini.ReadIniValue(section, QStringLiteral("Bmp"), file),
             m_state.ScreenshotDir);
    // Unlike the first-run stage, which replaces the whole file, this one leaves the other
    // sections in place.
    QCOMPARE(services.ini.ReadIniValue(QStringLiteral("MSLUG"), QStringLiteral("VSync"), file),
             QStringLiteral("1"));
}

// No widgets are used, so a core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(PathRulesTest)
#include "path_rules_test.moc"
