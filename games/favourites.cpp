/*
 * Holds the marked set names in a hash keyed by their case-folded form and carries them to and
 * from a text file. load() takes the bytes UserFile reads and hands them to parse(); on any
 * problem it returns an empty set after moving the file aside. save() goes the other way, writing
 * what contents() builds.
 */
#include "games/favourites.h"

#include "games/user_file.h"
#include "platform/settings_folder.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

const QByteArray Header = QByteArrayLiteral("vantrel favourites 1");

// Far more than the favourites of a million sets take.
constexpr qsizetype MaximumFileBytes = qsizetype(64) * 1024 * 1024;

// Lookups, insertions and removals must all go through this key: "MSLUG" and "mslug" both give
// "mslug", hence one mark.
QString keyOf(QStringView set)
{
    return set.toString().toCaseFolded();
}

} // namespace

QString Favourites::defaultFile()
{
    const QString folder = SettingsFolder::dataFolder(SettingsFolder::UserEnvironment::current());
    return folder.isEmpty() ? QString() : folder + QStringLiteral("favourites");
}

Favourites Favourites::load(const QString& file, QString* message)
{
    Favourites favourites;
    if (file.isEmpty())
        return favourites;
    const UserFile::Read read = UserFile::read(file, MaximumFileBytes);
    // A missing file is no problem: the result is empty and message stays untouched.
    if (!read.found)
        return favourites;
    QString problem = read.problem;
    if (problem.isEmpty() && !parse(read.bytes, &favourites))
        problem = QStringLiteral("it is damaged");
    if (problem.isEmpty())
        return favourites;
    favourites = {};
    if (message)
        *message = UserFile::unreadableMessage(file, problem, UserFile::setAside(file),
                                               QStringLiteral("no game is marked as a favourite"));
    return favourites;
}

bool Favourites::contains(QStringView set) const
{
    // With nothing marked, the test for empty spares the case folding.
    return !m_sets.isEmpty() && m_sets.contains(keyOf(set));
}

void Favourites::mark(const QString& set, bool favourite)
{
    if (favourite)
        m_sets.insert(keyOf(set), set);
    else
        m_sets.remove(keyOf(set));
}

QByteArray Favourites::contents() const
{
    QStringList names = sets();
    // A hash's order can differ between runs; sorted, the same names give the same bytes.
    std::sort(names.begin(), names.end());
    QByteArray bytes = Header + '\n';
    for (const QString& name : names)
        bytes += QUrl::toPercentEncoding(name) + '\n';
    return bytes;
}

bool Favourites::parse(const QByteArray& contents, Favourites* favourites)
{
    // The closing line break also guarantees that indexOf() below finds an end for each line.
    if (!contents.startsWith(Header + '\n') || !contents.endsWith('\n'))
        return false;
    Favourites read;
    qsizetype at = Header.size() + 1;
    while (at < contents.size()) {
        const qsizetype end = contents.indexOf('\n', at);
        const QByteArray line = contents.sliced(at, end - at);
        at = end + 1;
        if (line.isEmpty())
            continue;
        const QByteArray name = QByteArray::fromPercentEncoding(line);
        // Tested after decoding, so a line "%0A" fails the whole file.
        if (name.contains('\0') || name.contains('\n') || name.isEmpty())
            return false;
        const QString set = QString::fromUtf8(name);
        read.m_sets.insert(keyOf(set), set);
    }
    *favourites = std::move(read);
    return true;
}

AtomicFile::Result Favourites::save(const QString& file) const
{
    if (file.isEmpty())
        return {false, QStringLiteral("no home folder is known to keep the favourites in")};
    const QString folderError = SettingsFolder::makeFolder(QFileInfo(file).absolutePath());
    if (!folderError.isEmpty())
        return {false, folderError};
    return AtomicFile::write(file, contents(), AtomicFile::Access::Private);
}
