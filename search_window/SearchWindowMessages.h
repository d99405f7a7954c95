#pragma once
#include <QString>

// Names and keys of the messages of one search window and of the location list. They travel on the
// in-process centre (pl::NotificationCenter::defaultCenter()); the object of a window's own messages
// is its opaque id (QVSVSearchPanelHost::panelId()), the object of application-wide ones the bundle
// identifier.
namespace search_messages {

// Per window (object: the window's id).
inline const QString kLocationItemDidTouched = QStringLiteral("locationItemDidTouched");
inline const QString kJobWillStartup = QStringLiteral("jobWillStartup");
inline const QString kJobDidTerminate = QStringLiteral("jobDidTerminate");
inline const QString kSearchDidTerminate = QStringLiteral("searchDidTerminate");
inline const QString kCheckLocationWasTouched = QStringLiteral("checkLocationWasTouched");
inline const QString kShowStrategyFromHelpMenu = QStringLiteral("showStrategyFromHelpMenu");
inline const QString kProgressForGenericJob = QStringLiteral("progressForGenericJob");
inline const QString kStrategyVisibilityTerminated = QStringLiteral("strategyVisibilityTerminated");
inline const QString kCriteriaValueForViewChanged = QStringLiteral("criteriaValueForViewChanged");

// Application-wide (object: the bundle identifier).
inline const QString kInstallSummaryNotification = QStringLiteral("installSummaryNotification");
inline const QString kToggleLocationIcons = QStringLiteral("toggleLocationIcons");
inline const QString kAddNewLocationItems = QStringLiteral("addNewLocationItems");
inline const QString kAppSupportChangedAvailability = QStringLiteral("appSupportChangedAvailability");

// User-information keys.
inline const QString kWindowKey = QStringLiteral("window");
inline const QString kItemsArrayKey = QStringLiteral("itemsArray");
inline const QString kIsCheckedKey = QStringLiteral("isChecked");
inline const QString kTagKey = QStringLiteral("tag");
inline const QString kStartKey = QStringLiteral("start");
inline const QString kIsAvailableKey = QStringLiteral("isAvaialble");

}  // namespace search_messages
