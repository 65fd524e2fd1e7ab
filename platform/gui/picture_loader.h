#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Screenshot files are pictures whatever their name says: a JPEG renamed to GAME.bmp is still
// a JPEG. The loader therefore goes by the first bytes of the file and reads the formats a
// screenshot may hold: BMP, JPEG, PNG and GIF (its first frame) through Qt, WMF through
// libwmf.
// Anything else, a damaged file, or one whose header claims more than MaximumPixels gives a
// null image, for which the caller shows its default picture. Reentrant (QImage only), so it
// may run off the window thread.
namespace PictureLoader {

// A screenshot of 8192 x 4096; a header claiming more is taken for damaged or hostile.
inline constexpr qint64 MaximumPixels = qint64(8192) * 4096;
// Metafiles are read whole into memory before libwmf sees them.
inline constexpr qint64 MaximumMetafileBytes = qint64(16) * 1024 * 1024;

// areaPixels is the size the picture will be shown at: raster pictures come at their own size,
// a metafile is drawn at exactly this size (its bounding box stretched to fill it).
QImage loadPicture(const QString& path, QSize areaPixels);
QImage loadPictureData(const QByteArray& data, QSize areaPixels);

// loadPicture() for a picture small enough to decode without the user noticing a pause (a
// screenshot of up to about two million pixels), with the file opened once for both. A larger
// one is not decoded: large is set, and the caller loads it off the window thread.
QImage loadPictureIfQuick(const QString& path, QSize areaPixels, bool* large);

} // namespace PictureLoader
