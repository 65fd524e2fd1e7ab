#include "platform/emulator_runner.h"

#include "platform/executable_kind.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace EmulatorRunner {

namespace {

QString findProgram(const QString& name, const Environment& environment)
{
    if (environment.searchPath.isEmpty())
        return QStandardPaths::findExecutable(name);
    return QStandardPaths::findExecutable(
        name, environment.searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts));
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
    for (const QString& bin : {program.absolutePath(), QFileInfo(resolved).absolutePath()}) {
        const QFileInfo loader(bin + QStringLiteral("/../lib/wine/wine"));
        if (loader.isFile() && loader.isExecutable())
            return true;
    }
    return false;
}

Start directly(const QString& emulatorPath, const QString& gamePath, const QStringList& options,
               const QString& workingDirectory)
{
    Start start;
    start.program = emulatorPath;
    start.arguments = QStringList{gamePath} + options;
    start.workingDirectory = workingDirectory;
    return start;
}

Start throughDosBox(const QString& emulatorPath, const QString& gamePath,
                    const QStringList& options, const QString& workingDirectory,
                    const Environment& environment)
{
    Start start;
    const QString dosBox = findProgram(QStringLiteral("dosbox"), environment);
    if (dosBox.isEmpty()) {
        start.error = QStringLiteral("it is a DOS program; to run it, install DOSBox (Debian "
                                     "package dosbox)");
        return start;
    }
    DosBox::Start prepared =
        environment.stagingRoot.isEmpty()
            ? DosBox::prepare(dosBox, emulatorPath, gamePath, options)
            : DosBox::prepare(dosBox, emulatorPath, gamePath, options, environment.stagingRoot);
    if (!prepared.error.isEmpty()) {
        start.error =
            QStringLiteral("it is a DOS program, and DOSBox cannot start it: ") + prepared.error;
        return start;
    }
    start.program = prepared.program;
    start.arguments = prepared.arguments;
    start.workingDirectory = workingDirectory;
    start.keepUntilStarted = prepared.lock;
    return start;
}

Start throughWine(const QString& emulatorPath, const QString& gamePath, const QStringList& options,
                  const QString& workingDirectory, ExecutableKind kind,
                  const Environment& environment)
{
    Start start;
    const QString wine = findProgram(QStringLiteral("wine"), environment);
    if (wine.isEmpty()) {
        start.error = QStringLiteral("it is a Windows program; to run it, install Wine (Debian "
                                     "package wine)");
        return start;
    }
    if ((kind == ExecutableKind::Windows32 || kind == ExecutableKind::Windows16) &&
        !wineRuns32Bit(wine)) {
        start.error = QStringLiteral("it is a %1 Windows program and this Wine runs 64-bit "
                                     "programs only; install its 32-bit part as root: dpkg "
                                     "--add-architecture i386 && apt-get update && apt-get "
                                     "install wine32")
                          .arg(kind == ExecutableKind::Windows16 ? QStringLiteral("16-bit")
                                                                 : QStringLiteral("32-bit"));
        return start;
    }
    start.program = wine;
    start.arguments = QStringList{emulatorPath, gamePath} + options;
    start.workingDirectory = workingDirectory;
    return start;
}

} // namespace

QString settingKey()
{
    return QStringLiteral("Runner");
}

Start prepare(const QString& emulatorPath, const QString& gamePath, const QStringList& options,
              const QString& workingDirectory, const QString& runnerSetting,
              const Environment& environment)
{
    const QString setting = runnerSetting.trimmed();
    const auto is = [&](const char* word) {
        return setting.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (is("native"))
        return directly(emulatorPath, gamePath, options, workingDirectory);
    if (is("dosbox"))
        return throughDosBox(emulatorPath, gamePath, options, workingDirectory, environment);
    if (is("wine")) {
        return throughWine(emulatorPath, gamePath, options, workingDirectory,
                           executableKindOfFile(emulatorPath), environment);
    }
    if (QDir::isAbsolutePath(setting)) {
        const QFileInfo program(setting);
        if (!program.isFile() || !program.isExecutable()) {
            Start start;
            start.error = QStringLiteral("NEO.INI names %1 as its Runner, which is not an "
                                         "executable program; correct the key Runner of section "
                                         "[Path]")
                              .arg(setting);
            return start;
        }
        Start start;
        start.program = QDir::cleanPath(program.absoluteFilePath());
        start.arguments = QStringList{emulatorPath, gamePath} + options;
        start.workingDirectory = workingDirectory;
        return start;
    }
    if (!setting.isEmpty() && !is("auto")) {
        Start start;
        start.error = QStringLiteral("NEO.INI gives Runner=%1, which is none of auto, native, "
                                     "dosbox, wine or the absolute path of a program; correct the "
                                     "key Runner of section [Path]")
                          .arg(setting);
        return start;
    }

    QString readError;
    const ExecutableKind kind = executableKindOfFile(emulatorPath, &readError);
    switch (kind) {
    case ExecutableKind::Native:
        return directly(emulatorPath, gamePath, options, workingDirectory);
    case ExecutableKind::Dos:
        return throughDosBox(emulatorPath, gamePath, options, workingDirectory, environment);
    case ExecutableKind::Windows16:
    case ExecutableKind::Windows32:
    case ExecutableKind::Windows64:
        return throughWine(emulatorPath, gamePath, options, workingDirectory, kind, environment);
    case ExecutableKind::Unreadable: {
        Start start;
        start.error = readError;
        return start;
    }
    case ExecutableKind::Unknown:
        break;
    }
    Start start;
    start.error = QStringLiteral("Vantrel cannot tell what kind of program it is: it is neither a "
                                 "Linux, a DOS nor a Windows program; check that it is the "
                                 "emulator, or name the program that runs it as Runner in "
                                 "section [Path] of NEO.INI");
    return start;
}

} // namespace EmulatorRunner
