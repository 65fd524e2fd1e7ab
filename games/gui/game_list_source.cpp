/*
 * Reads the game list, its titles and its pictures on worker threads and hands the results to the
 * window. Lists, titles, names and the freeing of old lists queue on m_listReader, while the
 * screenshot folder's listing and the picture decoded ahead use m_screenshotLister. Each read
 * raises the stop flag of the reading before it and makes a new one, which the jobs queued
 * afterwards share, so read has to come before the other jobs for the same list. Generation
 * numbers, compared on the window's thread, drop lists and titles that were overtaken while in the
 * queue.
 */
#include "games/gui/game_list_source.h"

#include "games/game_list_loader.h"
#include "games/logiqx_dat.h"
#include "games/screenshot_lookup.h"
#include "launch/emulator.h"
#include "pictures/gui/picture_decoder.h"
#include "platform/file_system.h"

#include <QFileInfo>
#include <QMetaObject>

#include <utility>

namespace {

// A short list costs the first frame less than a frame of its own.
constexpr qsizetype ListHeldForFirstFrame = 16384;

} // namespace

GameListSource::GameListSource(QObject* window, std::function<bool()> firstFrameDue)
    : m_window(window), m_firstFrameDue(std::move(firstFrameDue))
{
    // A single thread makes the jobs run in the order they were queued, which is what puts titles
    // and names behind the list.
    m_listReader.setMaxThreadCount(1);
}

GameListSource::~GameListSource()
{
    // Raised before the wait, so that jobs that look at the flag can end early; the wait itself is
    // needed because several jobs use this object.
    stop();
    waitForDone();
}

void GameListSource::stop()
{
    m_readingStop->store(true);
}

void GameListSource::waitForDone()
{
    m_listReader.waitForDone();
    m_screenshotLister.waitForDone();
}

GameListSource::DecodedPicture GameListSource::decodeScreenshot(const QString& path,
                                                                const QSize& area)
{
    DecodedPicture decoded;
    if (path.isEmpty())
        return decoded;
    const QFileInfo info(path);
    decoded.path = path;
    decoded.area = area;
    // Size and time are taken before decoding, so if the file is replaced meanwhile, the picture
    // keeps the older values and a later comparison with the file can tell.
    decoded.size = info.size();
    decoded.modified = info.lastModified();
    decoded.image = PictureDecoder::loadPictureIfQuick(path, area, &decoded.slow);
    return decoded;
}

void GameListSource::read(const Place& place, const QString& cacheFile,
                          std::function<void(ReadList)> deliver)
{
    const quint64 generation = ++m_listGeneration;
    // The old flag is raised and a new one made, not the same one reset: the earlier job still
    // holds the old flag, and clearing it could set that job going again. Without the stop, the
    // new list would wait behind the whole of the old reading.
    m_readingStop->store(true);
    m_readingStop = std::make_shared<std::atomic<bool>>(false);
    // The job holds copies of all it needs and does not touch the object's members.
    m_listReader.start([generation, directory = place.romDirectory,
                        pattern = Emulator::romPattern(), cacheFile,
                        screenshots = place.screenshotDirectory, area = place.area,
                        stop = m_readingStop, deliver = std::move(deliver)] {
        const auto withFirstPicture = [&](GameList list) {
            DecodedPicture first;
            // The first game's screenshot travels with the list. It is looked up with the built-in
            // titles, as m_titles is replaced on the window's thread; an empty list brings an
            // empty picture.
            if (!list.names.isEmpty())
                first = decodeScreenshot(
                    findScreenshot(screenshots, list.names.at(0), GameTitles::builtIn()), area);
            deliver({.generation = generation, .list = std::move(list), .first = std::move(first)});
        };
        GameListLoader::load(directory, pattern, cacheFile, withFirstPicture, stop.get());
    });
}

std::future<GameListSource::ReadList> GameListSource::readNow(const Place& place)
{
    // A std::function has to be copyable and a promise is not, hence the shared pointer. The value
    // is set straight from the list thread, without the event loop, so the window's thread may
    // block on the future. A promise can be set only once, so this counts on a single delivery.
    auto promise = std::make_shared<std::promise<ReadList>>();
    std::future<ReadList> reading = promise->get_future();
    // No kept listing: the list is the directory's as it stands.
    read(place, {}, [promise](ReadList read) { promise->set_value(std::move(read)); });
    return reading;
}

void GameListSource::readInBackground(const Place& place, const QString& cacheFile)
{
    read(place, cacheFile, [this](ReadList read) {
        QMetaObject::invokeMethod(
            m_window,
            [this, read = std::move(read)]() mutable {
                // A list read since (a new ROM directory) has been shown.
                if (read.generation != m_listGeneration)
                    return;
                // A list of 20,000 names is held back while the first frame is still due; one of
                // 16,384 or fewer is shown at once.
                if (m_firstFrameDue() && read.list.names.size() > ListHeldForFirstFrame) {
                    m_listAfterFirstFrame = [this, read = std::move(read)] {
                        // Checked again because another read may have begun between holding the
                        // list and the first frame.
                        if (read.generation == m_listGeneration)
                            emit listRead(read);
                    };
                    return;
                }
                emit listRead(read);
            },
            Qt::QueuedConnection);
    });
}

void GameListSource::firstFrameShown()
{
    // The held list is taken out before it is shown, so it is shown once and later calls find
    // nothing.
    if (const std::function<void()> show = std::exchange(m_listAfterFirstFrame, nullptr))
        show();
}

void GameListSource::readTitles(const QString& directory, const QString& named)
{
    const quint64 generation = ++m_titlesGeneration;
    // After the list: the list thread reads one thing at a time.
    m_listReader.start([this, generation, directory, named, stop = m_readingStop] {
        // The DATs are looked for in the ROM directory, which EXIT does not wait to be read.
        const FileSystem::StopReadingWhen stopReading(*stop);
        QStringList failures;
        auto titles =
            std::make_shared<const GameTitles>(LogiqxDat::readTitles(directory, named, &failures));
        // What was read up to a stop may be incomplete, so it is dropped and titlesRead is not
        // emitted.
        if (stop->load())
            return;
        QMetaObject::invokeMethod(
            m_window,
            [this, generation, titles = std::move(titles), failures] {
                if (generation != m_titlesGeneration)
                    return;
                // Replaced on the window's thread and before the signal, so its receivers already
                // find the new titles.
                m_titles = titles;
                emit titlesRead(failures);
            },
            Qt::QueuedConnection);
    });
}

void GameListSource::listScreenshots(const QString& screenshotDirectory)
{
    m_screenshotLister.start([screenshotDirectory, stop = m_readingStop] {
        const FileSystem::StopReadingWhen stopReading(*stop);
        FileSystem::keepFileListing(screenshotDirectory);
    });
}

void GameListSource::makeNames(const StringBlock& archives)
{
    m_listReader.start([this, archives, stop = m_readingStop] {
        if (stop->load())
            return;
        QStringList names = archives.toList();
        // The archives go along with the names, so a receiver can tell which list they belong to;
        // no generation is compared here.
        QMetaObject::invokeMethod(
            m_window,
            [this, archives, names = std::move(names)] { emit namesMade(archives, names); },
            Qt::QueuedConnection);
    });
}

void GameListSource::release(GameList previous)
{
    // Freeing the strings of a large list takes time, so the list is moved into a job and emptied
    // there; an empty one is not worth a job.
    if (previous.archives.size() + previous.names.size() > 0)
        m_listReader.start([previous = std::move(previous)]() mutable { previous = {}; });
}

void GameListSource::decodeAhead(const QString& path, const QSize& area)
{
    // The previous one, if not begun, is given up.
    if (m_pictureAhead.started)
        m_pictureAhead.started->store(true);
    // Cleared even when no new path follows, so that no picture of an earlier row is left to be
    // picked up.
    m_pictureAhead = {};
    if (path.isEmpty())
        return;
    auto decoded = std::make_shared<std::promise<DecodedPicture>>();
    m_pictureAhead = {.path = path,
                      .area = area,
                      .started = std::make_shared<std::atomic<bool>>(false),
                      .decoded = decoded->get_future().share()};
    m_screenshotLister.start([decoded, started = m_pictureAhead.started, path, area] {
        // Whoever exchanges the flag first owns the picture. If it was already raised, the promise
        // is never set, which is harmless because the request has been dropped by then.
        if (started->exchange(true)) // taken back before it began
            return;
        decoded->set_value(decodeScreenshot(path, area));
    });
}

GameListSource::DecodedPicture GameListSource::pictureAhead(const QString& path, const QSize& area)
{
    // Taken out of the member, so a picture decoded ahead can be used only once, whether it fits
    // or not.
    PictureAhead ahead = std::exchange(m_pictureAhead, {});
    if (!ahead.decoded.valid())
        return {};
    // One not begun yet (behind the folder's listing, say) is given up: decoding it here is
    // sooner; so is one of another file.
    const bool begun = ahead.started->exchange(true);
    // If the job had not begun, the exchange above has just kept it from decoding, so get must not
    // be called. A picture for another area, say 300x225 instead of 200x150, is refused as well.
    if (!begun || ahead.path != path || ahead.area != area)
        return {};
    // The decoding has begun but may not be over; this waits for the rest of it.
    return ahead.decoded.get();
}
