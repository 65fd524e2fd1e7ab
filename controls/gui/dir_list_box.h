#pragma once

#include <QListView>
#include <QStandardItemModel>

// A directory list: the open directory with the directories above it, then its
// sub-directories. A double click (or Enter) on an entry opens it; a single click only
// highlights it. The path is the open directory, not the highlighted entry; a root ends with
// "/", other paths do not.
//
// Folders whose name starts with "." are hidden, as the desktop's file choosers hide them,
// until Ctrl+H (anywhere in the list's window) shows them; Ctrl+H again hides them. The
// folders on the way down to the open one are always listed, hidden or not.
//
// The starting directory is read only once the list is painted, focused or asked for its
// entries: a directory of a hundred thousand games takes longer to read than the window takes
// to appear, and a list kept behind another control may never be looked at.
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
    // Reads the starting directory now if it has not been read yet.
    void ensureListed();

    bool hiddenShown() const { return m_hiddenShown; }
    // Lists the hidden sub-directories too, or no longer; the highlighted entry stays
    // highlighted where it is still listed.
    void setHiddenShown(bool shown);

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool fill();
    void openEntry(const QModelIndex& index);

    QString m_path;
    QStandardItemModel* m_model;
    bool m_listed = false;
    bool m_hiddenShown = false;
};
