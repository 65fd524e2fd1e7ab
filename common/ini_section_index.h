#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// Where the sections of a NEO.INI's text are, found by name through a hash table. Headers are
// found as lookups need them: the first section of a name is the one that counts, so a lookup
// can stop at the first match, and only a name that is missing needs the whole text. The
// index does not keep the text; each call that reads it is given the same source bytes.
namespace IniText {

struct SectionIndex
{
    // Plain data, so that a file of 100,000 sections is parsed and copied without a
    // constructor per section; what few sections own goes in the vectors below.
    struct Section
    {
        // The section's bytes in source, from its header line up to the next header of any
        // name (a later section of the same name is not part of it).
        qsizetype begin = 0;
        qsizetype end = 0;
        // Into keys, for a name that is not plain ASCII; a plain one is its own key and is
        // taken from the header when needed.
        qint32 keyIndex = -1;
        qint32 textIndex = -1; // into the document's edited texts, once edited or added
        quint32 hash = 0;
        bool added = false; // not in source at all; goes at the end of the file
    };

    // File order, the added sections last. Only the first section of each name has a place
    // here; the bytes between two places are kept as they are.
    std::vector<Section> sections;
    std::vector<QByteArray> keys;

    void startScan(QByteArrayView source);
    // Finds the next few hundred headers; false when source was done already.
    bool scanMore(QByteArrayView source);
    // The first section of that name (its folded key and hashName's hash), its end known;
    // -1 only once all of source was searched.
    qsizetype find(QByteArrayView source, QByteArrayView key, quint32 hash);
    // A section missing from all of source, added after the others; its index.
    qsizetype add(QByteArrayView key, quint32 hash, qsizetype sourceSize, qint32 textIndex);
    QByteArrayView keyOf(QByteArrayView source, const Section& section) const;

private:
    struct Bucket
    {
        quint32 hash = 0;
        qint32 section = -1; // -1: free
    };

    void rehash(size_t bucketCount, size_t indexedCount);
    bool hasKey(QByteArrayView source, const Section& section, QByteArrayView key) const;

    // Open addressing, linear probing. The hash is kept in the bucket, so a probe past a
    // section of another name does not reach into sections.
    std::vector<Bucket> buckets;
    // scanFrom is where the search goes on, -1 once source is done; while it goes on, the
    // last section found may reach further than its tentative end (the end of source) when
    // lastOpen.
    static constexpr size_t ScanBatch = 512; // headers found per search step
    size_t expectedSections = 0;             // as many as the file's size suggests
    qsizetype contentStart = 0;              // after the BOM
    qsizetype scanFrom = -1;
    bool lastOpen = false;
};

} // namespace IniText
