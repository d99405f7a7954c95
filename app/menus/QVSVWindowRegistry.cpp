/*
 * Records search windows with their result windows, and the menu server of each window, through
 * QPointers that turn null when a widget is destroyed. Adding or removing a window prunes dead
 * records, while the const queries merely skip null pointers. A search window must be added before
 * its result windows, because a result window is attached only to an entry that already exists.
 */
#include "app/menus/QVSVWindowRegistry.h"

#include <QWidget>

namespace {
constexpr char kExcludedFromWindowsMenu[] = "excludedFromWindowsMenu";
}

// The mark is a dynamic property of the widget itself, so it needs no registry entry and goes away
// with the widget.
void QVSVWindowRegistry::excludeFromWindowsMenu(QWidget* panel)
{
    if (panel)
        panel->setProperty(kExcludedFromWindowsMenu, true);
}

bool QVSVWindowRegistry::isExcludedFromWindowsMenu(const QWidget* window)
{
    return window && window->property(kExcludedFromWindowsMenu).toBool();
}

QVSVWindowRegistry& QVSVWindowRegistry::shared()
{
    static QVSVWindowRegistry& registry = *new QVSVWindowRegistry;
    return registry;
}

void QVSVWindowRegistry::prune()
{
    // A result window stays known while it is open, also once the search window that made it has gone.
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Dead result windows go first, so that the emptiness test below counts live ones only.
        it->resultWindows.removeIf([](const QPointer<QWidget>& window) { return window.isNull(); });
        if (!it->window && it->resultWindows.isEmpty()) {
            it = entries_.erase(it);
            continue;
        }
        ++it;
    }
}

void QVSVWindowRegistry::addSearchWindow(QWidget* searchWindow)
{
    prune();
    if (!searchWindow || isSearchWindow(searchWindow))
        return;
    entries_.append(SearchEntry{searchWindow, {}});
}

void QVSVWindowRegistry::addResultWindow(QWidget* resultWindow, QWidget* searchWindow)
{
    prune();
    if (!resultWindow || isResultWindow(resultWindow))
        return;
    for (SearchEntry& entry : entries_) {
        // The null test matters: a null searchWindow would otherwise match an entry whose search
        // window has gone. With no match the result window is not recorded.
        if (entry.window && entry.window == searchWindow) {
            entry.resultWindows.append(resultWindow);
            return;
        }
    }
}

void QVSVWindowRegistry::remove(QObject* window)
{
    if (!window)
        return;
    for (SearchEntry& entry : entries_) {
        // Clearing the pointer instead of erasing the entry keeps its open result windows known to
        // isResultWindow; prune erases the entry once none are left.
        if (entry.window == window)
            entry.window = nullptr;
        entry.resultWindows.removeIf([window](const QPointer<QWidget>& result) { return result == window; });
    }
    prune();
}

QList<QWidget*> QVSVWindowRegistry::searchWindows() const
{
    QList<QWidget*> windows;
    for (const SearchEntry& entry : entries_) {
        if (entry.window)
            windows.append(entry.window);
    }
    return windows;
}

QList<QWidget*> QVSVWindowRegistry::resultWindowsOf(const QWidget* searchWindow) const
{
    QList<QWidget*> windows;
    for (const SearchEntry& entry : entries_) {
        if (entry.window && entry.window == searchWindow) {
            for (const QPointer<QWidget>& result : entry.resultWindows) {
                if (result)
                    windows.append(result);
            }
        }
    }
    return windows;
}

bool QVSVWindowRegistry::isSearchWindow(const QObject* window) const
{
    for (const SearchEntry& entry : entries_) {
        if (entry.window && entry.window == window)
            return true;
    }
    return false;
}

bool QVSVWindowRegistry::isResultWindow(const QObject* window) const
{
    for (const SearchEntry& entry : entries_) {
        for (const QPointer<QWidget>& result : entry.resultWindows) {
            if (result && result == window)
                return true;
        }
    }
    return false;
}

void QVSVWindowRegistry::installMenuBar(QWidget* window) const
{
    if (installer_ && window)
        installer_(window);
}

void QVSVWindowRegistry::setMenuServer(QWidget* window, MenuServer server)
{
    // Clears dead windows and the window's earlier server, so a window has at most one, and
    // passing an empty server simply unregisters it.
    servers_.removeIf([window](const auto& entry) { return entry.first.isNull() || entry.first == window; });
    if (window && server)
        servers_.append({window, std::move(server)});
}

QVSVWindowRegistry::MenuServer QVSVWindowRegistry::menuServer(const QWidget* window) const
{
    for (const auto& entry : servers_) {
        if (entry.first && entry.first == window)
            return entry.second;
    }
    // An empty function means no server; the caller must test for it, since calling an empty
    // std::function throws.
    return {};
}
