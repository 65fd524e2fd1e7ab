#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

// The focus cue of the program's own controls: a frame in the highlight colour just inside
// area of the widget painted on, which a picture or an empty list otherwise lacks.
void drawFocusFrame(QWidget* paintedOn, const QRect& area);

// The buttons of the program's windows. None of them is a dialog's default button, so Enter
// in a list or a text box presses nothing; Space and Enter press the button that has the focus.
// A caption that the program sets (a key's name) is drawn in a smaller size of the button's
// font when it would not fit in it.
class FormButton : public QPushButton
{
    Q_OBJECT
public:
    explicit FormButton(QWidget* parent = nullptr);

    // Whether this key press, sent to the button, presses it: Enter with no modifier but the
    // keypad's at once, Space and Select when released, as for every push button. The
    // repeats of a held key press nothing.
    static bool isPressedBy(const QKeyEvent& event);

    // The font the caption is drawn in.
    QFont captionFont() const;

    // A button whose caption is a value, such as a key's name, is called by the caption of the
    // label beside it together with its own: "UP: Num 8". setCaption() keeps both up to date.
    void setLabelCaption(const QString& label);
    void setCaption(const QString& caption);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QString m_fittedText;
    mutable QSize m_fittedSize;
    mutable QFont m_fittedFont;
    mutable QFont m_captionFont;
    QString m_labelCaption;
};

// A label showing a path on one line: a path too long for it loses its middle to "…", and
// the whole path is the label's tooltip.
class PathLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PathLabel(QWidget* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showPath();

    QString m_path;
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
