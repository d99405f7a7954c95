#pragma once
#include <QString>
#include <QVariant>
#include <QtGlobal>

// Preference keys read by the result windows, and reading them with the defaults the application
// installs (so that a list works before the preferences object exists, as in tests).
namespace result_prefs {
inline const QString showSorvaneLabel = QStringLiteral("Show Sorvane! Label");
inline const QString showSongTag = QStringLiteral("Show Song tag");
inline const QString calculateFolderSize = QStringLiteral("Calculate Folder Size");
inline const QString showBulletGroup = QStringLiteral("Show Bullet Group");
inline const QString showAlternateColorGroup = QStringLiteral("Show Alternate Color BKGD Group");
inline const QString sizeScale = QStringLiteral("Size Scale");
inline const QString doublePrecision = QStringLiteral("Double Precision");
inline const QString listViewSessions = QStringLiteral("List View Sessions");
inline const QString searchFoundItemsOption = QStringLiteral("Search Found Items Option");
inline const QString createSearchBasket = QStringLiteral("Create Search Basket");
inline const QString searchFoundItemsChoice = QStringLiteral("Search Found Items Choice");
inline const QString askCloseWindow = QStringLiteral("Ask Close Window");
inline const QString resultDrawerSettings = QStringLiteral("Result Drawer Settings");
// Posted (object: the bundle identifier) when a list option of the groups changed: every list redraws.
inline const QString optionListGroupViewDidChange = QStringLiteral("optionListGroupViewDidChange");

// The value in force, or fallback when there is no preferences object or no value.
QVariant value(const QString& key, const QVariant& fallback);
bool boolValue(const QString& key, bool fallback);
// A size in the unit and precision the user chose (View menu), as every list, drawer and basket shows it.
QString formattedSize(quint64 bytes);
// Writes and saves (nothing without a preferences object).
void setValue(const QString& key, const QVariant& newValue);
}  // namespace result_prefs
