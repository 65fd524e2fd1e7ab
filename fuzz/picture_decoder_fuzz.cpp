// libFuzzer target over screenshot loading as the windows do it: the input is a screenshot
// file. It is loaded the way the main window loads it (the quick load, then the full one off
// the window thread when the quick one declines), metafiles through the drawing helper. The
// picture is null or within the loader's promise: a metafile at exactly the area's size, a
// raster picture of at most MaximumPixels; the quick load gives the full load's picture, and
// the file's bytes loaded from memory give the file's picture.
#include "fuzz/fuzz_check.h"
#include "pictures/gui/picture_decoder.h"
#include "pictures/metafile_check.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const QSize area(316, 228); // the main window's picture area at 96 DPI

QString screenshotPath()
{
    static QTemporaryDir directory;
    FUZZ_REQUIRE(directory.isValid());
    return directory.filePath(QStringLiteral("MSLUG.bmp"));
}

// The same picture, byte for byte. QImage's own comparison looks colour indices up in the
// colour table unchecked, and a damaged BMP may hold indices past the end of its table (the
// conversion for the screen maps them to black).
bool samePicture(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format() || a.colorTable() != b.colorTable())
        return false;
    const qsizetype rowBytes = (qsizetype(a.width()) * a.depth() + 7) / 8;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(rowBytes)) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's image plugins are found through the application object.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = screenshotPath();
    {
        QFile file(path);
        FUZZ_REQUIRE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_REQUIRE(file.write(bytes) == bytes.size());
    }

    bool slow = false;
    const QImage quick = PictureDecoder::loadPictureIfQuick(path, area, &slow);
    const bool metafile = MetafileCheck::isMetafile(bytes.left(16));
    FUZZ_REQUIRE(!metafile || slow); // never drawn on the window thread
    const QImage picture = slow ? PictureDecoder::loadPicture(path, area) : quick;
    if (slow)
        FUZZ_REQUIRE(quick.isNull());
    if (picture.isNull())
        return 0;
    if (metafile) {
        FUZZ_REQUIRE(picture.size() == area);
        return 0; // a second drawing would only repeat the helper's work
    }
    FUZZ_REQUIRE(qint64(picture.width()) * picture.height() <= PictureDecoder::MaximumPixels);
    FUZZ_REQUIRE(samePicture(PictureDecoder::loadPictureData(bytes, area), picture));
    return 0;
}
