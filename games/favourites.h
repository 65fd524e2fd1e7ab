#pragma once

#include "platform/atomic_file.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// The games the player marked as favourites, by set name, letter case ignored. A set that is
// gone from the ROM folder keeps its mark. Kept in a file of their own, never in NEO.INI: a
// line "vantrel favourites 1", then one set name a line, percent-encoded.
class Favourites
{
public:
    // "$XDG_DATA_HOME/vantrel/favourites", "~/.local/share/vantrel/favourites" without it;
    // empty when neither is known.
    static QString defaultFile();

    // The favourites file reads. Anything in its place that is not a file the program wrote
    // reads as no favourites: the message says so, and the file is moved aside
    // (UserFile::setAside), so that the next mark starts a new one.
    static Favourites load(const QString& file, QString* message);

    bool contains(QStringView set) const;
    bool isEmpty() const { return m_sets.isEmpty(); }
    qsizetype size() const { return m_sets.size(); }
    // Marks or unmarks set; the name kept is the one given.
    void mark(const QString& set, bool favourite);
    // The sets, as marked, in no particular order.
    QStringList sets() const { return m_sets.values(); }

    QByteArray contents() const;
    static bool parse(const QByteArray& contents, Favourites* favourites);
    AtomicFile::Result save(const QString& file) const;

private:
    QHash<QString, QString> m_sets; // by the name case-folded
};
