#include "startup/ini_store.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The longest value a read gives, as the profile-file readers the callers were written
// against did.
constexpr qsizetype MaxValueLength = 254;
// No UTF-8 sequence yields more than one UTF-16 unit per byte, nor fewer than one per three
// bytes, so this many bytes always decode to at least MaxValueLength units.
constexpr qsizetype MaxValueBytes = 3 * MaxValueLength;

constexpr char Bom[] = "\xEF\xBB\xBF";
constexpr qsizetype BomSize = 3;
constexpr char CrLf[] = "\r\n";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Only spaces and tabs, as in the file: QString::trimmed would also take characters such as
// U+00A0 that the parser keeps as part of a name.
QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

// QString::fromUtf8 drops a byte order mark at the start of the bytes; in a name or a value
// it is a character like any other, and dropping it would make the name or value read back
// as another one.
QString decodeUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith(Bom))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Names are compared in folded form: the UTF-8 of the case-folded name. A name in the file
// that is not valid UTF-8 folds to its own bytes with ASCII letters lowered, which no valid
// name can equal, and which keeps two different invalid names apart.
using FoldedName = QVarLengthArray<char, 128>;

void appendLowered(QByteArrayView bytes, FoldedName& out)
{
    for (const char c : bytes)
        out.append(asciiLower(c));
}

void foldFileName(QByteArrayView raw, FoldedName& out)
{
    out.clear();
    if (isAscii(raw) || !raw.isValidUtf8()) {
        appendLowered(raw, out);
        return;
    }
    const QByteArray folded = decodeUtf8(raw).toCaseFolded().toUtf8();
    out.append(folded.constData(), folded.size());
}

void foldQueryName(QStringView name, FoldedName& out)
{
    out.clear();
    const QStringView text = trimmedBlanks(name);
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (const QChar c : text)
            out.append(asciiLower(static_cast<char>(c.unicode())));
        return;
    }
    const QByteArray folded = text.toString().toCaseFolded().toUtf8();
    out.append(folded.constData(), folded.size());
}

QByteArrayView viewOf(const FoldedName& name)
{
    return QByteArrayView(name.constData(), name.size());
}

quint32 hashOf(QByteArrayView folded)
{
    quint32 hash = 2166136261u; // FNV-1a
    for (const char c : folded) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Whether a name as it stands in the file folds to folded. The ASCII part of a name folds
// byte for byte, so a difference there settles it without folding the rest.
bool foldsTo(QByteArrayView raw, QByteArrayView folded)
{
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            FoldedName full;
            foldFileName(raw, full);
            return viewOf(full) == folded;
        }
        if (i >= folded.size() || asciiLower(c) != folded[i])
            return false;
    }
    return raw.size() == folded.size();
}

struct Line
{
    qsizetype begin = 0;
    qsizetype contentEnd = 0; // where the line end starts, or the end of the text
    qsizetype end = 0;        // where the next line starts
};

Line lineAt(QByteArrayView text, qsizetype begin)
{
    Line line;
    line.begin = begin;
    qsizetype at = begin;
    while (at < text.size() && !isLineEnd(text[at]))
        ++at;
    line.contentEnd = at;
    if (at < text.size())
        at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    line.end = at;
    return line;
}

bool hasLineEnd(const Line& line)
{
    return line.end != line.contentEnd;
}

bool isBlankLine(QByteArrayView text, const Line& line)
{
    return trimmed(text.sliced(line.begin, line.contentEnd - line.begin)).isEmpty();
}

struct Entry
{
    QByteArrayView key;
    qsizetype valueBegin = 0; // the trimmed value, as offsets into the section's text
    qsizetype valueEnd = 0;
};

bool entryOf(QByteArrayView text, const Line& line, Entry* entry)
{
    qsizetype at = line.begin;
    while (at < line.contentEnd && isBlank(text[at]))
        ++at;
    if (at == line.contentEnd || text[at] == ';')
        return false;
    const qsizetype equals = text.sliced(at, line.contentEnd - at).indexOf('=');
    if (equals < 0)
        return false;
    entry->key = trimmed(text.sliced(at, equals));
    qsizetype valueBegin = at + equals + 1;
    qsizetype valueEnd = line.contentEnd;
    while (valueBegin < valueEnd && isBlank(text[valueBegin]))
        ++valueBegin;
    while (valueEnd > valueBegin && isBlank(text[valueEnd - 1]))
        --valueEnd;
    entry->valueBegin = valueBegin;
    entry->valueEnd = valueEnd;
    return true;
}

QByteArrayView unquoted(QByteArrayView value)
{
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

// limit < 0: the whole value, as the comparison before a write needs it.
QString decodedValue(QByteArrayView stored, qsizetype limit)
{
    QByteArrayView bytes = unquoted(stored);
    if (limit < 0)
        return decodeUtf8(bytes);
    QString value = decodeUtf8(bytes.first(qMin(bytes.size(), MaxValueBytes)));
    if (value.size() > limit) {
        value.truncate(limit);
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

// What a read would strip (blanks at either end, one pair of quotes) is protected by a pair
// of double quotes, which the read then takes off again.
QByteArray storedValue(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    const bool needsQuotes =
        !bytes.isEmpty() &&
        (isBlank(bytes.front()) || isBlank(bytes.back()) ||
         (bytes.size() >= 2 && isQuote(bytes.front()) && bytes.back() == bytes.front()));
    if (needsQuotes) {
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

QByteArray entryLine(QStringView key, const QString& value)
{
    return trimmedBlanks(key).toUtf8() + '=' + storedValue(value) + CrLf;
}

// Control characters shown as escapes, so a refusal message names the text readably.
QString printable(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    shown.replace(QChar(u'\0'), QLatin1String("\\0"));
    return shown;
}

bool holdsLineBreakOrNul(QStringView text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'));
}

QString sectionRefusal(const QString& section)
{
    if (IniDocument::isStorableSectionName(section))
        return {};
    return QStringLiteral("The section name \"%1\" cannot be stored: a section name must not be "
                          "blank or hold \"]\", a line break or a NUL character.")
        .arg(printable(section));
}

QString entryRefusal(const QString& key, const QString& value)
{
    if (!IniDocument::isStorableKey(key)) {
        return QStringLiteral("The key \"%1\" cannot be stored: a key must not be blank, hold "
                              "\"=\", a line break or a NUL character, or start with \"[\" or "
                              "\";\".")
            .arg(printable(key));
    }
    if (!IniDocument::isStorableValue(value)) {
        return QStringLiteral("The value of \"%1\" cannot be stored: a value must not hold a "
                              "line break or a NUL character.")
            .arg(printable(key));
    }
    return {};
}

} // namespace

struct IniDocument::Data
{
    struct Section
    {
        // The section's bytes in source, from its header line up to the next header of any
        // name (a later section of the same name is not part of it).
        qsizetype begin = 0;
        qsizetype end = 0;
        // The name as it stands in source when it is plain ASCII (nameOffset >= 0), else its
        // folded form.
        qsizetype nameOffset = -1;
        qsizetype nameSize = 0;
        QByteArray foldedName;
        quint32 hash = 0;
        bool owned = false; // text holds the bytes: the section was edited or added
        bool added = false; // not in source at all; goes at the end of the file
        QByteArray text;
    };

    QByteArray source;
    // File order, the added sections last. Only the first section of each name has a place
    // here; the bytes between two places are kept as they are.
    std::vector<Section> sections;
    // Open addressing, linear probing: indexes into sections, -1 for a free slot.
    std::vector<qint32> buckets;
    QString refusal;
    bool modified = false;

    void parse();
    qsizetype find(QByteArrayView folded, quint32 hash) const;
    void index(qsizetype sectionIndex);
    QByteArrayView bytesOf(const Section& section) const;
    QByteArray& editableText(Section& section);
    Section& addSection(QStringView name, QByteArrayView folded, quint32 hash);
    void refuse(const QString& why);
};

void IniDocument::Data::parse()
{
    const char* data = source.constData();
    const qsizetype size = source.size();
    const qsizetype start = source.startsWith(Bom) ? BomSize : 0;
    qsizetype open = -1; // the recorded section whose end is not known yet
    FoldedName folded;
    // Every header starts with "[", so the search jumps from one "[" to the next instead of
    // looking at each line: in a NEO.INI most lines are entries.
    qsizetype at = start;
    while (at < size) {
        const void* found = std::memchr(data + at, '[', static_cast<size_t>(size - at));
        if (!found)
            break;
        const qsizetype bracket = static_cast<const char*>(found) - data;
        qsizetype lineBegin = bracket;
        while (lineBegin > start && isBlank(data[lineBegin - 1]))
            --lineBegin;
        if (lineBegin > start && !isLineEnd(data[lineBegin - 1])) {
            at = bracket + 1;
            continue;
        }
        qsizetype close = bracket + 1;
        while (close < size && data[close] != ']' && !isLineEnd(data[close]))
            ++close;
        if (close == size || data[close] != ']') {
            at = close;
            continue;
        }
        if (open >= 0) {
            sections[static_cast<size_t>(open)].end = lineBegin;
            open = -1;
        }
        const QByteArrayView name =
            trimmed(QByteArrayView(data + bracket + 1, close - bracket - 1));
        foldFileName(name, folded);
        const quint32 hash = hashOf(viewOf(folded));
        if (find(viewOf(folded), hash) < 0) {
            Section section;
            section.begin = lineBegin;
            section.end = size;
            section.hash = hash;
            if (isAscii(name)) {
                section.nameOffset = name.data() - data;
                section.nameSize = name.size();
            } else {
                section.foldedName = QByteArray(folded.constData(), folded.size());
            }
            sections.push_back(std::move(section));
            open = static_cast<qsizetype>(sections.size()) - 1;
            index(open);
        }
        at = close + 1;
    }
    if (open >= 0)
        sections[static_cast<size_t>(open)].end = size;
}

qsizetype IniDocument::Data::find(QByteArrayView folded, quint32 hash) const
{
    if (buckets.empty())
        return -1;
    const size_t mask = buckets.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const qint32 candidate = buckets[slot];
        if (candidate < 0)
            return -1;
        const Section& section = sections[static_cast<size_t>(candidate)];
        if (section.hash != hash)
            continue;
        const bool same =
            section.nameOffset >= 0
                ? foldsTo(QByteArrayView(source).sliced(section.nameOffset, section.nameSize),
                          folded)
                : QByteArrayView(section.foldedName) == folded;
        if (same)
            return candidate;
    }
}

void IniDocument::Data::index(qsizetype sectionIndex)
{
    // Kept at most half full, so a probe ends after a slot or two.
    if (2 * sections.size() > buckets.size()) {
        buckets.assign(std::bit_ceil(qMax<size_t>(64, 4 * sections.size())), -1);
        const size_t mask = buckets.size() - 1;
        for (size_t i = 0; i + 1 < sections.size(); ++i) {
            size_t slot = sections[i].hash & mask;
            while (buckets[slot] >= 0)
                slot = (slot + 1) & mask;
            buckets[slot] = static_cast<qint32>(i);
        }
    }
    const size_t mask = buckets.size() - 1;
    size_t slot = sections[static_cast<size_t>(sectionIndex)].hash & mask;
    while (buckets[slot] >= 0)
        slot = (slot + 1) & mask;
    buckets[slot] = static_cast<qint32>(sectionIndex);
}

QByteArrayView IniDocument::Data::bytesOf(const Section& section) const
{
    if (section.owned)
        return section.text;
    return QByteArrayView(source).sliced(section.begin, section.end - section.begin);
}

QByteArray& IniDocument::Data::editableText(Section& section)
{
    if (!section.owned) {
        section.text = bytesOf(section).toByteArray();
        section.owned = true;
    }
    return section.text;
}

IniDocument::Data::Section& IniDocument::Data::addSection(QStringView name, QByteArrayView folded,
                                                          quint32 hash)
{
    Section section;
    section.begin = source.size();
    section.end = source.size();
    section.foldedName = folded.toByteArray();
    section.hash = hash;
    section.owned = true;
    section.added = true;
    section.text = '[' + trimmedBlanks(name).toUtf8() + ']' + CrLf;
    sections.push_back(std::move(section));
    index(static_cast<qsizetype>(sections.size()) - 1);
    return sections.back();
}

void IniDocument::Data::refuse(const QString& why)
{
    if (refusal.isEmpty())
        refusal = why;
}

IniDocument::IniDocument() : d(std::make_unique<Data>()) {}

IniDocument::IniDocument(const QByteArray& contents) : d(std::make_unique<Data>())
{
    d->source = contents;
    d->parse();
}

IniDocument::~IniDocument() = default;

IniDocument::IniDocument(const IniDocument& other) : d(std::make_unique<Data>(*other.d)) {}

IniDocument& IniDocument::operator=(const IniDocument& other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

// Leaves other empty but usable, as every IniDocument has its Data.
IniDocument::IniDocument(IniDocument&& other) : d(std::make_unique<Data>())
{
    std::swap(d, other.d);
}

IniDocument& IniDocument::operator=(IniDocument&& other) noexcept
{
    std::swap(d, other.d);
    return *this;
}

QByteArray IniDocument::toBytes() const
{
    const QByteArrayView source(d->source);
    if (!d->modified)
        return d->source;
    QByteArray out;
    qsizetype total = source.size();
    for (const Data::Section& section : d->sections) {
        if (section.owned)
            total += section.text.size() - (section.end - section.begin) + 2;
    }
    out.reserve(total);
    qsizetype at = 0;
    for (const Data::Section& section : d->sections) {
        if (section.added) {
            out.append(source.sliced(at));
            at = source.size();
            // A file that ends in the middle of its last line gets that line ended before the
            // new section starts; an empty file (or one holding just the BOM) gets no line.
            if (!out.isEmpty() && out != Bom && !isLineEnd(out.back()))
                out.append(CrLf);
        } else {
            out.append(source.sliced(at, section.begin - at));
            at = section.end;
        }
        out.append(d->bytesOf(section));
    }
    out.append(source.sliced(at));
    return out;
}

QString IniDocument::value(const QString& section, const QString& key, bool* found) const
{
    if (found)
        *found = false;
    FoldedName folded;
    foldQueryName(section, folded);
    const qsizetype index = d->find(viewOf(folded), hashOf(viewOf(folded)));
    if (index < 0)
        return {};
    const QByteArrayView text = d->bytesOf(d->sections[static_cast<size_t>(index)]);
    foldQueryName(key, folded);
    for (qsizetype at = lineAt(text, 0).end; at < text.size();) {
        const Line line = lineAt(text, at);
        Entry entry;
        if (entryOf(text, line, &entry) && foldsTo(entry.key, viewOf(folded))) {
            if (found)
                *found = true;
            return decodedValue(text.sliced(entry.valueBegin, entry.valueEnd - entry.valueBegin),
                                MaxValueLength);
        }
        at = line.end;
    }
    return {};
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    QString why = sectionRefusal(section);
    if (why.isEmpty())
        why = entryRefusal(key, value);
    if (!why.isEmpty()) {
        d->refuse(why);
        return false;
    }
    FoldedName folded;
    foldQueryName(section, folded);
    const quint32 hash = hashOf(viewOf(folded));
    const qsizetype index = d->find(viewOf(folded), hash);
    if (index < 0) {
        d->addSection(section, viewOf(folded), hash).text += entryLine(key, value);
        d->modified = true;
        return true;
    }
    Data::Section& target = d->sections[static_cast<size_t>(index)];
    const QByteArrayView text = d->bytesOf(target);
    foldQueryName(key, folded);
    // A new key goes after the last entry, so that comments and blank lines closing the
    // section stay where they are; with no entry it goes right under the header.
    Line insertAfter = lineAt(text, 0);
    for (qsizetype at = insertAfter.end; at < text.size();) {
        const Line line = lineAt(text, at);
        Entry entry;
        if (entryOf(text, line, &entry)) {
            if (foldsTo(entry.key, viewOf(folded))) {
                const QByteArrayView stored =
                    text.sliced(entry.valueBegin, entry.valueEnd - entry.valueBegin);
                if (decodedValue(stored, -1) == value)
                    return false;
                d->editableText(target).replace(entry.valueBegin, stored.size(),
                                                storedValue(value));
                d->modified = true;
                return true;
            }
            insertAfter = line;
        }
        at = line.end;
    }
    QByteArray added = entryLine(key, value);
    if (!hasLineEnd(insertAfter))
        added.prepend(CrLf);
    d->editableText(target).insert(insertAfter.end, added);
    d->modified = true;
    return true;
}

bool IniDocument::replaceSection(const QString& section, const QStringList& entries)
{
    QString why = sectionRefusal(section);
    QByteArray body;
    for (qsizetype i = 0; why.isEmpty() && i < entries.size(); ++i) {
        const QString& item = entries.at(i);
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0) {
            why = QStringLiteral("\"%1\" cannot be stored as an entry: it has no \"=\".")
                      .arg(printable(item));
            break;
        }
        const QString key = item.left(equals);
        const QString value = item.mid(equals + 1);
        why = entryRefusal(key, value);
        if (why.isEmpty())
            body += entryLine(key, value);
    }
    if (!why.isEmpty()) {
        d->refuse(why);
        return false;
    }
    FoldedName folded;
    foldQueryName(section, folded);
    const quint32 hash = hashOf(viewOf(folded));
    const qsizetype index = d->find(viewOf(folded), hash);
    if (index < 0) {
        d->addSection(section, viewOf(folded), hash).text += body;
        d->modified = true;
        return true;
    }
    Data::Section& target = d->sections[static_cast<size_t>(index)];
    const QByteArrayView text = d->bytesOf(target);
    const Line header = lineAt(text, 0);
    qsizetype blankTail = text.size();
    bool inBlankRun = false;
    for (qsizetype at = header.end; at < text.size();) {
        const Line line = lineAt(text, at);
        if (!isBlankLine(text, line))
            inBlankRun = false;
        else if (!inBlankRun) {
            inBlankRun = true;
            blankTail = line.begin;
        }
        at = line.end;
    }
    if (!inBlankRun)
        blankTail = text.size();
    QByteArray replaced = text.first(header.end).toByteArray();
    if (!body.isEmpty() && !hasLineEnd(header))
        replaced += CrLf;
    replaced += body;
    // With no entries, a header ended by a lone CR would take an LF-only blank line after it
    // for the rest of its own line end, and the blank line would be gone.
    if (replaced.endsWith('\r') && text.sliced(blankTail).startsWith('\n'))
        replaced += '\n';
    replaced += text.sliced(blankTail);
    if (replaced == text)
        return false;
    target.text = replaced;
    target.owned = true;
    d->modified = true;
    return true;
}

QString IniDocument::refusal() const
{
    return d->refusal;
}

bool IniDocument::isModified() const
{
    return d->modified;
}

bool IniDocument::isStorableSectionName(const QString& section)
{
    const QStringView name = trimmedBlanks(section);
    return !name.isEmpty() && !name.contains(u']') && !holdsLineBreakOrNul(name);
}

bool IniDocument::isStorableKey(const QString& key)
{
    const QStringView name = trimmedBlanks(key);
    return !name.isEmpty() && !name.startsWith(u'[') && !name.startsWith(u';') &&
           !name.contains(u'=') && !holdsLineBreakOrNul(name);
}

bool IniDocument::isStorableValue(const QString& value)
{
    return !holdsLineBreakOrNul(value);
}

namespace {

// What tells one version of a file from the next without reading it.
struct Signature
{
    int error = ENOENT; // 0 when the file could be looked at
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;

    bool operator==(const Signature& other) const = default;
};

qint64 nanoseconds(const timespec& time)
{
    return static_cast<qint64>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

Signature signatureOf(const struct stat& info)
{
    Signature signature;
    signature.error = 0;
    signature.device = info.st_dev;
    signature.inode = info.st_ino;
    signature.mode = info.st_mode;
    signature.size = info.st_size;
    signature.modified = nanoseconds(info.st_mtim);
    signature.changed = nanoseconds(info.st_ctim);
    return signature;
}

Signature statSignature(const QByteArray& path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0) {
        Signature missing;
        missing.error = errno;
        return missing;
    }
    return signatureOf(info);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// File times advance in ticks of the kernel's clock, not in nanoseconds, so a file rewritten
// in place with as many bytes within one tick of our read keeps its signature. A signature
// this young is not trusted: the bytes are read again and compared. 50 ms is well above the
// coarsest tick of the local Linux file systems.
constexpr qint64 UntrustedAgeNs = 50'000'000;

bool isTooYoungToTrust(const Signature& signature)
{
    if (signature.error != 0)
        return false;
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - qMax(signature.modified, signature.changed) < UntrustedAgeNs;
}

ssize_t readSome(int fd, char* into, size_t room)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, room);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Reads a regular file whole; the signature comes from the open file, so it describes the
// bytes read even when the path is replaced meanwhile.
bool readRegularFile(const QByteArray& path, QByteArray* bytes, Signature* signature, int* error)
{
    // O_NONBLOCK: a FIFO in the file's place must not hang the program; it is refused below.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        *error = errno;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    QByteArray data(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        ssize_t got = 0;
        if (have < data.size()) {
            got = readSome(fd, data.data() + have, static_cast<size_t>(data.size() - have));
        } else {
            // The size fstat gave has been read: this read finds the end, or what the file
            // has grown by since.
            char more[4096];
            got = readSome(fd, more, sizeof more);
            if (got > 0)
                data.append(more, got);
        }
        if (got < 0) {
            *error = errno;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        have += got;
    }
    data.truncate(have);
    ::close(fd);
    *bytes = std::move(data);
    *signature = signatureOf(info);
    return true;
}

struct CachedFile
{
    QByteArray nativePath;
    bool loaded = false;
    Signature signature;
    bool trusted = false; // the signature is old enough to stand for the bytes
    QByteArray bytes;
    IniDocument document;
    QString error; // why the file cannot be read; empty when it was read or is missing
};

} // namespace

struct IniStore::Cache
{
    std::unordered_map<QString, CachedFile> files;

    CachedFile& fresh(const QString& file);
    void load(CachedFile& cached, const Signature& seen);
    void stored(CachedFile& cached, const QByteArray& bytes);
};

CachedFile& IniStore::Cache::fresh(const QString& file)
{
    auto found = files.find(file);
    if (found == files.end()) {
        found = files.emplace(file, CachedFile()).first;
        found->second.nativePath = QFile::encodeName(file);
    }
    CachedFile& cached = found->second;
    const Signature seen = statSignature(cached.nativePath);
    if (!cached.loaded || seen != cached.signature || !cached.trusted)
        load(cached, seen);
    return cached;
}

void IniStore::Cache::load(CachedFile& cached, const Signature& seen)
{
    cached.loaded = true;
    cached.signature = seen;
    cached.trusted = !isTooYoungToTrust(seen);
    cached.error.clear();
    QByteArray bytes;
    int error = seen.error;
    if (error == 0) {
        Signature read;
        if (readRegularFile(cached.nativePath, &bytes, &read, &error)) {
            cached.signature = read;
            cached.trusted = !isTooYoungToTrust(read);
        }
    }
    if (error != 0) {
        // A missing file is an empty document that a write creates; any other failure keeps
        // writes away from a file whose contents are unknown.
        if (error != ENOENT)
            cached.error = systemError(error);
        cached.bytes.clear();
        cached.document = IniDocument();
        return;
    }
    // A file touched but not changed keeps its parsed form.
    if (bytes != cached.bytes)
        cached.document = IniDocument(bytes);
    cached.bytes = bytes;
}

void IniStore::Cache::stored(CachedFile& cached, const QByteArray& bytes)
{
    const Signature now = statSignature(cached.nativePath);
    if (now.error != 0) {
        cached.loaded = false;
        return;
    }
    cached.signature = now;
    cached.trusted = !isTooYoungToTrust(now);
    cached.bytes = bytes;
    cached.document = IniDocument(bytes);
    cached.error.clear();
}

IniStore::IniStore() : m_cache(std::make_unique<Cache>()) {}

IniStore::~IniStore() = default;

QString IniStore::ReadIniValue(const QString& section, const QString& key, const QString& file)
{
    return m_cache->fresh(file).document.value(section, key);
}

IniStore::WriteResult IniStore::WriteIniValue(const QString& section, const QString& key,
                                              const QString& value, const QString& file)
{
    return edit(file, [&](IniDocument& document, QString&) {
        document.setValue(section, key, value);
        return true;
    });
}

IniStore::WriteResult IniStore::WriteIniSection(const QString& section, const QStringList& entries,
                                                const QString& file)
{
    return edit(file, [&](IniDocument& document, QString&) {
        document.replaceSection(section, entries);
        return true;
    });
}

IniStore::WriteResult
IniStore::edit(const QString& file,
               const std::function<bool(IniDocument& document, QString& error)>& change)
{
    WriteResult result;
    // The map's nodes stay put, so this reference survives a change that reads other files.
    CachedFile& cached = m_cache->fresh(file);
    if (!cached.error.isEmpty()) {
        result.error = cached.error;
        return result;
    }
    IniDocument document = cached.document;
    QString error;
    if (!change(document, error)) {
        result.error = error.isEmpty() ? QStringLiteral("The change was refused.") : error;
        return result;
    }
    if (!document.refusal().isEmpty()) {
        result.error = document.refusal();
        return result;
    }
    if (!document.isModified()) {
        result.written = true;
        return result;
    }
    // The replacing rename would go through on a file marked read-only, as only the
    // directory's permission counts for it; the user's marking is respected instead.
    if (cached.signature.error == 0 && ::access(cached.nativePath.constData(), W_OK) != 0) {
        result.error = systemError(errno);
        return result;
    }
    const QByteArray bytes = document.toBytes();
    const AtomicFile::Result written = AtomicFile::write(file, bytes);
    if (!written.written) {
        result.error = written.error;
        return result;
    }
    m_cache->stored(cached, bytes);
    result.written = true;
    return result;
}
