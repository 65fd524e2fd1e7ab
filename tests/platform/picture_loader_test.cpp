/*
 * Checks that PictureLoader goes by a picture's contents and not its name, and gives a null image
 * for data it cannot or must not decode. The helpers build the test data in memory: pictures saved
 * by Qt, a GIF and metafiles put together from bytes, and headers patched to claim 30000 x 30000
 * pixels. Good data is written under one .bmp name and loaded back to compare size and colour. Bad
 * data goes to loadPictureData directly and then through a file to loadPicture. The last test
 * passes paths that lead to no regular file.
 */
#include "platform/gui/picture_loader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, so no file is needed; a format Qt cannot write leaves
    // the array empty.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(QSize size, QColor colour)
{
    // A new QImage has undefined pixels until it is filled.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Two frames of 4 x 3: the first red, the second blue.
QByteArray twoFrameGif()
{
    static const unsigned char bytes[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x03, 0x00, 0xf0, 0x00, 0x00, 0xff,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21,
        0xff, 0x0b, 0x4e, 0x45, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2e, 0x30, 0x03,
        0x01, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00,
        0x02, 0x03, 0x84, 0x8f, 0x56, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x2c, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00,
        0x00, 0x00, 0x02, 0x03, 0x84, 0x8f, 0x56, 0x00, 0x3b};
    // The length has to be given: the data contains zero bytes, at the first of which a C string
    // would end.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void putWord(QByteArray& out, int value)
{
    // The low byte goes first, as metafiles want it: 1000 (0x03E8) becomes E8 03. Bits above the
    // sixteenth are dropped.
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putLong(QByteArray& out, quint32 value)
{
    // The low word goes first too, so 0x9AC6CDD7 is written as D7 CD C6 9A.
    putWord(out, int(value & 0xFFFF));
    putWord(out, int(value >> 16));
}

// A metafile that fills its whole window with one colour: window 0,0 to 1000 x 800, a null
// pen, a solid brush, one rectangle over the window.
QByteArray filledMetafile(QColor colour, bool placeable, int windowWidth = 1000,
                          int windowHeight = 800)
{
    // The records are built before the header, which has to state their total size.
    QByteArray records;
    auto record = [&](int function, std::initializer_list<int> words) {
        // A record's size counts in 16-bit words and includes its own head: two words of size and
        // one of function. SelectObject with one parameter is therefore 4.
        putLong(records, quint32(3 + words.size()));
        putWord(records, function);
        for (int word : words)
            putWord(records, word);
    };
    // Red is in the lowest byte: (0, 128, 255) gives 0x00FF8000, which goes into the brush record
    // as the words 0x8000 and 0x00FF.
    const quint32 colourRef =
        quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
    record(0x020B, {0, 0});                      // SetWindowOrg y, x
    record(0x020C, {windowHeight, windowWidth}); // SetWindowExt y, x
    // Objects are numbered in the order they are created, so the pen is 0 and the brush 1 in the
    // SelectObject records; swapping the two creations would select the wrong ones.
    record(0x02FA, {5, 0, 0, 0, 0});             // CreatePenIndirect, PS_NULL
    record(0x012D, {0});                         // SelectObject pen
    record(0x02FC, {0, int(colourRef & 0xFFFF), int(colourRef >> 16), 0}); // solid brush
    record(0x012D, {1});                                                   // SelectObject brush
    record(0x041B, {windowHeight, windowWidth, 0, 0}); // Rectangle bottom, right, top, left
    record(0x0000, {});                                // end of file

    QByteArray file;
    if (placeable) {
        QByteArray header;
        putLong(header, 0x9AC6CDD7);
        putWord(header, 0);
        // The bounding box is left, top, right and bottom, and so matches the window set in the
        // records.
        for (int value : {0, 0, windowWidth, windowHeight})
            putWord(header, value);
        putWord(header, 1440);
        putLong(header, 0);
        // The checksum is the exclusive or of the ten words before it, so it has to be computed
        // once the rest of the header is complete.
        int checksum = 0;
        for (int i = 0; i < header.size(); i += 2)
            checksum ^= quint8(header[i]) | quint8(header[i + 1]) << 8;
        putWord(header, checksum);
        file += header;
    }
    const int headerWords = 9;
    putWord(file, 1);
    putWord(file, headerWords);
    putWord(file, 0x0300);
    // The size of the whole metafile in words, without the placeable header: 9 for this header and
    // 43 for the records make 52.
    putLong(file, quint32(headerWords + records.size() / 2));
    putWord(file, 2); // objects
    // The largest record is the pen's, with 3 + 5 words.
    putLong(file, 8); // largest record, in words
    putWord(file, 0);
    return file + records;
}

// A metafile of nothing but its end record: it has no bounding box to scale.
QByteArray emptyMetafile()
{
    QByteArray file;
    putWord(file, 1);
    putWord(file, 9);
    putWord(file, 0x0300);
    // Nine words of header and three of the end record; the number of objects after it is zero.
    putLong(file, 12);
    putWord(file, 0);
    putLong(file, 3);
    putWord(file, 0);
    putLong(file, 3);
    putWord(file, 0x0000);
    return file;
}

QByteArray withHugeBmpHeader()
{
    // Just the header is changed: the pixels of the 8 x 8 picture stay, far fewer than the new
    // size calls for.
    QByteArray bytes = encoded(filled({8, 8}, Qt::red), "BMP");
    for (int offset : {18, 22}) { // width, height
        // 30000 is 0x7530, and BMP stores four bytes with the lowest first: 30 75 00 00.
        bytes[offset] = char(0x30);
        bytes[offset + 1] = char(0x75);
        bytes[offset + 2] = 0;
        bytes[offset + 3] = 0;
    }
    return bytes;
}

QByteArray withHugeJpegHeader()
{
    QByteArray bytes = encoded(filled({8, 8}, Qt::red), "JPEG");
    // FF C0 marks the frame header of a baseline JPEG. Its position depends on the tables before
    // it, so it has to be searched for.
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    Q_ASSERT(frame > 0);
    // length (2), precision (1), then height and width, big-endian.
    for (qsizetype offset : {frame + 5, frame + 7}) {
        bytes[offset] = char(0x75);
        bytes[offset + 1] = char(0x30);
    }
    return bytes;
}

QByteArray withHugeGifHeader()
{
    QByteArray bytes = twoFrameGif();
    // The two fields hold two bytes each, lowest first, so 30000 is written as 30 75.
    for (int offset : {6, 8}) { // logical screen width, height
        bytes[offset] = char(0x30);
        bytes[offset + 1] = char(0x75);
    }
    return bytes;
}

// PNG chunks end with the CRC-32 of their type and data; one that does not match is refused
// before its contents count.
quint32 crc32(const QByteArray& bytes)
{
    // The register starts with all bits set and is inverted at the end, and bits are taken lowest
    // first, which goes with the reversed polynomial 0xEDB88320. Empty input gives 0.
    quint32 crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

QByteArray withHugePngHeader()
{
    QByteArray bytes = encoded(filled({8, 8}, Qt::red), "PNG");
    // Signature (8), IHDR length (4) and type (4), then width and height, big-endian.
    for (int offset : {16, 20}) {
        bytes[offset] = 0;
        bytes[offset + 1] = 0;
        bytes[offset + 2] = char(0x75);
        bytes[offset + 3] = char(0x30);
    }
    // The sum covers the chunk's type and its 13 bytes of data, bytes 12 to 28, and is stored
    // right behind them at 29, highest byte first. It must be computed after the size is patched,
    // or the file would be refused for its checksum and not for its size.
    const quint32 crc = crc32(bytes.mid(12, 4 + 13));
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// Noise does not compress, so cutting the file in half cuts into its pixels.
QByteArray noisyPng()
{
    QImage image(64, 48, QImage::Format_RGB32);
    // The fixed start value makes two calls return the same bytes, which the row that cuts this
    // file in half relies on, as it calls the function twice.
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245 + 12345;
            // The lowest bits of such a generator repeat after a few steps, so they are shifted
            // out; 24 bits remain for red, green and blue.
            image.setPixel(x, y, seed >> 8);
        }
    }
    return encoded(image, "PNG");
}

bool closeTo(QColor actual, QColor expected)
{
    // Each channel may be off by 24 of 255, so 235 passes for 255 and 230 does not.
    const int tolerance = 24; // JPEG is lossy
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace

class PictureLoaderTest : public QObject
{
    Q_OBJECT
private slots:
    void readsEveryScreenshotFormatUnderItsBmpName_data();
    void readsEveryScreenshotFormatUnderItsBmpName();
    void givesNoPictureForDamagedOrHostileData_data();
    void givesNoPictureForDamagedOrHostileData();
    void givesNoPictureForWhatIsNotAnOrdinaryFile();

private:
    // The tests share this directory, so each uses file names of its own; MISSING.bmp must not be
    // created by any of them.
    QTemporaryDir m_dir;
};

void PictureLoaderTest::readsEveryScreenshotFormatUnderItsBmpName_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour");

    // For the bitmap formats this area is larger than the picture, and the expected size is still
    // the picture's own: it is not scaled up.
    const QSize area(316, 228);
    QTest::newRow("BMP") << encoded(filled({40, 30}, Qt::green), "BMP") << area << QSize(40, 30)
                         << QColor(Qt::green);
    QTest::newRow("JPEG") << encoded(filled({64, 48}, Qt::blue), "JPEG") << area << QSize(64, 48)
                          << QColor(Qt::blue);
    QTest::newRow("PNG") << encoded(filled({50, 20}, Qt::magenta), "PNG") << area << QSize(50, 20)
                         << QColor(Qt::magenta);
    QTest::newRow("GIF, first frame only")
        << twoFrameGif() << area << QSize(4, 3) << QColor(Qt::red);
    // A metafile is drawn at the size of the area it is shown in.
    QTest::newRow("WMF with placeable header")
        << filledMetafile(QColor(0, 128, 255), true) << area << area << QColor(0, 128, 255);
    QTest::newRow("WMF without placeable header")
        << filledMetafile(QColor(200, 40, 40), false) << area << area << QColor(200, 40, 40);
    // A window of 100 x 5000 is stretched to 320 x 100: the result fills the area and does not
    // keep the window's proportions.
    QTest::newRow("WMF, tall window into a wide area")
        << filledMetafile(QColor(40, 160, 40), false, 100, 5000) << QSize(320, 100)
        << QSize(320, 100) << QColor(40, 160, 40);
}

void PictureLoaderTest::readsEveryScreenshotFormatUnderItsBmpName()
{
    QFETCH(QByteArray, contents);
    QFETCH(QSize, area);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);

    const QString path = m_dir.filePath(QStringLiteral("MSLUG.bmp"));
    QFile file(path);
    // The rows write to the same path, so the file has to be truncated, or the end of a longer
    // picture would stay behind a shorter one.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    // The file has to be closed before it is loaded, as written data may still be in QFile's
    // buffer.
    file.close();

    const QImage picture = PictureLoader::loadPicture(path, area);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), size);
    const QColor centre = picture.pixelColor(size.width() / 2, size.height() / 2);
    QVERIFY2(closeTo(centre, colour), qPrintable(centre.name()));
    // The corners too: the bounding box fills the whole picture, not a part of it.
    QVERIFY(closeTo(picture.pixelColor(1, 1), colour));
    // One pixel in from the edge, which still lies inside the smallest picture: 4 x 3 gives (2,
    // 1).
    QVERIFY(closeTo(picture.pixelColor(size.width() - 2, size.height() - 2), colour));
}

void PictureLoaderTest::givesNoPictureForDamagedOrHostileData_data()
{
    QTest::addColumn<QByteArray>("contents");

    const QByteArray bmp = encoded(filled({64, 48}, Qt::red), "BMP");
    const QByteArray jpeg = encoded(filled({64, 48}, Qt::red), "JPEG");
    QTest::newRow("zero bytes") << QByteArray();
    QTest::newRow("text") << QByteArray("not a picture at all\n");
    // 54 bytes are the file header (14) and the info header (40), so the size is known but no
    // pixel follows.
    QTest::newRow("BMP header without pixels") << bmp.left(54);
    QTest::newRow("BMP signature, then garbage") << QByteArray("BM") + QByteArray(300, 'x');
    QTest::newRow("JPEG cut off") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("GIF cut off") << twoFrameGif().left(40);
    QTest::newRow("PNG cut off") << noisyPng().left(noisyPng().size() / 2);
    QTest::newRow("PNG signature, then garbage")
        << encoded(filled({8, 8}, Qt::red), "PNG").left(8) + QByteArray(300, 'x');
    // At four bytes a pixel, a picture of this size would take 3.6 GB, so the claim in the header
    // must not lead to an image.
    QTest::newRow("BMP claiming 30000 x 30000") << withHugeBmpHeader();
    QTest::newRow("JPEG claiming 30000 x 30000") << withHugeJpegHeader();
    QTest::newRow("GIF claiming 30000 x 30000") << withHugeGifHeader();
    QTest::newRow("PNG claiming 30000 x 30000") << withHugePngHeader();
    // The first 18 bytes are the complete metafile header; what follows as the first record has a
    // size with all bits set.
    QTest::newRow("WMF header, then garbage")
        << filledMetafile(Qt::red, false).left(18) + QByteArray(400, char(0xFF));
    // Of the 50 bytes, 22 are the placeable header, 18 the metafile header and 10 the first
    // record, so the file ends before anything is drawn.
    QTest::newRow("WMF cut off") << filledMetafile(Qt::red, true).left(50);
    QTest::newRow("WMF that draws nothing") << emptyMetafile();
    // Not one of the formats a screenshot may hold, though Qt could read it.
    QTest::newRow("XPM") << encoded(filled({8, 8}, Qt::red), "XPM");
}

void PictureLoaderTest::givesNoPictureForDamagedOrHostileData()
{
    QFETCH(QByteArray, contents);
    // The same bytes are tried in memory first and then from a file, as both ways in must refuse
    // them.
    QVERIFY(PictureLoader::loadPictureData(contents, QSize(316, 228)).isNull());

    const QString path = m_dir.filePath(QStringLiteral("DAMAGED.bmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    file.close();
    QVERIFY(PictureLoader::loadPicture(path, QSize(316, 228)).isNull());
}

void PictureLoaderTest::givesNoPictureForWhatIsNotAnOrdinaryFile()
{
    QVERIFY(PictureLoader::loadPicture(m_dir.filePath(QStringLiteral("MISSING.bmp")), {316, 228})
                .isNull());
    // A directory can be opened for reading on Linux, so a successful open alone does not make it
    // a picture file.
    QVERIFY(PictureLoader::loadPicture(m_dir.path(), {316, 228}).isNull());
    // Reading a FIFO would wait for a writer for ever.
    const QString fifo = m_dir.filePath(QStringLiteral("FIFO.bmp"));
    // mkfifo fails if the name exists, so this relies on the name being used once in the shared
    // directory.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(PictureLoader::loadPicture(fifo, {316, 228}).isNull());
}

// Unlike a test without a GUI, this one has Qt create a GUI application object before the slots
// run.
QTEST_MAIN(PictureLoaderTest)
#include "picture_loader_test.moc"
