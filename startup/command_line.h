#pragma once

#include <QString>
#include <QStringList>

// The program's command line. "--help" and "--version" answer and end the program; the
// commands (--check, --play, --list, --desktop-entry) are handed back to be carried out; anything
// else is refused with one line. A start without arguments never comes here, so no option can
// change what the window's start does.
namespace CommandLine {

// A command of the command line, carried out by app/main.cpp instead of the window.
enum class Command
{
    None,         // answered: nothing more to do
    Check,        // --check [SET...]: the sets of the ROM folder, or those named
    Play,         // --play SET: starts the game and waits for it
    List,         // --list: the games of the ROM folder, one line each
    DesktopEntry, // --desktop-entry SET [--remove]: the game's desktop entry made or taken away
};

struct Answer
{
    int exitCode = 0;
    QString output = {}; // for standard output
    QString error = {};  // for standard error, one line
    Command command = Command::None;
    QStringList sets = {}; // the sets the command names, as given
    bool remove = false;   // --remove with --desktop-entry
};

// What a command line that cannot be carried out ends with, as usage errors commonly do; the
// commands end with it too when NEO.INI or the ROM folder cannot be read.
constexpr int usageError = 2;

// arguments as QCoreApplication::arguments() gives them, the program's path first.
Answer answer(const QStringList& arguments);

// "vantrel <version>", the version of the build (the project's version).
QString versionText();

} // namespace CommandLine
