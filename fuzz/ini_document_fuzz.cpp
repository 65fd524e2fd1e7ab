// libFuzzer target over the NEO.INI parser and writer. The input is
//   section 0x1F key 0x1F value 0x1F entry 0x1E entry ... 0x1F file bytes
// (missing fields are empty). The file is parsed, one key is read and written, one section is
// replaced, and the entries' keys and values are set all at once and one by one, which must
// agree. After each edit the written file parses again, its lines outside the edit are the old
// ones, and the written text reads back as the store promises. A section written under
// any name the store takes gets a header that names it as a profile read of the header line
// does, and is found again by that name. The file's first bytes alone, wherever they are cut,
// answer a read the way the whole file does whenever they say they hold the whole section; no
// value read holds a NUL. The section searched for in the file read piece by piece, whatever
// the pieces' size, is a stretch of the file that answers a read of it as the whole file does;
// searched in parts side by side, it is the same stretch.
#include "common/ini_names.h"
#include "common/ini_section_scan.h"
#include "common/ini_store.h"
#include "fuzz/fuzz_check.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QList>

#include <cstddef>
#include <cstdint>

namespace {

constexpr char FieldSeparator = '\x1f';
constexpr char EntrySeparator = '\x1e';
constexpr qsizetype MaxValueLength = 254;

struct Input
{
    QString section;
    QString key;
    QString value;
    QStringList entries;
    QByteArray file;
};

Input split(QByteArrayView data)
{
    QList<QByteArrayView> fields;
    qsizetype at = 0;
    while (fields.size() < 4) {
        const qsizetype separator = data.sliced(at).indexOf(FieldSeparator);
        if (separator < 0)
            break;
        fields.append(data.sliced(at, separator));
        at += separator + 1;
    }
    Input input;
    if (fields.size() < 4) {
        input.file = data.toByteArray();
        return input;
    }
    input.section = QString::fromUtf8(fields[0]);
    input.key = QString::fromUtf8(fields[1]);
    input.value = QString::fromUtf8(fields[2]);
    if (!fields[3].isEmpty()) {
        for (const QByteArrayView entry : QByteArray(fields[3].toByteArray()).split(EntrySeparator))
            input.entries.append(QString::fromUtf8(entry));
    }
    input.file = data.sliced(at).toByteArray();
    return input;
}

// A file's lines, each with its line end (CR LF, LF or a lone CR).
QList<QByteArrayView> linesOf(QByteArrayView bytes)
{
    QList<QByteArrayView> lines;
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        qsizetype end = begin;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        if (end < bytes.size())
            end += bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
        lines.append(bytes.sliced(begin, end - begin));
        begin = end;
    }
    return lines;
}

struct Replaced
{
    qsizetype offset = 0; // where the first replaced line starts, in both files
    QList<QByteArrayView> lines;
};

// The old lines an edit replaced: what is left of the old line list once the longest common
// run of whole lines at its start and then at its end (not overlapping) are taken off. Every
// other line of the old file is in the new one unchanged, in its place.
Replaced replacedLines(QByteArrayView before, QByteArrayView after)
{
    const QList<QByteArrayView> old = linesOf(before);
    const QList<QByteArrayView> now = linesOf(after);
    const qsizetype shorter = qMin(old.size(), now.size());
    Replaced replaced;
    qsizetype head = 0;
    while (head < shorter && old[head] == now[head])
        replaced.offset += old[head++].size();
    qsizetype tail = 0;
    while (head + tail < shorter && old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    replaced.lines = old.mid(head, old.size() - head - tail);
    return replaced;
}

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n'))
        line.chop(1);
    return line;
}

// The edit may end the line at offset with CR LF in place of what ended it, if anything.
bool onlyLineEndChanged(QByteArrayView after, qsizetype offset, QByteArrayView line)
{
    const QByteArrayView content = withoutLineEnd(line);
    return after.sliced(offset).startsWith(content) &&
           after.sliced(offset + content.size()).startsWith("\r\n");
}

// A section header as the file is read: blanks, "[", and a "]" before the line ends.
bool isHeader(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at == line.size() || line[at] != '[')
        return false;
    for (++at; at < line.size(); ++at) {
        if (line[at] == ']')
            return true;
        if (line[at] == '\r' || line[at] == '\n')
            return false;
    }
    return false;
}

QByteArrayView withoutBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// The name a profile read takes from a header line: between its "[" and the line's last "]",
// without blanks around it, whatever follows that "]".
QByteArrayView headerLineName(QByteArrayView line)
{
    const QByteArrayView content = withoutBlanks(withoutLineEnd(line));
    const qsizetype close = content.lastIndexOf(']');
    return withoutBlanks(content.sliced(1, close - 1));
}

// What a read gives back for a stored value: the store keeps at most MaxValueLength UTF-16
// units and never half a surrogate pair.
QString readBack(const QString& value)
{
    QString expected = value.left(MaxValueLength);
    if (expected.size() == MaxValueLength && expected.back().isHighSurrogate())
        expected.chop(1);
    return expected;
}

bool storable(const QString& section, const QString& key, const QString& value)
{
    return IniDocument::isStorableSectionName(section) && IniDocument::isStorableKey(key) &&
           IniDocument::isStorableValue(value);
}

void checkSetValue(const Input& input)
{
    IniDocument document(input.file);
    FUZZ_REQUIRE(document.toBytes() == input.file);
    (void)document.value(input.section, input.key);

    const bool changed = document.setValue(input.section, input.key, input.value);
    const QByteArray written = document.toBytes();
    if (!storable(input.section, input.key, input.value)) {
        FUZZ_REQUIRE(!changed && !document.refusal().isEmpty() && written == input.file);
        return;
    }
    FUZZ_REQUIRE(document.refusal().isEmpty());
    FUZZ_REQUIRE(changed == (written != input.file));
    // One entry line is changed, or lines are inserted (with the line end the old last line
    // lacked, if it lacked one; that line may be a header).
    const Replaced replaced = replacedLines(input.file, written);
    FUZZ_REQUIRE(replaced.lines.size() <= 1);
    if (replaced.lines.size() == 1 && isHeader(replaced.lines[0]))
        FUZZ_REQUIRE(onlyLineEndChanged(written, replaced.offset, replaced.lines[0]));

    bool found = false;
    FUZZ_REQUIRE(document.value(input.section, input.key, &found) == readBack(input.value) &&
                 found);
    const IniDocument reread(written);
    FUZZ_REQUIRE(reread.toBytes() == written);
    FUZZ_REQUIRE(reread.value(input.section, input.key, &found) == readBack(input.value) && found);

    // Writing the same value again changes nothing.
    IniDocument again(written);
    FUZZ_REQUIRE(!again.setValue(input.section, input.key, input.value));
    FUZZ_REQUIRE(again.toBytes() == written);
}

void checkSectionName(const Input& input)
{
    if (!IniDocument::isStorableSectionName(input.section))
        return;
    IniDocument added;
    FUZZ_REQUIRE(added.setValue(input.section, QStringLiteral("k"), QStringLiteral("1")));
    const QByteArray written = added.toBytes();
    const QList<QByteArrayView> lines = linesOf(written);
    FUZZ_REQUIRE(lines.size() == 2 && isHeader(lines[0]));
    FUZZ_REQUIRE(headerLineName(lines[0]) == withoutBlanks(input.section.toUtf8()));
    // Found first by that name, whatever the lines after it hold.
    bool found = false;
    FUZZ_REQUIRE(
        IniDocument(written + input.file).value(input.section, QStringLiteral("K"), &found) ==
            QStringLiteral("1") &&
        found);
}

void checkReplaceSection(const Input& input)
{
    IniDocument document(input.file);
    const bool changed = document.replaceSection(input.section, input.entries);
    const QByteArray written = document.toBytes();

    bool entriesStorable = IniDocument::isStorableSectionName(input.section);
    for (const QString& entry : input.entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        entriesStorable = entriesStorable && equals >= 0 &&
                          storable(input.section, entry.left(equals), entry.mid(equals + 1));
    }
    if (!entriesStorable) {
        FUZZ_REQUIRE(!changed && !document.refusal().isEmpty() && written == input.file);
        return;
    }
    FUZZ_REQUIRE(document.refusal().isEmpty());
    FUZZ_REQUIRE(changed == (written != input.file));
    // Only the body of one section goes: no header but the section's own, whose line end
    // alone may become CR LF.
    const Replaced replaced = replacedLines(input.file, written);
    for (qsizetype i = 0; i < replaced.lines.size(); ++i) {
        if (isHeader(replaced.lines[i]))
            FUZZ_REQUIRE(i == 0 && onlyLineEndChanged(written, replaced.offset, replaced.lines[i]));
    }

    const IniDocument reread(written);
    FUZZ_REQUIRE(reread.toBytes() == written);
    // Of two entries whose keys are one name, a read finds the first.
    const auto sameName = [](const QString& a, const QString& b) {
        IniDocument probe;
        probe.setValue(QStringLiteral("s"), a, QStringLiteral("x"));
        bool found = false;
        (void)probe.value(QStringLiteral("s"), b, &found);
        return found;
    };
    QStringList keys;
    for (const QString& entry : input.entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString key = entry.left(equals);
        bool shadowed = false;
        for (const QString& earlier : keys)
            shadowed = shadowed || sameName(earlier, key);
        keys.append(key);
        if (shadowed)
            continue;
        bool found = false;
        FUZZ_REQUIRE(reread.value(input.section, key, &found) == readBack(entry.mid(equals + 1)) &&
                     found);
    }
}

// Several keys of one section at once give what setting them one after the other gives: the
// same file, the same answer and the same refusal. The entries are the keys and values.
void checkSetValues(const Input& input)
{
    QStringList keys;
    QStringList values;
    for (const QString& entry : input.entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        keys.append(equals < 0 ? entry : entry.left(equals));
        values.append(equals < 0 ? QString() : entry.mid(equals + 1));
    }
    IniDocument together(input.file);
    const bool changedTogether = together.setValues(input.section, keys, values);
    IniDocument inTurn(input.file);
    bool changedInTurn = false;
    for (qsizetype i = 0; i < keys.size(); ++i)
        changedInTurn |= inTurn.setValue(input.section, keys.at(i), values.at(i));
    FUZZ_REQUIRE(together.toBytes() == inTurn.toBytes());
    FUZZ_REQUIRE(changedTogether == changedInTurn);
    FUZZ_REQUIRE(together.refusal() == inTurn.refusal());
    // Once more, with the batch worked out by the first call kept.
    changedInTurn = false;
    for (qsizetype i = 0; i < keys.size(); ++i)
        changedInTurn |= inTurn.setValue(input.section, keys.at(i), values.at(i));
    FUZZ_REQUIRE(together.setValues(input.section, keys, values) == changedInTurn);
    FUZZ_REQUIRE(together.toBytes() == inTurn.toBytes());
}

void checkBeginning(const Input& input)
{
    const IniDocument whole(input.file);
    bool foundWhole = false;
    const QString value = whole.value(input.section, input.key, &foundWhole);
    const qsizetype size = input.file.size();
    for (const qsizetype cut : {size / 3, size / 2, size - 2, size - 1}) {
        if (cut <= 0)
            continue;
        const IniDocument beginning(input.file.left(cut));
        if (!beginning.hasSectionEnded(input.section))
            continue;
        bool found = false;
        FUZZ_REQUIRE(beginning.value(input.section, input.key, &found) == value);
        FUZZ_REQUIRE(found == foundWhole);
    }
    FUZZ_REQUIRE(!value.contains(QChar(u'\0')));
}

// Threads that live as long as the run and search the parts of every input's file: a thread
// started for each input leaves a record behind in the sanitizers' runtime, which grows
// without end over a run of hours.
class PartThreads
{
public:
    static constexpr int Helpers = 5; // with the calling thread, six parts at once

    PartThreads()
    {
        for (int index = 1; index <= Helpers; ++index)
            m_threads.emplace_back([this, index] { serve(index); });
    }
    ~PartThreads()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    PartThreads(const PartThreads&) = delete;
    PartThreads& operator=(const PartThreads&) = delete;

    void run(int count, const std::function<void(int)>& part)
    {
        FUZZ_REQUIRE(count >= 1 && count <= Helpers + 1);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_part = &part;
            m_count = count;
            m_pending = count - 1;
            ++m_round;
        }
        m_wake.notify_all();
        part(0);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_part = nullptr;
    }

private:
    void serve(int index)
    {
        unsigned seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || m_round != seen; });
            if (m_stopping)
                return;
            seen = m_round;
            if (index >= m_count)
                continue;
            const std::function<void(int)>* part = m_part;
            lock.unlock();
            (*part)(index);
            lock.lock();
            if (--m_pending == 0)
                m_done.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int)>* m_part = nullptr;
    int m_count = 0;
    int m_pending = 0;
    unsigned m_round = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

void checkSectionSearch(const Input& input)
{
    static PartThreads partThreads;
    const IniDocument whole(input.file);
    bool foundWhole = false;
    const QString value = whole.value(input.section, input.key, &foundWhole);
    IniText::NameKey key;
    IniText::queryNameKey(input.section, key);
    for (const qsizetype pieceSize : {qsizetype(6), 7 + input.file.size() % 11, qsizetype(4096)}) {
        // Handed out in reads of at most three bytes, so that pieces are filled in several.
        qsizetype at = 0;
        const auto read = [&](char* into, qsizetype room) -> qsizetype {
            const qsizetype given = std::min({room, input.file.size() - at, qsizetype(3)});
            if (given > 0)
                std::memcpy(into, input.file.constData() + at, static_cast<size_t>(given));
            at += given;
            return given;
        };
        QByteArray text;
        const IniText::SectionSearch search =
            IniText::findSection(key.view(), read, &text, pieceSize);
        FUZZ_REQUIRE(search != IniText::SectionSearch::Failed);
        FUZZ_REQUIRE(search == IniText::SectionSearch::Found || text.isEmpty());
        FUZZ_REQUIRE(input.file.contains(text));
        bool found = false;
        FUZZ_REQUIRE(IniDocument(text).value(input.section, input.key, &found) == value);
        FUZZ_REQUIRE(found == foundWhole);
        if (foundWhole)
            FUZZ_REQUIRE(search == IniText::SectionSearch::Found);

        // In parts side by side, once: the same section.
        if (pieceSize != 6)
            continue;
        const auto readAt = [&](qint64 offset, char* into, qsizetype room) -> qsizetype {
            const qsizetype given =
                std::min({room, qMax<qsizetype>(0, input.file.size() - offset), qsizetype(3)});
            if (given > 0)
                std::memcpy(into, input.file.constData() + offset, static_cast<size_t>(given));
            return given;
        };
        const int parts = 2 + static_cast<int>(input.file.size() % 5);
        QByteArray inParts;
        const auto runParts = [](int count, const std::function<void(int)>& part) {
            partThreads.run(count, part);
        };
        FUZZ_REQUIRE(IniText::findSectionAt(key.view(), readAt, input.file.size(), parts, &inParts,
                                            pieceSize, runParts) == search);
        FUZZ_REQUIRE(inParts == text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input input =
        split(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    checkSetValue(input);
    checkSectionName(input);
    checkReplaceSection(input);
    checkSetValues(input);
    checkBeginning(input);
    checkSectionSearch(input);
    return 0;
}
