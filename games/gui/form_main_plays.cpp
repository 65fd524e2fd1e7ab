/*
 * Builds the game list's context menu, carries out what it offers and composes what a row shows
 * about its game. The list's current row is the shared state: the menu settles it first, and the
 * favourite and desktop entry actions read it again when they run. Marks and descriptions are
 * worked out on demand from m_plays, the titles and m_setResults, so nothing about a row is stored
 * here. After a favourite has changed, the list is told through annotationsChanged.
 */
#include "games/gui/form_main.h"

#include "common/program_state.h"
#include "common/services.h"
#include "controls/gui/list_box.h"
#include "games/gui/desktop_entries.h"
#include "platform/message_service.h"

#include <QFile>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <utility>

// The game list's menu, the favourites and the plays of the main window.

namespace {

// How many games "Recently played" lists.
constexpr int RecentCount = 10;

} // namespace

// The menu is built anew on each call, so its tick, titles and greyed submenus match the state at
// that moment. It lives on the stack and exec blocks until it closes, so pointers to its actions
// must not be kept beyond this call.
void Form_Main::showGameMenu(std::optional<QPoint> at)
{
    const int row = ListGame->currentRow();
    if (!at) {
        // Without a selection the place falls back to row 0; in an empty list that index and its
        // rectangle are invalid, and the menu opens at the viewport's corner.
        const QRect place = ListGame->visualRect(ListGame->model()->index(qMax(row, 0), 0));
        at = place.isValid() ? place.bottomLeft() : QPoint(0, 0);
    } else if (const QModelIndex pointed = ListGame->indexAt(*at); pointed.isValid()) {
        // The right button selects the row it points at, as a click does.
        ListGame->setCurrentRow(pointed.row());
    }
    // From here on the current row is asked for again instead of using row, since the right button
    // may just have moved it. A click below the last row matches no index, so the menu is then
    // about the game selected before.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("GameMenu"));
    if (ListGame->currentRow() >= 0 && m_plays.favouritesRead()) {
        QAction* mark = menu.addAction(QStringLiteral("Mark as favourite"));
        mark->setObjectName(QStringLiteral("MarkFavourite"));
        mark->setCheckable(true);
        mark->setChecked(m_plays.favourites().contains(ListGame->text(ListGame->currentRow())));
        connect(mark, &QAction::triggered, this, &Form_Main::toggleFavourite);
    }
    // The marked games present in the list, by title; a set gone from the ROM folder keeps
    // its mark but cannot be selected.
    QList<QPair<QString, QString>> byTitle; // title, game
    if (!m_plays.favourites().isEmpty()) {
        const StringBlock& entries = ListGame->entries();
        for (qsizetype entry = 0; entry < entries.size(); ++entry) {
            // Only marked entries get past this, which spares the title lookup for the rest of a
            // long list.
            if (!m_plays.favourites().contains(entries.view(entry)))
                continue;
            const QString game = entries.at(entry);
            const QString title = titles().title(game);
            byTitle.append({title.isEmpty() ? game : title, game});
        }
    }
    std::sort(byTitle.begin(), byTitle.end(), [](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first, Qt::CaseInsensitive);
        // Two games with the same title are ordered by game name, since std::sort promises no
        // order for elements that compare equal.
        return order != 0 ? order < 0 : a.second < b.second;
    });
    QMenu* favourites = menu.addMenu(QStringLiteral("Favourites"));
    favourites->setObjectName(QStringLiteral("FavouritesMenu"));
    favourites->setEnabled(!byTitle.isEmpty());
    for (const auto& [title, game] : std::as_const(byTitle)) {
        QAction* item = favourites->addAction(title);
        item->setData(game);
        // The action needs its own copy of the name, and the init capture makes one; before C++20
        // a structured binding cannot be captured directly.
        connect(item, &QAction::triggered, this, [this, game = game] { selectGame(game); });
    }
    // The last games played, the latest first, the starts still running among them.
    const QList<PlayHistory::Entry> recent = m_plays.recent(RecentCount);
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
    // A zero timer opens the dialog from the event loop, not within the action's signal, so that
    // the menu can close before another modal window starts.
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
    // Both values go into one arg call, so a "%2" that happens to be part of the path is not taken
    // for the second placeholder.
    m_services.messages.showMessage(
        QStringLiteral("The desktop entry %1 starts %2: the desktop's menu lists it among the "
                       "games.")
            .arg(made.entryPath, game),
        MessageService::Information);
}

// Each source adds its text only when it has something to say, so a game about which nothing is
// known gives an empty string.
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
    return m_plays.playsOf(game);
}

// The marks are joined by OR: a favourite whose set has a problem carries both.
ListBoxModel::RowMarks Form_Main::gameMarks(QStringView game) const
{
    ListBoxModel::RowMarks marks;
    if (m_plays.favourites().contains(game))
        marks |= ListBoxModel::Favourite;
    if (m_setResults.problemOfGame(game))
        marks |= ListBoxModel::SetProblem;
    return marks;
}

void Form_Main::readPlaysInBackground(bool first)
{
    m_plays.read(first);
}

void Form_Main::toggleFavourite()
{
    const int row = ListGame->currentRow();
    if (row < 0 || !m_plays.favouritesRead())
        return;
    const QString game = ListGame->text(row);
    // A non-empty string is the reason for a failure; it is shown and the list is not told of any
    // change.
    if (const QString failure = m_plays.toggleFavourite(game); !failure.isEmpty()) {
        m_services.messages.showMessage(failure, MessageService::Critical);
        return;
    }
    ListGame->annotationsChanged();
}

void Form_Main::selectNextFavourite()
{
    const StringBlock& entries = ListGame->entries();
    const qsizetype count = entries.size();
    if (count == 0 || m_plays.favourites().isEmpty())
        return;
    const qsizetype start = std::max(ListGame->currentRow(), -1);
    for (qsizetype step = 1; step <= count; ++step) {
        // The modulus wraps the search round. With 5 entries and row 3 selected, the steps look at
        // 4, 0, 1, 2 and finally 3 itself, so a lone favourite stays selected. With nothing
        // selected start is -1, and the first step gives (-1 + 1 + 5) % 5 = 0, the top row.
        const qsizetype row = (start + step + count) % count;
        if (m_plays.favourites().contains(entries.view(row))) {
            ListGame->setCurrentRow(int(row));
            return;
        }
    }
}

// Searches from the top and stops at the first match. A game from the history may have left the
// list since; the selection then stays where it is.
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
