/*
 * Edits INI text in memory so that sections nobody changed come back out byte for byte. The source
 * is kept as given, with an index of each section's range in it; an edited or added section gets a
 * whole text of its own, which from then on stands in for that range. Reads and writes look the
 * section up by name first, then search or rebuild its lines, and toBytes() joins source ranges
 * and own texts in order. Names and values that cannot be stored are refused before their section
 * is touched. A writer returns false both for a refusal and for nothing to change; the reason for
 * the first refusal stays readable through refusal().
 */
#include "common/ini_document.h"

#include "common/ini_lines.h"
#include "common/ini_names.h"
#include "common/ini_section_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace IniText;

namespace {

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
    for (const QChar c : text) {
        if (traitOf(c.unicode()) == BreaksLine)
            return true;
    }
    return false;
}

// An empty result means the name can be stored; callers test for that instead of a separate flag.
QString sectionRefusal(const QString& section)
{
    if (IniDocument::isStorableSectionName(section))
        return {};
    return QStringLiteral("The section name \"%1\" cannot be stored: a section name must not "
                          "hold a line break or a NUL character.")
        .arg(printable(section));
}

// The key is checked before the value, so when both are bad the message is about the key. The
// value itself is never quoted, only the key it belongs to.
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

// A section's bytes live in one of two places: at begin to end in source while its textIndex is
// negative, or in texts at textIndex. The range in source is kept after an edit, because toBytes()
// needs it to know which bytes to leave out.
struct IniDocument::Data
{
    using Section = SectionIndex::Section;

    QByteArray source;
    SectionIndex index;
    std::vector<QByteArray> texts; // the sections edited or added, whole
    // The section a caller named last and its name's traits: saving a game's settings names
    // it six times in a row. Known again by the very same string data, which the copy kept
    // here keeps from changing.
    QString lastName;
    qsizetype lastIndex = -1;
    // Kept because a lookup without a refusal mask, as value() makes, may remember a name that a
    // writer must still refuse. A writer that then hits the remembered name gets its index
    // together with these traits and tests them itself.
    unsigned lastTraits = 0;
    // The first reason only; later refusals leave it as it is, and nothing in this class clears
    // it.
    QString refusal;
    // toBytes() returns the source and ignores texts while this is false, so every edit has to set
    // it.
    bool modified = false;
    // What setValues works out from its keys and values alone, kept for the next call with
    // equal lists: saving every game's settings makes one call per game with the same six
    // keys and values. Lists that share their data are known at once, others compared.
    struct Batch
    {
        static constexpr qsizetype MaxKeys = 16;
        QStringList keyNames;
        QStringList values;
        bool storable = false;                // every key and value storable, no two keys the same
        std::array<QByteArray, MaxKeys> keys; // folded
        std::array<bool, MaxKeys> asciiKey{}; // plain ASCII, so lowered bytes compare
        std::array<QByteArray, MaxKeys> stored; // each value as it goes after "="
        std::array<QByteArray, MaxKeys> lines;  // each "key=value" line, line end included
    };
    // Const and replaced whole, never changed in place, so copies of a document can share one
    // batch.
    std::shared_ptr<const Batch> batch;

    const Batch& batchFor(const QStringList& keyNames, const QStringList& values, qsizetype count);
    // The view points into source or into the section's own text, so it must not be used after
    // that section has been edited.
    QByteArrayView bytesOf(const Section& section) const;
    qsizetype find(const QString& name, NameKey& key, quint32* hash, unsigned* traits,
                   unsigned refused = 0);
    QByteArray& editableText(qsizetype sectionIndex);
    void setText(qsizetype sectionIndex, QByteArray&& text);
    void addSection(QStringView name, QByteArrayView key, quint32 hash, const QByteArray& body);
    void refuse(const QString& why);
};

QByteArrayView IniDocument::Data::bytesOf(const Section& section) const
{
    if (section.textIndex >= 0)
        return texts[static_cast<size_t>(section.textIndex)];
    return QByteArrayView(source).sliced(section.begin, section.end - section.begin);
}

// The first section of a name as a caller gives it; a name with refused traits is not
// searched for. key and hash are only filled in when the name is not the one found last.
qsizetype IniDocument::Data::find(const QString& name, NameKey& key, quint32* hash,
                                  unsigned* traits, unsigned refused)
{
    // This path leaves key and hash unfilled. That is enough because callers use them only to add
    // a section after a result of -1, which cannot come from here.
    if (lastIndex >= 0 && name.constData() == lastName.constData() &&
        name.size() == lastName.size()) {
        *traits = lastTraits;
        return lastIndex;
    }
    *traits = queryNameKey(name, key);
    // Here -1 does not mean that the section is missing, and hash stays unset. A caller that
    // passes a mask must test the traits before it adds a section.
    if (*traits & refused)
        return -1;
    *hash = hashName(key.view()).hash;
    const qsizetype found = index.find(source, key.view(), *hash);
    if (found >= 0) {
        // Only names that were found are remembered, so a missing section is searched for again
        // after it has been added. The remembered number relies on sections keeping their places
        // in index.sections. This runs for const readers too, so even value() writes to Data.
        lastName = name;
        lastIndex = found;
        lastTraits = *traits;
    }
    return found;
}

// The first edit copies the section out of source; later ones work on that copy. Offsets measured
// from the section's start hold for the copy as well, which lets setValue() find an entry first
// and call this afterwards. The reference lasts only until another text is pushed, as the vector
// may then move its elements.
QByteArray& IniDocument::Data::editableText(qsizetype sectionIndex)
{
    Section& section = index.sections[static_cast<size_t>(sectionIndex)];
    if (section.textIndex < 0) {
        texts.push_back(bytesOf(section).toByteArray());
        section.textIndex = static_cast<qint32>(texts.size() - 1);
    }
    return texts[static_cast<size_t>(section.textIndex)];
}

const IniDocument::Data::Batch&
IniDocument::Data::batchFor(const QStringList& keyNames, const QStringList& values, qsizetype count)
{
    // count need not be compared: setValues() derives it from the two lists, so equal lists bring
    // an equal count.
    if (batch && batch->keyNames == keyNames && batch->values == values)
        return *batch;
    auto made = std::make_shared<Batch>();
    made->keyNames = keyNames;
    made->values = values;
    made->storable = true;
    // The arrays have room for MaxKeys entries, so the caller has to turn away longer lists before
    // calling. After a bad key or value the remaining slots stay empty, and the batch may be used
    // only if storable is true. An unstorable batch is kept too, so the same lists are not
    // examined again.
    for (qsizetype i = 0; i < count && made->storable; ++i) {
        NameKey key;
        if ((queryNameKey(keyNames.at(i), key) & KeyRefused) ||
            !IniDocument::isStorableValue(values.at(i))) {
            made->storable = false;
            break;
        }
        made->keys[i] = key.view().toByteArray();
        made->asciiKey[i] = isAscii(key.view());
        for (qsizetype j = 0; j < i; ++j) {
            // Compared in folded form, so two spellings that fold to the same key count as a
            // duplicate and send setValues() to its single calls.
            if (made->keys[j] == made->keys[i])
                made->storable = false;
        }
        Bytes stored;
        appendStoredValue(values.at(i), stored);
        made->stored[i] = viewOf(stored).toByteArray();
        appendEntryLine(keyNames.at(i), values.at(i), made->lines[i]);
    }
    batch = std::move(made);
    return *batch;
}

// Takes a finished text, which spares the copy of the old bytes that editableText() would make
// first. The text must hold the whole section, header line included.
void IniDocument::Data::setText(qsizetype sectionIndex, QByteArray&& text)
{
    Section& section = index.sections[static_cast<size_t>(sectionIndex)];
    if (section.textIndex >= 0) {
        texts[static_cast<size_t>(section.textIndex)] = std::move(text);
        return;
    }
    texts.push_back(std::move(text));
    section.textIndex = static_cast<qint32>(texts.size() - 1);
}

// The body must consist of complete entry lines or be empty. key and hash must come from a lookup
// of the same name that returned -1 without refusing it. Blanks around the name are dropped, so "
// KOF " gets the header "[KOF]".
void IniDocument::Data::addSection(QStringView name, QByteArrayView key, quint32 hash,
                                   const QByteArray& body)
{
    Bytes header;
    header.append('[');
    appendUtf8(trimmedBlanks(name), header);
    header.append(']');
    header.append(CrLf, 2);
    QByteArray text;
    text.reserve(header.size() + body.size());
    text.append(header.constData(), header.size());
    text.append(body);
    texts.push_back(std::move(text));
    // The position given is the end of source, as an added section replaces none of its bytes.
    index.add(key, hash, source.size(), static_cast<qint32>(texts.size() - 1));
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
    d->index.startScan(d->source);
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

// Swapping hands this document's former contents to other, which releases them when it is
// destroyed or assigned. Nothing is allocated, so this can be noexcept, unlike the move
// constructor.
IniDocument& IniDocument::operator=(IniDocument&& other) noexcept
{
    std::swap(d, other.d);
    return *this;
}

QByteArray IniDocument::toBytes() const
{
    if (!d->modified)
        return d->source;
    const QByteArrayView source(d->source);
    qsizetype total = source.size();
    for (const Data::Section& section : d->index.sections) {
        // The 2 leaves room for a CR LF that may have to go before an added section. With a source
        // of 100 bytes and a section of 20 edited to 25, the reserve is 100 + 25 - 20 + 2 = 107.
        if (section.textIndex >= 0)
            total += d->bytesOf(section).size() - (section.end - section.begin) + 2;
    }
    QByteArray out;
    out.reserve(total);
    qsizetype at = 0;
    for (const Data::Section& section : d->index.sections) {
        // The first added section flushes what is left of source; for the following ones at
        // already equals its size and nothing more is copied. This relies on added sections
        // standing behind all sections of the file in the index.
        if (section.added) {
            out.append(source.sliced(at));
            at = source.size();
            // A file that ends in the middle of its last line gets that line ended before the
            // new section starts; an empty file (or one holding just the BOM) gets no line.
            if (!out.isEmpty() && out != Bom && !isLineEnd(out.back()))
                out.append(CrLf);
        } else {
            // Also carries over bytes that belong to no section, such as those before the first
            // header. For a section at 40 to 60, bytes up to 40 are copied, then the section's
            // current text, and copying resumes at 60.
            out.append(source.sliced(at, section.begin - at));
            at = section.end;
        }
        out.append(d->bytesOf(section));
    }
    out.append(source.sliced(at));
    return out;
}

// A missing section, a missing key and an empty value can all give an empty string; only found
// tells the first two from the third.
QString IniDocument::value(const QString& section, const QString& key, bool* found) const
{
    if (found)
        *found = false;
    NameKey sectionKey;
    quint32 hash = 0;
    unsigned traits = 0;
    const qsizetype index = d->find(section, sectionKey, &hash, &traits);
    if (index < 0)
        return {};
    const QByteArrayView text = d->bytesOf(d->index.sections[static_cast<size_t>(index)]);
    NameKey entryKey;
    Entry entry;
    if ((queryNameKey(key, entryKey) & BreaksLine) || !findEntry(text, entryKey.view(), &entry))
        return {};
    if (found)
        *found = true;
    return readValue(text.sliced(entry.valueBegin, entry.valueEnd - entry.valueBegin));
}

// Returns true only if the document changed. Setting a value that the entry already holds returns
// false, leaves the section's bytes alone and records no refusal.
bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    NameKey sectionKey;
    NameKey entryKey;
    quint32 hash = 0;
    unsigned sectionTraits = 0;
    const qsizetype index = d->find(section, sectionKey, &hash, &sectionTraits, SectionRefused);
    if ((sectionTraits & SectionRefused) || (queryNameKey(key, entryKey) & KeyRefused) ||
        !isStorableValue(value)) {
        const QString why = sectionRefusal(section);
        d->refuse(why.isEmpty() ? entryRefusal(key, value) : why);
        return false;
    }
    if (index < 0) {
        QByteArray line;
        appendEntryLine(key, value, line);
        d->addSection(section, sectionKey.view(), hash, line);
        d->modified = true;
        return true;
    }
    const QByteArrayView text = d->bytesOf(d->index.sections[static_cast<size_t>(index)]);
    Entry entry;
    if (findEntry(text, entryKey.view(), &entry)) {
        const qsizetype storedSize = entry.valueEnd - entry.valueBegin;
        if (holdsValue(text.sliced(entry.valueBegin, storedSize), value))
            return false;
        Bytes stored;
        appendStoredValue(value, stored);
        // Only the bytes of the value are replaced, so the key's spelling, the blanks around "="
        // and the line end stay as they were.
        d->editableText(index).replace(entry.valueBegin, storedSize, viewOf(stored));
    } else {
        const Line insertAfter = lastEntryLine(text);
        QByteArray line;
        // The line can lack its end when the section runs to the end of the file; without this the
        // new key would be glued to the previous value.
        if (!hasLineEnd(insertAfter))
            line.append(CrLf);
        appendEntryLine(key, value, line);
        d->editableText(index).insert(insertAfter.end, line);
    }
    d->modified = true;
    return true;
}

// The result is true if at least one value changed. When the work falls back to single calls, the
// pairs that can be stored are stored even if others are refused, unlike replaceSection(), which
// stores all or nothing. An empty list does nothing and does not create the section.
bool IniDocument::setValues(const QString& section, const QStringList& keys,
                            const QStringList& values)
{
    Q_ASSERT(keys.size() == values.size());
    // In builds without assertions, surplus items of the longer list are ignored.
    const qsizetype count = qMin(keys.size(), values.size());
    constexpr qsizetype MaxKeys = Data::Batch::MaxKeys;
    // What a single call refuses, and two keys that are one, are rare enough to be left to
    // the single calls, which then give the same result by definition.
    const auto oneByOne = [&] {
        bool changed = false;
        for (qsizetype i = 0; i < count; ++i)
            changed |= setValue(section, keys.at(i), values.at(i));
        return changed;
    };
    if (count == 0)
        return false;
    if (count > MaxKeys)
        return oneByOne();
    NameKey sectionKey;
    quint32 hash = 0;
    unsigned sectionTraits = 0;
    const qsizetype index = d->find(section, sectionKey, &hash, &sectionTraits, SectionRefused);
    if (sectionTraits & SectionRefused)
        return oneByOne();
    const Data::Batch& batch = d->batchFor(keys, values, count);
    if (!batch.storable)
        return oneByOne();
    if (index < 0) {
        QByteArray body;
        for (qsizetype i = 0; i < count; ++i)
            body.append(batch.lines[i]);
        d->addSection(section, sectionKey.view(), hash, body);
        d->modified = true;
        return true;
    }

    // One pass over the section's lines: the first entry of each key, and the last entry,
    // after which single calls would add the missing keys one after the other.
    const QByteArrayView text = d->bytesOf(d->index.sections[static_cast<size_t>(index)]);
    const char* data = text.data();
    const qsizetype size = text.size();
    std::array<Entry, MaxKeys> entries;
    std::array<bool, MaxKeys> found{};
    qsizetype missing = count;
    // Starts as the header line, so in a section without entries the missing keys go right below
    // the header.
    Line last = lineAt(text, 0);
    // The keys mostly stand in the order they are given: each line is tried first against
    // the key after the one found last, in place, before its name is taken out and compared
    // with every key.
    qsizetype expected = 0;
    const auto record = [&](qsizetype i, qsizetype stop, qsizetype contentEnd) {
        Entry& entry = entries[i];
        entry.valueBegin = stop + 1;
        entry.valueEnd = contentEnd;
        while (entry.valueBegin < entry.valueEnd && isBlank(data[entry.valueBegin]))
            ++entry.valueBegin;
        while (entry.valueEnd > entry.valueBegin && isBlank(data[entry.valueEnd - 1]))
            --entry.valueEnd;
        found[i] = true;
        --missing;
        // Wraps to the first key after the last one. With keys A, B, C, finding B makes C the next
        // guess, and finding C makes it A again.
        expected = i + 1 < count ? i + 1 : 0;
    };
    // The pass goes on after every key has been found, because last must still reach the section's
    // final entry.
    for (qsizetype at = last.end; at < size;) {
        qsizetype first = at;
        while (first < size && isBlank(data[first]))
            ++first;
        if (missing > 0 && !found[expected] && batch.asciiKey[expected]) {
            const qsizetype stop = plainKeyEnd(data, first, size, batch.keys[expected]);
            if (stop >= 0) {
                const qsizetype contentEnd = lineEndFrom(data, stop, size);
                const qsizetype next = afterLineEnd(data, contentEnd, size);
                last = {at, contentEnd, next};
                record(expected, stop, contentEnd);
                at = next;
                continue;
            }
        }
        const qsizetype stop = firstOf<'=', '\r', '\n'>(data, first, size);
        const bool isEntry = stop < size && data[stop] == '=' && data[first] != ';';
        const qsizetype contentEnd = isEntry ? lineEndFrom(data, stop, size) : stop;
        const qsizetype next = afterLineEnd(data, contentEnd, size);
        if (isEntry) {
            last = {at, contentEnd, next};
            const QByteArrayView name = trimmed(text.sliced(first, stop - first));
            const bool ascii = isAscii(name);
            // Skipping keys already found makes the first of several equal entries the one that is
            // edited; the later ones stay as they are.
            for (qsizetype i = 0; missing > 0 && i < count; ++i) {
                const QByteArrayView key = batch.keys[i];
                if (!found[i] && (ascii ? sameKey(name, key) : hasKey(name, key))) {
                    record(i, stop, contentEnd);
                    break;
                }
            }
        }
        at = next;
    }

    std::array<qsizetype, MaxKeys> changed;
    qsizetype changedCount = 0;
    QByteArray added;
    for (qsizetype i = 0; i < count; ++i) {
        if (found[i]) {
            const Entry& entry = entries[i];
            if (!holdsValue(text.sliced(entry.valueBegin, entry.valueEnd - entry.valueBegin),
                            values.at(i)))
                changed[changedCount++] = i;
        } else {
            if (added.isEmpty() && !hasLineEnd(last))
                added.append(CrLf);
            added.append(batch.lines[i]);
        }
    }
    if (changedCount == 0 && added.isEmpty())
        return false;
    // The copy below runs from front to back, but changed is in the order of the caller's keys. If
    // B is given before A and the file has A first, the list 0, 1 becomes 1, 0. Only the first
    // changedCount slots are filled, so the sort must stop there.
    std::sort(changed.begin(), changed.begin() + changedCount, [&](qsizetype a, qsizetype b) {
        return entries[a].valueBegin < entries[b].valueBegin;
    });
    // Sized exactly and copied into: this runs once per game when every game is saved.
    qsizetype editedSize = size + added.size();
    for (qsizetype c = 0; c < changedCount; ++c) {
        const Entry& entry = entries[changed[c]];
        // Example: a section of 40 bytes, 10 bytes of added lines and a value that grows from 1
        // byte to 3 make 40 + 10 + 3 - 1 = 52.
        editedSize += batch.stored[changed[c]].size() - (entry.valueEnd - entry.valueBegin);
    }
    QByteArray edited(editedSize, Qt::Uninitialized);
    char* to = edited.data();
    const auto copy = [&to](QByteArrayView bytes) {
        if (!bytes.isEmpty())
            std::memcpy(to, bytes.data(), static_cast<size_t>(bytes.size()));
        to += bytes.size();
    };
    qsizetype at = 0;
    for (qsizetype c = 0; c < changedCount; ++c) {
        const Entry& entry = entries[changed[c]];
        copy(text.sliced(at, entry.valueBegin - at));
        copy(batch.stored[changed[c]]);
        at = entry.valueEnd;
    }
    // at cannot be beyond last.end, since each changed value lies in the last entry's line or an
    // earlier one. The added lines therefore follow the last entry and precede whatever comes
    // after it in the section.
    copy(text.sliced(at, last.end - at));
    copy(added);
    copy(text.sliced(last.end));
    Q_ASSERT(to == edited.constData() + edited.size());
    d->setText(index, std::move(edited));
    d->modified = true;
    return true;
}

// Everything between the header and the blank lines at the section's end is replaced, comments
// included. All entries are checked and the body is built before the document is touched, so one
// bad entry leaves the section as it was. Keys given twice are written twice.
bool IniDocument::replaceSection(const QString& section, const QStringList& entries)
{
    QString why = sectionRefusal(section);
    QByteArray body;
    for (qsizetype i = 0; why.isEmpty() && i < entries.size(); ++i) {
        const QString& item = entries.at(i);
        // The first "=" separates key and value, so "K=a=b" gives the key "K" and the value "a=b".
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
            appendEntryLine(key, value, body);
    }
    if (!why.isEmpty()) {
        d->refuse(why);
        return false;
    }
    NameKey sectionKey;
    quint32 hash = 0;
    unsigned traits = 0;
    const qsizetype index = d->find(section, sectionKey, &hash, &traits);
    // The section is added even when entries is empty, as a header with nothing below it.
    if (index < 0) {
        d->addSection(section, sectionKey.view(), hash, body);
        d->modified = true;
        return true;
    }
    const QByteArrayView text = d->bytesOf(d->index.sections[static_cast<size_t>(index)]);
    const Line header = lineAt(text, 0);
    // Finds where the final run of blank lines starts, so that the spacing before the next section
    // survives. In "[A]", "X=1" and two empty lines, all ended by CR LF, the header ends at 5 and
    // the entry at 10; the first empty line sets blankTail to 10 and the second leaves it there.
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
    // Without this, blankTail could still point at blank lines in the middle of the section, and
    // the old entries after them would be kept.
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
    d->editableText(index) = replaced;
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

// True only for an unedited section of the source with more bytes behind it. A section that
// reaches the last byte counts as not ended, as does one that is missing, edited or added.
bool IniDocument::hasSectionEnded(const QString& section) const
{
    NameKey key;
    quint32 hash = 0;
    unsigned traits = 0;
    const qsizetype index = d->find(section, key, &hash, &traits);
    if (index < 0)
        return false;
    const Data::Section& found = d->index.sections[static_cast<size_t>(index)];
    return !found.added && found.textIndex < 0 && found.end < d->source.size();
}

bool IniDocument::isStorableSectionName(const QString& section)
{
    return !(nameTraits(section) & SectionRefused);
}

// Compares the folded names that lookups use and ignores the traits, so names that could not be
// stored can be compared too.
bool IniDocument::isSameSectionName(const QString& name, const QString& other)
{
    NameKey key;
    NameKey otherKey;
    queryNameKey(name, key);
    queryNameKey(other, otherKey);
    return key.view() == otherKey.view();
}

bool IniDocument::isStorableKey(const QString& key)
{
    return !(nameTraits(key) & KeyRefused);
}

// Less strict than the rule for keys: "=" and a leading ";" or "[" are allowed, because they stand
// behind the "=" that ends the key.
bool IniDocument::isStorableValue(const QString& value)
{
    return !holdsLineBreakOrNul(value);
}
