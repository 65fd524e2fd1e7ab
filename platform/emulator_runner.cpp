/*
 * Works out the command that starts an emulator on a game; the result only describes that command.
 * prepare weighs the Runner setting first, and only an empty or "auto" setting lets the kind of
 * the emulator's file decide. The DOS and Windows routes first look up their host program and
 * refuse when it is not found. Every path returns a Start made by started or refused, so a caller
 * has to test error before using the other fields.
 */
#include "platform/emulator_runner.h"

#include "platform/executable_kind.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace EmulatorRunner {

namespace {

// Program and arguments stay empty here; a non-empty error is what marks the Start as a refusal.
Start refused(const QString& error)
{
    Start start;
    start.error = error;
    return start;
}

Start started(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    Start start;
    start.program = program;
    start.arguments = arguments;
    start.workingDirectory = workingDirectory;
    return start;
}

// Wine runs 32-bit (and 16-bit) programs only with its 32-bit half: Debian's wine32, whose
// loader lies in lib/wine/ beside Wine's bin/; a Wine whose own loader is a 32-bit program has
// it built in.
bool wineRuns32Bit(const QString& wine)
{
    const QFileInfo program(wine);
    // Follows symbolic links, so the ELF test sees the real program.
    const QString resolved = program.canonicalFilePath();
    if (isElf32(resolved))
        return true;
    // Tries the directory wine was found in and the one its link target lies in, as lib/wine may
    // sit beside either. For /usr/bin/wine the first try is /usr/bin/../lib/wine/wine, that is
    // /usr/lib/wine/wine.
    for (const QString& bin : {program.absolutePath(), QFileInfo(resolved).absolutePath()}) {
        const QFileInfo loader(bin + QStringLiteral("/../lib/wine/wine"));
        if (loader.isFile() && loader.isExecutable())
            return true;
    }
    return false;
}

Start throughDosBox(const QString& emulatorPath, const QString& gamePath,
                    const QStringList& options, const QString& workingDirectory)
{
    const QString dosBox = QStandardPaths::findExecutable(QStringLiteral("dosbox"));
    if (dosBox.isEmpty()) {
        return refused(QStringLiteral("it is a DOS program; to run it, install DOSBox (Debian "
                                      "package dosbox)"));
    }
    // DosBox::prepare supplies the whole argument list, so the emulator and game paths are not
    // added again below.
    const DosBox::Start prepared = DosBox::prepare(dosBox, emulatorPath, gamePath, options);
    if (!prepared.error.isEmpty())
        return refused(QStringLiteral("it is a DOS program, and DOSBox cannot start it: ") +
                       prepared.error);
    Start start = started(prepared.program, prepared.arguments, workingDirectory);
    // Hands the lock on with the result; without this copy, this function's hold on it would end
    // at the return.
    start.keepUntilStarted = prepared.lock;
    return start;
}

Start throughWine(const QString& emulatorPath, const QString& gamePath, const QStringList& options,
                  const QString& workingDirectory, ExecutableKind kind)
{
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty()) {
        return refused(QStringLiteral("it is a Windows program; to run it, install Wine (Debian "
                                      "package wine)"));
    }
    // Only the two kinds that need the 32-bit half are checked. With Runner=wine, any other kind,
    // even Unknown or Unreadable, goes on to Wine.
    if ((kind == ExecutableKind::Windows32 || kind == ExecutableKind::Windows16) &&
        !wineRuns32Bit(wine)) {
        return refused(QStringLiteral("it is a %1 Windows program and this Wine runs 64-bit "
                                      "programs only; install its 32-bit part as root: dpkg "
                                      "--add-architecture i386 && apt-get update && apt-get "
                                      "install wine32")
                           .arg(kind == ExecutableKind::Windows16 ? QStringLiteral("16-bit")
                                                                  : QStringLiteral("32-bit")));
    }
    // Wine takes the Windows program as its first argument, followed by that program's own: wine,
    // emulator, game, options.
    return started(wine, QStringList{emulatorPath, gamePath} + options, workingDirectory);
}

} // namespace

QString settingKey()
{
    return QStringLiteral("Runner");
}

Start prepare(const QString& emulatorPath, const QString& gamePath, const QStringList& options,
              const QString& workingDirectory, const QString& runnerSetting)
{
    // Blanks around the value and its case do not matter: " Wine " selects Wine.
    const QString setting = runnerSetting.trimmed();
    const auto is = [&](const char* word) {
        return setting.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    const QStringList emulatorArguments = QStringList{gamePath} + options;
    if (is("native"))
        return started(emulatorPath, emulatorArguments, workingDirectory);
    if (is("dosbox"))
        return throughDosBox(emulatorPath, gamePath, options, workingDirectory);
    // A forced Wine still needs the file's kind, for the 32-bit check alone; a read error is not
    // asked for.
    if (is("wine")) {
        return throughWine(emulatorPath, gamePath, options, workingDirectory,
                           executableKindOfFile(emulatorPath));
    }
    // A relative path does not enter here and ends in the refusal below.
    if (QDir::isAbsolutePath(setting)) {
        const QFileInfo program(setting);
        if (!program.isFile() || !program.isExecutable()) {
            return refused(QStringLiteral("NEO.INI names %1 as its Runner, which is not an "
                                          "executable program; correct the key Runner of section "
                                          "[Path]")
                               .arg(setting));
        }
        // The user's program gets the emulator first, then the game and the options.
        return started(QDir::cleanPath(program.absoluteFilePath()),
                       QStringList{emulatorPath} + emulatorArguments, workingDirectory);
    }
    // A misspelt word is refused rather than treated as "auto"; only an empty value or "auto"
    // reaches the detection below.
    if (!setting.isEmpty() && !is("auto")) {
        return refused(QStringLiteral("NEO.INI gives Runner=%1, which is none of auto, native, "
                                      "dosbox, wine or the absolute path of a program; correct the "
                                      "key Runner of section [Path]")
                           .arg(setting));
    }

    QString readError;
    const ExecutableKind kind = executableKindOfFile(emulatorPath, &readError);
    // There is no default case: a kind without a case of its own would end in the refusal after
    // the switch.
    switch (kind) {
    case ExecutableKind::Native:
        return started(emulatorPath, emulatorArguments, workingDirectory);
    case ExecutableKind::Dos:
        return throughDosBox(emulatorPath, gamePath, options, workingDirectory);
    case ExecutableKind::Windows16:
    case ExecutableKind::Windows32:
    case ExecutableKind::Windows64:
        return throughWine(emulatorPath, gamePath, options, workingDirectory, kind);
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
