#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Windows metafiles, which Qt cannot read, drawn through libwmf's raster device. libwmf's
// headers define macros (U8, U16, ...) that break Qt's, so only wmf_reader.cpp includes them.
namespace WmfReader {

// Does the data start like a metafile: the placeable header's key, or a plain metafile
// header (in memory or on disk, 9 words long, version 1 or 3)?
bool isMetafile(const QByteArray& head);

// Plays the metafile into a picture of exactly size, its bounding box stretched to fill it
// (the picture is shown stretched in any case, so a placeable header's own size would only be
// scaled again). Null when libwmf cannot read the data or size is empty. Safe to call from
// any thread: calls into libwmf are serialised.
QImage render(const QByteArray& data, const QSize& size);

} // namespace WmfReader
