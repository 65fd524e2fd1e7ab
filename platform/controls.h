#pragma once

#include <QCheckBox>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

// The buttons of the program's windows. None of them is a dialog's default button, so Enter
// in a list or a text box presses nothing; Space and Enter press the button that has the focus.
class FormButton : public QPushButton
{
    Q_OBJECT
public:
    explicit FormButton(QWidget* parent = nullptr);

    // Whether this key press, sent to the button, presses it: Enter with no modifier but the
    // keypad's at once, Space and Select when released, as for every push button. The
    // repeats of a held key press nothing.
    static bool isPressedBy(const QKeyEvent& event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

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
