#include "pictures/gui/picture_decoder.h"

#include "pictures/metafile_check.h"
#include "pictures/metafile_limits.h"
#include "pictures/metafile_process.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace PictureDecoder {
namespace {

constexpr int HeadBytes = 16;
const std::atomic<bool> notCancelled{false};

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

// The file as a raster reader sees it when the caller may cancel: once cancelled every read
// fails, so a decode given up on ends at its next read instead of running to the last row.
class CancellableDevice final : public QIODevice
{
public:
    CancellableDevice(QIODevice& inner, const std::atomic<bool>& cancelled)
        : m_inner(inner), m_cancelled(cancelled)
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_inner.size(); }
    bool seek(qint64 position) override
    {
        return QIODevice::seek(position) && m_inner.seek(position);
    }

protected:
    qint64 readData(char* data, qint64 maximum) override
    {
        if (m_cancelled.load())
            return -1;
        return m_inner.read(data, maximum);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_inner;
    const std::atomic<bool>& m_cancelled;
};

quint32 littleEndian(const QByteArray& bytes, int offset, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes[offset + i]);
    return value;
}

// Qt's BMP reader stops at the end of the data and leaves the rows it did not get as they
// were in memory, so a file cut short would show whatever the memory last held. An
// uncompressed BMP shorter than the pixels its header promises, and any BMP whose pixels would
// start at or past its end, is taken for damaged.
bool bmpLacksPixels(const QByteArray& head, qint64 fileSize)
{
    constexpr int fileHeaderBytes = 14;
    if (head.size() < fileHeaderBytes + 4)
        return true;
    const quint32 pixelOffset = littleEndian(head, 10, 4);
    const quint32 infoSize = littleEndian(head, 14, 4);
    // Qt reads the pixels from the offset, or right after the header when the offset is less.
    // Pixels that would start at or past the end are none, whatever the header: a file would
    // show the rows as cleared, a buffer (which cannot seek there) the header's own bytes.
    const qint64 start = qMax<qint64>(pixelOffset, fileHeaderBytes + qint64(infoSize));
    if (start >= fileSize)
        return true;
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    // Qt reads the Windows layout for the four sizes it knows and the old 12-byte layout, with
    // 16-bit signed sides, for any other size.
    const bool windowsLayout =
        infoSize == 40 || infoSize == 64 || infoSize == 108 || infoSize == 124;
    if (windowsLayout && head.size() >= 34) {
        width = qint32(littleEndian(head, 18, 4));
        height = qint32(littleEndian(head, 22, 4));
        bits = int(littleEndian(head, 28, 2));
        compression = littleEndian(head, 30, 4);
    } else if (!windowsLayout && head.size() >= 26) {
        width = qint16(littleEndian(head, 18, 2));
        height = qint16(littleEndian(head, 20, 2));
        bits = int(littleEndian(head, 24, 2));
    } else {
        return true; // too short for its header, let alone pixels
    }
    // Run-length pixels run from the bottom row up; a header that says top to bottom makes Qt
    // decode into a picture of its own, whose rows the data does not reach keep stale memory.
    const bool runLength = compression == 1 || compression == 2;
    if (runLength && height < 0)
        return true;
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    const bool definedDepth =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!uncompressed || width <= 0 || !definedDepth)
        return false; // Qt reads it as compressed data, or refuses it
    // Each side within the pixel cap keeps the products below far inside 64 bits; a header
    // claiming more than the cap on one side is refused in any case.
    if (width > MaximumPixels || qAbs(height) > MaximumPixels)
        return true;
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    return start + rowBytes * qAbs(height) > fileSize;
}

QSize metafileSize(const QSize& areaPixels)
{
    if (areaPixels.isEmpty())
        return {640, 480};
    const int side = int(MetafileLimits::MaximumSide);
    return areaPixels.boundedTo(QSize(side, side));
}

// The metafile drawn by the helper process, whose answer is taken for outside data too: a
// picture of exactly the size asked for, or none.
QImage drawMetafile(QIODevice& device, const QSize& size, const std::atomic<bool>* cancelled)
{
    if (device.size() > MaximumMetafileBytes)
        return {};
    const QByteArray metafile = device.readAll();
    if (!MetafileCheck::recordsFit(metafile))
        return {};
    MetafileProcess::Result drawn = MetafileProcess::draw(metafile, size, cancelled);
    if (drawn.outcome != MetafileProcess::Outcome::Drawn)
        return {};
    QBuffer answer(&drawn.png);
    if (!answer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&answer, "png");
    reader.setAutoDetectImageFormat(false);
    if (reader.size() != size)
        return {};
    QImage image;
    if (!reader.read(&image) || image.size() != size)
        return {};
    return image;
}

QImage readPicture(QIODevice& device, const QSize& areaPixels, const std::atomic<bool>* cancelled)
{
    const QByteArray head = device.peek(HeadBytes);
    if (MetafileCheck::isMetafile(head))
        return drawMetafile(device, metafileSize(areaPixels), cancelled);
    const QByteArray format = rasterFormat(head);
    if (format.isEmpty())
        return {};

    if (format == "bmp" && bmpLacksPixels(device.peek(64), device.size()))
        return {};

    limitAllocations();
    CancellableDevice cancellable(device, cancelled ? *cancelled : notCancelled);
    if (!cancellable.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QImageReader reader(&cancellable, format);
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
    if (!reader.read(&image) || image.isNull() || (cancelled && cancelled->load()))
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
    if (MetafileCheck::isMetafile(head))
        return false; // however small, its drawing may take up to the helper's time limit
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

QImage openAndRead(const QString& path, const QSize& areaPixels, bool onlyIfQuick, bool* slow,
                   const std::atomic<bool>* cancelled)
{
    *slow = false;
    // Only ordinary files: opening a FIFO or a device under a screenshot's name would block
    // or never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (onlyIfQuick && !decodesQuickly(file)) {
        *slow = true;
        return {};
    }
    return readPicture(file, areaPixels, cancelled);
}

} // namespace

QImage loadPicture(const QString& path, QSize areaPixels, const std::atomic<bool>* cancelled)
{
    bool slow = false;
    return openAndRead(path, areaPixels, false, &slow, cancelled);
}

QImage loadPictureIfQuick(const QString& path, QSize areaPixels, bool* slow)
{
    return openAndRead(path, areaPixels, true, slow, nullptr);
}

QImage loadPictureData(const QByteArray& data, QSize areaPixels, const std::atomic<bool>* cancelled)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return readPicture(buffer, areaPixels, cancelled);
}

} // namespace PictureDecoder
