#pragma once

#include "controls/gui/list_box.h"
#include "games/emulator_options.h"
#include "games/favourites.h"
#include "games/game_titles.h"
#include "games/gui/game_list_source.h"
#include "games/play_history.h"
#include "games/plays_source.h"
#include "games/set_check_results.h"
#include "games/set_check_runner.h"
#include "launch/start_watch.h"
#include "pad/gui/pad_window.h"
#include "pictures/gui/picture_loader.h"

#include <QDialog>

#include <QHash>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class DirListBox;
class FileListBox;
class FormControls;
struct ControlSpec;
class ImageBox;
class ListBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QPushButton;
class TriStateCheckBox;
struct ProgramState;
struct Services;

// The main window "VANTREL V2.0": the game list in its two sources, the six emulator options,
// and the buttons that play, save, pick a screenshot, change the directories and set the keys.
class Form_Main : public QDialog, public PadWindow
{
    Q_OBJECT
public:
    // How the window fills its game list when it is created: at once, or read on a worker
    // thread so that the window is painted before a ROM directory of 100,000 archives has been
    // read (the list is empty until then).
    enum class ListLoading
    {
        Now,
        InBackground
    };

    Form_Main(ProgramState& state, Services& services, QWidget* parent = nullptr,
              ListLoading loading = ListLoading::Now);
    ~Form_Main() override;

    // Fills the game list from RomDir; runs when the window is created and again after
    // "CHANGE DIRECTORY" has changed the ROM directory.
    void Form_Load();

    // The archive each entry of ListGame came from, by entry index.
    QStringList archiveNames() const { return m_archives.toList(); }

    // Up and down move the selection of the list in front, the shoulders a page; A and Start
    // are Enter; Back opens the game list's menu. The other buttons do nothing here.
    bool padPressed(PadAction action) override;

    // The titles the window knows: the program's table, then those of the player's DATs once
    // they have been read (titlesRead).
    const GameTitles& titles() const { return m_listSource.titles(); }

    // What the set check has found of the list's archives so far.
    const SetCheckResults& setCheckResults() const { return m_setResults; }
    bool setCheckRunning() const { return m_setCheckDue || m_setCheckUnderWay; }
    // The favourites and what was played, once read after the first frame (playsRead).
    const Favourites& favourites() const { return m_plays.favourites(); }
    // The history with the starts of this window still running counted in.
    PlayHistory::Entry playsOf(QStringView game) const;

signals:
    // The player's DATs have been read (or found to be none) for the current ROM directory.
    void titlesRead();
    // The set check of the list shown is done: its marks and descriptions are in the rows.
    void setCheckFinished();
    // The favourites and the play history have been read, or the history read again with the
    // plays that ended since.
    void playsRead();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FormControls buildControls();
    // The window's controls, each bound to the member that keeps it.
    static std::span<const ControlSpec> controlTable();
    // The sizes of Image1 (the banner) and ImageRoms (the screenshot), in pixels.
    QSize bannerSize() const;
    QSize screenshotSize() const;
    void connectHandlers();

    void prepareGameList();
    using DecodedPicture = GameListSource::DecodedPicture;
    using ReadList = GameListSource::ReadList;
    // Where the list is read from: the ROM directory as it stands.
    GameListSource::Place listPlace() const;
    enum class Reload
    {
        ReturnToList, // a new ROM directory: the list comes to the front
        KeepSource,   // the first list, arriving from the background
    };
    // Shows a list read now in place of the current one.
    void showGameListNow(std::future<ReadList> reading);
    void showGameList(ReadList read, Reload reload);
    void FillOptionLists();
    EmulatorOptions currentOptions() const;
    void setOptionControls(const EmulatorOptions& options);
    // ListGame or DirGame, the list of the source in use, in front; the other hidden.
    void showInFront(QWidget* list);

    void Option_Zip_Click(int index);
    void DirGame_Change();
    void ListGame_Click();
    void ListGame_DblClick();
    void Form_KeyDown(int keyCode);
    void Button_Exit_Click();
    void Button_Run_Click();
    void Command1_Click();
    void Button_SaveAll_Click();
    void Button_Image_Click();
    void Button_Set_Click();
    void ButtonSetKey_Click();

    // Shows the game's screenshot and settings; decoded is the screenshot when it was decoded
    // already (still checked against the file).
    void ShowGame(const QString& game, const DecodedPicture& decoded);
    void ShowGame(const QString& game);
    // The game list's menu for the selected game, opened by the right button, the Menu key and
    // the pad's Back, at the place given (in ListGame's viewport) or, without one, beside the
    // selected row. Nothing opens while the menu would hold nothing.
    void showGameMenu(std::optional<QPoint> at = std::nullopt);
    // "Make a desktop entry": the selected game's entry in the desktop's menu.
    void makeDesktopEntry();
    // What a row's tooltip and accessible description say of its game: the title, year and
    // maker, then one line of each thing the window knows of it.
    QString gameDescription(QStringView game) const;
    // The marks of a game's row.
    ListBoxModel::RowMarks gameMarks(QStringView game) const;
    // The favourites and the play history, read on their own thread once the first frame is on
    // the screen; the history is read again when a watch ends and when the window comes back
    // to the front, with the plays that ended meanwhile.
    void readPlaysInBackground(bool first);
    // Marks or unmarks the selected game of ListGame as a favourite, and keeps the mark.
    void toggleFavourite();
    // Selects the next favourite below the selection, from the top after the last.
    void selectNextFavourite();
    // Selects the entry of ListGame that is game, letter case ignored, as a click does.
    void selectGame(const QString& game);
    void decodeAhead(int row);
    // ListGame's entry shown, and the screenshot of the one below it decoded ahead.
    void showListGame(int row, const DecodedPicture& decoded);
    QPixmap defaultPicture();
    void LoadGameSettings(const QString& game);
    void reportWriteFailure(const QString& error);
    void reportEarlyEnd(const QString& game, const QString& runner, const ProgramEnd& end);
    void showEarlyEnd(const QString& game, const QString& runner, const ProgramEnd& end,
                      const QString& archive);
    // The failed starts waiting for the set check to reach their archives: shown when it has,
    // or when it is done, or (force) when they have waited long enough.
    void showEarlyEndsChecked(bool force = false);

    // The set check of the list shown, once the list thread is through with the list and the
    // first frame is on the screen.
    void checkSetsWhenShown(bool newDirectory);
    void startSetCheck();
    SetCheck::CheckOptions setCheckOptions() const;
    void takeSetReports(const QList<SetCheck::SetReport>& reports);
    // "CHECK SETS": F7 in the ZIP source, and the game list's menu.
    void openCheckSets();

    ProgramState& m_state;
    Services& m_services;
    bool m_optionListsFilled = false;
    StringBlock m_archives;
    PictureLoader m_pictureLoader;
    // The list, its titles and its pictures, read off the window thread.
    GameListSource m_listSource;
    bool m_firstFramePainted = false;
    // The games started from this window, watched for their first moments.
    StartWatch m_startWatch;
    // The archive each game was last started from, for the set check's word on a failed start.
    QHash<QString, QString> m_startedArchives;
    struct EarlyEnd
    {
        QString game;
        QString runner;
        ProgramEnd end;
        QString archive;
    };
    QList<EarlyEnd> m_endsAwaitingCheck;

    // The set check of the list's archives, beside the window, and what it found.
    SetCheckRunner m_setCheck;
    SetCheckResults m_setResults;
    bool m_setCheckDue = false;                    // a list was shown and is to be checked
    std::optional<QStringList> m_setCheckArchives; // its archives, once the list thread made them
    // Started and not finished: the runner's own running() ends before its finished arrives.
    bool m_setCheckUnderWay = false;
    qsizetype m_setReportsArrived = 0; // in batches, during the check under way
    // The rows show new marks a few times a second at most while the check runs.
    QTimer m_setMarksRepaint;
    // The favourites and what was played, read off the window thread.
    PlaysSource m_plays;

    // The control of each of emulatorOptions(), in its order: a drop-down list or a check box.
    struct OptionControl
    {
        const EmulatorOption* option = nullptr;
        QComboBox* list = nullptr;
        TriStateCheckBox* box = nullptr;

        QWidget* widget() const;
        int value() const;
        void setValue(int value) const;
    };
    std::vector<OptionControl> m_optionControls;

    QPushButton* Button_Exit;
    QPushButton* Option_Zip[2];
    QGroupBox* Frame2;
    QPushButton* ButtonSetKey;
    QPushButton* Command1;
    QPushButton* Button_SaveAll;
    QPushButton* Button_Run;
    QPushButton* Button_Image;
    QPushButton* Button_Set;
    QGroupBox* Frame1;
    FileListBox* FileRoms;
    ImageBox* ImageDefault;
    DirListBox* DirGame;
    ListBox* ListGame;
    ImageBox* Image1;
    ImageBox* ImageRoms;
};
