#pragma once
#include "core/ui_text/QVDateUtilities.h"

#include <QString>
#include <optional>

// Calendar days as day numbers (Julian days), the form the smart-basket date tests compare.
namespace sbdays {

// The day a date text names, read as the user's words are read in the local time zone; nullopt when the
// text names no date.
std::optional<qint64> dayOfDateText(const QString& text);
// The day of a file date (Mac time counts the local wall clock, so its day needs no time zone).
qint64 dayOfMacTime(MacTime seconds);

}  // namespace sbdays
