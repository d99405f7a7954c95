#include "core/ui/views/ViewServices.h"

#include "core/files/QVFilesUtilities.h"
#include "core/ui_text/QVDateUtilities.h"

#include <QDateTime>
#include <QUrl>

namespace ViewServices {

namespace {
constexpr qint64 kSecondsPerDay = 86400;
constexpr int kShortDateStyle = 1;
}  // namespace

QString shortDateDaysBeforeToday(int days)
{
    QVDateUtilities& dates = QVDateUtilities::sharedControl();
    const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-static_cast<qint64>(days) * kSecondsPerDay);
    const MacTime dayStart = dates.convertDateOfCurrFile(QVDateUtilities::macTimeFromDateTime(then));
    return dates.stringWithSeconds(dayStart, kShortDateStyle, true, false);
}

QVariantMap kindNamesWithTypes(const QString& types, const QString& extensions)
{
    return QVFilesUtilities::sharedControl().kindNamesWithTypes(types, extensions);
}

QString multiTypesFromPath(const QString& path, bool kindOfType)
{
    return QVFilesUtilities::sharedControl().multiTypesFromURL(QUrl::fromLocalFile(path), kindOfType);
}

QIcon iconForItemPath(const QString& path)
{
    return QVFilesUtilities::sharedControl().iconForItemPath(path);
}

}  // namespace ViewServices
