#pragma once
#include "app/documents/SavedResultFile.h"
#include "results/QVSVFoundItem.h"

#include <QByteArray>

// A found item as a saved result keeps it: its alias record, its group and what the window marked on it,
// where it came from (a library's item, a song of a synced list) and, for a folder found as a copy, what it
// held when found.
saved_result::FoundItemEntry foundItemEntryOf(const QVSVFoundItem& item, QByteArray alias);
