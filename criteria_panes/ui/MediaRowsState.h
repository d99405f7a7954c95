#pragma once
#include "criteria_panes/ui/NotForImagesSongsEcho.h"

#include <QList>

// What the music and photo panes keep so that their rows follow the library the location list searches
// and the criteria of the other panes.
struct MediaRowsState {
    enum class Kind { Music, Photo };
    explicit MediaRowsState(Kind paneKind) : kind(paneKind) {}

    // A library of a kind the pane has no criteria for is searched: the other panes' messages then leave
    // the rows as they are.
    bool otherLibrary() const { return kind == Kind::Photo ? isMusic || isMail : isImage || isMail; }

    Kind kind;
    // The library group the location list searches.
    bool isImage = false, isMusic = false, isMail = false;
    // The controls' enabling, saved while a library group is searched.
    bool alreadyDisabled = false;
    QList<bool> oldConditions;
    NotForImagesSongsEcho notForImagesSongs;
    bool emptyFileIsChecked = false;
    // The last enabling the other panes gave the criterion rows.
    bool rowsCanEnable = true;
};
