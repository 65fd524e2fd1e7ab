#pragma once

#include <QString>

// The commands of the command line, each carried out instead of the window; each returns the
// program's exit status.
namespace Commands {

// --play SET: needs a display only for a "!!WARNING!!" box.
int play(int& argc, char** argv, const QString& set);
// --list: no display.
int list(int& argc, char** argv);
// --desktop-entry SET [--remove]: no display.
int desktopEntry(int& argc, char** argv, const QString& set, bool remove);

} // namespace Commands
