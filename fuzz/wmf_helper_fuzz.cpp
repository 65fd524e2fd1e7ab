// libFuzzer target over the metafile drawing helper itself (vantrel-wmf, run in its own
// process as the front end runs it). An input that starts like a metafile is one; any other
// input is not a metafile but what a generator reads as the
// choices that make one (placeable header or not, the window, and record after record from
// the dictionary of metafile functions below with their parameter words, font names, texts
// and bitmap headers), so most inputs are metafiles libwmf reads well into. (Without the
// generator, a plain byte fuzzer hardly ever passes libwmf's header and record checks.) The helper
// must answer with a picture of the size asked for, refuse, or be stopped at its time limits; its
// ending by any other signal (a fault in libwmf, its system call filter) is a finding, named
// on standard error as a contained fault (SIGSEGV, SIGFPE, SIGBUS, SIGILL: the helper ended,
// nothing else happened) or not. With
// VANTREL_WMF_FINDINGS set to a folder, the metafile of a finding is written there first,
// named by its checksum, so that it can be replayed straight into the helper.
#include "fuzz/fuzz_check.h"
#include "pictures/metafile_process.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The metafile functions libwmf plays, with the number of parameter words each usually has.
struct Function
{
    std::uint16_t code;
    int words;
};
constexpr Function Functions[] = {
    {0x0000, 0},  {0x001E, 0},  {0x0035, 0},  {0x0037, 0},  {0x00F7, 0},  {0x0102, 1},
    {0x0103, 1},  {0x0104, 1},  {0x0105, 1},  {0x0106, 1},  {0x0107, 1},  {0x0108, 1},
    {0x0127, 1},  {0x0139, 1},  {0x012A, 1},  {0x012B, 1},  {0x012C, 1},  {0x012D, 1},
    {0x012E, 1},  {0x01F0, 1},  {0x01F9, 6},  {0x0201, 2},  {0x0209, 2},  {0x020A, 2},
    {0x020B, 2},  {0x020C, 2},  {0x020D, 2},  {0x020E, 2},  {0x020F, 2},  {0x0211, 2},
    {0x0212, 4},  {0x0213, 2},  {0x0214, 2},  {0x0216, 4},  {0x0220, 4},  {0x0228, 4},
    {0x0231, 2},  {0x0234, 1},  {0x0245, 2},  {0x0324, 7},  {0x0325, 7},  {0x0410, 4},
    {0x0412, 4},  {0x0415, 4},  {0x0416, 4},  {0x0418, 4},  {0x0419, 3},  {0x041B, 4},
    {0x041F, 3},  {0x0436, 0},  {0x0521, 6},  {0x0538, 9},  {0x0548, 3},  {0x061C, 6},
    {0x061D, 6},  {0x0626, 4},  {0x06FF, 8},  {0x0817, 8},  {0x081A, 8},  {0x0830, 8},
    {0x0922, 10}, {0x0940, 40}, {0x0941, 40}, {0x0A32, 10}, {0x0B23, 40}, {0x0B41, 40},
    {0x0D33, 40}, {0x0F43, 40}, {0x02FA, 5},  {0x02FB, 25}, {0x02FC, 4},  {0x0142, 40},
};
// The records that carry a device-independent bitmap after their parameter words, and how
// many words come before it.
struct BitmapRecord
{
    std::uint16_t code;
    int words;
};
constexpr BitmapRecord BitmapRecords[] = {
    {0x0940, 8},  // DIBBITBLT: raster operation (2), source y, x, height, width, dest y, x
    {0x0941, 10}, // DIBSTRETCHBLT
    {0x0B41, 10}, // STRETCHDIB without the usage word ...
    {0x0F43, 11}, // STRETCHDIB: raster operation (2), usage, source and destination boxes
    {0x0142, 2},  // DIBCREATEPATTERNBRUSH: style, usage
    {0x0D33, 9},  // SETDIBTODEVICE
};
constexpr std::uint16_t TextOut = 0x0521;
constexpr std::uint16_t SelectObject = 0x012D;

// The records that make an object (a pen, a brush, a font, a palette, a region).
bool createsObject(std::uint16_t code)
{
    return code == 0x02FA || code == 0x02FC || code == 0x0142 || code == 0x01F9 || code == 0x02FB ||
           code == 0x06FF;
}

// What draws with the selected objects: a rectangle, an ellipse, a polygon, a text.
constexpr Function Uses[] = {{0x041B, 4}, {0x0418, 4}, {0x0324, 7}, {0x0521, 6}, {0x0A32, 10}};
constexpr std::uint16_t ExtTextOut = 0x0A32;
constexpr std::uint16_t CreateFont = 0x02FB;

// Values at the edges of what the records' fields hold.
constexpr std::uint16_t Interesting[] = {0,      1,      2,      0xFFFF, 0x7FFF, 0x8000, 0x8001,
                                         0x00FF, 0x0100, 0x1000, 16,     32,     100,    1000};

const char* const FaceNames[] = {"Arial", "Times New Roman", "Courier New",  "Symbol", "Wingdings",
                                 "",      "System",          "MS Sans Serif"};

class Metafile
{
public:
    void word(std::uint16_t value)
    {
        m_bytes.append(char(value & 0xFF));
        m_bytes.append(char(value >> 8));
    }
    void longWord(std::uint32_t value)
    {
        word(std::uint16_t(value & 0xFFFF));
        word(std::uint16_t(value >> 16));
    }
    void bytes(const std::string& text)
    {
        m_bytes.append(text.data(), qsizetype(text.size()));
        if (text.size() % 2 != 0)
            m_bytes.append('\0');
    }
    QByteArray& data() { return m_bytes; }

private:
    QByteArray m_bytes;
};

std::uint16_t parameter(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return Interesting[input.ConsumeIntegralInRange<std::size_t>(0,
                                                                     std::size(Interesting) - 1)];
    case 1:
        return std::uint16_t(input.ConsumeIntegralInRange<int>(-64, 1100));
    default:
        return input.ConsumeIntegral<std::uint16_t>();
    }
}

// A bitmap header (BITMAPINFOHEADER or one of its other sizes) with fields at their edges,
// a colour table and pixels, or whatever the input holds.
void bitmap(FuzzedDataProvider& input, Metafile& out)
{
    constexpr std::uint32_t HeaderSizes[] = {40, 40, 12, 108, 124, 0, 64};
    constexpr std::int32_t Sides[] = {0, 1, 2, 3, 8, 17, -1, -8, 100, 0x7FFFFFFF, -0x7FFFFFFF};
    constexpr std::uint16_t Depths[] = {1, 4, 8, 16, 24, 32, 0, 2, 7};
    const auto pick = [&input](const auto& table) {
        return table[input.ConsumeIntegralInRange<std::size_t>(0, std::size(table) - 1)];
    };
    out.longWord(pick(HeaderSizes));
    out.longWord(std::uint32_t(pick(Sides)));
    out.longWord(std::uint32_t(pick(Sides)));
    out.word(input.ConsumeBool() ? 1 : parameter(input)); // planes
    out.word(pick(Depths));
    out.longWord(input.ConsumeIntegralInRange<std::uint32_t>(0, 6));                // compression
    out.longWord(input.ConsumeBool() ? 0 : input.ConsumeIntegral<std::uint32_t>()); // image size
    out.longWord(0);
    out.longWord(0);
    out.longWord(input.ConsumeBool() ? 0 : parameter(input)); // colours used
    out.longWord(0);
    out.bytes(input.ConsumeRandomLengthString(600)); // colour table and pixels
}

// The parameters of one record, after its size and function.
Metafile parameters(FuzzedDataProvider& input, const Function& function)
{
    Metafile out;
    for (const BitmapRecord& record : BitmapRecords) {
        if (record.code != function.code)
            continue;
        for (int i = 0; i < record.words; ++i)
            out.word(parameter(input));
        bitmap(input, out);
        return out;
    }
    if (function.code == CreateFont) {
        for (int i = 0; i < 5; ++i) // height, width, escapement, orientation, weight
            out.word(parameter(input));
        for (int i = 0; i < 4; ++i) // italic and underline, strike out and char set, ...
            out.word(input.ConsumeIntegral<std::uint16_t>());
        std::string face =
            input.ConsumeBool()
                ? FaceNames[input.ConsumeIntegralInRange<std::size_t>(0, std::size(FaceNames) - 1)]
                : input.ConsumeRandomLengthString(40);
        if (input.ConsumeBool())
            face.push_back('\0');
        out.bytes(face);
        return out;
    }
    if (function.code == TextOut || function.code == ExtTextOut) {
        const std::string text = input.ConsumeRandomLengthString(64);
        const bool honest = input.ConsumeBool();
        if (function.code == TextOut) {
            out.word(honest ? std::uint16_t(text.size()) : parameter(input));
            out.bytes(text);
            out.word(parameter(input)); // y
            out.word(parameter(input)); // x
        } else {
            out.word(parameter(input)); // y
            out.word(parameter(input)); // x
            out.word(honest ? std::uint16_t(text.size()) : parameter(input));
            const std::uint16_t options = parameter(input);
            out.word(options);
            if (options & 0x0006) { // clipped or opaque: a rectangle
                for (int i = 0; i < 4; ++i)
                    out.word(parameter(input));
            }
            out.bytes(text);
            if (input.ConsumeBool()) { // the advances, one a character
                for (std::size_t i = 0; i < text.size(); ++i)
                    out.word(parameter(input));
            }
        }
        return out;
    }
    int words = function.words;
    if (input.ConsumeIntegralInRange<int>(0, 3) == 0)
        words = input.ConsumeIntegralInRange<int>(0, 64);
    for (int i = 0; i < words; ++i)
        out.word(parameter(input));
    return out;
}

QByteArray generate(FuzzedDataProvider& input)
{
    const bool placeable = input.ConsumeBool();
    const std::uint16_t windowWidth = parameter(input);
    const std::uint16_t windowHeight = parameter(input);
    const std::uint16_t objects = std::uint16_t(input.ConsumeIntegralInRange<int>(1, 40));

    Metafile records;
    std::uint32_t largest = 3;
    const int count = input.ConsumeIntegralInRange<int>(0, 40);
    int created = 0; // objects made so far, the index the next one gets
    for (int i = 0; i < count && input.remaining_bytes() > 0; ++i) {
        // A known function's word, as the dictionary spells it, stands for itself; any other
        // word picks one from the table, or stays as it is now and then.
        // One record in four carries a bitmap: their headers take the most checking.
        const std::uint16_t raw = input.ConsumeIntegralInRange<int>(0, 3) == 0
                                      ? BitmapRecords[input.ConsumeIntegralInRange<std::size_t>(
                                                          0, std::size(BitmapRecords) - 1)]
                                            .code
                                      : input.ConsumeIntegral<std::uint16_t>();
        Function function{raw, 0};
        bool known = false;
        for (const Function& candidate : Functions)
            known = known || candidate.code == raw;
        if (!known && (raw & 0x8000) == 0)
            function = Functions[raw % std::size(Functions)];
        if (known) {
            for (const Function& candidate : Functions) {
                if (candidate.code == raw)
                    function = candidate;
            }
        }
        const auto add = [&](std::uint16_t code, const QByteArray& body) {
            std::uint32_t size = std::uint32_t(3 + body.size() / 2);
            // A size that lies, now and then; never once the input is used up, where every
            // choice reads as 0.
            if (input.ConsumeIntegralInRange<int>(0, 15) == 15)
                size = input.ConsumeIntegral<std::uint16_t>();
            largest = std::max(largest, size);
            records.longWord(size);
            records.word(code);
            records.data() += body;
        };
        add(function.code, parameters(input, function).data());
        // A new pen, brush or font is often put to use at once: selected, then drawn with,
        // which is where most of libwmf's drawing code is reached.
        if (createsObject(function.code) && input.ConsumeBool()) {
            Metafile select;
            select.word(std::uint16_t(created));
            add(SelectObject, select.data());
            const Function& use =
                Uses[input.ConsumeIntegralInRange<std::size_t>(0, std::size(Uses) - 1)];
            add(use.code, parameters(input, use).data());
        }
        if (createsObject(function.code))
            ++created;
    }
    records.longWord(3); // the end record
    records.word(0);

    Metafile file;
    if (placeable) {
        Metafile header;
        header.longWord(0x9AC6CDD7);
        header.word(0);
        header.word(0);
        header.word(0);
        header.word(windowWidth);
        header.word(windowHeight);
        header.word(input.ConsumeBool() ? 1440 : parameter(input));
        header.longWord(0);
        std::uint16_t checksum = 0;
        const QByteArray& bytes = header.data();
        for (qsizetype i = 0; i < bytes.size(); i += 2)
            checksum ^= std::uint16_t(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8);
        header.word(checksum);
        file.data() += header.data();
    }
    file.word(1);
    file.word(9);
    file.word(0x0300);
    file.longWord(std::uint32_t(9 + records.data().size() / 2));
    file.word(objects);
    file.longWord(largest);
    file.word(0);
    if (!placeable) { // a window for the drawing, as a plain file gives it in its records
        Metafile window;
        window.longWord(5);
        window.word(0x020C);
        window.word(windowHeight);
        window.word(windowWidth);
        file.data() += window.data();
    }
    return file.data() + records.data();
}

// A placeable header's key, or the plain header's type, size and version as they start.
bool isMetafile(const QByteArray& bytes)
{
    return bytes.startsWith("\xD7\xCD\xC6\x9A") ||
           bytes.startsWith(QByteArray("\x01\x00\x09\x00", 4)) ||
           bytes.startsWith(QByteArray("\x02\x00\x09\x00", 4));
}

void keepFinding(const QByteArray& metafile)
{
    const QString folder = qEnvironmentVariable("VANTREL_WMF_FINDINGS");
    if (folder.isEmpty())
        return;
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(metafile, QCryptographicHash::Sha1).toHex().left(16));
    QFile file(folder + QStringLiteral("/helper-crash-") + name + QStringLiteral(".wmf"));
    if (file.open(QIODevice::WriteOnly))
        file.write(metafile);
}

// The width and height a PNG's header gives.
bool pngOfSize(const QByteArray& png, QSize size)
{
    if (png.size() < 24 || !png.startsWith("\x89PNG\r\n\x1A\n") || png.mid(12, 4) != "IHDR")
        return false;
    const auto big = [&](int at) {
        return quint32(quint8(png[at])) << 24 | quint32(quint8(png[at + 1])) << 16 |
               quint32(quint8(png[at + 2])) << 8 | quint32(quint8(png[at + 3]));
    };
    return big(16) == quint32(size.width()) && big(20) == quint32(size.height());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An input that is a metafile already (the seeds' drawings, and what libFuzzer makes of
    // them) goes to the helper as it is; any other is read by the generator.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FuzzedDataProvider input(data, size);
    const QByteArray metafile = isMetafile(bytes) ? QByteArray(bytes) : generate(input);
    const QSize area(64, 48);
    const MetafileProcess::Result result = MetafileProcess::draw(metafile, area);
    FUZZ_REQUIRE(result.outcome != MetafileProcess::Outcome::NotStarted);
    // The processor time limit the helper sets on itself ends it by SIGXCPU (and SIGKILL a
    // second later): a drawing stopped at its limit, as the time-out is.
    const bool limit = result.signal == SIGXCPU || result.signal == SIGKILL;
    if (result.outcome == MetafileProcess::Outcome::Crashed && !limit) {
        keepFinding(metafile);
        // A fault ends the helper and nothing else (run-fuzzers lists these); any other signal
        // (its system call filter, an abort or a sanitizer's report) means more than a fault
        // in libwmf, and fails the run.
        const int signal = result.signal;
        const bool fault =
            signal == SIGSEGV || signal == SIGFPE || signal == SIGBUS || signal == SIGILL;
        std::fprintf(
            stderr, "ERROR: wmf_helper_fuzz: helper crash, %s: signal %d, metafile of %lld bytes\n",
            fault              ? "contained fault"
            : signal == SIGSYS ? "system call filter"
                               : "other",
            signal, static_cast<long long>(metafile.size()));
    }
    FUZZ_REQUIRE(result.outcome != MetafileProcess::Outcome::Crashed || limit);
    if (result.outcome == MetafileProcess::Outcome::Drawn)
        FUZZ_REQUIRE(pngOfSize(result.png, area));
    return 0;
}
