#include "bmp_bytes.h"
#include "controls/gui/controls.h"
#include "controls/gui/file_list_box.h"
#include "controls/gui/list_box.h"
#include "games/gui/form_main.h"
#include "hostile_fixture.h"
#include "launch/emulator.h"
#include "metafiles.h"
#include "picker/gui/form_dir.h"
#include "pictures/gui/picture_decoder.h"
#include "pictures/gui/picture_loader.h"
#include "pictures/metafile_check.h"
#include "pictures/metafile_limits.h"

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

using namespace Hostile;

namespace {

QByteArray encodedImage(QSize size, QColor colour, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A GIF of 4 x 3 whose first frame is red and every later one blue (a colour table of its
// own), frames times in all.
QByteArray manyFrameGif(int frames)
{
    static const unsigned char head[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x03, 0x00, 0xf0, 0x00, 0x00,
        0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x21, 0xff, 0x0b, 0x4e, 0x45, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32,
        0x2e, 0x30, 0x03, 0x01, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x04,
        0x00, 0x03, 0x00, 0x00, 0x02, 0x03, 0x84, 0x8f, 0x56, 0x00};
    static const unsigned char later[] = {
        0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,
        0x03, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x02, 0x03, 0x84, 0x8f, 0x56, 0x00};
    QByteArray bytes(reinterpret_cast<const char*>(head), sizeof head);
    bytes += QByteArray(reinterpret_cast<const char*>(later), sizeof later).repeated(frames - 1);
    return bytes + '\x3b';
}

// The header of a small picture rewritten to claim 30,000 x 30,000 pixels.
QByteArray hugeClaim(const char* format)
{
    QByteArray bytes = encodedImage({8, 8}, Qt::red, format);
    if (qstrcmp(format, "BMP") == 0) {
        for (int offset : {18, 22}) {
            bytes[offset] = char(0x30);
            bytes[offset + 1] = char(0x75);
            bytes[offset + 2] = bytes[offset + 3] = 0;
        }
    } else { // JPEG: height and width of the frame header, big-endian
        const qsizetype frame = bytes.indexOf("\xFF\xC0");
        for (qsizetype offset : {frame + 5, frame + 7}) {
            bytes[offset] = char(0x75);
            bytes[offset + 1] = char(0x30);
        }
    }
    return bytes;
}

QByteArray hugeGifClaim()
{
    QByteArray bytes = manyFrameGif(2);
    for (int offset : {6, 8}) {
        bytes[offset] = char(0x30);
        bytes[offset + 1] = char(0x75);
    }
    return bytes;
}

void putLittleEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i) & 0xff);
}

// 4 x 4 pixels, 8 bits run-length coded, colour 0 blue and 1 red: the bottom row is red and
// the data ends there, without its end mark.
QByteArray runLengthBmpCutOff()
{
    const QByteArray pixels("\x04\x01\x00\x00", 4);
    QByteArray bytes = "BM";
    putLittleEndian(bytes, 62 + quint32(pixels.size()), 4);
    putLittleEndian(bytes, 0, 4);
    putLittleEndian(bytes, 62, 4);
    for (quint32 value : {40u, 4u, 4u})
        putLittleEndian(bytes, value, 4);
    putLittleEndian(bytes, 1, 2); // planes
    putLittleEndian(bytes, 8, 2); // bits
    for (quint32 value : {1u, quint32(pixels.size()), 2835u, 2835u, 2u, 2u})
        putLittleEndian(bytes, value, 4);
    bytes += QByteArray("\xff\x00\x00\x00\x00\x00\xff\x00", 8); // blue, red
    return bytes + pixels;
}

enum class Kind
{
    File,
    Fifo,         // opening it would wait for a writer forever
    DeviceLink,   // a link to /dev/zero, which never ends
    DirectoryLink // a directory under the picture's name
};

// The process's resident memory in kB: now, and at its peak since resetPeakMemory().
qint64 memoryKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Selects a picture with select and waits for the decoder to finish: the time that took, and
// the longest the window's event loop went without turning, the selection itself included.
struct Wait
{
    qint64 milliseconds = 0;
    qint64 longestStall = 0;
};

Wait selectAndWait(const std::function<void()>& select, const PictureLoader& decoder)
{
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceTick;
    sinceTick.start();
    Wait wait;
    select();
    wait.longestStall = sinceTick.restart();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { wait.longestStall = qMax(wait.longestStall, sinceTick.restart()); });
    ticker.start(10);
    const int limit = MetafileLimits::WallClockMilliseconds * 4;
    while (decoder.isLoading() && clock.elapsed() < limit)
        QTest::qWait(5);
    wait.longestStall = qMax(wait.longestStall, sinceTick.elapsed());
    wait.milliseconds = clock.elapsed();
    return wait;
}

// The picker's inputs as "SELECT IMAGE" sets them for MSLUG.
void prepareScreenshotPicker(ProgramState& state)
{
    state.PickerPattern = Emulator::screenshotPattern();
    state.PickerMode = ProgramState::PickerModes::AssignScreenshot;
    state.ScreenshotTarget = QStringLiteral("MSLUG.bmp");
    state.PickerCaption = QStringLiteral("FIND SCREENSHOT");
}

} // namespace

Q_DECLARE_METATYPE(Kind)

// A screenshot that is damaged, hostile or not a file at all shows the default picture in the
// main window and nothing in the picker's preview; one with thousands of frames shows its
// first. The program neither crashes nor hangs, the windows answer while a picture loads,
// loading ends within the metafile helper's limit, and the front end's memory stays within a
// screenshot's size.
class PicturesTest : public QObject
{
    Q_OBJECT
private slots:
    void brokenScreenshot_data();
    void brokenScreenshot();
    void closingWaitsForNoPicture();
};

void PicturesTest::brokenScreenshot_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QSize>("shownSize"); // invalid: the default picture
    QTest::addColumn<QColor>("topLeft");

    const QByteArray bmp = encodedImage({40, 30}, Qt::green, "BMP");
    QByteArray badDepth = bmp;
    badDepth[28] = 7; // bits per pixel
    QByteArray pixelsBeyondTheEnd = bmp;
    pixelsBeyondTheEnd[10] = pixelsBeyondTheEnd[11] = pixelsBeyondTheEnd[12] = '\x7f';
    const QColor none;
    QTest::newRow("WMF whose drawing takes longer than the limit")
        << Kind::File << Metafiles::slowToDraw() << QSize() << none;
    QTest::newRow("WMF whose header asks for gigabytes")
        << Kind::File << Metafiles::largestRecordOfGigabytes() << QSize() << none;
    QTest::newRow("BMP whose rows times height overflow")
        << Kind::File << BmpBytes::withOverflowingSize(bmp) << QSize() << none;
    // Drawn at the size of the picture box, whatever the size given here.
    QTest::newRow("a good metafile, for comparison")
        << Kind::File << Metafiles::filled(QColor(0, 128, 255), false) << QSize(1, 1)
        << QColor(0, 128, 255);
    QTest::newRow("BMP of an impossible depth") << Kind::File << badDepth << QSize() << none;
    QTest::newRow("BMP whose pixels lie beyond its end")
        << Kind::File << pixelsBeyondTheEnd << QSize() << none;
    QTest::newRow("BMP cut off in its pixels")
        << Kind::File << bmp.left(bmp.size() / 3) << QSize() << none;
    // Rows that a compressed picture's data does not reach show colour 0, never stale memory.
    QByteArray runLengthPixelsBeyondTheEnd = runLengthBmpCutOff();
    runLengthPixelsBeyondTheEnd[10] = runLengthPixelsBeyondTheEnd[11] = '\x7f';
    // Qt decodes that one into a picture of its own, whose unreached rows hold stale memory.
    QByteArray runLengthTopDown = runLengthBmpCutOff();
    for (int offset : {22, 23, 24, 25})
        runLengthTopDown[offset] = offset == 22 ? '\xfc' : '\xff'; // height -4
    QTest::newRow("run-length BMP from top to bottom")
        << Kind::File << runLengthTopDown << QSize() << none;
    QTest::newRow("run-length BMP whose pixels lie beyond its end")
        << Kind::File << runLengthPixelsBeyondTheEnd << QSize() << none;
    QTest::newRow("run-length BMP cut off after its first row")
        << Kind::File << runLengthBmpCutOff() << QSize(4, 4) << QColor(Qt::blue);
    QTest::newRow("damaged JPEG") << Kind::File << QByteArray("\xFF\xD8\xFF\xE0garbage") << QSize()
                                  << none;
    QTest::newRow("zero bytes") << Kind::File << QByteArray() << QSize() << none;
    QTest::newRow("BMP claiming 30000 x 30000")
        << Kind::File << hugeClaim("BMP") << QSize() << none;
    QTest::newRow("JPEG claiming 30000 x 30000")
        << Kind::File << hugeClaim("JPEG") << QSize() << none;
    QTest::newRow("GIF claiming 30000 x 30000") << Kind::File << hugeGifClaim() << QSize() << none;
    QTest::newRow("GIF with 20000 frames")
        << Kind::File << manyFrameGif(20000) << QSize(4, 3) << QColor(Qt::red);
    QTest::newRow("a FIFO") << Kind::Fifo << QByteArray() << QSize() << none;
    QTest::newRow("a link to a device") << Kind::DeviceLink << QByteArray() << QSize() << none;
    QTest::newRow("a directory") << Kind::DirectoryLink << QByteArray() << QSize() << none;
    QTest::newRow("a good picture, for comparison")
        << Kind::File << bmp << QSize(40, 30) << QColor(Qt::green);
}

void PicturesTest::brokenScreenshot()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, contents);
    QFETCH(QSize, shownSize);
    QFETCH(QColor, topLeft);
    ProgramTree tree;
    ProgramState& state = tree.state;
    QVERIFY(writeRaw(encoded(state.RomDir + QStringLiteral("mslug.zip")), "m"));
    QVERIFY(writeRaw(encoded(state.RomDir + QStringLiteral("zzgood.zip")), "z"));
    const QByteArray picture = encoded(state.ScreenshotDir + QStringLiteral("MSLUG.bmp"));
    switch (kind) {
    case Kind::File:
        QVERIFY(writeRaw(picture, contents));
        break;
    case Kind::Fifo:
        QVERIFY(::mkfifo(picture.constData(), 0644) == 0);
        break;
    case Kind::DeviceLink:
        QVERIFY(::symlink("/dev/zero", picture.constData()) == 0);
        break;
    case Kind::DirectoryLink:
        QVERIFY(::mkdir(picture.constData(), 0755) == 0);
        break;
    }
    // The next game in the list has a good screenshot of its own.
    const QSize goodSize(20, 10);
    QVERIFY(writeRaw(encoded(state.ScreenshotDir + QStringLiteral("ZZGOOD.bmp")),
                     encodedImage(goodSize, Qt::magenta, "BMP")));
    const QMap<QByteArray, QByteArray> before = snapshot(tree.root());
    const bool drawnToFit = MetafileCheck::isMetafile(contents);
    const auto expectedSize = [&](const QWidget* box) {
        return drawnToFit ? box->size() * box->devicePixelRatioF() : shownSize;
    };
    // Loading may take up to the helper's limit; the margin is for a loaded machine and a
    // sanitizer build, and far below the minutes libwmf would take without the limit.
    const qint64 timeLimit = MetafileLimits::WallClockMilliseconds + 2500;
    // The front end holds no more than one picture of the loader's cap at a time, whatever
    // the file asks for; the rest of the margin is for the sanitizers' bookkeeping.
    const qint64 memoryLimitKilobytes = PictureDecoder::MaximumPixels * 4 / 1024 * 2;
    const qint64 memoryBefore = memoryKilobytes("VmRSS:");
    resetPeakMemory();

    {
        Form_Main window(state, tree.services);
        window.show();
        auto* imageRoms = window.findChild<ImageBox*>(QStringLiteral("ImageRoms"));
        auto* imageDefault = window.findChild<ImageBox*>(QStringLiteral("ImageDefault"));
        auto* games = window.findChild<ListBox*>(QStringLiteral("ListGame"));
        auto* decoder = window.findChild<PictureLoader*>();
        QVERIFY(imageRoms && imageDefault && games && decoder);
        QCOMPARE(games->currentRow(), 0);
        // While the picture loads, the window moves on to the next game and shows its picture
        // at once; going back loads the first again.
        games->setCurrentRow(1);
        QCOMPARE(imageRoms->picture().size(), goodSize);
        const Wait wait = selectAndWait([&] { games->setCurrentRow(0); }, *decoder);
        QCOMPARE_LT(wait.milliseconds, timeLimit);
        QCOMPARE_LT(wait.longestStall, 1000);
        if (shownSize.isValid()) {
            QCOMPARE(imageRoms->picture().size(), expectedSize(imageRoms));
            QCOMPARE(imageRoms->picture().toImage().pixelColor(0, 0), topLeft);
        } else {
            QCOMPARE(imageRoms->picture().cacheKey(), imageDefault->picture().cacheKey());
        }
    }

    // The picker's preview, in the form that assigns screenshots.
    prepareScreenshotPicker(state);
    {
        FormDir picker(state, tree.services, FormDir::WideWidthTwips);
        picker.show();
        auto* files = picker.findChild<FileListBox*>(QStringLiteral("File_List"));
        auto* preview = picker.findChild<ImageBox*>(QStringLiteral("ImagePrew"));
        auto* decoder = picker.findChild<PictureLoader*>();
        QVERIFY(files && preview && decoder);
        const int row = int(files->items().indexOf(QStringLiteral("MSLUG.bmp")));
        const int goodRow = int(files->items().indexOf(QStringLiteral("ZZGOOD.bmp")));
        QCOMPARE(row >= 0, kind == Kind::File); // the others are no ordinary files
        if (row >= 0) {
            // The newest click wins: the good picture at once, not replaced later.
            files->setCurrentRow(row);
            files->setCurrentRow(goodRow);
            QCOMPARE(preview->picture().size(), goodSize);
            QVERIFY(!decoder->isLoading());
            QTest::qWait(50);
            QCOMPARE(preview->picture().size(), goodSize);

            const Wait wait = selectAndWait([&] { files->setCurrentRow(row); }, *decoder);
            QCOMPARE_LT(wait.milliseconds, timeLimit);
            QCOMPARE_LT(wait.longestStall, 1000);
            if (shownSize.isValid())
                QCOMPARE(preview->picture().size(), expectedSize(preview));
            else
                QVERIFY(preview->picture().isNull());
        }
    }
    const qint64 peak = memoryKilobytes("VmHWM:");
    QVERIFY2(peak - memoryBefore < memoryLimitKilobytes,
             qPrintable(QStringLiteral("%1 kB more at the peak").arg(peak - memoryBefore)));
    QVERIFY(tree.recorders.messages.shown.isEmpty());
    QCOMPARE(changedPaths(before, snapshot(tree.root())), QList<QByteArray>{});
}

// A window closed while its picture is being drawn goes at once: the drawing is given up and
// its helper killed, not waited for.
void PicturesTest::closingWaitsForNoPicture()
{
    ProgramTree tree;
    ProgramState& state = tree.state;
    QVERIFY(writeRaw(encoded(state.RomDir + QStringLiteral("mslug.zip")), "m"));
    QVERIFY(writeRaw(encoded(state.ScreenshotDir + QStringLiteral("MSLUG.bmp")),
                     Metafiles::slowToDraw()));
    const int drawingStarted = 300; // ms: the helper has its file and is drawing
    QElapsedTimer clock;
    {
        Form_Main window(state, tree.services);
        window.show();
        QVERIFY(window.findChild<PictureLoader*>()->isLoading());
        QTest::qWait(drawingStarted);
        clock.start();
    }
    QCOMPARE_LT(clock.elapsed(), 1000);

    prepareScreenshotPicker(state);
    {
        FormDir picker(state, tree.services, FormDir::WideWidthTwips);
        picker.show();
        auto* files = picker.findChild<FileListBox*>(QStringLiteral("File_List"));
        files->setCurrentRow(int(files->items().indexOf(QStringLiteral("MSLUG.bmp"))));
        QVERIFY(picker.findChild<PictureLoader*>()->isLoading());
        QTest::qWait(drawingStarted);
        clock.start();
    }
    QCOMPARE_LT(clock.elapsed(), 1000);
}

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
