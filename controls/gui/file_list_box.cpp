/*
 * Both ways of filling the list read through readFiles(), so the pattern and hidden-file rules
 * apply alike.
 */
#include "controls/gui/file_list_box.h"

#include "platform/file_system.h"

QStringList FileListBox::readFiles(const QString& directory, bool* ok) const
{
    QStringList names = FileSystem::listFiles(directory, m_pattern, ok);
    if (!m_hiddenShown)
        names.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
    return names;
}

bool FileListBox::refresh()
{
    bool ok = false;
    setItems(readFiles(m_path, &ok));
    return ok;
}

bool FileListBox::openDirectory(const QString& directory)
{
    bool ok = false;
    QStringList names = readFiles(directory, &ok);
    if (!ok)
        return false;
    // Stored only after a good read, or a later refresh() would turn to the directory that failed.
    m_path = directory;
    setItems(std::move(names));
    return true;
}
