#pragma once
#include <QList>

class QObject;

// The arrangement of the Window menu after its fixed items: each search window followed by its result
// windows (indented), separators between the search windows, then every other open window.
namespace window_menu {

struct SearchWindowGroup {
    QObject* searchWindow = nullptr;
    QList<QObject*> resultWindows;
};

struct Row {
    QObject* window = nullptr;  // nullptr: a separator
    int indentation = 0;
};

// openWindows: the windows the menu may list, in their order. A search window that is not open lists none
// of its result windows under it; those are then listed with the other windows at the end.
QList<Row> arrange(const QList<SearchWindowGroup>& groups, const QList<QObject*>& openWindows);

}  // namespace window_menu
