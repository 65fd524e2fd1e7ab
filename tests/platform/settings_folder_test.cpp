// Where NEO.INI goes: beside the program when its folder holds the file or takes new files,
// else in the user's configuration folder, which is created private when missing. The
// permission cases also run as root: the thread gives up root's override of permissions.

#include "platform/settings_folder.h"
#include "test_files.h"
#include "without_permission_override.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using SettingsFolder::UserEnvironment;

namespace {

// Gives the permission bits of what a path leads to, links followed, with setuid, setgid and
// sticky bits kept in the mask, so a stray one fails a comparison too. A path that cannot be
// examined gives 0, which none of the expected modes here (0700, 0750, 0755) equals, so a missing
// folder fails the test as well.
mode_t modeOf(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

} // namespace

// Qt Test runs each test function once for every row its _data namesake adds. The tests that need
// folders build them in a QTemporaryDir of their own, so rows cannot see each other's files; what
// the process does share is the umask, which init() sets.
class SettingsFolderTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void userFolderFromTheEnvironment_data();
    void userFolderFromTheEnvironment();
    void programFolderKeepsTheSettings_data();
    void programFolderKeepsTheSettings();
    void readOnlyProgramFolderUsesTheUserFolder_data();
    void readOnlyProgramFolderUsesTheUserFolder();
    void userFolderThatCannotBeMade_data();
    void userFolderThatCannotBeMade();
    void systemLayoutKeepsNothingBesideTheProgram_data();
    void systemLayoutKeepsNothingBesideTheProgram();
    void rootKeepsToItsOwnFolder_data();
    void rootKeepsToItsOwnFolder();
};

// Qt Test calls this before each row. A fixed umask keeps the mode checks meaningful: under 077, a
// folder created with 0777 would come out as 0700 and pass for one made private on purpose, while
// under 022 it comes out as 0755 and fails.
void SettingsFolderTest::init()
{
    ::umask(022);
}

// The folder column is written for the configuration folder, but the test derives the data and
// state folders from it by replacing "/.config/". A row that falls back to the home must therefore
// contain exactly that part.
void SettingsFolderTest::userFolderFromTheEnvironment_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("folder");
    const QString home = QStringLiteral("/home/ann");
    QTest::newRow("XDG_CONFIG_HOME")
        << QStringLiteral("/srv/conf") << home << QStringLiteral("/srv/conf/vantrel/");
    // The blank at the end belongs to the folder's name: the value must not be trimmed.
    QTest::newRow("XDG_CONFIG_HOME with blanks")
        << QStringLiteral("/home/ann/my settings ") << home
        << QStringLiteral("/home/ann/my settings /vantrel/");
    // Both separators at the end give way to the single one before vantrel/.
    QTest::newRow("XDG_CONFIG_HOME ending with separators")
        << QStringLiteral("/srv/conf//") << home << QStringLiteral("/srv/conf/vantrel/");
    QTest::newRow("unset") << QString() << home << QStringLiteral("/home/ann/.config/vantrel/");
    QTest::newRow("relative XDG_CONFIG_HOME is ignored")
        << QStringLiteral("conf") << home << QStringLiteral("/home/ann/.config/vantrel/");
    QTest::newRow("home ending with a separator") << QString() << QStringLiteral("/home/ann/")
                                                  << QStringLiteral("/home/ann/.config/vantrel/");
    // Joining must not double the separator: "/" gives "/.config/vantrel/", not
    // "//.config/vantrel/".
    QTest::newRow("home is the root")
        << QString() << QStringLiteral("/") << QStringLiteral("/.config/vantrel/");
    // With neither path absolute there is nothing to build on, and the result is an empty string
    // rather than a path relative to the working directory.
    QTest::newRow("no absolute home") << QString() << QStringLiteral("ann") << QString();
    QTest::newRow("nothing known") << QString() << QString() << QString();
}

// Feeds one row through three functions, putting the same value into the variable each of them
// reads. The last comparison sets the other two variables and leaves the state one out: with
// /srv/conf in both, the state folder must still be /home/ann/.local/state/vantrel/.
void SettingsFolderTest::userFolderFromTheEnvironment()
{
    QFETCH(QString, configHome);
    QFETCH(QString, home);
    QFETCH(QString, folder);
    QCOMPARE(SettingsFolder::userFolder({.configHome = configHome, .home = home}), folder);
    // The data and state folders follow the same rule, each with its variable and its folder.
    const bool fromHome = !configHome.startsWith(QLatin1Char('/'));
    // A value without a leading separator, empty or "conf", means the home was used, so
    // /home/ann/.config/vantrel/ becomes /home/ann/.local/share/vantrel/. An absolute value is
    // expected unchanged. The replacement works on a copy because replace() changes its string in
    // place and folder is needed again below.
    QCOMPARE(SettingsFolder::dataFolder({.dataHome = configHome, .home = home}),
             fromHome ? QString(folder).replace(QStringLiteral("/.config/"),
                                                QStringLiteral("/.local/share/"))
                      : folder);
    QCOMPARE(SettingsFolder::stateFolder({.stateHome = configHome, .home = home}),
             fromHome ? QString(folder).replace(QStringLiteral("/.config/"),
                                                QStringLiteral("/.local/state/"))
                      : folder);
    // Each reads its own variable alone.
    QCOMPARE(SettingsFolder::stateFolder(
                 {.configHome = configHome, .dataHome = configHome, .home = home}),
             SettingsFolder::userFolder({.home = home})
                 .replace(QStringLiteral("/.config/"), QStringLiteral("/.local/state/")));
}

// Either condition is enough by itself: a writable folder without the file, or a file in a folder
// that takes no new ones. The case where neither holds belongs to
// readOnlyProgramFolderUsesTheUserFolder().
void SettingsFolderTest::programFolderKeepsTheSettings_data()
{
    QTest::addColumn<QString>("existing"); // the settings file in the program folder, if any
    QTest::addColumn<mode_t>("mode");      // of the program folder
    QTest::newRow("writable, no settings yet") << QString() << mode_t(0755);
    QTest::newRow("writable, settings there") << QStringLiteral("NEO.INI") << mode_t(0755);
    QTest::newRow("read-only, settings there") << QStringLiteral("NEO.INI") << mode_t(0555);
    // The file must be found although its case differs from the name asked for, and be reported as
    // it is spelled on disk.
    QTest::newRow("read-only, settings in another case")
        << QStringLiteral("neo.Ini") << mode_t(0555);
}

void SettingsFolderTest::programFolderKeepsTheSettings()
{
    QFETCH(QString, existing);
    QFETCH(mode_t, mode);
    QTemporaryDir work;
    const QString program = work.filePath(QStringLiteral("Vantrel"));
    const QString home = work.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(program));
    QVERIFY(QDir().mkpath(home));
    if (!existing.isEmpty())
        writeFile(program + QLatin1Char('/') + existing);
    // Comes after the settings file is written, since a folder of mode 0555 would refuse the new
    // file to an ordinary user.
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), mode), 0);

    // Root would pass the write check on a 0555 folder, and the read-only rows would then prove
    // nothing. Hence also the check that giving up the override worked.
    WithoutPermissionOverride asUser;
    QVERIFY(asUser.active());
    const SettingsFolder::Choice choice =
        SettingsFolder::choose(program, QStringLiteral("NEO.INI"), {.home = home});
    QCOMPARE(choice.appDir, program + QLatin1Char('/'));
    // An empty configFile means that no settings file exists yet; appDir still tells where a new
    // one goes.
    QCOMPARE(choice.configFile,
             existing.isEmpty() ? QString() : program + QLatin1Char('/') + existing);
    QCOMPARE(choice.error, QString());
    // Choosing the program's folder must leave no trace in the home.
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.config")));
    // The temporary folder is deleted at the end of the function, and an ordinary user cannot
    // remove files from a folder without write permission.
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), 0755), 0);
}

void SettingsFolderTest::readOnlyProgramFolderUsesTheUserFolder_data()
{
    QTest::addColumn<QString>("configHome");  // below the test's folder; empty: unset
    QTest::addColumn<QString>("existing");    // the settings file already in the user folder
    QTest::addColumn<QString>("folder");      // below the test's folder
    QTest::addColumn<QStringList>("created"); // folders that must come out with mode 0700
    QTest::newRow("fresh home") << QString() << QString() << QStringLiteral("home/.config/vantrel/")
                                << QStringList{QStringLiteral("home/.config"),
                                               QStringLiteral("home/.config/vantrel")};
    QTest::newRow("XDG_CONFIG_HOME with blanks, missing")
        << QStringLiteral("my config/x y") << QString() << QStringLiteral("my config/x y/vantrel/")
        << QStringList{QStringLiteral("my config"), QStringLiteral("my config/x y"),
                       QStringLiteral("my config/x y/vantrel")};
    // Nothing has to be created here, so the list is empty; the test checks instead that the
    // existing folder keeps its 0755.
    QTest::newRow("settings of an earlier run, another case")
        << QString() << QStringLiteral("Neo.ini") << QStringLiteral("home/.config/vantrel/")
        << QStringList();
}

// Sets up a program folder that neither holds the settings nor takes new files, lets choose() fall
// back, then checks both the answer and what was made on disk: missing folders private, existing
// ones untouched.
void SettingsFolderTest::readOnlyProgramFolderUsesTheUserFolder()
{
    QFETCH(QString, configHome);
    QFETCH(QString, existing);
    QFETCH(QString, folder);
    QFETCH(QStringList, created);
    QTemporaryDir work;
    const QString root = work.path() + QLatin1Char('/');
    const QString program = root + QStringLiteral("usr/bin");
    const QString home = root + QStringLiteral("home");
    makeFolder(program, 0555);
    // 0750 is neither the private 0700 nor the 0755 the umask leaves of 0777, so a changed mode
    // would show.
    makeFolder(home, 0750);
    if (!existing.isEmpty()) {
        makeFolder(root + folder, 0755);
        writeFile(root + folder + existing);
    }

    // An unset variable has to stay empty: root + "" would be an absolute path, the test's own
    // folder, and would be taken as a configuration folder.
    const UserEnvironment user{.configHome = configHome.isEmpty() ? QString() : root + configHome,
                               .home = home};
    SettingsFolder::Choice choice;
    {
        // The block limits the loss of the override to the call under test; choice is declared
        // outside it to outlive the block.
        WithoutPermissionOverride asUser;
        QVERIFY(asUser.active());
        choice = SettingsFolder::choose(program, QStringLiteral("NEO.INI"), user);
    }
    QCOMPARE(choice.appDir, root + folder);
    QCOMPARE(choice.error, QString());
    QCOMPARE(choice.configFile, existing.isEmpty() ? QString() : root + folder + existing);
    QVERIFY(QFileInfo(choice.appDir).isDir());
    for (const QString& path : created)
        QCOMPARE(modeOf(root + path), mode_t(0700));
    QCOMPARE(modeOf(home), mode_t(0750)); // a folder that was there keeps its mode
    if (!existing.isEmpty())
        QCOMPARE(modeOf(root + folder), mode_t(0755));
    QVERIFY(!QFileInfo::exists(program + QStringLiteral("/NEO.INI")));
    ::chmod(QFile::encodeName(program).constData(), 0755);
}

// In reason, %1 stands for the home, whose path is known only once the test has made its temporary
// folder. Each reason names the place that stopped the creation, not the settings folder itself.
void SettingsFolderTest::userFolderThatCannotBeMade_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason"); // the part after "could not be created: "
    QTest::newRow("home not writable")
        << QStringLiteral("read-only home") << QStringLiteral("%1/.config: Permission denied");
    QTest::newRow("home is a file")
        << QStringLiteral("file") << QStringLiteral("%1 is not a folder");
    QTest::newRow("configuration folder is a file")
        << QStringLiteral("file as .config") << QStringLiteral("%1/.config is not a folder");
}

void SettingsFolderTest::userFolderThatCannotBeMade()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    QTemporaryDir work;
    const QString program = work.filePath(QStringLiteral("bin"));
    const QString home = work.filePath(QStringLiteral("home"));
    makeFolder(program, 0555);
    if (obstacle == QLatin1String("read-only home")) {
        makeFolder(home, 0555);
    } else if (obstacle == QLatin1String("file")) {
        writeFile(home);
    } else {
        makeFolder(home, 0755);
        writeFile(home + QStringLiteral("/.config"));
    }

    SettingsFolder::Choice choice;
    {
        WithoutPermissionOverride asUser;
        QVERIFY(asUser.active());
        choice = SettingsFolder::choose(program, QStringLiteral("NEO.INI"), {.home = home});
    }
    const QString folder = home + QStringLiteral("/.config/vantrel/");
    // A failure still reports the folder that was wanted, so callers must look at error to know
    // whether it exists.
    QCOMPARE(choice.appDir, folder);
    QCOMPARE(choice.configFile, QString());
    // The home goes into the reason first, then both parts into the message, giving for the first
    // row "HOME/.config/vantrel/ could not be created: HOME/.config: Permission denied", with HOME
    // for the real path.
    QCOMPARE(choice.error,
             QStringLiteral("%1 could not be created: %2").arg(folder, reason.arg(home)));
    ::chmod(QFile::encodeName(program).constData(), 0755);
    ::chmod(QFile::encodeName(home).constData(), 0755);
}

// The package's layout, unpacked below the test's folder: usr/bin/ with the helper in
// usr/libexec/vantrel/. The program's folder is writable and may hold a NEO.INI (root could
// have written one there, or anybody planted it): it is never the settings folder.
void SettingsFolderTest::systemLayoutKeepsNothingBesideTheProgram_data()
{
    QTest::addColumn<QString>("planted"); // a settings file beside the program; empty: none
    QTest::addColumn<bool>("asUser");     // root gives up its override of permissions
    QTest::newRow("root, nothing beside the program") << QString() << false;
    QTest::newRow("root, NEO.INI beside the program") << QStringLiteral("NEO.INI") << false;
    QTest::newRow("user, neo.ini beside the program") << QStringLiteral("neo.ini") << true;
}

void SettingsFolderTest::systemLayoutKeepsNothingBesideTheProgram()
{
    QFETCH(QString, planted);
    QFETCH(bool, asUser);
    QTemporaryDir work;
    const QString program = work.filePath(QStringLiteral("usr/bin"));
    const QString home = work.filePath(QStringLiteral("home"));
    // The folder can be written to in every row, so a lack of permission cannot be what sends the
    // settings to the home.
    makeFolder(program, asUser ? 0777 : 0755);
    makeFolder(work.filePath(QStringLiteral("usr/libexec/vantrel")), 0755);
    writeFile(work.filePath(QStringLiteral("usr/libexec/vantrel/vantrel-wmf")));
    makeFolder(home, 0755);
    if (!planted.isEmpty())
        writeFile(program + QLatin1Char('/') + planted, "[Path]\r\nRoms=/\r\n");
    // Taken before the call and compared after it, to show that no entry was added beside the
    // program or removed.
    const QStringList beside = QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    SettingsFolder::Choice choice;
    {
        // The override is given up for as long as the object lives, so an optional lets the rows
        // for root go without one. It ends with the block, before the results are examined.
        std::optional<WithoutPermissionOverride> user;
        if (asUser)
            QVERIFY(user.emplace().active());
        choice = SettingsFolder::choose(program, QStringLiteral("NEO.INI"), {.home = home});
    }
    const QString folder = home + QStringLiteral("/.config/vantrel/");
    QCOMPARE(choice.appDir, folder);
    // Empty for the planted files too: they must not be picked up even for reading.
    QCOMPARE(choice.configFile, QString());
    QCOMPARE(choice.error, QString());
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), beside);
}

// Root (sudo may keep the calling user's HOME) takes a folder only when root owns it, so that
// it never leaves files of its own in a user's home; else root's own home.
void SettingsFolderTest::rootKeepsToItsOwnFolder_data()
{
    QTest::addColumn<QString>("configHome"); // below the test's folder; empty: unset
    QTest::addColumn<QString>("userOwned");  // the folder below the test's folder given away
    QTest::addColumn<QString>("folder");     // the settings folder, below the test's folder
    QTest::newRow("root's HOME") << QString() << QString()
                                 << QStringLiteral("home/.config/vantrel/");
    QTest::newRow("a user's HOME")
        << QString() << QStringLiteral("home") << QStringLiteral("root/.config/vantrel/");
    // HOME passes the ownership check here and .config fails it, so looking at HOME alone would
    // not be enough.
    QTest::newRow("a user's .config below a HOME of root's")
        << QString() << QStringLiteral("home/.config") << QStringLiteral("root/.config/vantrel/");
    QTest::newRow("a user's XDG_CONFIG_HOME")
        << QStringLiteral("home/conf") << QStringLiteral("home/conf")
        << QStringLiteral("root/.config/vantrel/");
    // A folder that does not exist yet has no owner, and is accepted here inside a folder of
    // root's.
    QTest::newRow("root's XDG_CONFIG_HOME, missing, in root's folder")
        << QStringLiteral("home/conf") << QString() << QStringLiteral("home/conf/vantrel/");
}

void SettingsFolderTest::rootKeepsToItsOwnFolder()
{
    QFETCH(QString, configHome);
    QFETCH(QString, userOwned);
    QFETCH(QString, folder);
    if (::geteuid() != 0)
        QSKIP("only root can give a folder away");
    QTemporaryDir work;
    const QString root = work.path() + QLatin1Char('/');
    makeFolder(root + QStringLiteral("home"), 0755);
    makeFolder(root + QStringLiteral("root"), 0700);
    if (!userOwned.isEmpty()) {
        // Made by root first and then given away. The owner is a bare number, so no account of
        // that id has to exist; what counts is that it is not 0.
        makeFolder(root + userOwned, 0755);
        QCOMPARE(::chown(QFile::encodeName(root + userOwned).constData(), 65534, 65534), 0);
    }
    // home and accountHome are different folders, so the result shows which one was taken. The
    // root flag is passed in as data, which lets the same process ask again as an ordinary user
    // below.
    const UserEnvironment environment{.configHome =
                                          configHome.isEmpty() ? QString() : root + configHome,
                                      .home = root + QStringLiteral("home"),
                                      .accountHome = root + QStringLiteral("root"),
                                      .root = true};
    QCOMPARE(SettingsFolder::userFolder(environment), root + folder);
    // The cache follows the same rule (the rows that give HOME itself away, or nothing).
    if (configHome.isEmpty() && !userOwned.endsWith(QLatin1String("/.config")))
        QCOMPARE(SettingsFolder::cacheFolder(environment),
                 QString(root + folder)
                     .replace(QStringLiteral("/.config/"), QStringLiteral("/.cache/")));
    // The same environment of an ordinary user takes the folder it names.
    UserEnvironment user = environment;
    user.root = false;
    // With the flag off, ownership no longer matters: the row with a user's HOME now expects
    // home/.config/vantrel/ instead of root/.config/vantrel/.
    QCOMPARE(SettingsFolder::userFolder(user),
             configHome.isEmpty() ? root + QStringLiteral("home/.config/vantrel/")
                                  : root + configHome + QStringLiteral("/vantrel/"));
}

// Creates no application object, so tests added here must not rely on one or on its event loop.
QTEST_APPLESS_MAIN(SettingsFolderTest)
#include "settings_folder_test.moc"
