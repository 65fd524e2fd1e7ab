#pragma once

#include "platform/string_block.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

#include <functional>

// The items of a list box. A model of plain strings with uniform rows, so that a list of a
// hundred thousand entries is filled in one step and drawn without measuring every row. The
// strings are kept in one block; a row's text is made when it is asked for.
class ListBoxModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The entry itself, whatever the row shows.
    static constexpr int EntryRole = Qt::UserRole;
    // The row's marks (RowMarks), drawn at its right end.
    static constexpr int MarksRole = Qt::UserRole + 1;

    // Marks a row may carry besides its text, which they leave as it is.
    enum RowMark
    {
        NoMark = 0,
        Favourite = 1, // a star
        SetProblem = 2 // a red warning sign: the game's set will not play as it stands
    };
    Q_DECLARE_FLAGS(RowMarks, RowMark)

    // What a row carries besides its entry, made from the entry when the view asks: a title,
    // shown after the entry when titleShown, a description, which is the row's tooltip and its
    // accessible description, and its marks. Empty texts and no marks leave the row as its
    // entry alone.
    struct Annotations
    {
        std::function<QString(QStringView entry)> title = {};
        std::function<QString(QStringView entry)> description = {};
        std::function<RowMarks(QStringView entry)> marks = {};
        bool titleShown = false;
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Typing the first letters of an entry finds it by the entry alone, titles shown or not.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

    void setItems(StringBlock items);
    const StringBlock& items() const { return m_items; }
    // Its views are told by ListBox::annotationsChanged.
    void setAnnotations(Annotations annotations);
    // The rows' annotations have changed: every row's data is announced as changed.
    void annotationsChanged();

private:
    StringBlock m_items;
    Annotations m_annotations;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ListBoxModel::RowMarks)

// A single-selection list box: entries by index, the selected index (-1 for none), a Click
// with every change of the selection (by the user or by code) and a DblClick. Typing the first
// letters of an entry moves the selection to it.
class ListBox : public QListView
{
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    void setItems(StringBlock items);
    int count() const;
    QString text(int index) const;
    const StringBlock& entries() const { return m_model->items(); }
    QStringList items() const { return entries().toList(); }

    void setAnnotations(ListBoxModel::Annotations annotations);
    // The rows' annotations have changed: the rows shown show the new ones.
    void annotationsChanged();

    int currentRow() const;
    // Selects the entry and raises Click, as a user's selection does; -1 clears the selection.
    void setCurrentRow(int row);

signals:
    void Click();
    void DblClick();

protected:
    // An empty list has no current entry to show the focus on: the list shows it itself.
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    ListBoxModel* m_model;
};
