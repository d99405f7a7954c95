#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>

// Windows, sheets and dialogs open whole on the screen of the window they belong to (a window of its own on
// its own screen): one that would be taller or wider than the screen's free room is made smaller (as far as
// its least size lets it), and one that would stand past an edge is moved in, its top-left corner (its
// title) first. The window manager places
// a window that has none of its own; this is the rule for those whose place Qt or the program sets.
namespace pl {

struct OnScreenPlace {
    QPoint framePosition;  // the top-left corner of the frame, title bar included
    QSize size;            // the window's own size, frame excluded
};

// Where a window whose frame starts at framePosition, of the given size and least size, and whose frame
// adds margins around it, goes so that it lies within available.
OnScreenPlace placeWithin(QPoint framePosition, QSize size, QSize leastSize, QMargins margins, QRect available);

// From now on every window, dialog, sheet and tool window of the program is placed by that rule each time it
// is shown, on the screen of the window it belongs to (its own when it belongs to none).
void keepWindowsOnTheirScreen();

}  // namespace pl
