#pragma once
#include <QDate>

// When the periodic update check starts the updater: once a calendar month, at the first launch of a new
// month, as soon as exactly one search window is open.
namespace update_schedule {

inline constexpr double kMinimumInterval = 604800.0;  // seven days, in seconds
inline constexpr int kCheckTimerIntervalMs = 500;

// 0:00 local time on the last day of today's month, in seconds since 1 January 2001 00:00 UTC.
double currDateToCheckUpdate(const QDate& today = QDate::currentDate());

enum class Decision { WaitForOneWindow, Start, NotDue };
// windowCount: open search windows; checkDate: currDateToCheckUpdate(); lastChecked: "Last Checked Date".
Decision decide(int windowCount, double checkDate, float lastChecked);

}  // namespace update_schedule
