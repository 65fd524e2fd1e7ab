#include "bmp_bytes.h"
#include "metafiles.h"
#include "pictures/gui/picture_decoder.h"
#include "pictures/metafile_limits.h"
#include "pictures/metafile_process.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(QSize size, QColor colour)
{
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
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A metafile of nothing but its end record: it has no bounding box to scale.
QByteArray emptyMetafile()
{
    return Metafiles::withHeader(Metafiles::endRecord());
}

// Qt reads a header of a size it does not know (61 bytes here) in the old 12-byte layout:
// 6 x 2049 pixels of 24 bits from top to bottom, with the pixels of six rows.
QByteArray oldLayoutBmpCutShort()
{
    QByteArray bytes("BM");
    Metafiles::putLong(bytes, 54 + 6 * 20);
    Metafiles::putLong(bytes, 0);
    Metafiles::putLong(bytes, 54);
    Metafiles::putLong(bytes, 61);
    for (int value : {6, -2049, 1, 24})
        Metafiles::putWord(bytes, value);
    bytes += QByteArray(54 - bytes.size(), '\0');
    return bytes + QByteArray(6 * 20, char(0x80));
}

// The one helper process this test has started, once it runs, or 0.
pid_t runningHelper()
{
    const QString parent = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (line.contains("(vantrel-wmf)") && fields.size() > 1 && fields[1] == parent.toLatin1())
            return pid_t(entry.toInt());
    }
    return 0;
}

QByteArray withHugeBmpHeader()
{
    QByteArray bytes = encoded(filled({8, 8}, Qt::red), "BMP");
    for (int offset : {18, 22}) { // width, height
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
    const quint32 crc = crc32(bytes.mid(12, 4 + 13));
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// Noise does not compress, so cutting the file in half cuts into its pixels.
QByteArray noisyPng()
{
    QImage image(64, 48, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245 + 12345;
            image.setPixel(x, y, seed >> 8);
        }
    }
    return encoded(image, "PNG");
}

bool closeTo(QColor actual, QColor expected)
{
    const int tolerance = 24; // JPEG is lossy
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace

class PictureDecoderTest : public QObject
{
    Q_OBJECT
private slots:
    void readsEveryScreenshotFormatUnderItsBmpName_data();
    void readsEveryScreenshotFormatUnderItsBmpName();
    void givesNoPictureForDamagedOrHostileData_data();
    void givesNoPictureForDamagedOrHostileData();
    void givesNoPictureForWhatIsNotAnOrdinaryFile();
    void drawsAMetafileAsTheProgramAlwaysHas();
    void givesUpAMetafileAtItsTimeLimit();
    void givesNoPictureWhenTheHelperIsKilled();
    void givesUpAMetafileAtOnceWhenCancelled();
    void helperIsEndedByItsFilter_data();
    void helperIsEndedByItsFilter();
    void helperKeepsNoDescriptorItWasGiven();
    void libwmfFaultsAreContained_data();
    void libwmfFaultsAreContained();

private:
    QTemporaryDir m_dir;
};

void PictureDecoderTest::readsEveryScreenshotFormatUnderItsBmpName_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour");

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
        << Metafiles::filled(QColor(0, 128, 255), true) << area << area << QColor(0, 128, 255);
    QTest::newRow("WMF without placeable header")
        << Metafiles::filled(QColor(200, 40, 40), false) << area << area << QColor(200, 40, 40);
    QTest::newRow("WMF, tall window into a wide area")
        << Metafiles::filled(QColor(40, 160, 40), false, 100, 5000) << QSize(320, 100)
        << QSize(320, 100) << QColor(40, 160, 40);
    // Whatever follows the end record is not read.
    QTest::newRow("WMF with bytes after its end record")
        << Metafiles::filled(QColor(90, 90, 200), false) + QByteArray(100, char(0xFF)) << area
        << area << QColor(90, 90, 200);
    // libwmf gets no more memory than the helper's limit: the bitmap is left out, the rest
    // drawn.
    QTest::newRow("WMF with a bitmap of gigabytes")
        << Metafiles::withHeader(Metafiles::filledRecords(QColor(200, 90, 90)) +
                                 Metafiles::bitmapOfGigabytes() + Metafiles::endRecord())
        << area << area << QColor(200, 90, 90);
}

void PictureDecoderTest::readsEveryScreenshotFormatUnderItsBmpName()
{
    QFETCH(QByteArray, contents);
    QFETCH(QSize, area);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);

    const QString path = m_dir.filePath(QStringLiteral("MSLUG.bmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    file.close();

    const QImage picture = PictureDecoder::loadPicture(path, area);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), size);
    const QColor centre = picture.pixelColor(size.width() / 2, size.height() / 2);
    QVERIFY2(closeTo(centre, colour), qPrintable(centre.name()));
    // The corners too: the bounding box fills the whole picture, not a part of it.
    QVERIFY(closeTo(picture.pixelColor(1, 1), colour));
    QVERIFY(closeTo(picture.pixelColor(size.width() - 2, size.height() - 2), colour));
}

void PictureDecoderTest::givesNoPictureForDamagedOrHostileData_data()
{
    QTest::addColumn<QByteArray>("contents");

    const QByteArray bmp = encoded(filled({64, 48}, Qt::red), "BMP");
    const QByteArray jpeg = encoded(filled({64, 48}, Qt::red), "JPEG");
    QTest::newRow("zero bytes") << QByteArray();
    QTest::newRow("text") << QByteArray("not a picture at all\n");
    QTest::newRow("BMP header without pixels") << bmp.left(54);
    QTest::newRow("BMP signature, then garbage") << QByteArray("BM") + QByteArray(300, 'x');
    QTest::newRow("JPEG cut off") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("GIF cut off") << twoFrameGif().left(40);
    QTest::newRow("PNG cut off") << noisyPng().left(noisyPng().size() / 2);
    QTest::newRow("PNG signature, then garbage")
        << encoded(filled({8, 8}, Qt::red), "PNG").left(8) + QByteArray(300, 'x');
    QTest::newRow("BMP claiming 30000 x 30000") << withHugeBmpHeader();
    QTest::newRow("JPEG claiming 30000 x 30000") << withHugeJpegHeader();
    QTest::newRow("GIF claiming 30000 x 30000") << withHugeGifHeader();
    QTest::newRow("PNG claiming 30000 x 30000") << withHugePngHeader();
    QTest::newRow("WMF header, then garbage")
        << Metafiles::filled(Qt::red, false).left(18) + QByteArray(400, char(0xFF));
    QTest::newRow("WMF cut off") << Metafiles::filled(Qt::red, true).left(50);
    QTest::newRow("WMF that draws nothing") << emptyMetafile();
    QTest::newRow("WMF whose largest record is of gigabytes")
        << Metafiles::largestRecordOfGigabytes();
    QTest::newRow("WMF with a record past its end") << Metafiles::withHeader(
        Metafiles::filledRecords(Qt::red) + Metafiles::record(0x0324, {100, 0, 0, 10, 10}) +
        Metafiles::endRecord());
    // Its size counts less than its own size and function.
    QTest::newRow("WMF with a record shorter than its header")
        << Metafiles::withHeader(Metafiles::filledRecords(Qt::red) +
                                 QByteArray("\x02\0\0\0\x1B\x04", 6) + Metafiles::endRecord());
    QTest::newRow("BMP whose rows times height overflow") << BmpBytes::withOverflowingSize(bmp);
    QTest::newRow("BMP in the old layout, cut short") << oldLayoutBmpCutShort();
    // Not one of the formats a screenshot may hold, though Qt could read it.
    QTest::newRow("XPM") << encoded(filled({8, 8}, Qt::red), "XPM");
}

void PictureDecoderTest::givesNoPictureForDamagedOrHostileData()
{
    QFETCH(QByteArray, contents);
    QVERIFY(PictureDecoder::loadPictureData(contents, QSize(316, 228)).isNull());

    const QString path = m_dir.filePath(QStringLiteral("DAMAGED.bmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    file.close();
    QVERIFY(PictureDecoder::loadPicture(path, QSize(316, 228)).isNull());
}

void PictureDecoderTest::givesNoPictureForWhatIsNotAnOrdinaryFile()
{
    QVERIFY(PictureDecoder::loadPicture(m_dir.filePath(QStringLiteral("MISSING.bmp")), {316, 228})
                .isNull());
    QVERIFY(PictureDecoder::loadPicture(m_dir.path(), {316, 228}).isNull());
    // Reading a FIFO would wait for a writer for ever.
    const QString fifo = m_dir.filePath(QStringLiteral("FIFO.bmp"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(PictureDecoder::loadPicture(fifo, {316, 228}).isNull());
}

// The helper draws a metafile exactly as the program drew it in its own process before,
// pens, brushes, shapes and text alike.
void PictureDecoderTest::drawsAMetafileAsTheProgramAlwaysHas()
{
    const QString data = QStringLiteral(VANTREL_TEST_DATA "/");
    const QImage expected(data + QStringLiteral("metafile_drawing_316x228.png"));
    QVERIFY(!expected.isNull());
    const QImage picture =
        PictureDecoder::loadPicture(data + QStringLiteral("metafile_drawing.wmf"), {316, 228});
    QCOMPARE(picture.format(), expected.format());
    QCOMPARE(picture, expected);
}

// A well-formed metafile that libwmf draws for longer than the helper may take gives no
// picture once the limit is reached, not when libwmf is done.
void PictureDecoderTest::givesUpAMetafileAtItsTimeLimit()
{
    const QByteArray slow = Metafiles::slowToDraw();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(PictureDecoder::loadPictureData(slow, {316, 228}).isNull());
    const int margin = 2500; // a loaded machine and a sanitizer build start processes slowly
    QCOMPARE_LT(clock.elapsed(), MetafileLimits::WallClockMilliseconds + margin);
}

void PictureDecoderTest::givesNoPictureWhenTheHelperIsKilled()
{
    const QByteArray slow = Metafiles::slowToDraw();
    std::future<QImage> loading = std::async(std::launch::async, [&] {
        return PictureDecoder::loadPictureData(slow, {316, 228});
    });
    pid_t helper = 0;
    QTRY_VERIFY_WITH_TIMEOUT((helper = runningHelper()) != 0, 2000);
    QTest::qWait(300); // into its drawing
    QCOMPARE(::kill(helper, SIGKILL), 0);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(loading.get().isNull());
    QCOMPARE_LT(clock.elapsed(), 1000); // the kill ended it, not the time limit
}

void PictureDecoderTest::givesUpAMetafileAtOnceWhenCancelled()
{
    const QByteArray slow = Metafiles::slowToDraw();
    std::atomic<bool> cancelled{false};
    std::future<QImage> loading = std::async(std::launch::async, [&] {
        return PictureDecoder::loadPictureData(slow, {316, 228}, &cancelled);
    });
    QTRY_VERIFY_WITH_TIMEOUT(runningHelper() != 0, 2000);
    QElapsedTimer clock;
    clock.start();
    cancelled = true;
    QVERIFY(loading.get().isNull());
    QCOMPARE_LT(clock.elapsed(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(runningHelper(), pid_t(0), 1000); // killed, not left behind
}

// The helper's system call filter, tried directly: its test switch makes it attempt one
// forbidden call after entering its confinement, and the filter must end it there; what it
// may do still goes through.
void PictureDecoderTest::helperIsEndedByItsFilter_data()
{
    using Outcome = MetafileProcess::Outcome;
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("open for writing") << QStringLiteral("write") << Outcome::Crashed;
    QTest::newRow("socket") << QStringLiteral("socket") << Outcome::Crashed;
    QTest::newRow("fork") << QStringLiteral("fork") << Outcome::Crashed;
    QTest::newRow("exec") << QStringLiteral("exec") << Outcome::Crashed;
    // The front end, reader of the helper's output, made its owner: SIGKILL by F_SETSIG.
    QTest::newRow("F_SETOWN to the front end")
        << QStringLiteral("signal-owner") << Outcome::Crashed;
    QTest::newRow("F_SETSIG") << QStringLiteral("signal-number") << Outcome::Crashed;
    QTest::newRow("O_ASYNC by F_SETFL") << QStringLiteral("async") << Outcome::Crashed;
    QTest::newRow("F_DUPFD onto standard output")
        << QStringLiteral("duplicate") << Outcome::Crashed;
    QTest::newRow("executable mapping") << QStringLiteral("executable-mapping") << Outcome::Crashed;
    QTest::newRow("mapping made executable")
        << QStringLiteral("made-executable") << Outcome::Crashed;
    // Let through: the descriptor flags the C library sets.
    QTest::newRow("F_GETFD, F_SETFD, F_GETFL, F_SETFL")
        << QStringLiteral("descriptor-flags") << Outcome::Drawn;
    // The switch is read: an attempt it does not know ends the helper with its usage status.
    QTest::newRow("no such attempt") << QStringLiteral("nothing") << Outcome::Refused;
}

void PictureDecoderTest::helperIsEndedByItsFilter()
{
    QFETCH(QString, attempt);
    QFETCH(MetafileProcess::Outcome, outcome);
    const QByteArray written = "/tmp/vantrel-wmf-sandbox-escape"; // what "write" tries to make
    ::unlink(written.constData());
    const MetafileProcess::Result result =
        MetafileProcess::drawWith(QByteArray(), {8, 8}, {QStringLiteral("--attempt=") + attempt});
    QCOMPARE(result.outcome, outcome);
    if (outcome == MetafileProcess::Outcome::Crashed)
        QCOMPARE(result.signal, SIGSYS);
    QVERIFY(result.png.isEmpty());
    QVERIFY(!QFileInfo::exists(QFile::decodeName(written)));
}

// The helper closes whatever it was started with beyond its standard descriptors before it
// reads: here a file and a pipe end of this process's, opened without close-on-exec (as a
// program that starts Vantrel may hand them down).
void PictureDecoderTest::helperKeepsNoDescriptorItWasGiven()
{
    const int file = ::open("/dev/null", O_RDONLY);
    int ends[2] = {-1, -1};
    QVERIFY(file >= 0 && ::pipe(ends) == 0);
    const int high = ::fcntl(ends[1], F_DUPFD, 251);
    QVERIFY(high >= 251);
    const MetafileProcess::Result result =
        MetafileProcess::drawWith(QByteArray(), {8, 8}, {QStringLiteral("--attempt=descriptors")});
    for (const int fd : {file, ends[0], ends[1], high})
        ::close(fd);
    QCOMPARE(result.outcome, MetafileProcess::Outcome::Drawn);
}

// Metafiles on which libwmf itself faults: a NULL pointer read in its text drawing, and an
// integer division by zero when a pattern brush of an unreadable bitmap fills a rectangle.
// The helper ends by that fault and nothing else happens: the window gets no picture (and
// shows its default one), and the next metafile is drawn as ever.
void PictureDecoderTest::libwmfFaultsAreContained_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("signal");
    QTest::newRow("NULL pointer in the text drawing")
        << QStringLiteral("libwmf_text_null_pointer.wmf") << int(SIGSEGV);
    QTest::newRow("division by zero filling with a pattern brush")
        << QStringLiteral("libwmf_pattern_brush_divide.wmf") << int(SIGFPE);
}

void PictureDecoderTest::libwmfFaultsAreContained()
{
    QFETCH(QString, file);
    QFETCH(int, signal);
    const QString data = QStringLiteral(VANTREL_TEST_DATA "/");
    QFile metafile(data + file);
    QVERIFY(metafile.open(QIODevice::ReadOnly));
    const MetafileProcess::Result result = MetafileProcess::draw(metafile.readAll(), {316, 228});
    QCOMPARE(result.outcome, MetafileProcess::Outcome::Crashed);
    QCOMPARE(result.signal, signal);
    QVERIFY(PictureDecoder::loadPicture(data + file, {316, 228}).isNull());
    QVERIFY(!PictureDecoder::loadPicture(data + QStringLiteral("metafile_drawing.wmf"), {316, 228})
                 .isNull());
}

QTEST_MAIN(PictureDecoderTest)
#include "picture_decoder_test.moc"
