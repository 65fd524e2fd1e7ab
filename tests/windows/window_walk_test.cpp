#include "common/program_state.h"
#include "controls/gui/caption_fit.h"
#include "controls/gui/controls.h"
#include "controls/gui/drive_list_box.h"
#include "games/gui/form_check.h"
#include "games/gui/form_main.h"
#include "games/set_check_results.h"
#include "games/set_check_runner.h"
#include "keys/gui/form_key.h"
#include "keys/scan_codes.h"
#include "launch/emulator.h"
#include "picker/gui/form_dir.h"
#include "startup/gui/form_setup.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Where a text of font is drawn in area with flags: its advance box and, for one line, its
// ink, which an italic or a wide letter carries beyond the advance.
QRectF textExtent(const QFont& font, const QWidget* widget, const QRectF& area, int flags,
                  const QString& text)
{
    const QFontMetricsF metrics(font, const_cast<QWidget*>(widget));
    QRectF extent = metrics.boundingRect(area, flags, text);
    if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= area.width()) {
        const QRectF ink = metrics.tightBoundingRect(text);
        extent.setLeft(qMin(extent.left(), extent.left() + ink.left()));
        extent.setRight(qMax(extent.right(), extent.left() + ink.right()));
    }
    return extent;
}

QString describe(const QWidget* widget, const QString& text, const QRectF& need, const QRectF& area)
{
    return QStringLiteral("%1 \"%2\": needs %3,%4 %5x%6 of %7,%8 %9x%10")
        .arg(widget->objectName(), text)
        .arg(need.x())
        .arg(need.y())
        .arg(need.width())
        .arg(need.height())
        .arg(area.x())
        .arg(area.y())
        .arg(area.width())
        .arg(area.height());
}

// A caption as drawn: the control, its text, the font it is drawn in, the rectangle its style
// draws it in and the flags it is drawn with.
struct Caption
{
    QWidget* control;
    QString text;
    QFont font;
    QRectF area;
    int flags;

    QRectF extent() const { return textExtent(font, control, area, flags, text); }
};

// Every caption the window shows, with the rectangle the control's style draws it in; a combo
// box's every choice, since each is shown in its turn.
QList<Caption> shownCaptions(QWidget* window)
{
    QList<Caption> shown;
    const int oneLine = Qt::AlignLeft | Qt::AlignVCenter;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        const QRectF area = CaptionFit::captionArea(widget);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown.append({label, label->text(), label->font(), area,
                          int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0)});
        } else if (auto* checkBox = qobject_cast<QCheckBox*>(widget)) {
            shown.append({checkBox, checkBox->text(), checkBox->font(), area, oneLine});
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            auto* formButton = qobject_cast<FormButton*>(button);
            shown.append({button, button->text(),
                          formButton ? formButton->captionFont() : button->font(), area,
                          int(Qt::AlignCenter)});
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // The drive list shortens a long mount point, to be read whole in its tooltip.
            if (qobject_cast<DriveListBox*>(combo)) {
                const QFontMetricsF metrics(combo->font(), combo);
                const QString elided =
                    metrics.elidedText(combo->currentText(), Qt::ElideMiddle, area.width());
                shown.append({combo, elided, combo->font(), area, oneLine});
                continue;
            }
            for (int index = 0; index < combo->count(); ++index)
                shown.append({combo, combo->itemText(index), combo->font(), area, oneLine});
        } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            shown.append({frame, frame->title(), frame->font(), area, oneLine});
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            shown.append({edit, edit->text(), edit->font(), area, oneLine});
        }
    }
    shown.removeIf([](const Caption& caption) { return caption.text.isEmpty(); });
    return shown;
}

// Every caption that does not fit the rectangle it is drawn in, or lies in part under a
// control in front of its own: whatever shows of it is cut.
QStringList clippedCaptions(QWidget* window)
{
    QStringList problems;
    for (const Caption& caption : shownCaptions(window)) {
        const QRectF need = caption.extent();
        if (!caption.area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(need)) {
            problems.append(describe(caption.control, caption.text, need, caption.area));
            continue;
        }
        QWidget* control = caption.control;
        QWidget* parent = control->parentWidget();
        const QRectF inParent = need.translated(control->pos());
        const QObjectList siblings = parent->children();
        for (qsizetype index = siblings.indexOf(control) + 1; index < siblings.size(); ++index) {
            auto* above = qobject_cast<QWidget*>(siblings[index]);
            if (!above || above->isWindow() || !above->isVisibleTo(window))
                continue;
            // Rows of a pixel where two boxes meet are rounding of the layout, not cover.
            const QRectF covered = inParent.intersected(QRectF(above->geometry()));
            if (covered.width() > 1 && covered.height() > 1 && covered != inParent)
                problems.append(QStringLiteral("%1 \"%2\" lies partly under %3")
                                    .arg(control->objectName(), caption.text, above->objectName()));
        }
    }
    return problems;
}

// The controls Tab goes through, from the one that has the focus until the focus comes back
// to it, as a user on the keyboard meets them.
QList<QWidget*> tabStops(QWidget* window)
{
    QList<QWidget*> stops;
    QWidget* first = QApplication::focusWidget();
    if (!first || first->window() != window)
        return stops;
    for (QWidget* current = first; stops.size() < 100;) {
        stops.append(current);
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        if (!current || current == first || stops.contains(current))
            break;
    }
    return stops;
}

// What the user sees of a control: nothing when another lies over its middle, or its middle
// is outside the window.
bool seen(QWidget* window, QWidget* control)
{
    const QPoint middle = control->mapTo(window, control->rect().center());
    if (!control->isVisible() || !window->rect().contains(middle))
        return false;
    QWidget* shown = window->childAt(middle);
    return shown == control || control->isAncestorOf(shown);
}

QImage looks(QWidget* control)
{
    return control->grab().toImage();
}

} // namespace

class WindowWalkTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void everyCaptionFits_data();
    void everyCaptionFits();
    void everyTabStopIsSeenAndShowsTheFocus_data();
    void everyTabStopIsSeenAndShowsTheFocus();
    void focusShowsAsTheWindowOpens_data();
    void focusShowsAsTheWindowOpens();
    void optionListsShowTheWindowsTextSize();
    void everyPictureButtonHasAPictureOfItsOwn_data();
    void everyPictureButtonHasAPictureOfItsOwn();

private:
    // The window a row names, shown as a user meets it.
    std::unique_ptr<QWidget> openWindow(const QString& name);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    ProgramState m_state;
    SetCheckRunner m_setCheck;
    SetCheckResults m_setResults;
};

void WindowWalkTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString root = m_dir->path() + QLatin1Char('/');
    // A directory as deep as a user's may be, so that it cannot fit a path label.
    const QString deep = root + QStringLiteral("My Games/Emulators/Arcade Collection 2026/NeoGeo "
                                               "Complete Set (Verified)/Screenshots and Artwork/");
    makeInstallation(root, m_state);
    QVERIFY(QDir().mkpath(deep));
    m_state.ScreenshotDir = deep;
    for (const char* game : {"kof98.zip", "mslug.zip", "garou.zip"})
        writeFile(m_state.RomDir + QString::fromLatin1(game), {});

    // Player 1 on the keys with the longest names, player 2 on the arrows.
    const char bindings[18] = {92, 91, 93, 70, 54, 58, 14, 83, 72,
                               80, 75, 77, 29, 56, 57, 28, 0,  1};
    writeFile(m_state.EmulatorDir + QStringLiteral("neoinit.dat"), QByteArray(bindings, 18));
    m_services = std::make_unique<TestServices>();
    for (int code = 1; code < 128; ++code)
        m_services->keyNames.names.insert(code, ScanCodes::englishKeyName(code));
}

std::unique_ptr<QWidget> WindowWalkTest::openWindow(const QString& name)
{
    std::unique_ptr<QWidget> window;
    Services& services = m_services->services;
    if (name == QLatin1String("main window")) {
        window = std::make_unique<Form_Main>(m_state, services);
    } else if (name == QLatin1String("SETTING NEO-GEO")) {
        window = std::make_unique<FormSetup>(m_state, services);
    } else if (name == QLatin1String("main window, DIR source")) {
        auto main = std::make_unique<Form_Main>(m_state, services);
        main->show();
        main->findChild<QPushButton*>(QStringLiteral("Option_Zip(1)"))->click();
        window = std::move(main);
    } else if (name.startsWith(QLatin1String("SETTING KEY"))) {
        auto form = std::make_unique<FormKey>(m_state, services);
        if (name.endsWith(QLatin1String("capture"))) {
            form->show();
            form->findChild<QPushButton*>(QStringLiteral("OptionKey(3)"))->click();
        }
        window = std::move(form);
    } else if (name == QLatin1String("FIND DIRECTORY")) {
        m_state.PickerCaption = QStringLiteral("FIND DIRECTORY");
        m_state.PickerPattern = QStringLiteral("*.zip");
        m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
        window = std::make_unique<FormDir>(m_state, services, FormDir::NarrowWidthTwips,
                                           PickerStartPaths{QString(), m_state.RomDir, QString()});
    } else if (name == QLatin1String("FIND SCREENSHOT")) {
        m_state.PickerCaption = QStringLiteral("FIND SCREENSHOT");
        m_state.PickerPattern = Emulator::screenshotPattern();
        m_state.PickerMode = ProgramState::PickerModes::AssignScreenshot;
        m_state.ScreenshotTarget = QStringLiteral("KOF98.bmp");
        window = std::make_unique<FormDir>(m_state, services, FormDir::WideWidthTwips);
    } else if (name == QLatin1String("CHECK SETS")) {
        SetCheck::SetReport report;
        report.set = QStringLiteral("kof98");
        report.archive = QStringLiteral("kof98.zip");
        report.verdict = SetCheck::Verdict::NeedsBios;
        report.verdictText = QStringLiteral("needs neogeo.zip (the BIOS), not found");
        report.reference = QStringLiteral("MAME 0.251's NeoGeo sets");
        m_setResults.take({report});
        window = std::make_unique<FormCheck>(
            m_setCheck, m_setResults, SetCheck::CheckOptions{m_state.RomDir, QString(), QString()},
            QStringList{QStringLiteral("garou.zip"), QStringLiteral("kof98.zip"),
                        QStringLiteral("mslug.zip")});
    }
    if (window) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            return {};
    }
    return window;
}

void WindowWalkTest::everyCaptionFits_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window :
         {"main window", "SETTING NEO-GEO", "SETTING KEY", "SETTING KEY during a capture",
          "FIND DIRECTORY", "FIND SCREENSHOT", "CHECK SETS"})
        QTest::newRow(window) << QString::fromLatin1(window);
}

void WindowWalkTest::everyCaptionFits()
{
    QFETCH(QString, window);
    const std::unique_ptr<QWidget> shown = openWindow(window);
    QVERIFY(shown);
    const QStringList problems = clippedCaptions(shown.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // Where a path or a drive is shortened, the whole of it is the tooltip.
    for (auto* label : shown->findChildren<PathLabel*>())
        QCOMPARE(label->toolTip(), label->path());
    for (auto* drives : shown->findChildren<DriveListBox*>())
        QCOMPARE(drives->toolTip(), drives->currentText());
}

void WindowWalkTest::everyTabStopIsSeenAndShowsTheFocus_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("firstStops");
    // Where the focus goes first in each window: the list in use, then the controls after it.
    QTest::newRow("main window") << QStringLiteral("main window")
                                 << QStringList{QStringLiteral("ListGame"),
                                                QStringLiteral("ComboVideo")};
    QTest::newRow("main window, DIR source")
        << QStringLiteral("main window, DIR source")
        << QStringList{QStringLiteral("DirGame"), QStringLiteral("ComboVideo")};
    QTest::newRow("CHECK SETS") << QStringLiteral("CHECK SETS")
                                << QStringList{QStringLiteral("Text_Sets"),
                                               QStringLiteral("Button_Deep")};
    // During a capture Tab is a key to bind, not a way through the window.
    for (const char* window :
         {"SETTING NEO-GEO", "SETTING KEY", "FIND DIRECTORY", "FIND SCREENSHOT"})
        QTest::newRow(window) << QString::fromLatin1(window) << QStringList();
}

void WindowWalkTest::everyTabStopIsSeenAndShowsTheFocus()
{
    QFETCH(QString, window);
    QFETCH(QStringList, firstStops);
    const std::unique_ptr<QWidget> shown = openWindow(window);
    QVERIFY(shown);
    if (!QApplication::focusWidget())
        QTest::keyClick(shown.get(), Qt::Key_Tab);
    const QList<QWidget*> stops = tabStops(shown.get());
    QVERIFY(stops.size() > 1);
    QStringList names;
    for (QWidget* stop : stops)
        names.append(stop->objectName());
    QCOMPARE(names.mid(0, firstStops.size()), firstStops);

    for (QWidget* stop : stops) {
        QVERIFY2(seen(shown.get(), stop),
                 qPrintable(stop->objectName() + QStringLiteral(" is hidden")));
        stop->setFocus(Qt::TabFocusReason);
        QVERIFY(stop->hasFocus());
        const QImage focused = looks(stop);
        stop->clearFocus();
        QVERIFY(!stop->hasFocus());
        const QImage unfocused = looks(stop);
        QVERIFY2(focused != unfocused,
                 qPrintable(stop->objectName() + QStringLiteral(" shows no focus")));
    }
}

void WindowWalkTest::focusShowsAsTheWindowOpens_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focused");
    // The first control of each window's table has the focus, before any key is pressed: the
    // desktop style shows a drop-down list's focus only once the keyboard has moved it.
    QTest::newRow("main window") << QStringLiteral("main window") << QStringLiteral("ListGame");
    QTest::newRow("FIND DIRECTORY") << QStringLiteral("FIND DIRECTORY") << QStringLiteral("Drive");
}

void WindowWalkTest::focusShowsAsTheWindowOpens()
{
    QFETCH(QString, window);
    QFETCH(QString, focused);
    const std::unique_ptr<QWidget> shown = openWindow(window);
    QVERIFY(shown);
    QWidget* first = QApplication::focusWidget();
    QVERIFY(first);
    QCOMPARE(first->objectName(), focused);
    const QImage withFocus = looks(first);
    first->clearFocus();
    QVERIFY2(looks(first) != withFocus, qPrintable(focused + QStringLiteral(" shows no focus")));
}

void WindowWalkTest::optionListsShowTheWindowsTextSize()
{
    // Their choices fit (everyCaptionFits) in the size the check boxes beside them are in.
    const std::unique_ptr<QWidget> shown = openWindow(QStringLiteral("main window"));
    QVERIFY(shown);
    const double textSize =
        shown->findChild<QCheckBox*>(QStringLiteral("CheckVsync"))->font().pointSizeF();
    const QList<QComboBox*> lists = shown->findChildren<QComboBox*>();
    QCOMPARE(lists.size(), 3);
    for (QComboBox* list : lists)
        QCOMPARE(list->font().pointSizeF(), textSize);
}

void WindowWalkTest::everyPictureButtonHasAPictureOfItsOwn_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window : {"main window", "SETTING NEO-GEO", "SETTING KEY", "FIND DIRECTORY",
                               "FIND SCREENSHOT", "CHECK SETS"})
        QTest::newRow(window) << QString::fromLatin1(window);
}

void WindowWalkTest::everyPictureButtonHasAPictureOfItsOwn()
{
    QFETCH(QString, window);
    const std::unique_ptr<QWidget> shown = openWindow(window);
    QVERIFY(shown);
    // Buttons that do the same (the three FIND DIRECTORY buttons) may look the same.
    QHash<QString, QImage> pictures;
    for (auto* button : shown->findChildren<QPushButton*>()) {
        if (button->icon().isNull())
            continue;
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
        const QImage picture = button->icon().pixmap(QSize(32, 32)).toImage();
        QVERIFY(!picture.isNull());
        for (auto other = pictures.cbegin(); other != pictures.cend(); ++other) {
            if (other.key() != button->toolTip())
                QVERIFY2(
                    other.value() != picture,
                    qPrintable(button->toolTip() + QStringLiteral(" looks like ") + other.key()));
        }
        pictures.insert(button->toolTip(), picture);
    }
    QVERIFY(pictures.size() > 1);
}

QTEST_MAIN(WindowWalkTest)
#include "window_walk_test.moc"
