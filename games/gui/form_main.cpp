#include "games/gui/form_main.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "common/services.h"
#include "controls/gui/controls.h"
#include "controls/gui/dir_list_box.h"
#include "controls/gui/file_list_box.h"
#include "controls/gui/form_layout.h"
#include "games/game_list.h"
#include "games/game_list_cache.h"
#include "games/game_settings.h"
#include "games/game_start.h"
#include "games/game_titles.h"
#include "games/screenshot_lookup.h"
#include "keys/gui/key_dialog.h"
#include "launch/emulator.h"
#include "launch/emulator_runner.h"
#include "launch/launch.h"
#include "launch/process_launcher.h"
#include "launch/program_end.h"
#include "pad/gui/pad_navigation.h"
#include "picker/gui/form_dir.h"
#include "picker/picker_request.h"
#include "pictures/gui/picture_decoder.h"
#include "pictures/gui/pictures.h"
#include "platform/message_service.h"
#include "startup/gui/path_setup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <future>
#include <utility>

namespace {

const QString selectGameMessage = QStringLiteral("Select the game from the list");

// The keys of the favourites in the ZIP source; the list and its type-ahead take neither.
constexpr int MarkFavouriteKey = Qt::Key_Insert;
constexpr int NextFavouriteKey = Qt::Key_F3;
// Games whose names NEO.INI cannot take as a section keep no settings of their own.
QString unstorableNamesMessage(const QStringList& games)
{
    return QStringLiteral("The settings of %1 cannot be saved: NEO.INI cannot hold that name")
        .arg(games.join(QStringLiteral(", ")));
}

// The entry of archives that is archive; else the first that is archive renamed in case;
// else the first entry.
int rowOfArchive(const StringBlock& archives, const QString& archive)
{
    if (archive.isEmpty())
        return 0;
    for (qsizetype row = 0; row < archives.size(); ++row) {
        if (archives.view(row) == archive)
            return int(row);
    }
    for (qsizetype row = 0; row < archives.size(); ++row) {
        if (archives.view(row).compare(archive, Qt::CaseInsensitive) == 0)
            return int(row);
    }
    return 0;
}

} // namespace

Form_Main::Form_Main(ProgramState& state, Services& services, QWidget* parent, ListLoading loading)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_state(state),
      m_services(services), m_pictureLoader(this),
      m_listSource(this, [this] { return isVisible() && !m_firstFramePainted; }), m_plays(this)
{
    setWindowTitle(QStringLiteral("VANTREL V2.0"));
    fixFormSize(this, 7485, 6225);

    // The banner is drawn on another thread while the controls are built: its lettering is
    // in a size no control uses, and loading a font is most of what drawing it takes.
    std::future<QImage> banner =
        std::async(std::launch::async, Pictures::banner, bannerSize(), devicePixelRatioF());
    // So is the game list, which needs only the directory and the size of the picture area.
    // A new NEO.INI gets its defaults written for the games listed: only from a list read now.
    if (loading == ListLoading::InBackground)
        m_listSource.readInBackground(
            listPlace(), m_state.FreshConfig ? QString() : GameListCache::defaultFile());

    const FormControls controls = buildControls();
    for (const EmulatorOption& option : emulatorOptions()) {
        OptionControl control{.option = &option};
        if (option.isList())
            control.list = controls.get<QComboBox>(option.control);
        else
            control.box = controls.get<TriStateCheckBox>(option.control);
        m_optionControls.push_back(control);
    }

    Image1->setPicture(QPixmap::fromImage(banner.get()));
    Option_Zip[0]->setChecked(true);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // The game list comes first when tabbing through the window.
    setTabOrder(ListGame, DirGame);
    QWidget* previous = DirGame;
    for (const OptionControl& control : m_optionControls) {
        setTabOrder(previous, control.widget());
        previous = control.widget();
    }
    setTabOrder(previous, Button_SaveAll);
    setTabOrder(Button_SaveAll, ButtonSetKey);
    setTabOrder(ButtonSetKey, Command1);
    setTabOrder(Command1, Button_Run);
    setTabOrder(Button_Run, Button_Set);
    setTabOrder(Button_Set, Button_Image);
    setTabOrder(Button_Image, Option_Zip[0]);
    setTabOrder(Option_Zip[0], Option_Zip[1]);
    setTabOrder(Option_Zip[1], Button_Exit);

    connect(&m_pictureLoader, &PictureLoader::loaded, this, [this](const QImage& picture) {
        // The default picture stays for one that cannot be read.
        if (!picture.isNull())
            ImageRoms->setPicture(QPixmap::fromImage(picture));
    });
    connectHandlers();
    qApp->installEventFilter(this);
    ListGame->viewport()->installEventFilter(this);

    if (loading == ListLoading::Now)
        Form_Load();
    else
        prepareGameList();
    ListGame->setFocus();
}

Form_Main::~Form_Main()
{
    qApp->removeEventFilter(this);
    // A picture still being loaded is given up, not waited for; so is the reading of a list
    // (a kept listing of a million games still being checked against its directory).
    m_pictureLoader.cancel();
    m_listSource.stop();
    m_setCheck.cancelDeep();
    m_setCheck.stop();
    m_listSource.waitForDone();
    m_plays.waitForDone();
}

void Form_Main::connectHandlers()
{
    connect(Button_Exit, &QPushButton::clicked, this, &Form_Main::Button_Exit_Click);
    for (int index : {0, 1}) {
        connect(Option_Zip[index], &QPushButton::toggled, this, [this, index](bool down) {
            if (down)
                Option_Zip_Click(index);
        });
    }
    connect(DirGame, &DirListBox::Change, this, &Form_Main::DirGame_Change);
    connect(ListGame, &ListBox::Click, this, &Form_Main::ListGame_Click);
    connect(ListGame, &ListBox::DblClick, this, &Form_Main::ListGame_DblClick);
    connect(Button_Run, &QPushButton::clicked, this, &Form_Main::Button_Run_Click);
    connect(Command1, &QPushButton::clicked, this, &Form_Main::Command1_Click);
    connect(Button_SaveAll, &QPushButton::clicked, this, &Form_Main::Button_SaveAll_Click);
    connect(Button_Image, &QPushButton::clicked, this, &Form_Main::Button_Image_Click);
    connect(Button_Set, &QPushButton::clicked, this, &Form_Main::Button_Set_Click);
    connect(ButtonSetKey, &QPushButton::clicked, this, &Form_Main::ButtonSetKey_Click);
    connect(&m_startWatch, &StartWatch::endedEarly, this, &Form_Main::reportEarlyEnd);
    connect(&m_plays, &PlaysSource::favouritesLoaded, this, [this](const QString& message) {
        ListGame->annotationsChanged();
        if (!message.isEmpty())
            m_services.messages.showMessage(message, MessageService::Critical);
    });
    connect(&m_plays, &PlaysSource::historyRead, this, [this](const QStringList& messages) {
        ListGame->annotationsChanged();
        emit playsRead();
        for (const QString& message : messages)
            m_services.messages.showMessage(message, MessageService::Critical);
    });
    connect(&m_listSource, &GameListSource::listRead, this,
            [this](const ReadList& read) { showGameList(read, Reload::KeepSource); });
    connect(&m_listSource, &GameListSource::titlesRead, this, [this](const QStringList& failures) {
        ListGame->annotationsChanged();
        if (!failures.isEmpty())
            m_services.messages.showMessage(failures.join(QLatin1Char('\n')),
                                            MessageService::Critical);
        emit titlesRead();
    });
    connect(&m_listSource, &GameListSource::namesMade, this,
            [this](const StringBlock& archives, const QStringList& names) {
                // A list shown since has its own names coming.
                if (!m_setCheckDue || !archives.sharesBlockWith(m_archives))
                    return;
                m_setCheckArchives = names;
                startSetCheck();
            });
    // Before CHECK SETS connects, so that it finds each signal's reports taken.
    connect(&m_setCheck, &SetCheckRunner::reportsReady, this,
            [this](const QList<SetCheck::SetReport>& reports) {
                m_setReportsArrived += reports.size();
                takeSetReports(reports);
            });
    connect(&m_setCheck, &SetCheckRunner::finished, this,
            [this](const QList<SetCheck::SetReport>& reports) {
                m_setCheckUnderWay = false;
                // The batches brought them all already, as a rule: taking 100,000 reports
                // again would hold the window some 40 ms.
                if (m_setReportsArrived < reports.size())
                    takeSetReports(reports);
                m_setMarksRepaint.stop();
                ListGame->annotationsChanged();
                showEarlyEndsChecked();
                emit setCheckFinished();
            });
    connect(&m_setCheck, &SetCheckRunner::deepFinished, this,
            [this](const SetCheck::DeepResult& result) { takeSetReports(result.reports); });
    m_setMarksRepaint.setSingleShot(true);
    m_setMarksRepaint.setInterval(250);
    connect(&m_setMarksRepaint, &QTimer::timeout, ListGame, &ListBox::annotationsChanged);
    // The emulator may take seconds to show (Wine makes its prefix on a first start): until its
    // start has been watched, the window says that a game is starting.
    connect(&m_startWatch, &StartWatch::watchingChanged, this, [this](bool watching) {
        if (watching) {
            setCursor(Qt::BusyCursor);
        } else {
            unsetCursor();
            // A game that ended within its watch has its play in the journal.
            readPlaysInBackground(false);
        }
    });
}

void Form_Main::prepareGameList()
{
    if (!m_optionListsFilled) {
        FillOptionLists();
        m_optionListsFilled = true;
    }

    FileRoms->setPath(m_state.RomDir);
    FileRoms->setPattern(Emulator::romPattern());
    FileRoms->setHiddenShown(true); // an archive named .zip is a game too, with an empty name

    const QString showTitles = m_services.ini.ReadIniValue(
        ProgramState::pathSection(), TitleSettings::showTitlesKey(), m_state.configFile());
    ListGame->setAnnotations({
        .title = [this](QStringView game) { return titles().title(game); },
        .description = [this](QStringView game) { return gameDescription(game); },
        .marks = [this](QStringView game) { return gameMarks(game); },
        .titleShown = showTitles.trimmed() == QLatin1String("1"),
    });
    m_listSource.readTitles(m_state.RomDir, m_services.ini.ReadIniValue(ProgramState::pathSection(),
                                                                        TitleSettings::titlesKey(),
                                                                        m_state.configFile()));
    // Beside the list, the listing of the screenshots that the first game without one of its
    // own needs.
    m_listSource.listScreenshots(m_state.ScreenshotDir);
}

GameListSource::Place Form_Main::listPlace() const
{
    return {.romDirectory = m_state.RomDir,
            .screenshotDirectory = m_state.ScreenshotDir,
            .area = screenshotSize() * devicePixelRatioF()};
}

void Form_Main::Form_Load()
{
    // Read first: the list thread takes one thing at a time, and the DATs come after the list.
    std::future<ReadList> reading = m_listSource.readNow(listPlace());
    prepareGameList();
    showGameListNow(std::move(reading));
}

void Form_Main::showGameListNow(std::future<ReadList> reading)
{
    ReadList read;
    try {
        read = reading.get();
    } catch (const std::future_error&) {
        return; // given up for a newer read, which shows its own list
    }
    showGameList(std::move(read), Reload::ReturnToList);
}

void Form_Main::showGameList(ReadList read, Reload reload)
{
    // A list of the same directory brought up to date under the user keeps the game selected
    // selected, wherever it now stands.
    const QString selected =
        reload == Reload::KeepSource ? m_archives.value(ListGame->currentRow()) : QString();
    // The previous list is let go on the list thread: giving a large list's memory back to the
    // system is time the window thread need not spend.
    GameList previous{std::exchange(m_archives, read.list.archives), ListGame->entries()};
    FileRoms->setItems(read.list.archives);
    ListGame->setItems(read.list.names);
    m_listSource.release(std::move(previous));
    const int row = rowOfArchive(m_archives, selected);

    if (m_state.FreshConfig && ListGame->count() > 0) {
        const EmulatorOptions defaults = newIniDefaults();
        const GameSettings::SaveResult saved = GameSettings::SaveSettingsForAllGames(
            m_services.ini, m_state.configFile(), ListGame->entries(), defaults, true);
        if (!saved.write.written)
            reportWriteFailure(saved.write.error);
        setOptionControls(defaults);
    }

    // A reload while the directories are shown goes back to the new list, so that the list
    // in front is always the one the source names. The first list, read in the background,
    // may arrive after the user switched to the directories: it then waits behind them.
    if (m_state.RomSource != ProgramState::RomSources::ZipArchives &&
        reload == Reload::ReturnToList) {
        const QSignalBlocker blocker(Option_Zip[0]);
        m_state.RomSource = ProgramState::RomSources::ZipArchives;
        Option_Zip[0]->setChecked(true);
        Button_SaveAll->setEnabled(true);
    }
    if (ListGame->count() > 0) {
        // The game is shown here, with the screenshot read along with the list, rather than
        // by the list's Click.
        const QSignalBlocker blocker(ListGame);
        ListGame->setCurrentRow(row);
    }
    checkSetsWhenShown(reload == Reload::ReturnToList);
    if (m_state.RomSource != ProgramState::RomSources::ZipArchives)
        return;
    if (ListGame->count() > 0)
        showListGame(row, read.first);
    showInFront(ListGame);
}

QWidget* Form_Main::OptionControl::widget() const
{
    return list ? static_cast<QWidget*>(list) : box;
}

int Form_Main::OptionControl::value() const
{
    return list ? list->currentIndex() : box->value();
}

void Form_Main::OptionControl::setValue(int value) const
{
    if (list)
        list->setCurrentIndex(value);
    else
        box->setValue(value);
}

void Form_Main::FillOptionLists()
{
    for (const OptionControl& control : m_optionControls) {
        if (!control.list)
            continue;
        control.list->addItems(control.option->items);
        control.list->setCurrentIndex(-1);
    }
}

EmulatorOptions Form_Main::currentOptions() const
{
    EmulatorOptions options;
    for (const OptionControl& control : m_optionControls)
        options.*control.option->field = control.value();
    return options;
}

void Form_Main::setOptionControls(const EmulatorOptions& options)
{
    for (const OptionControl& control : m_optionControls)
        control.setValue(options.*control.option->field);
}

void Form_Main::Option_Zip_Click(int index)
{
    m_state.RomSource = static_cast<ProgramState::RomSources>(index);
    if (index == 0) {
        Button_SaveAll->setEnabled(true);
        showInFront(ListGame);
        if (ListGame->count() > 0)
            ListGame_Click();
    } else {
        Button_SaveAll->setEnabled(false);
        DirGame->ensureListed();
        showInFront(DirGame);
        DirGame_Change();
    }
}

void Form_Main::showInFront(QWidget* list)
{
    QWidget* other = list == ListGame ? static_cast<QWidget*>(DirGame) : ListGame;
    other->hide();
    list->show();
    list->raise();
}

void Form_Main::DirGame_Change()
{
    ShowGame(LastPathComponent(DirGame->path()));
}

void Form_Main::ListGame_Click()
{
    if (ListGame->count() == 0)
        return;
    showListGame(ListGame->currentRow(), DecodedPicture());
}

void Form_Main::showListGame(int row, const DecodedPicture& decoded)
{
    ShowGame(ListGame->text(row), decoded);
    decodeAhead(row + 1);
}

void Form_Main::decodeAhead(int row)
{
    const QString path = row >= 0 && row < ListGame->count()
                             ? findScreenshot(m_state.ScreenshotDir, ListGame->text(row), titles())
                             : QString();
    m_listSource.decodeAhead(path, ImageRoms->size() * devicePixelRatioF());
}

void Form_Main::ListGame_DblClick()
{
    if (ListGame->count() > 0)
        Button_Run_Click();
}

bool Form_Main::eventFilter(QObject* watched, QEvent* event)
{
    // The right button opens the game list's menu; the Menu key is Form_KeyDown's, so the
    // context menu event the X11 platform sends along with it is left out.
    if (event->type() == QEvent::ContextMenu && watched == ListGame->viewport()) {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        if (request->reason() == QContextMenuEvent::Mouse)
            showGameMenu(request->pos());
        return true;
    }
    // Every key pressed in this window reaches Form_KeyDown before the control that has the
    // focus, which still receives it afterwards.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key that presses PLAY GAME launches through the button: the window's launch on
        // top of it would start the emulator twice.
        const bool pressesRun = widget == Button_Run && FormButton::isPressedBy(*key);
        // A held key's repeats are no new presses: a held Enter starts one game, not one
        // a repeat.
        if (widget->window() == this && widget == (focus ? focus : this) && isActiveWindow() &&
            !pressesRun && !key->isAutoRepeat())
            Form_KeyDown(key->key());
    }
    return QDialog::eventFilter(watched, event);
}

void Form_Main::Form_KeyDown(int keyCode)
{
    if (m_state.RomSource == ProgramState::RomSources::ZipArchives) {
        if (keyCode == Qt::Key_Menu) {
            showGameMenu();
            return;
        }
        if (keyCode == Qt::Key_F7) {
            openCheckSets();
            return;
        }
        if (keyCode == MarkFavouriteKey) {
            toggleFavourite();
            return;
        }
        if (keyCode == NextFavouriteKey) {
            selectNextFavourite();
            return;
        }
        const bool enter = keyCode == Qt::Key_Return || keyCode == Qt::Key_Enter;
        if (enter && ListGame->currentRow() > -1 && ListGame->count() > 0)
            Button_Run_Click();
        return;
    }
    Button_Run_Click();
}

bool Form_Main::padPressed(PadAction action)
{
    QAbstractItemView* list = m_state.RomSource == ProgramState::RomSources::ZipArchives
                                  ? static_cast<QAbstractItemView*>(ListGame)
                                  : DirGame;
    switch (action) {
    case PadAction::Up:
    case PadAction::Down:
        PadNavigation::stepList(list, action == PadAction::Up ? -1 : 1);
        break;
    case PadAction::PageUp:
    case PadAction::PageDown:
        PadNavigation::stepList(list, PadNavigation::pageRows(list) *
                                          (action == PadAction::PageUp ? -1 : 1));
        break;
    case PadAction::Accept:
    case PadAction::Start:
        // Enter's handler, called as KeyPreview would call it; no key is sent, so the list
        // and the DIR source's any-key launch see nothing more.
        Form_KeyDown(Qt::Key_Return);
        break;
    case PadAction::Menu:
        if (list == ListGame)
            showGameMenu();
        break;
    case PadAction::Mark:
        if (list == ListGame)
            toggleFavourite();
        break;
    default:
        break;
    }
    return true;
}

void Form_Main::closeEvent(QCloseEvent* event)
{
    // The window asks for no close box, but the window manager may still ask it to close
    // (Alt+F4, a task bar, the end of the session): that is EXIT.
    Button_Exit_Click();
    event->accept();
}

void Form_Main::keyPressEvent(QKeyEvent* event)
{
    // Escape must not close the window, as a dialog's would.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form_Main::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (m_firstFramePainted)
        return;
    m_firstFramePainted = true;
    // The rest of the frame is painted and on the screen before a zero timer fires.
    QTimer::singleShot(0, this, [this] {
        m_listSource.firstFrameShown();
        readPlaysInBackground(true);
        startSetCheck();
    });
}

void Form_Main::Button_Exit_Click()
{
    done(0);
}

void Form_Main::Button_Run_Click()
{
    const int row = ListGame->currentRow();
    if (row == -1 && m_state.RomSource != ProgramState::RomSources::GameDirectories) {
        m_services.messages.showMessage(selectGameMessage, MessageService::Information);
        return;
    }
    const bool zipSource = m_state.RomSource == ProgramState::RomSources::ZipArchives;
    const QString gamePath = zipSource ? zipGamePath(m_state.RomDir, m_archives.value(row))
                                       : dirGamePath(DirGame->path());
    // A second start of the game whose start is still being watched (the busy cursor shows)
    // is a double press, a bounce or a key pressed again while the emulator comes up: the
    // first one goes on, nothing more happens. Another game starts beside it.
    if (m_startWatch.isWatching(gamePath))
        return;
    const QString game = zipSource ? ListGame->text(row) : LastPathComponent(DirGame->path());
    const LaunchResult launched = GameStart::start(m_services.launcher, m_services.ini, m_state,
                                                   gamePath, currentOptions(), game);
    if (!launched.started) {
        m_services.messages.showMessage(launched.failure, MessageService::Critical);
        return;
    }
    if (!launched.playId.isEmpty()) {
        m_plays.started(launched.playId, game, QDateTime::currentMSecsSinceEpoch());
        ListGame->annotationsChanged();
    }
    if (zipSource)
        m_startedArchives.insert(game, m_archives.value(row));
    else
        m_startedArchives.remove(game);
    m_startWatch.watch(launched.endReport, game, launched.runnerName, launched.startingTime,
                       gamePath);
}

void Form_Main::Command1_Click()
{
    QString game;
    if (m_state.RomSource == ProgramState::RomSources::GameDirectories) {
        game = LastPathComponent(DirGame->path());
    } else {
        const int row = ListGame->currentRow();
        if (row < 0) {
            m_services.messages.showMessage(selectGameMessage, MessageService::Information);
            return;
        }
        game = ListGame->text(row);
    }
    const GameSettings::SaveResult saved = GameSettings::SaveGameSettings(
        m_services.ini, m_state.configFile(), game, currentOptions());
    if (!saved.write.written)
        reportWriteFailure(saved.write.error);
    if (!saved.refusedGames.isEmpty()) {
        m_services.messages.showMessage(unstorableNamesMessage(saved.refusedGames),
                                        MessageService::Critical);
    }
}

void Form_Main::Button_SaveAll_Click()
{
    const EmulatorOptions options = currentOptions();
    const GameSettings::SaveResult saved = GameSettings::SaveSettingsForAllGames(
        m_services.ini, m_state.configFile(), ListGame->entries(), options, m_state.FreshConfig);
    if (!saved.write.written) {
        reportWriteFailure(saved.write.error);
        return;
    }
    if (m_state.FreshConfig && ListGame->count() > 0)
        setOptionControls(options);
    if (!saved.refusedGames.isEmpty()) {
        m_services.messages.showMessage(unstorableNamesMessage(saved.refusedGames),
                                        MessageService::Critical);
    }
}

void Form_Main::Button_Image_Click()
{
    // The screenshot goes to the selected ZIP game, whichever source is in front.
    const int row = ListGame->currentRow();
    if (row < 0) {
        m_services.messages.showMessage(selectGameMessage, MessageService::Information);
        return;
    }
    const int width = PickerRequest::selectImage(m_state, ListGame->text(row));
    {
        FormDir picker(m_state, m_services, width, {}, this);
        picker.exec();
    }
    ListGame_Click();
}

void Form_Main::Button_Set_Click()
{
    // A new ROM directory is read while NEO.INI is written.
    std::future<ReadList> reading;
    const bool changed = runPathSetup(m_state, m_services, this,
                                      [&] { reading = m_listSource.readNow(listPlace()); });
    if (!changed)
        return;
    if (!reading.valid()) {
        Form_Load();
        return;
    }
    prepareGameList();
    showGameListNow(std::move(reading));
}

void Form_Main::ButtonSetKey_Click()
{
    showKeyDialog(m_state, m_services, this);
}

void Form_Main::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Back in front after a game: the plays that ended meanwhile are in the journal.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        readPlaysInBackground(false);
}

void Form_Main::ShowGame(const QString& game)
{
    ShowGame(game, DecodedPicture());
}

void Form_Main::ShowGame(const QString& game, const DecodedPicture& decodedAlready)
{
    // A picture still being loaded belongs to the game shown before.
    m_pictureLoader.cancel();
    const QString screenshot = findScreenshot(m_state.ScreenshotDir, game, titles());
    QPixmap picture;
    if (!screenshot.isEmpty()) {
        const QSize area = ImageRoms->size() * devicePixelRatioF();
        // Decoded already, along with the list or ahead, from the file as it still is.
        DecodedPicture decoded = decodedAlready.path.isEmpty()
                                     ? m_listSource.pictureAhead(screenshot, area)
                                     : decodedAlready;
        if (decoded.path != screenshot || decoded.area != area) {
            decoded = {};
        } else {
            const QFileInfo info(screenshot);
            if (info.size() != decoded.size || info.lastModified() != decoded.modified)
                decoded = {};
        }
        if (decoded.path.isEmpty())
            decoded = GameListSource::decodeScreenshot(screenshot, area);
        if (!decoded.slow) {
            picture = QPixmap::fromImage(decoded.image);
        } else {
            // A large picture or a metafile would stall the list while it decodes: the default
            // picture stands in until it is ready, unless another game has been shown meanwhile.
            m_pictureLoader.load(screenshot, area);
        }
    }
    ImageRoms->setPicture(picture.isNull() ? defaultPicture() : picture);
    ImageRoms->repaint();
    LoadGameSettings(game);
}

// Drawn when a game first lacks a screenshot, not before the window first appears.
QPixmap Form_Main::defaultPicture()
{
    if (ImageDefault->picture().isNull())
        ImageDefault->setPicture(
            Pictures::defaultScreenshot(ImageRoms->size(), devicePixelRatioF()));
    return ImageDefault->picture();
}

void Form_Main::LoadGameSettings(const QString& game)
{
    setOptionControls(GameSettings::LoadGameSettings(m_services.ini, m_state.configFile(), game));
}

void Form_Main::reportWriteFailure(const QString& error)
{
    m_services.messages.showMessage(
        QStringLiteral("%1 could not be written: %2").arg(m_state.configFile(), error),
        MessageService::Critical);
}
