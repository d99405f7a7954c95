#pragma once
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The one dictionary through which the checked locations reach the search engine, and the rules
// that accept or refuse a list: at most one smart folder, and at most 8 entries while the
// "Show Sorvane! Label" preference is on.
namespace scan_list_request {

inline const QString kListToScanKey = QStringLiteral("listToScan");
inline const QString kIsMailKey = QStringLiteral("isMail");
inline const QString kViewsKey = QStringLiteral("views");
inline const QString kExcludedAppsKey = QStringLiteral("ExcludedApps");
inline const QString kShowLabelPreference = QStringLiteral("Show Sorvane! Label");
// Keys read from the records.
inline const QString kErrorKey = QStringLiteral("error");
inline const QString kIsSmartFolderKey = QStringLiteral("isSmartFolder");
inline const QString kIsAppSupportKey = QStringLiteral("isAppSupport");

inline constexpr int kMaxEntriesWithLabels = 8;
inline constexpr int kMaxSmartFolders = 1;

// Alert and info-line keys.
inline const QString kSmartFolderLimitReached = QStringLiteral("SmartFolderLimitReached");
inline const QString kLocationsLimitReached = QStringLiteral("LocationsLimitReached");
inline const QString kChangePrefsDescr = QStringLiteral("ChangePrefsDescr");
inline const QString kNoLocation = QStringLiteral("No_Location");

// How many entries a libraries record counts for: one per library, except that Aperture limited to
// chosen projects counts one per chosen project.
int entriesOfAppSupportRecord(const QVariantMap& record);

// One row's answer, in display order; an empty record is a row that is not checked.
struct RowAnswer {
    QVariantMap record;
    bool isAppSupport = false;
    QVariant view;  // the row view's id, kept in "views" while building a strategy's request
};

enum class Outcome { Accepted, AppSupportError, SmartFolderLimit, EntriesLimit, NoLocation };

struct Result {
    Outcome outcome = Outcome::NoLocation;
    QVariantList records;  // the taken records
    QVariantList views;    // their views (strategy only)
    bool isMail = false;
};

// Walks the rows as the list does and stops at the first refusal.
Result build(const QList<RowAnswer>& rows, bool labelPreferenceOn, bool isStrategy);

}  // namespace scan_list_request
