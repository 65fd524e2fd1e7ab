#pragma once

#include "pictures/metafile_limits.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

// Screenshot files are pictures whatever their name says: a JPEG renamed to GAME.bmp is still
// a JPEG. The decoder therefore goes by the first bytes of the file and reads the formats a
// screenshot may hold: BMP, JPEG, PNG and GIF (its first frame) through Qt, WMF through libwmf
// in a helper process with its own limits (MetafileProcess). Anything else, a damaged file, one
// whose header claims more than MaximumPixels, or a metafile the helper does not draw in time
// gives a null image, for which the caller shows its default picture. Reentrant (QImage and a
// process per metafile), so it may run off the window thread, and a metafile must: its drawing
// may take up to the helper's time limit.
namespace PictureDecoder {

// A screenshot of 8192 x 4096; a header claiming more is taken for damaged or hostile.
inline constexpr qint64 MaximumPixels = qint64(8192) * 4096;
// Metafiles are read whole into memory before libwmf sees them.
inline constexpr qint64 MaximumMetafileBytes = MetafileLimits::MaximumBytes;

// areaPixels is the size the picture will be shown at: raster pictures come at their own size,
// a metafile is drawn at exactly this size (its bounding box stretched to fill it). Once
// cancelled (when given) is true, a metafile's drawing is abandoned and gives a null image.
QImage loadPicture(const QString& path, QSize areaPixels,
                   const std::atomic<bool>* cancelled = nullptr);
QImage loadPictureData(const QByteArray& data, QSize areaPixels,
                       const std::atomic<bool>* cancelled = nullptr);

// loadPicture() for a picture small enough to decode without the user noticing a pause (a
// raster screenshot of up to about two million pixels), with the file opened once for both.
// Any other is not decoded: slow is set, and the caller loads it off the window thread.
QImage loadPictureIfQuick(const QString& path, QSize areaPixels, bool* slow);

} // namespace PictureDecoder
