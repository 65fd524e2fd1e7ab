#include "games/gui/form_main.h"

#include "common/program_state.h"
#include "common/services.h"
#include "controls/gui/list_box.h"
#include "games/gui/desktop_entries.h"
#include "platform/atomic_file.h"
#include "platform/message_service.h"

#include <QFile>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <sys/stat.h>
#include <utility>

// The game list's menu, the favourites and the plays of the main window.

namespace {

// How many games "Recently played" lists.
constexpr int RecentCount = 10;

// The journal's size, -1 when there is none: a journal that has not changed holds no new play.
qint64 journalSize(const QString& journal)
{
    struct stat status;
    if (journal.isEmpty() || ::lstat(QFile::encodeName(journal).constData(), &status) != 0)
        return -1;
    return qint64(status.st_size);
}

} // namespace

void Form_Main::showGameMenu(std::optional<QPoint> at)
{
    const int row = ListGame->currentRow();
    if (!at) {
        const QRect place = ListGame->visualRect(ListGame->model()->index(qMax(row, 0), 0));
        at = place.isValid() ? place.bottomLeft() : QPoint(0, 0);
    } else if (const QModelIndex pointed = ListGame->indexAt(*at); pointed.isValid()) {
        // The right button selects the row it points at, as a click does.
        ListGame->setCurrentRow(pointed.row());
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("GameMenu"));
    if (ListGame->currentRow() >= 0 && m_favouritesRead) {
        QAction* mark = menu.addAction(QStringLiteral("Mark as favourite"));
        mark->setObjectName(QStringLiteral("MarkFavourite"));
        mark->setCheckable(true);
        mark->setChecked(m_favourites.contains(ListGame->text(ListGame->currentRow())));
        connect(mark, &QAction::triggered, this, &Form_Main::toggleFavourite);
    }
    // The marked games present in the list, by title; a set gone from the ROM folder keeps
    // its mark but cannot be selected.
    QList<QPair<QString, QString>> byTitle; // title, game
    if (!m_favourites.isEmpty()) {
        const StringBlock& entries = ListGame->entries();
        for (qsizetype entry = 0; entry < entries.size(); ++entry) {
            if (!m_favourites.contains(entries.view(entry)))
                continue;
            const QString game = entries.at(entry);
            const QString title = titles().title(game);
            byTitle.append({title.isEmpty() ? game : title, game});
        }
    }
    std::sort(byTitle.begin(), byTitle.end(), [](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    QMenu* favourites = menu.addMenu(QStringLiteral("Favourites"));
    favourites->setObjectName(QStringLiteral("FavouritesMenu"));
    favourites->setEnabled(!byTitle.isEmpty());
    for (const auto& [title, game] : std::as_const(byTitle)) {
        QAction* item = favourites->addAction(title);
        item->setData(game);
        connect(item, &QAction::triggered, this, [this, game = game] { selectGame(game); });
    }
    // The last games played, the latest first, the starts still running among them.
    QList<PlayHistory::Entry> recent = m_playHistory.recent(RecentCount);
    for (const RunningPlay& play : std::as_const(m_runningPlays)) {
        const auto same = std::find_if(recent.begin(), recent.end(), [&](const auto& entry) {
            return entry.set.compare(play.game, Qt::CaseInsensitive) == 0;
        });
        if (same != recent.end())
            same->lastStartMs = std::max(same->lastStartMs, play.startMs);
        else
            recent.append(
                {.set = play.game, .plays = 1, .playedMs = 0, .lastStartMs = play.startMs});
    }
    std::sort(recent.begin(), recent.end(),
              [](const auto& a, const auto& b) { return a.lastStartMs > b.lastStartMs; });
    if (recent.size() > RecentCount)
        recent.resize(RecentCount);
    QMenu* played = menu.addMenu(QStringLiteral("Recently played"));
    played->setObjectName(QStringLiteral("RecentMenu"));
    played->setEnabled(!recent.isEmpty());
    for (const PlayHistory::Entry& entry : std::as_const(recent)) {
        const QString title = titles().title(entry.set);
        QAction* item = played->addAction(title.isEmpty() ? entry.set : title);
        item->setData(entry.set);
        connect(item, &QAction::triggered, this, [this, game = entry.set] { selectGame(game); });
    }
    menu.addSeparator();
    if (ListGame->currentRow() >= 0)
        menu.addAction(QStringLiteral("Make a desktop entry"), this, &Form_Main::makeDesktopEntry);
    menu.addSeparator();
    QAction* checkSets = menu.addAction(QStringLiteral("Check sets…"), this, [this] {
        QTimer::singleShot(0, this, &Form_Main::openCheckSets);
    });
    checkSets->setObjectName(QStringLiteral("CheckSets"));
    checkSets->setShortcut(QKeySequence(Qt::Key_F7));
    if (menu.isEmpty())
        return;
    menu.exec(ListGame->viewport()->mapToGlobal(*at));
}

void Form_Main::makeDesktopEntry()
{
    const int row = ListGame->currentRow();
    if (row < 0)
        return;
    const QString game = ListGame->text(row);
    const DesktopEntries::Result made =
        DesktopEntries::make(m_state, titles(), game, DesktopEntries::programName());
    if (!made.error.isEmpty()) {
        m_services.messages.showMessage(made.error, MessageService::Critical);
        return;
    }
    m_services.messages.showMessage(
        QStringLiteral("The desktop entry %1 starts %2: the desktop's menu lists it among the "
                       "games.")
            .arg(made.entryPath, game),
        MessageService::Information);
}

QString Form_Main::gameDescription(QStringView game) const
{
    QStringList lines;
    if (const QString titled = titles().description(game); !titled.isEmpty())
        lines << titled;
    if (const SetCheck::SetReport* problem = m_setResults.problemOfGame(game)) {
        lines << QStringLiteral("Set %1: %2").arg(problem->archive, problem->verdictText);
        if (!problem->fix.isEmpty())
            lines << QStringLiteral("To mend it: %1").arg(problem->fix);
    }
    if (const QString played = PlayHistory::description(playsOf(game)); !played.isEmpty())
        lines << played;
    return lines.join(QLatin1Char('\n'));
}

PlayHistory::Entry Form_Main::playsOf(QStringView game) const
{
    PlayHistory::Entry entry;
    if (const PlayHistory::Entry* kept = m_playHistory.find(game))
        entry = *kept;
    for (const RunningPlay& play : m_runningPlays) {
        if (QStringView(play.game).compare(game, Qt::CaseInsensitive) != 0)
            continue;
        entry.set = play.game;
        ++entry.plays;
        entry.lastStartMs = std::max(entry.lastStartMs, play.startMs);
    }
    return entry;
}

ListBoxModel::RowMarks Form_Main::gameMarks(QStringView game) const
{
    ListBoxModel::RowMarks marks;
    if (m_favourites.contains(game))
        marks |= ListBoxModel::Favourite;
    if (m_setResults.problemOfGame(game))
        marks |= ListBoxModel::SetProblem;
    return marks;
}

void Form_Main::readPlaysInBackground(bool first)
{
    if (!first && !m_favouritesRead)
        return; // the first read is still to come
    // The journal as it was at the last read holds no new play.
    if (!first && journalSize(m_journalFile) == m_journalSizeSeen)
        return;
    const quint64 generation = ++m_playsGeneration;
    m_playsReader.start([this, first, generation, historyFile = m_historyFile,
                         journalFile = m_journalFile]() mutable {
        // The files' places are worked out here too: the user database may be asked.
        if (first) {
            const QString favouritesFile = Favourites::defaultFile();
            historyFile = PlayHistory::defaultFile();
            journalFile = PlayJournal::defaultFile();
            QString message;
            Favourites favourites = Favourites::load(favouritesFile, &message);
            // The favourites first, on their own: the stars show before the history is read.
            QMetaObject::invokeMethod(
                this,
                [this, favouritesFile, historyFile, journalFile, favourites = std::move(favourites),
                 message]() mutable {
                    m_favouritesFile = favouritesFile;
                    m_historyFile = historyFile;
                    m_journalFile = journalFile;
                    m_favourites = std::move(favourites);
                    m_favouritesRead = true;
                    ListGame->annotationsChanged();
                    if (!message.isEmpty())
                        m_services.messages.showMessage(message, MessageService::Critical);
                },
                Qt::QueuedConnection);
        }
        FoldedHistory folded = PlayHistory::fold(historyFile, journalFile);
        const qint64 sizeAfter = journalSize(journalFile);
        QMetaObject::invokeMethod(
            this,
            [this, generation, folded = std::move(folded), sizeAfter]() mutable {
                if (generation == m_playsGeneration)
                    m_journalSizeSeen = sizeAfter;
                m_playHistory = std::move(folded.history);
                for (const QByteArray& id : std::as_const(folded.ids))
                    m_runningPlays.remove(id);
                ListGame->annotationsChanged();
                emit playsRead();
                for (const QString& message : std::as_const(folded.messages))
                    m_services.messages.showMessage(message, MessageService::Critical);
            },
            Qt::QueuedConnection);
    });
}

void Form_Main::toggleFavourite()
{
    const int row = ListGame->currentRow();
    if (row < 0 || !m_favouritesRead)
        return;
    const QString game = ListGame->text(row);
    const bool marked = !m_favourites.contains(game);
    m_favourites.mark(game, marked);
    const AtomicFile::Result saved = m_favourites.save(m_favouritesFile);
    if (!saved.written) {
        m_favourites.mark(game, !marked);
        m_services.messages.showMessage(
            QStringLiteral("%1 could not be written: %2").arg(m_favouritesFile, saved.error),
            MessageService::Critical);
        return;
    }
    ListGame->annotationsChanged();
}

void Form_Main::selectNextFavourite()
{
    const StringBlock& entries = ListGame->entries();
    const qsizetype count = entries.size();
    if (count == 0 || m_favourites.isEmpty())
        return;
    const qsizetype start = std::max(ListGame->currentRow(), -1);
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype row = (start + step + count) % count;
        if (m_favourites.contains(entries.view(row))) {
            ListGame->setCurrentRow(int(row));
            return;
        }
    }
}

void Form_Main::selectGame(const QString& game)
{
    const StringBlock& entries = ListGame->entries();
    for (qsizetype row = 0; row < entries.size(); ++row) {
        if (entries.view(row).compare(game, Qt::CaseInsensitive) == 0) {
            ListGame->setCurrentRow(int(row));
            return;
        }
    }
}
