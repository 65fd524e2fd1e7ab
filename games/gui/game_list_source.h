#pragma once

#include "games/game_list.h"
#include "games/game_titles.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

// The game list of the ROM directory and its pictures, read off the window thread: the list
// (with its first game's screenshot), the titles of the player's DATs, the screenshots'
// listing and the screenshot of the game below the one shown. The window only shows what
// arrives.
class GameListSource : public QObject
{
    Q_OBJECT
public:
    // A screenshot decoded off the window thread, with what it was decoded from.
    struct DecodedPicture
    {
        QString path;
        QSize area;
        qint64 size = -1;
        QDateTime modified;
        QImage image;
        bool slow = false; // not decoded: a large picture or a metafile, loaded off the thread
    };
    static DecodedPicture decodeScreenshot(const QString& path, const QSize& area);

    // A list of the ROM directory read on the list thread, with its first game's screenshot
    // decoded there as well, so that the window thread only shows it.
    struct ReadList
    {
        quint64 generation = 0; // which read it came from: only the latest is shown
        GameList list;
        DecodedPicture first;
    };

    // What the list is read from.
    struct Place
    {
        QString romDirectory;
        QString screenshotDirectory;
        QSize area; // of the screenshot, in device pixels
    };

    // What is read is brought on window's thread, among window's own events; firstFrameDue says
    // whether window is shown and its first frame still to come.
    GameListSource(QObject* window, std::function<bool()> firstFrameDue);
    ~GameListSource() override;

    // A list read as the directory stands, to be waited for; what is still being read of the
    // previous ROM directory is given up.
    std::future<ReadList> readNow(const Place& place);
    // The first list at start-up, from cacheFile's kept listing first when given: listRead
    // brings each list read, and a large one that arrives before the window's first frame
    // only once that frame is shown (firstFrameShown).
    void readInBackground(const Place& place, const QString& cacheFile);
    // The window's first frame is on the screen: a list held for it is brought now.
    void firstFrameShown();

    // The titles: the program's table, then those of the player's DATs once titlesRead.
    const GameTitles& titles() const { return m_titles ? *m_titles : GameTitles::builtIn(); }
    // Reads the DATs of the ROM directory and the one NEO.INI names, after the list.
    void readTitles(const QString& directory, const QString& named);
    // Reads the screenshots' listing beside the list: with a hundred thousand screenshots,
    // reading it would pause the first step to a game without one of its own.
    void listScreenshots(const QString& screenshotDirectory);
    // The names of archives made on the list thread, behind what it still reads of this list;
    // namesMade brings them.
    void makeNames(const StringBlock& archives);
    // A list let go on the list thread: giving a large list's memory back to the system is
    // time the window thread need not spend.
    void release(GameList previous);

    // Decodes the screenshot at path ahead, for a step to the game below the one shown.
    void decodeAhead(const QString& path, const QSize& area);
    // The screenshot decoded ahead when it is that one's, waited for if it is being decoded;
    // else nothing.
    DecodedPicture pictureAhead(const QString& path, const QSize& area);

    // Gives up what is still read, and waits for the threads.
    void stop();
    void waitForDone();

signals:
    // A list read in the background (readInBackground) that is still the current one.
    void listRead(const GameListSource::ReadList& read);
    // The DATs have been read; failures are those that could not be.
    void titlesRead(const QStringList& failures);
    void namesMade(const StringBlock& archives, const QStringList& names);

private:
    void read(const Place& place, const QString& cacheFile, std::function<void(ReadList)> deliver);

    QObject* m_window;
    std::function<bool()> m_firstFrameDue;
    QThreadPool m_listReader;
    // The screenshots' thread: their folder's listing, then the screenshot of the game below
    // the one shown, decoded ahead so that a step down the list only shows it.
    QThreadPool m_screenshotLister;
    struct PictureAhead
    {
        QString path;
        QSize area;
        std::shared_ptr<std::atomic<bool>> started; // set by the thread as it begins
        std::shared_future<DecodedPicture> decoded;
    };
    PictureAhead m_pictureAhead;
    quint64 m_listGeneration = 0; // a list read in the background is shown only if still current
    // Set to give up what the list thread still reads of the current ROM directory (its list,
    // its check, its DATs): a new ROM directory, or the window going.
    std::shared_ptr<std::atomic<bool>> m_readingStop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<const GameTitles> m_titles;
    quint64 m_titlesGeneration = 0;
    // A list read in the background that arrived before the window's first frame, brought
    // once that frame is on the screen: the first frame never waits for a large list.
    std::function<void()> m_listAfterFirstFrame;
};
