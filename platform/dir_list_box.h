#pragma once

#include <QListView>
#include <QStandardItemModel>

// A directory list: the open directory with the directories above it, then its
// sub-directories. A double click (or Enter) on an entry opens it; a single click only
// highlights it. The path is the open directory, not the highlighted entry; a root ends with
// "/", other paths do not.
class DirListBox : public QListView
{
    Q_OBJECT
public:
    // Starts at the process's current directory.
    explicit DirListBox(QWidget* parent = nullptr);

    QString path() const { return m_path; }
    // Opens directory (a relative one counts from the current directory) and raises Change
    // when the path changes; false, and nothing changes, when it cannot be opened.
    bool setPath(const QString& directory);
    // Reads the open directory again; false when it can no longer be read.
    bool refresh();

    // The full path of the highlighted entry, or the empty text.
    QString highlightedPath() const;

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool fill();
    void openEntry(const QModelIndex& index);

    QString m_path;
    QStandardItemModel* m_model;
};
