#pragma once

#include "platform/list_box.h"

// A file list: the bare names of the ordinary files of one directory that match a pattern
// (several separated by ";", case ignored), sorted ignoring case.
class FileListBox : public ListBox
{
    Q_OBJECT
public:
    using ListBox::ListBox;

    QString path() const { return m_path; }
    void setPath(const QString& directory) { m_path = directory; }
    QString pattern() const { return m_pattern; }
    void setPattern(const QString& pattern) { m_pattern = pattern; }

    // Reads the directory again; false when it cannot be read (the list is then empty).
    bool refresh();

private:
    QString m_path;
    QString m_pattern = QStringLiteral("*");
};
