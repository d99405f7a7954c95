/*
 * Builds the rows in two passes: the groups with their separators first, then the open windows not
 * yet placed.
 */
#include "app/menus/QVSVWindowMenu.h"

#include <QSet>

namespace window_menu {

QList<Row> arrange(const QList<SearchWindowGroup>& groups, const QList<QObject*>& openWindows)
{
    QList<Row> rows;
    // Shared by both passes, so a result window named by two groups is listed once, under the
    // first.
    QSet<QObject*> placed;
    if (!groups.isEmpty())
        rows.append({nullptr, 0});
    for (qsizetype index = 0; index < groups.size(); ++index) {
        const SearchWindowGroup& group = groups.at(index);
        if (openWindows.contains(group.searchWindow)) {
            rows.append({group.searchWindow, 0});
            placed.insert(group.searchWindow);
            for (QObject* result : group.resultWindows) {
                if (openWindows.contains(result) && !placed.contains(result)) {
                    rows.append({result, 1});
                    placed.insert(result);
                }
            }
        }
        // No separator follows the last group: two open groups A (result r) and B give separator,
        // A, r, separator, B.
        if (index + 1 < groups.size())
            rows.append({nullptr, 0});
    }
    for (QObject* window : openWindows) {
        if (!placed.contains(window)) {
            rows.append({window, 0});
            placed.insert(window);
        }
    }
    return rows;
}

}  // namespace window_menu
