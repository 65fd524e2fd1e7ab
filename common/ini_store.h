#pragma once

#include "common/ini_document.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The file-backed store. Reads see hand edits made while the program runs: the parsed file is
// kept and parsed again only when the file's size, modification time, inode or change time
// differ. Writes go through AtomicFile, so a failed write leaves the file as it was.
//
// A read of a large file that is not kept yet looks at its first bytes alone when the section
// asked for ends within them: start-up reads the directories, which come first, without
// waiting for a file that holds every game's settings. A section past them is searched for in
// one pass over the file, which keeps only that section; the sections found so are kept with
// the first bytes, for as long as the file's stamp stays. Only a write reads the file whole.
class IniStore
{
public:
    struct WriteResult
    {
        bool written = false; // true also when nothing needed to change
        QString error;        // why the file could not be written
    };

    IniStore();
    ~IniStore();

    // The empty text when the file, the section or the key is missing, or the file cannot
    // be read.
    QString ReadIniValue(const QString& section, const QString& key, const QString& file);
    // Several keys of one section, as one look at the file: what ReadIniValue gives for each.
    QStringList readIniValues(const QString& section, const QStringList& keys, const QString& file);
    WriteResult WriteIniValue(const QString& section, const QString& key, const QString& value,
                              const QString& file);
    // entries: "key=value" items, as many as the section is to hold.
    WriteResult WriteIniSection(const QString& section, const QStringList& entries,
                                const QString& file);

    // Applies several edits to the file and writes it once, for commands that change many
    // sections at a time. The edit returns false to refuse (error then says why); a refused
    // setValue or replaceSection inside it refuses the whole edit. Nothing is written when
    // the edit changes nothing.
    WriteResult edit(const QString& file,
                     const std::function<bool(IniDocument& document, QString& error)>& change);

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};
