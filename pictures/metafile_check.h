#pragma once

#include <QByteArray>

// What the front end can tell about a metafile without drawing it, cheaply and in a way that
// holds for every well-formed file. A file failing recordsFit() is never handed to the
// drawing helper.
namespace MetafileCheck {

// Does the data start like a metafile: the placeable header's key, or a plain metafile
// header (in memory or on disk, 9 words long, version 1 or 3)?
bool isMetafile(const QByteArray& head);

// Is the file laid out as a metafile's records can be: a whole header, a largest-record
// field that fits in the file, and records, each at least its own three words long, that end
// inside the file up to the end-of-file record. libwmf takes the largest-record field for the
// size of a buffer before it has read a record, and a record running past the end for data.
bool recordsFit(const QByteArray& data);

} // namespace MetafileCheck
