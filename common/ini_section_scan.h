#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Finds one section of a NEO.INI whose text comes piece by piece, as a file is read, keeping
// no more of it than one piece and the section: a look-up past the beginning of a file that
// holds every game's settings then costs one pass over its bytes, and neither a copy of
// the whole file nor an index of all its sections.
namespace IniText {

enum class SectionSearch
{
    Found,
    Missing, // the whole text was searched
    Failed   // the text could not be read to its end
};

// Fills at most room bytes at into; gives how many, 0 at the end of the text, -1 on failure.
using ReadSome = std::function<qsizetype(char* into, qsizetype room)>;

// The first section whose name has key (a folded key, as queryNameKey gives): its bytes, as
// IniDocument counts a section, from its header line up to the next header of any name or
// the end of the text. IniDocument(*text) then reads that section's entries as a document of
// the whole text does; text is left empty unless the section is found. The text is read
// pieceSize bytes at a time (more for a line that is longer), and no further than the
// section's end.
SectionSearch findSection(QByteArrayView key, const ReadSome& read, QByteArray* text,
                          qsizetype pieceSize = 1024 * 1024);

// Fills at most room bytes at into with the text's bytes from offset on; gives how many, 0
// past the end, -1 on failure. Called from several threads at once.
using ReadAt = std::function<qsizetype(qint64 offset, char* into, qsizetype room)>;

// Calls part(index) for each index of [0, count), side by side, and returns once all are done.
using RunParts = std::function<void(int count, const std::function<void(int index)>& part)>;

// What findSection gives, the text of size bytes searched in parts side by side: a file of
// every game's settings is searched in a fraction of the time. The parts run through
// runParts, each on a thread of its own started for the search when it is empty; a caller
// that searches often (a fuzz run) hands in threads that outlive the searches.
SectionSearch findSectionAt(QByteArrayView key, const ReadAt& readAt, qint64 size, int parts,
                            QByteArray* text, qsizetype pieceSize = 1024 * 1024,
                            const RunParts& runParts = {});

} // namespace IniText
