#pragma once
#include "core/ui/state/ResourceBundle.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

// The seven Finder labels, keyed by twice the Finder label index (2, 4 … 14; 0 is "no label"):
// each with its image, its name as the user set it in the Finder, and a light and a dark colour.
// The table is built once, on the first call of SystemLabelImageWithKey (on the main thread at
// start-up), and only read afterwards, but for the user's names: those are read on a thread that the
// first call starts, and replace the default names when they arrive.

inline const QString kFinderLabelsFile = QStringLiteral("Library/Preferences/com.apple.Labels.plist");
// Posted (without an object) once the read of the user's names has ended, found or not, and the table
// holds what it found: what named a label before names it again.
inline const QString kUserLabelNamesReadNotification = QStringLiteral("userLabelNamesRead");
// Label images are drawn at this size (points).
inline constexpr QSize kLabelImageSize{11, 12};

// Builds the table on first call. Then a null icon for a key below 1 or without entry.
QIcon SystemLabelImageWithKey(int key, const ResourceBundle* bundle);
// "" before the table exists or for a negative key; a null QString for a key without entry.
QString SystemLabelNameWithKey(int key);
// With a bundle: the fixed pair for keys 2, 4 … 14, empty otherwise. Without: the table's pair
// (empty before the table exists or for a key without entry).
QList<QColor> SystemLabelColorWithKey(int key, const ResourceBundle* bundle);

// The name of a label (key 2, 4 … 14) for menus, panes, panels and jobs: the table's, which is built
// from the main bundle when nothing built it yet (a window made before the application's start-up).
// "" for a key without entry.
QString UserLabelNameWithKey(int key);

// Forgets the table and the user's names, so that both are made again (tests only).
void ResetSystemLabelTable();
