#include "common/program_state.h"
#include "controls/gui/dir_list_box.h"
#include "controls/gui/list_box.h"
#include "games/gui/form_main.h"
#include "picker/gui/form_dir.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_services.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cstring>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What the screen shows of control: the window's pixels where it lies, as the last paints
// and scrolls left them.
QImage onScreen(QWidget* control)
{
    QWidget* window = control->window();
    const QPoint at = control->mapTo(window, QPoint(0, 0));
    const QPixmap shown = window->screen()->grabWindow(window->winId(), at.x(), at.y(),
                                                       control->width(), control->height());
    return shown.toImage().convertToFormat(QImage::Format_RGB32);
}

// The same control drawn afresh, whole.
QImage drawnAfresh(QWidget* control)
{
    return control->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void wheelNotch(QAbstractItemView* list)
{
    QWidget* viewport = list->viewport();
    const QPointF middle = QRectF(viewport->rect()).center();
    QWheelEvent notch(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &notch);
}

// Where the screen and the fresh drawing differ: the first and the last line of pixels.
QString describeDifference(const QImage& shown, const QImage& afresh)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < shown.height() && y < afresh.height(); ++y) {
        if (std::memcmp(shown.constScanLine(y), afresh.constScanLine(y),
                        size_t(shown.bytesPerLine())) != 0) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return u"the lines %1 to %2 of %3 differ"_s.arg(first).arg(last).arg(shown.height());
}

} // namespace

class ListScrollTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void scrolledListLooksAsDrawnAfresh_data();
    void scrolledListLooksAsDrawnAfresh();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    ProgramState m_state;
};

void ListScrollTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    makeInstallation(m_dir->path() + u'/', m_state);
    // More games and folders than their lists show at once, some starting with M.
    for (int game = 0; game < 60; ++game) {
        const QString name = (game < 40 ? u"A%1"_s : u"M%1"_s).arg(game, 2, 10, QChar(u'0'));
        writeFile(m_state.RomDir + name + u".zip"_s);
        QVERIFY(QDir().mkpath(m_state.RomDir + name));
    }
    m_services = std::make_unique<TestServices>();
}

void ListScrollTest::scrolledListLooksAsDrawnAfresh_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("list");
    QTest::newRow("the game list") << u"main window"_s << u"ListGame"_s;
    QTest::newRow("the picker's folder list") << u"FIND DIRECTORY"_s << u"DirHd"_s;
}

// A scroll moves what the list shows on the screen and has only the strip that scrolled in
// painted: nothing that was drawn at the list's edges (its focus) may be carried into it.
void ListScrollTest::scrolledListLooksAsDrawnAfresh()
{
    QFETCH(QString, window);
    QFETCH(QString, list);
    std::unique_ptr<QWidget> shown;
    if (window == u"main window"_s) {
        shown = std::make_unique<Form_Main>(m_state, m_services->services);
    } else {
        m_state.PickerCaption = u"FIND DIRECTORY"_s;
        m_state.PickerPattern = u"*.zip"_s;
        m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
        shown = std::make_unique<FormDir>(m_state, m_services->services, FormDir::NarrowWidthTwips,
                                          PickerStartPaths{QString(), m_state.RomDir, QString()});
    }
    shown->show();
    shown->activateWindow();
    QApplication::setActiveWindow(shown.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    auto* rows = shown->findChild<QAbstractItemView*>(list);
    QVERIFY(rows);
    rows->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(rows->model()->rowCount() >= 60);
    QVERIFY(rows->verticalScrollBar()->maximum() > 0);

    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a wheel notch", [&] { wheelNotch(rows); }},
        {"a second notch", [&] { wheelNotch(rows); }},
        {"a type-ahead jump", [&] { QTest::keyClicks(rows, u"m5"_s); }},
        {"Home", [&] { QTest::keyClick(rows, Qt::Key_Home); }},
    };
    for (const auto& [step, act] : steps) {
        const int before = rows->verticalScrollBar()->value();
        act();
        QVERIFY2(rows->verticalScrollBar()->value() != before, step);
        // What the step asked to be painted reaches the screen when the events are next
        // processed; what it failed to ask for never does.
        QImage screen;
        QImage afresh;
        QTRY_VERIFY2((screen = onScreen(rows)) == (afresh = drawnAfresh(rows)),
                     qPrintable(u"after %1: %2"_s.arg(QString::fromLatin1(step),
                                                      describeDifference(screen, afresh))));
    }
}

QTEST_MAIN(ListScrollTest)
#include "list_scroll_test.moc"
