#include "common/ini_store.h"

#include "common/ini_names.h"
#include "common/ini_section_scan.h"
#include "platform/atomic_file.h"
#include "platform/file_stamp.h"
#include "platform/parallel.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {

struct CachedFile
{
    QByteArray nativePath;
    bool loaded = false;
    FileStamp stamp;
    bool trusted = false; // the stamp is old enough to stand for the bytes
    QByteArray bytes;
    IniDocument document;
    bool partial = false; // bytes and document hold only the file's first bytes
    QString error;        // why the file cannot be read; empty when it was read or is missing
    // While partial: the sections asked for that the first bytes do not hold, each as a
    // document of its own bytes (empty for one the file lacks), by the name asked for. They
    // belong to the version of the file that stamp describes, and go with it.
    std::unordered_map<QString, IniDocument> sections;
};

// How much of a large file a read looks at first; NEO.INI starts with the directories.
constexpr qsizetype HeadBytes = 64 * 1024;
// A player going through a large list keeps this many games' sections at most; the sections
// are small, and a new one is found again in one pass over the file.
constexpr size_t KeptSections = 4096;

} // namespace

struct IniStore::Cache
{
    std::unordered_map<QString, CachedFile> files;

    CachedFile& entry(const QString& file);
    // The file as it is now, whole: for writes.
    CachedFile& fresh(const QString& file);
    // What section reads as in the file as it is now: the whole file, its beginning when that
    // holds section, or section alone.
    const IniDocument& documentFor(const QString& file, const QString& section);
    void load(CachedFile& cached, const FileStamp& seen, qsizetype limit = -1);
    // Section searched for in the file, when it is still the version of cached's first bytes;
    // false when it is not, or cannot be read.
    static bool readSection(const CachedFile& cached, const QString& section,
                            IniDocument* document);
    void stored(CachedFile& cached, const QByteArray& bytes);
};

CachedFile& IniStore::Cache::entry(const QString& file)
{
    auto found = files.find(file);
    if (found == files.end()) {
        found = files.emplace(file, CachedFile()).first;
        found->second.nativePath = QFile::encodeName(file);
    }
    return found->second;
}

CachedFile& IniStore::Cache::fresh(const QString& file)
{
    CachedFile& cached = entry(file);
    const FileStamp seen = FileStamp::ofPath(cached.nativePath);
    if (!cached.loaded || seen != cached.stamp || !cached.trusted || cached.partial)
        load(cached, seen);
    return cached;
}

const IniDocument& IniStore::Cache::documentFor(const QString& file, const QString& section)
{
    CachedFile& cached = entry(file);
    const FileStamp seen = FileStamp::ofPath(cached.nativePath);
    if (!cached.loaded || seen != cached.stamp || !cached.trusted)
        load(cached, seen, HeadBytes);
    if (!cached.partial || cached.document.hasSectionEnded(section))
        return cached.document;
    const auto kept = cached.sections.find(section);
    if (kept != cached.sections.end())
        return kept->second;
    IniDocument document;
    if (!readSection(cached, section, &document)) {
        load(cached, seen);
        return cached.document;
    }
    if (cached.sections.size() >= KeptSections)
        cached.sections.clear();
    return cached.sections.emplace(section, std::move(document)).first->second;
}

bool IniStore::Cache::readSection(const CachedFile& cached, const QString& section,
                                  IniDocument* document)
{
    FileStamp opened;
    int error = 0;
    const int fd = openRegularFile(cached.nativePath, &opened, &error);
    if (fd < 0)
        return false;
    QByteArray text;
    IniText::SectionSearch search = IniText::SectionSearch::Failed;
    if (opened == cached.stamp) {
        IniText::NameKey key;
        IniText::queryNameKey(section, key);
        // Parts of a few megabytes each, on as many threads as the machine can spare.
        const int parts =
            static_cast<int>(Parallel::threadsFor(static_cast<size_t>(opened.size), 4 << 20));
        search = IniText::findSectionAt(
            key.view(),
            [fd](qint64 offset, char* into, qsizetype room) {
                return readFromFileAt(fd, offset, into, room);
            },
            opened.size, parts, &text);
    }
    ::close(fd);
    if (search == IniText::SectionSearch::Failed)
        return false;
    *document = IniDocument(text);
    return true;
}

void IniStore::Cache::load(CachedFile& cached, const FileStamp& seen, qsizetype limit)
{
    // Read again only because its times were too young to trust: parsed again only if it
    // did change.
    const bool confirming = cached.loaded && seen == cached.stamp;
    cached.loaded = true;
    cached.stamp = seen;
    cached.trusted = !seen.isTooYoungToTrust();
    cached.error.clear();
    cached.partial = false;
    cached.sections.clear();
    QByteArray bytes;
    int error = seen.error;
    if (error == 0) {
        FileStamp read;
        bool whole = true;
        if (readRegularFile(cached.nativePath, &bytes, &read, &error, limit, &whole)) {
            cached.stamp = read;
            cached.trusted = !read.isTooYoungToTrust();
            cached.partial = !whole;
        }
    }
    if (error != 0) {
        // A missing file is an empty document that a write creates; any other failure keeps
        // writes away from a file whose contents are unknown.
        if (error != ENOENT)
            cached.error = systemErrorText(error);
        cached.bytes.clear();
        cached.document = IniDocument();
        return;
    }
    if (!confirming || bytes != cached.bytes)
        cached.document = IniDocument(bytes);
    cached.bytes = bytes;
}

void IniStore::Cache::stored(CachedFile& cached, const QByteArray& bytes)
{
    const FileStamp now = FileStamp::ofPath(cached.nativePath);
    if (now.error != 0) {
        cached.loaded = false;
        return;
    }
    cached.stamp = now;
    cached.trusted = !now.isTooYoungToTrust();
    cached.bytes = bytes;
    cached.document = IniDocument(bytes);
    cached.partial = false;
    cached.sections.clear();
    cached.error.clear();
}

IniStore::IniStore() : m_cache(std::make_unique<Cache>()) {}

IniStore::~IniStore() = default;

QString IniStore::ReadIniValue(const QString& section, const QString& key, const QString& file)
{
    return m_cache->documentFor(file, section).value(section, key);
}

QStringList IniStore::readIniValues(const QString& section, const QStringList& keys,
                                    const QString& file)
{
    const IniDocument& document = m_cache->documentFor(file, section);
    QStringList values;
    values.reserve(keys.size());
    for (const QString& key : keys)
        values.append(document.value(section, key));
    return values;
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
    if (cached.stamp.error == 0 && ::access(cached.nativePath.constData(), W_OK) != 0) {
        result.error = systemErrorText(errno);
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