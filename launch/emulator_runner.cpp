/*
 * Works out how to start the emulator on a game and hands the answer back as a Start: program,
 * arguments and working directory, or an error text when it cannot be done. prepare() is the entry
 * point; it reads the kind of the emulator's file first, then lets the key Runner decide, and
 * falls back on the kind only when the key is empty or "auto". Each choice ends in one of the
 * helpers for a native start, DOSBox or Wine, or in a start through a program the user names.
 * DOSBox and Wine are first looked up and checked, and only then is a staging directory asked for,
 * so a missing runner leaves nothing behind on disk.
 */
#include "launch/emulator_runner.h"

#include "launch/dos_box.h"
#include "launch/executable_kind.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace EmulatorRunner {

namespace {

// Closes a sentence after a semicolon, hence the small first letter and no full stop.
const QString correctRunner = QStringLiteral("correct the key Runner of section [Path]");

// Only the error is set. A non-empty error is what marks a Start as refused, as throughDosBox()
// tests on the one it gets from DosBox::prepare().
Start refused(const QString& error)
{
    Start start;
    start.error = error;
    return start;
}

// The runner's name is the program's file name, so /usr/bin/foo gives "foo"; throughWine()
// replaces it afterwards.
Start started(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    Start start;
    start.program = program;
    start.arguments = arguments;
    start.workingDirectory = workingDirectory;
    start.runnerName = QFileInfo(program).fileName();
    return start;
}

// A Linux emulator started as it is. One without any execute permission (unpacked from an
// archive that kept none, say) would only give "Permission denied": say what to do instead.
Start startedNatively(const QString& program, const QStringList& arguments,
                      const QString& workingDirectory)
{
    const QFileInfo file(program);
    constexpr QFile::Permissions anyExecute =
        QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    // Refuses only a regular file with no execute bit at all. A missing file passes on to the
    // start, as advice to use chmod would be wrong for it, and so does a file that only its group
    // may run.
    if (file.isFile() && !(file.permissions() & anyExecute)) {
        QString quoted = program;
        // Inside single quotes a shell takes everything literally except the quote itself, so each
        // one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'
        // in the command shown.
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        return refused(QStringLiteral("it is a Linux program, but it is not executable; make "
                                      "it executable with: chmod +x '%1'")
                           .arg(quoted));
    }
    return started(program, arguments, workingDirectory);
}

// Why a runner is used: the emulator's kind, or the key Runner.
enum class Choice
{
    // The choice changes only the wording of a refusal, never how the emulator is started.
    ByKind,
    BySetting
};

// Gives an empty string for every other kind; prepare() relies on that to tell whether it has a
// hint to offer.
QString kindName(ExecutableKind kind)
{
    switch (kind) {
    case ExecutableKind::Dos:
        return QStringLiteral("a DOS program");
    case ExecutableKind::Windows16:
    case ExecutableKind::Windows32:
    case ExecutableKind::Windows64:
        return QStringLiteral("a Windows program");
    default:
        return QString();
    }
}

// Wine runs 32-bit (and 16-bit) programs only with its 32-bit half: Debian's wine32, whose
// loader lies in lib/wine/ beside Wine's bin/; a Wine whose own loader is a 32-bit program has
// it built in.
bool wineRuns32Bit(const QString& wine)
{
    const QFileInfo program(wine);
    const QString resolved = program.canonicalFilePath();
    if (isElf32(resolved))
        return true;
    // Looks beside the path as given and beside the file its symbolic links lead to. With
    // /usr/bin/wine linked to /opt/w/bin/wine, both /usr/lib/wine/wine and /opt/w/lib/wine/wine
    // are tried.
    for (const QString& bin : {program.absolutePath(), QFileInfo(resolved).absolutePath()}) {
        const QFileInfo loader(bin + QStringLiteral("/../lib/wine/wine"));
        if (loader.isFile() && loader.isExecutable())
            return true;
    }
    return false;
}

// A runner named by the key Runner must be a program; one looked up on PATH may be missing.
QString runnerProgram(const QString& named, const char* lookedUp, QString* error)
{
    // A failed lookup returns an empty string and leaves error alone, so callers must test error
    // first and the empty result second: the two get different messages.
    if (named.isEmpty())
        return QStandardPaths::findExecutable(QLatin1String(lookedUp));
    const QFileInfo program(named);
    // A relative path is refused even if it exists, since it would depend on the directory the
    // front end happens to run in.
    if (!QDir::isAbsolutePath(named) || !program.isFile() || !program.isExecutable()) {
        *error = QStringLiteral("NEO.INI names %1 as the %2 to use, which is not an executable "
                                "program; %3")
                     .arg(named, QLatin1String(lookedUp), correctRunner);
        return QString();
    }
    return QDir::cleanPath(program.absoluteFilePath());
}

Start throughDosBox(const QString& dosBoxNamed, const QString& emulatorPath,
                    const QString& gamePath, const QStringList& options,
                    const QString& workingDirectory, Choice choice)
{
    QString error;
    const QString dosBox = runnerProgram(dosBoxNamed, "dosbox", &error);
    if (!error.isEmpty())
        return refused(error);
    const QString why = choice == Choice::ByKind
                            ? QStringLiteral("it is a DOS program")
                            : QStringLiteral("NEO.INI has it run in DOSBox (key Runner)");
    if (dosBox.isEmpty())
        return refused(why + QStringLiteral("; to run it, install DOSBox (Debian package dosbox)"));
    // Runs DOSBox on staged names instead of the real paths; the options go along unchanged for it
    // to place.
    Start start = DosBox::prepare(dosBox, emulatorPath, gamePath, options);
    if (!start.error.isEmpty())
        return refused(why + QStringLiteral(", and DOSBox cannot start it: ") + start.error);
    // DosBox::prepare() leaves the working directory to its caller, so it has to be filled in
    // here.
    start.workingDirectory = workingDirectory;
    return start;
}

// Wine's own name for a path of the Linux tree: its drive Z: is the root.
QString windowsPath(const QString& path)
{
    // The path must be absolute, as its first slash becomes the backslash after the drive: /tmp/a
    // gives z:\tmp\a.
    return QStringLiteral("z:") + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// The prefix Wine uses; it makes it on its first start.
bool winePrefixExists()
{
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + QStringLiteral("/.wine");
    // Tests for the registry file and not the directory, so an empty directory made beforehand
    // still counts as a prefix Wine has yet to set up.
    return QFileInfo::exists(prefix + QStringLiteral("/system.reg"));
}

Start throughWine(const QString& wineNamed, const QString& emulatorPath, const QString& gamePath,
                  const QStringList& options, ExecutableKind kind, Choice choice)
{
    QString error;
    const QString wine = runnerProgram(wineNamed, "wine", &error);
    if (!error.isEmpty())
        return refused(error);
    if (wine.isEmpty()) {
        const QString why = choice == Choice::ByKind
                                ? QStringLiteral("it is a Windows program")
                                : QStringLiteral("NEO.INI has it run in Wine (key Runner)");
        return refused(why + QStringLiteral("; to run it, install Wine (Debian package wine)"));
    }
    // Other kinds pass unchecked, including a DOS or unrecognised file that the key Runner sends
    // here.
    if ((kind == ExecutableKind::Windows32 || kind == ExecutableKind::Windows16) &&
        !wineRuns32Bit(wine)) {
        return refused(QStringLiteral("it is a %1 Windows program and this Wine runs 64-bit "
                                      "programs only; install its 32-bit part as root: dpkg "
                                      "--add-architecture i386 && apt-get update && apt-get "
                                      "install wine32")
                           .arg(kind == ExecutableKind::Windows16 ? QStringLiteral("16-bit")
                                                                  : QStringLiteral("32-bit")));
    }
    // An ANSI Windows program opens no name outside its code page, none with the characters
    // Windows keeps for itself and no path of 260 characters or more: it gets the emulator and
    // the game through a staging directory of short lower-case names, as DOSBox does.
    const DosBox::Staging staging = DosBox::makeStaging(DosBox::wineStagingPrefix(), emulatorPath,
                                                        gamePath, DosBox::stagingRoot());
    if (!staging.error.isEmpty())
        return refused(QStringLiteral("Wine cannot be given its files: ") + staging.error);
    const QString stage = windowsPath(staging.directory);
    // The link "c" leads to the real directory, where the file may be NeoRage.exe; neorage.exe
    // still finds it because Wine matches file names ignoring case.
    const QString program =
        stage + QStringLiteral("\\c\\") + QFileInfo(emulatorPath).fileName().toLower();
    // For a game directory the staged name already ends with a backslash, and for the root it is
    // empty, which leaves the path of "d" itself.
    const QString game = stage + QStringLiteral("\\d\\") + staging.gameInDriveD;
    // Its working directory is the emulator's through the link: Wine cannot enter a directory
    // whose path it cannot name, and would start the emulator in its Windows directory.
    Start start = started(wine, QStringList{program, game} + options,
                          staging.directory + QStringLiteral("/c"));
    // The local staging ends with this function, so the Start must carry the lock on. Were it
    // closed before Wine has its own copy of the descriptor, a later clean-up could take the
    // directory for one no longer in use.
    start.keepUntilStarted = staging.lock;
    start.removeWhenEnded = staging.directory;
    start.runnerName = QStringLiteral("Wine");
    // Wine sets up a missing prefix before it runs the program, so the first start is given a
    // different starting time.
    if (!winePrefixExists())
        start.startingTime = startingTimeWithNewWinePrefix;
    return start;
}

// DOSBox programs a user may name as the Runner by their path alone.
bool isDosBoxProgram(const QString& path)
{
    // The whole name must match, in any case: DOSBox-X is recognised, dosbox-0.74 is not and would
    // be started as an ordinary runner.
    const QString name = QFileInfo(path).fileName().toLower();
    return name == QStringLiteral("dosbox") || name == QStringLiteral("dosbox-x") ||
           name == QStringLiteral("dosbox-staging");
}

} // namespace

QString settingKey()
{
    // The messages in this file spell the key out themselves, so a change of name has to be made
    // there too.
    return QStringLiteral("Runner");
}

Start prepare(const QString& emulatorPath, const QString& gamePath, const QStringList& options,
              const QString& workingDirectory, const QString& runnerSetting)
{
    const QString setting = runnerSetting.trimmed();
    const auto is = [&](const char* word) {
        return setting.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    // Returns what follows "word:", so "dosbox:/opt/dosbox-x" gives /opt/dosbox-x. A bare
    // "dosbox:" gives an empty string, matches no branch below and ends in the refusal for unknown
    // settings.
    const auto named = [&](const char* word) {
        const QString prefix = QLatin1String(word) + QLatin1Char(':');
        return setting.startsWith(prefix, Qt::CaseInsensitive) ? setting.mid(prefix.size())
                                                               : QString();
    };
    const QStringList emulatorArguments = QStringList{gamePath} + options;
    QString readError;
    // Read before the setting is looked at, because the native hint and the 32-bit check for Wine
    // need the kind too. A read error is reported only when the kind has to decide.
    const ExecutableKind kind = executableKindOfFile(emulatorPath, &readError);
    if (is("native")) {
        if (kind == ExecutableKind::Native)
            return startedNatively(emulatorPath, emulatorArguments, workingDirectory);
        // The user's word outweighs the detected kind, so a script, for instance, is still
        // started; a DOS or Windows program is started as well, but with a hint on what to change.
        Start start = started(emulatorPath, emulatorArguments, workingDirectory);
        if (!kindName(kind).isEmpty()) {
            start.failureHint =
                QStringLiteral("it is %1, which NEO.INI has started as a Linux program (key "
                               "Runner=native); remove the key Runner of section [Path], or set "
                               "it to %2")
                    .arg(kindName(kind), kind == ExecutableKind::Dos ? QStringLiteral("dosbox")
                                                                     : QStringLiteral("wine"));
        }
        return start;
    }
    if (is("dosbox") || !named("dosbox").isEmpty()) {
        // For plain "dosbox" the name passed is empty, which makes runnerProgram() search PATH.
        return throughDosBox(named("dosbox"), emulatorPath, gamePath, options, workingDirectory,
                             Choice::BySetting);
    }
    if (is("wine") || !named("wine").isEmpty()) {
        return throughWine(named("wine"), emulatorPath, gamePath, options, kind, Choice::BySetting);
    }
    if (QDir::isAbsolutePath(setting)) {
        const QFileInfo program(setting);
        if (!program.isFile() || !program.isExecutable()) {
            return refused(QStringLiteral("NEO.INI names %1 as its Runner, which is not an "
                                          "executable program; %2")
                               .arg(setting, correctRunner));
        }
        // DOSBox cannot be handed the real paths as arguments, so it is told apart from other
        // runners here and goes through staging.
        if (isDosBoxProgram(setting)) {
            return throughDosBox(setting, emulatorPath, gamePath, options, workingDirectory,
                                 Choice::BySetting);
        }
        // Any other runner gets the emulator's path, the game's path and then the options, all
        // unchanged.
        return started(QDir::cleanPath(program.absoluteFilePath()),
                       QStringList{emulatorPath} + emulatorArguments, workingDirectory);
    }
    // Every recognised setting has returned by now; what is left must be empty or "auto" to go on
    // to the kind.
    if (!setting.isEmpty() && !is("auto")) {
        return refused(QStringLiteral("NEO.INI gives Runner=%1, which is none of auto, native, "
                                      "dosbox, wine, dosbox: or wine: and a program's path, or the "
                                      "absolute path of a program; %2")
                           .arg(setting, correctRunner));
    }

    switch (kind) {
    case ExecutableKind::Native:
        return startedNatively(emulatorPath, emulatorArguments, workingDirectory);
    case ExecutableKind::Dos:
        return throughDosBox(QString(), emulatorPath, gamePath, options, workingDirectory,
                             Choice::ByKind);
    case ExecutableKind::Windows16:
    case ExecutableKind::Windows32:
    case ExecutableKind::Windows64:
        return throughWine(QString(), emulatorPath, gamePath, options, kind, Choice::ByKind);
    case ExecutableKind::Unreadable:
        return refused(readError);
    case ExecutableKind::Unknown:
        break;
    }
    return refused(QStringLiteral("Vantrel cannot tell what kind of program it is: it is neither a "
                                  "Linux, a DOS nor a Windows program; check that it is the "
                                  "emulator, or name the program that runs it as Runner in "
                                  "section [Path] of NEO.INI"));
}

} // namespace EmulatorRunner
