#pragma once
#include <QString>

// Keys, messages and preferences of the strategy assistant. A strategy is stored as it stands in the
// preferences ("Saved Strategy", "Last Strategy Used"), so every key keeps its stored spelling.
namespace strategy_keys {

// A step of the history: {"view": index, "criteria": the criteria before the step, "values": its controls}.
inline const QString view = QStringLiteral("view");
inline const QString criteria = QStringLiteral("criteria");
inline const QString values = QStringLiteral("values");
// A saved strategy: {"viewHistory", "Description Data"}.
inline const QString viewHistory = QStringLiteral("viewHistory");
inline const QString descriptionData = QStringLiteral("Description Data");
// Control values kept in "values".
inline const QString popup = QStringLiteral("popup");
inline const QString matrix = QStringLiteral("matrix");
inline const QString null = QStringLiteral("null");
// Keys the steps write beside the criteria.
inline const QString basketCriteria = QStringLiteral("basketCriteria");
inline const QString listToScan = QStringLiteral("listToScan");
inline const QString isMusic = QStringLiteral("isMusic");
// End options.
inline const QString install = QStringLiteral("install");
inline const QString name = QStringLiteral("name");

// Location rows of the label tables (location records with library parts added).
inline const QString path = QStringLiteral("path");
inline const QString isAppSupport = QStringLiteral("isAppSupport");
inline const QString isiTunes = QStringLiteral("isiTunes");
inline const QString isiPod = QStringLiteral("isiPod");
inline const QString isiPhoto = QStringLiteral("isiPhoto");
inline const QString isAperture = QStringLiteral("isAperture");
inline const QString isMail = QStringLiteral("isMail");
inline const QString isAllProjects = QStringLiteral("isAllProjects");
inline const QString apProjects = QStringLiteral("apProjects");
inline const QString isChecked = QStringLiteral("isChecked");
inline const QString label = QStringLiteral("label");
inline const QString show = QStringLiteral("show");
inline const QString iPodIconPath = QStringLiteral("iPodIconPath");
inline const QString iPodName = QStringLiteral("iPodName");
inline const QString iPodPath = QStringLiteral("iPodPath");
inline const QString apertureIconPath = QStringLiteral("apertureIconPath");
inline const QString apertureName = QStringLiteral("apertureName");
inline const QString aperturePath = QStringLiteral("aperturePath");
inline const QString badgeIconPath = QStringLiteral("badgeIconPath");
inline const QString keyList = QStringLiteral("keyList");
inline const QString projectUuid = QStringLiteral("projectUuid");
inline const QString mailIconPath = QStringLiteral("mailIconPath");
inline const QString mailName = QStringLiteral("mailName");
inline const QString iPhotoIconPath = QStringLiteral("iPhotoIconPath");
inline const QString iPhotoName = QStringLiteral("iPhotoName");
inline const QString iTunesIconPath = QStringLiteral("iTunesIconPath");
inline const QString iTunesName = QStringLiteral("iTunesName");

// Local messages; their object is the search window's id, except "subviewChangedFrame" (the step).
inline const QString subviewChangedFrame = QStringLiteral("subviewChangedFrame");
inline const QString strategyVisibilityTerminated = QStringLiteral("strategyVisibilityTerminated");
inline const QString updateContinueBtn = QStringLiteral("updateContinueBtn");
inline const QString enable = QStringLiteral("enable");
inline const QString strategyLocationsChanged = QStringLiteral("strategyLocationsChanged");
inline const QString saveStrategy = QStringLiteral("saveStrategy");

// Preferences.
inline const QString showSorvaneLabelPreference = QStringLiteral("Show Sorvane! Label");
inline const QString askSameBasketPreference = QStringLiteral("Ask Same Basket");
inline const QString savedStrategyPreference = QStringLiteral("Saved Strategy");
inline const QString lastStrategyUsedPreference = QStringLiteral("Last Strategy Used");

// Strings-table keys.
inline const QString strategyWizardKey = QStringLiteral("Strategy Wizard");
inline const QString sameBasketKey = QStringLiteral("StrategySameBasket");
inline const QString continueButtonKey = QStringLiteral("Continue_Button");
inline const QString cancelButtonKey = QStringLiteral("Cancel_Button");

}  // namespace strategy_keys

// The step indexes, in the order of the assistant's step panes.
namespace strategy_step {
enum Index {
    kStart = 0, kImage, kMusic, kMovie, kText, kDocuments, kMusicInfo, kVisibility, kMatchKind,
    kLocation, kStartBasket, kLabel, kKeep, kDuplicateIn, kGroups, kMarkCopy, kEnd,
    kCount
};
// The answer of a step that keeps the user where he is.
inline constexpr int kStay = -1;
}  // namespace strategy_step
