#pragma once

#include "games/game_titles.h"
#include "games/set_reference.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// A player's Logiqx DAT (an XML file with a <datafile> root), read for the titles of its sets:
// <game name> or <machine name>, its cloneof, <description>, <year> and <manufacturer>; and
// for what each set should hold: its romof and isbios, its <biosset name>s and its
// <rom name size crc merge status bios>s, with the DAT's <header> name and version. DATs
// come from anywhere, so the reader is bounded: a file larger than MaximumFileSize, one that
// declares or uses entities, nests deeper than MaximumDepth or holds more than MaximumSets
// sets is refused whole, as is one that is not well-formed; a text is cut at MaximumText.
namespace LogiqxDat {

constexpr qint64 MaximumFileSize = qint64(64) * 1024 * 1024;
constexpr int MaximumDepth = 16;
constexpr qsizetype MaximumSets = 200000;
constexpr qsizetype MaximumText = 1024;
// The most ROMs and biossets one set may list, and all sets together (a full arcade DAT lists
// some 300,000 ROMs; half a million facts take some 60 MB).
constexpr qsizetype MaximumRomsPerSet = 4096;
constexpr qsizetype MaximumRoms = 500000;
// The bytes of a file that tell whether it is a DAT.
constexpr qsizetype HeadSize = 4096;

// Whether a file starting with head is meant as a Logiqx DAT: after an optional byte order
// mark, XML declaration and comments, its DOCTYPE names datafile or its first element is
// <datafile>.
bool looksLikeDat(QByteArrayView head);

struct Parsed
{
    GameTitles titles;
    SetCheck::Reference sets; // the sets with their ROMs, named after the DAT's header
    QString error; // why the DAT is refused ("it declares entities"); empty when it is read
};
// fallbackName names the sets' reference when the DAT's header names none.
Parsed parse(QByteArrayView data, const QString& fallbackName = QStringLiteral("a DAT"));

struct FileResult
{
    bool isDat = false; // false for a file of the ROM directory that is no DAT: not a word
    GameTitles titles;
    SetCheck::Reference sets;
    QString error;
};
// Reads the DAT at path. A file the user named (named) is refused when it is no DAT; one
// found in the ROM directory is then simply not one.
FileResult readFile(const QString& path, bool named);

// The titles of the program's table and of the player's DATs: those of romDirectory (which
// ends with "/") in name order, then namedDat (the key Titles; relative to romDirectory unless
// absolute), each over the ones before. Each DAT that cannot be used is named in failures,
// with why.
GameTitles readTitles(const QString& romDirectory, const QString& namedDat, QStringList* failures);
// The same DATs in the same order, for what their sets should hold, over the built-in sets.
SetCheck::Reference readSets(const QString& romDirectory, const QString& namedDat,
                             QStringList* failures);

} // namespace LogiqxDat
