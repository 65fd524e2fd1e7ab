#pragma once

#include "controls/gui/list_box.h"

// A file list: the bare names of the ordinary files of one directory that match a pattern
// (several separated by ";", case ignored), sorted ignoring case. Hidden files (a name that
// starts with ".") are left out unless asked for, as a file list leaves out hidden files.
class FileListBox : public ListBox
{
    Q_OBJECT
public:
    using ListBox::ListBox;

    QString path() const { return m_path; }
    // Only remembers the directory; refresh() reads it.
    void setPath(const QString& directory) { m_path = directory; }
    QString pattern() const { return m_pattern; }
    void setPattern(const QString& pattern) { m_pattern = pattern; }
    bool hiddenShown() const { return m_hiddenShown; }
    void setHiddenShown(bool shown) { m_hiddenShown = shown; }

    // Reads the directory again; false when it cannot be read (the list is then empty).
    bool refresh();
    // Points the list at directory and reads it; false, and the list stays as it was, when
    // the directory cannot be read.
    bool openDirectory(const QString& directory);

private:
    QStringList readFiles(const QString& directory, bool* ok) const;

    QString m_path;
    QString m_pattern = QStringLiteral("*");
    bool m_hiddenShown = false;
};
