#pragma once

#include <QCheckBox>
#include <QPixmap>
#include <QWidget>

// A check box with the values 0 (clear), 1 (ticked) and 2 (greyed). Code may set any of the
// three; a user's click only ever moves between clear and ticked.
class TriStateCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TriStateCheckBox(QWidget* parent = nullptr);

    int value() const;
    void setValue(int value);

protected:
    void nextCheckState() override;
};

// An image control: shows its picture stretched to its own size, with an optional border.
class ImageBox : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    void setPicture(const QPixmap& picture);
    QPixmap picture() const { return m_picture; }
    void setBorder(bool border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    bool m_border = false;
};
