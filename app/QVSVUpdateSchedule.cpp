/*
 * Computes the date stamp of the current month's check and decides from it, the window count and
 * the last check whether the updater starts.
 */
#include "app/QVSVUpdateSchedule.h"

#include "core/ui_text/QVDateUtilities.h"

#include <QDateTime>
#include <QTimeZone>

namespace update_schedule {

namespace {
const QDateTime& kReferenceDate = *new QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

double currDateToCheckUpdate(const QDate& today)
{
    const int lastDay = QVDateUtilities::sharedControl().daysOfMonth(today.month(), today.year());
    const QDateTime checkDay(QDate(today.year(), today.month(), lastDay), QTime(0, 0), Qt::LocalTime);
    return double(kReferenceDate.secsTo(checkDay));
}

Decision decide(int windowCount, double checkDate, float lastChecked)
{
    if (windowCount != 1)
        return Decision::WaitForOneWindow;
    // If lastChecked holds an earlier stamp, the same month gives about 0, while 31 January to 28
    // February gives 28 days, well over the minimum.
    return checkDate - double(lastChecked) >= kMinimumInterval ? Decision::Start : Decision::NotDue;
}

}  // namespace update_schedule
