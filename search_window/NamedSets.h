#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

class QVSVPreferences;

// Named sets kept in dictionaries of the preference domain (criteria, lists to scan, strategies):
// storing one under a name, removing names, and the texts that describe an entry.
namespace named_sets {

inline const QString kSavedCriteriaKey = QStringLiteral("Saved Criteria");
inline const QString kSavedListToScanKey = QStringLiteral("Saved list To Scan");
inline const QString kSavedExcludedAppsKey = QStringLiteral("Saved Excluded Apps");
inline const QString kSavedStrategyKey = QStringLiteral("Saved Strategy");
inline const QString kLastListToScanKey = QStringLiteral("Last List to Scan Used");
inline const QString kLastExcludedAppsKey = QStringLiteral("Last Excluded Apps Used");
inline const QString kDescriptionDataKey = QStringLiteral("Description Data");

// What to store: the request of the save sheet.
struct SaveRequest {
    QString key;               // preference dictionary to store into
    QVariant value;            // stored under the name
    bool keepExcluded = false; // the value is a list of locations whose exclusions may be dropped
    QVariantList excludedApps; // stored under the same name in excludedAppsKey when exclusions are kept
    QString excludedAppsKey;
};

enum class SaveOutcome { Saved, EmptyName, NameTaken };

// Names of a preference dictionary, sorted without regard to case.
QStringList sortedNames(const QVariantMap& dictionary);
QVariantMap dictionary(const QVSVPreferences& prefs, const QString& key);

// Stores the request's value under name and saves the preferences. A list saved without its
// exclusions also drops an older same-named entry of excluded applications, so none is applied later.
SaveOutcome save(QVSVPreferences& prefs, const SaveRequest& request, const QString& name, bool keepExclusions);
// Deletes names from the dictionary (and, for lists to scan, their excluded applications) and saves.
void remove(QVSVPreferences& prefs, const QString& key, const QStringList& names);

// One line per location of a list: the paths and the libraries, closed by a full stop.
QString locationToolTip(const QVariantList& records);
// The remove sheet's description of a saved list: as the tool tip, with each location's exclusions.
QString listDescription(const QVariantList& records);

}  // namespace named_sets
