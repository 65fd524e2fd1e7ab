#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// What kind of program a file holds, told from its first bytes alone (the file is never run to
// find out): what this system runs itself, a DOS program, or a Windows one.
enum class ExecutableKind
{
    Native,    // an ELF file, or a script starting with "#!"
    Dos,       // "MZ" (or "ZM") with no Windows header behind it (DOS-extender "LE"/"LX" too)
    Windows16, // "MZ" pointing at an "NE" header
    Windows32, // "MZ" pointing at a "PE" header for the i386
    Windows64, // "MZ" pointing at a "PE" header for any other processor (x86-64, ARM64)
    Unknown,   // none of these, or a file too short to tell
    Unreadable // the file could not be opened or read
};

// The kind of the program in device, which is open for reading and can seek.
ExecutableKind executableKind(QIODevice& device);

// The kind of the program at path; error tells why when the file cannot be read.
ExecutableKind executableKindOfFile(const QString& path, QString* error = nullptr);

// Whether the file at path is an ELF file for a 32-bit processor.
bool isElf32(const QString& path);
