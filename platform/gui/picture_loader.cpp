#include "platform/gui/picture_loader.h"

#include "platform/gui/wmf_reader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace PictureLoader {
namespace {

constexpr int HeadBytes = 16;

// The Qt format that reads the data, told by its signature, or empty for one we do not show.
// Qt's own detection would also hand SVG and whatever image plugins are installed to their
// readers; a screenshot is one of the five formats and nothing else.
QByteArray rasterFormat(const QByteArray& head)
{
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    if (head.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    return {};
}

// The backstop for what the header check in readPicture cannot see: a reader that tells its
// size only while decoding. The limit is process-wide, so it is only ever lowered.
void limitAllocations()
{
    static const bool limited = [] {
        constexpr int megabytes = static_cast<int>(MaximumPixels * 4 / (1024 * 1024));
        const int current = QImageReader::allocationLimit();
        if (current == 0 || current > megabytes)
            QImageReader::setAllocationLimit(megabytes);
        return true;
    }();
    Q_UNUSED(limited);
}

quint32 littleEndian(const QByteArray& bytes, int offset, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes[offset + i]);
    return value;
}

// Qt's BMP reader stops at the end of the data and leaves the rows it did not get as they
// were in memory, so a file cut short would show whatever the memory last held. An
// uncompressed BMP shorter than the pixels its header promises is taken for damaged.
bool bmpLacksPixels(const QByteArray& head, qint64 fileSize)
{
    constexpr int fileHeaderBytes = 14;
    if (head.size() < fileHeaderBytes + 4)
        return true;
    const quint32 pixelOffset = littleEndian(head, 10, 4);
    const quint32 infoSize = littleEndian(head, 14, 4);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (infoSize == 12 && head.size() >= 26) {
        width = littleEndian(head, 18, 2);
        height = littleEndian(head, 20, 2);
        bits = int(littleEndian(head, 24, 2));
    } else if (infoSize >= 40 && head.size() >= 34) {
        width = qint32(littleEndian(head, 18, 4));
        height = qint32(littleEndian(head, 22, 4));
        bits = int(littleEndian(head, 28, 2));
        compression = littleEndian(head, 30, 4);
    } else {
        return false; // Qt refuses it on its own
    }
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || width <= 0 || bits <= 0)
        return false;
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    // Qt reads the pixels from the offset, or right after the header when the offset is less.
    const qint64 start = qMax<qint64>(pixelOffset, fileHeaderBytes + qint64(infoSize));
    return start + rowBytes * qAbs(height) > fileSize;
}

QSize metafileSize(const QSize& areaPixels)
{
    if (areaPixels.isEmpty())
        return {640, 480};
    return areaPixels.boundedTo(QSize(4096, 4096));
}

QImage readPicture(QIODevice& device, const QSize& areaPixels)
{
    const QByteArray head = device.peek(HeadBytes);
    if (WmfReader::isMetafile(head)) {
        if (device.size() > MaximumMetafileBytes)
            return {};
        return WmfReader::render(device.readAll(), metafileSize(areaPixels));
    }
    const QByteArray format = rasterFormat(head);
    if (format.isEmpty())
        return {};

    if (format == "bmp" && bmpLacksPixels(device.peek(64), device.size()))
        return {};

    limitAllocations();
    QImageReader reader(&device, format);
    // Otherwise a reader that refuses the data passes it on to any other that claims it.
    reader.setAutoDetectImageFormat(false);
    const QSize claimed = reader.size();
    if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > MaximumPixels)
        return {};
    // A reader given a picture of the right size and format decodes into it, so rows that a
    // compressed BMP cut short never reaches stay black rather than stale memory.
    QImage image;
    if (claimed.isValid() && reader.imageFormat() != QImage::Format_Invalid) {
        image = QImage(claimed, reader.imageFormat());
        if (image.isNull())
            return {};
        image.fill(0);
    }
    if (!reader.read(&image) || image.isNull())
        return {};
    return image;
}

// Whether the picture behind the open file decodes without the user noticing a pause: a
// screenshot of up to about two million pixels. Leaves the file at its start.
bool decodesQuickly(QFile& file)
{
    constexpr qint64 quickBytes = qint64(8) * 1024 * 1024;
    constexpr qint64 quickPixels = 2'000'000;
    if (file.size() > quickBytes)
        return false;
    const QByteArray head = file.peek(HeadBytes);
    if (WmfReader::isMetafile(head))
        return true; // drawn at the picture area's size, however large it claims to be
    const QByteArray format = rasterFormat(head);
    if (format.isEmpty())
        return true; // nothing to decode: loading fails at once
    QSize claimed;
    {
        QImageReader reader(&file, format);
        reader.setAutoDetectImageFormat(false);
        claimed = reader.size();
    }
    file.seek(0);
    return claimed.isValid() && qint64(claimed.width()) * claimed.height() <= quickPixels;
}

QImage openAndRead(const QString& path, const QSize& areaPixels, bool onlyIfQuick, bool* large)
{
    *large = false;
    // Only ordinary files: opening a FIFO or a device under a screenshot's name would block
    // or never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (onlyIfQuick && !decodesQuickly(file)) {
        *large = true;
        return {};
    }
    return readPicture(file, areaPixels);
}

} // namespace

QImage loadPicture(const QString& path, QSize areaPixels)
{
    bool large = false;
    return openAndRead(path, areaPixels, false, &large);
}

QImage loadPictureIfQuick(const QString& path, QSize areaPixels, bool* large)
{
    return openAndRead(path, areaPixels, true, large);
}

QImage loadPictureData(const QByteArray& data, QSize areaPixels)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return readPicture(buffer, areaPixels);
}

} // namespace PictureLoader
