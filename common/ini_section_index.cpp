#include "common/ini_section_index.h"

#include "common/ini_lines.h"
#include "common/ini_names.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace IniText {
namespace {

// At most two thirds full: a probe then ends after two or three buckets, mostly within one
// cache line.
size_t bucketCountFor(size_t sectionCount)
{
    return std::bit_ceil(qMax<size_t>(64, sectionCount + sectionCount / 2 + 1));
}

} // namespace

void SectionIndex::startScan(QByteArrayView source)
{
    contentStart = source.startsWith(Bom) ? BomSize : 0;
    scanFrom = contentStart;
    // A section takes some 90 bytes in a NEO.INI: sized so, neither grows often. The room
    // reserved but not touched costs no memory.
    sections.reserve(static_cast<size_t>(source.size() / 64) + 16);
    // The table starts at the size of one batch of headers: a lookup near the top of a large
    // file reads no further. Once the search goes on, it takes the size the file suggests.
    expectedSections = static_cast<size_t>(source.size() / 96);
    buckets.assign(bucketCountFor(qMin<size_t>(expectedSections, ScanBatch)), Bucket());
}

// Finds the next few hundred headers, keeps the first section of each name (a later one's
// bytes stay, as part of the gap after the section before) and indexes them. Headers are
// gathered first and indexed after, a bucket fetched well before it is needed: the table
// of a large file is larger than the caches. Returns false when source was done already.
bool SectionIndex::scanMore(QByteArrayView source)
{
    if (scanFrom < 0)
        return false;
    constexpr size_t Batch = ScanBatch;
    const char* data = source.data();
    const qsizetype size = source.size();
    const size_t batchBegin = sections.size();
    Bytes folded;
    qsizetype at = scanFrom;
    while (sections.size() - batchBegin < Batch) {
        HeaderLine header;
        if (nextHeader(data, at, size, contentStart, true, anyHeader, &header) !=
            HeaderScan::Found) {
            at = -1;
            break;
        }
        const qsizetype lineBegin = header.lineBegin;
        const qsizetype bracket = header.bracket;
        const qsizetype close = header.close;

        if (sections.size() > batchBegin || lastOpen)
            sections.back().end = lineBegin;
        lastOpen = false;
        const QByteArrayView name =
            trimmed(QByteArrayView(data + bracket + 1, close - bracket - 1));
        const HashedName hashed = hashName(name);
        Section section;
        section.begin = lineBegin;
        section.end = size;
        section.hash = hashed.hash;
        if (!hashed.ascii) {
            fileNameKey(name, folded);
            section.hash = hashName(viewOf(folded)).hash;
            keys.emplace_back(folded.constData(), folded.size());
            section.keyIndex = static_cast<qint32>(keys.size() - 1);
        }
        sections.push_back(section);
    }
    scanFrom = at;
    lastOpen = false;

    const size_t count = sections.size();
    if (count + count / 2 >= buckets.size())
        rehash(bucketCountFor(qMax(2 * count, expectedSections)), batchBegin);
    const size_t mask = buckets.size() - 1;
    constexpr size_t Ahead = 16;
    size_t kept = batchBegin;
    for (size_t i = batchBegin; i < count; ++i) {
        if (i + Ahead < count)
            __builtin_prefetch(&buckets[sections[i + Ahead].hash & mask], 1);
        const Section section = sections[i];
        size_t bucket = section.hash & mask;
        bool duplicate = false;
        for (; buckets[bucket].section >= 0; bucket = (bucket + 1) & mask) {
            if (buckets[bucket].hash == section.hash &&
                sameKey(keyOf(source, sections[static_cast<size_t>(buckets[bucket].section)]),
                        keyOf(source, section))) {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            continue;
        if (kept != i)
            sections[kept] = section;
        buckets[bucket] = {section.hash, static_cast<qint32>(kept)};
        ++kept;
        lastOpen = scanFrom >= 0 && i + 1 == count;
    }
    sections.resize(kept);
    if (scanFrom < 0 && sections.capacity() > 2 * sections.size() + 1024)
        sections.shrink_to_fit();
    return true;
}

void SectionIndex::rehash(size_t bucketCount, size_t indexedCount)
{
    buckets.assign(bucketCount, Bucket());
    const size_t mask = buckets.size() - 1;
    for (size_t i = 0; i < indexedCount; ++i) {
        size_t bucket = sections[i].hash & mask;
        while (buckets[bucket].section >= 0)
            bucket = (bucket + 1) & mask;
        buckets[bucket] = {sections[i].hash, static_cast<qint32>(i)};
    }
}

QByteArrayView SectionIndex::keyOf(QByteArrayView source, const Section& section) const
{
    if (section.keyIndex >= 0)
        return keys[static_cast<size_t>(section.keyIndex)];
    return headerName(QByteArrayView(source).sliced(section.begin, section.end - section.begin));
}

// The first section of that name, its end known; -1 only once all of source was searched.
qsizetype SectionIndex::find(QByteArrayView source, QByteArrayView key, quint32 hash)
{
    for (;;) {
        const size_t mask = buckets.size() - 1;
        for (size_t bucket = hash & mask; !buckets.empty() && buckets[bucket].section >= 0;
             bucket = (bucket + 1) & mask) {
            const Bucket& candidate = buckets[bucket];
            if (candidate.hash != hash ||
                !hasKey(source, sections[static_cast<size_t>(candidate.section)], key))
                continue;
            const qsizetype found = candidate.section;
            if (lastOpen && found + 1 == static_cast<qsizetype>(sections.size()))
                scanMore(source);
            return found;
        }
        if (!scanMore(source))
            return -1;
    }
}

// Whether the section's name has key, which is folded: a plain ASCII header is compared in
// place, with no copy of its name.
bool SectionIndex::hasKey(QByteArrayView source, const Section& section, QByteArrayView key) const
{
    if (section.keyIndex >= 0)
        return keys[static_cast<size_t>(section.keyIndex)] == key;
    const char* text = source.data() + section.begin;
    const qsizetype size = section.end - section.begin;
    qsizetype at = 0;
    while (text[at] != '[')
        ++at;
    ++at;
    while (at < size && isBlank(text[at]))
        ++at;
    if (size - at < key.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (isLineEnd(text[at + i]) || asciiLower(text[at + i]) != key[i])
            return false;
    }
    at += key.size();
    while (at < size && isBlank(text[at]))
        ++at;
    if (at == size || text[at] != ']')
        return false;
    // The name ends at the line's last "]": one further on would make it longer. Mostly the
    // line ends right after it.
    ++at;
    return at == size || isLineEnd(text[at]) ||
           lastCloseBracket(text, at, lineEndFrom(text, at, size)) < 0;
}

qsizetype SectionIndex::add(QByteArrayView key, quint32 hash, qsizetype sourceSize,
                            qint32 textIndex)
{
    keys.push_back(key.toByteArray());
    Section section;
    section.begin = sourceSize;
    section.end = sourceSize;
    section.keyIndex = static_cast<qint32>(keys.size() - 1);
    section.textIndex = textIndex;
    section.hash = hash;
    section.added = true;
    // Only a name missing from all of source is added, so the scan is done and the added
    // sections stay after the ones found.
    Q_ASSERT(scanFrom < 0);
    sections.push_back(section);
    const size_t count = sections.size();
    if (count + count / 2 >= buckets.size())
        rehash(bucketCountFor(2 * count), count - 1);
    const size_t mask = buckets.size() - 1;
    size_t bucket = hash & mask;
    while (buckets[bucket].section >= 0)
        bucket = (bucket + 1) & mask;
    buckets[bucket] = {hash, static_cast<qint32>(count - 1)};
    return static_cast<qsizetype>(count - 1);
}

} // namespace IniText
