#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// NEO.INI, the program's settings file, in the Windows profile-file form: "[section]" lines,
// "key=value" entries, ";" comments. Names match ignoring case; every byte of a line that an
// edit does not change stays as it was, so a file edited by hand or elsewhere is never damaged.
//
// Lines end with CR LF, LF or a lone CR; lines this class writes end with CR LF. Names and
// values are UTF-8. A header's name ends at the last "]" of its line, so "[GAME (U) [!]]" is
// the section "GAME (U) [!]", and the rest of the line is ignored. Of several sections of one
// name only the first counts, and within it only the first key of a name; the later ones are
// kept in the file but never read or changed.
//
// The file is searched for headers only as far as lookups need, so that the first read of a
// large file costs no more than finding its section; even a const call may search further.
// One thread at a time, as the program has one.
class IniDocument
{
public:
    IniDocument();
    explicit IniDocument(const QByteArray& contents);
    ~IniDocument();
    IniDocument(const IniDocument& other);
    IniDocument& operator=(const IniDocument& other);
    IniDocument(IniDocument&& other);
    IniDocument& operator=(IniDocument&& other) noexcept;

    QByteArray toBytes() const;

    // The value of key in section: trimmed, up to its first NUL if it holds one, one pair of
    // surrounding quotes removed, at most 254 characters. found is false (and the result
    // empty) when there is no such entry.
    QString value(const QString& section, const QString& key, bool* found = nullptr) const;

    // Sets the value of the first key of that name in the first section of that name; adds
    // the key after the section's last entry, or the section at the end. Returns whether
    // the document changed. A value with blanks at either end, or that a read would take for
    // quoted, is written in double quotes so that it reads back exactly.
    bool setValue(const QString& section, const QString& key, const QString& value);
    // What setValue gives for each key and value in turn, with the section found once and its
    // lines gone through once: saving every game's settings sets six keys per section.
    bool setValues(const QString& section, const QStringList& keys, const QStringList& values);

    // Leaves section holding exactly entries ("key=value" each), in its place in the file;
    // a missing section is added at the end. Everything between the header and the
    // section's trailing blank lines goes, comments and lines without "=" included; the
    // blank lines stay, so the spacing before the next section does too. Returns whether
    // the document changed.
    bool replaceSection(const QString& section, const QStringList& entries);

    // Why the first refused setValue or replaceSection was refused; empty when none was.
    // A refused call changes nothing, and IniStore writes no document that holds a refusal.
    QString refusal() const;

    // Whether a setValue or replaceSection has changed the document since it was parsed.
    bool isModified() const;

    // Whether the first section of that name is followed by another header. A document of
    // the first bytes of a file then holds that section exactly as the whole file has it.
    bool hasSectionEnded(const QString& section) const;

    // A section name that can be stored as one header: no line end or NUL ("]" is fine, as
    // the name read ends at the header's last one). The empty name is one like any other,
    // stored as "[]"; blanks at either end are not part of a name.
    static bool isStorableSectionName(const QString& section);
    // Whether the two names find the same section: blanks at either end left out, the rest
    // compared with case folded, as every lookup compares them.
    static bool isSameSectionName(const QString& name, const QString& other);
    // A key that can be stored on one line and read back as that key: not blank, no "=",
    // line end or NUL, and not starting with "[" or ";" (the line would be read as a
    // header or a comment).
    static bool isStorableKey(const QString& key);
    // A value that can be stored on one line: no line end or NUL.
    static bool isStorableValue(const QString& value);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
