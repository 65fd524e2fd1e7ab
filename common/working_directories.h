#pragma once

#include "common/program_state.h"

#include <QString>

#include <array>
#include <span>

// The working directories, one row each in the order the path setup dialog shows them: the
// NEO.INI keys of [Path] that keep them, the ProgramState fields that hold them, the dialog's
// rows, the picker's patterns and the validation's messages all come from this table. A new
// directory is a row here and a field of ProgramState.
struct WorkingDirectory
{
    const char* iniKey;           // its key in NEO.INI's [Path] section
    QString ProgramState::*field; // where the program keeps it, ending with "/"
    const char* caption;          // the path setup dialog's caption above it
    const char* pathLabel;        // the dialog's label that shows it
    QString (*browsePattern)();   // the files the picker shows while it is looked for
    const char* failureMessage;   // the validation's warning when it fails the test
};

inline constexpr std::size_t WorkingDirectoryCount = 3;

std::span<const WorkingDirectory, WorkingDirectoryCount> workingDirectories();

// The directory whose browse pattern pattern is, by its row; -1 for none.
int workingDirectoryOfPattern(const QString& pattern);

// One text per directory, in the table's order (the path setup dialog's labels, say).
using WorkingDirectoryPaths = std::array<QString, WorkingDirectoryCount>;
