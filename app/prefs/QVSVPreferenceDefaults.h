#pragma once
#include "core/prefs/QVSVPreferencesDelegate.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The table of every preference key with its type and default, and how each is loaded from and saved to
// the preference domain: the application's answers to the preferences object.
class QVSVPreferenceDefaults : public QVSVPreferencesDelegate {
public:
    enum class Kind { Bool, Integer, Float, String, Dictionary, Array };
    struct Key {
        QString name;
        Kind kind;
    };

    // basketsFolder: where the default-basket files are (the bundle's baskets folder by default).
    explicit QVSVPreferenceDefaults(QString basketsFolder = kBundleBasketsFolder);

    static inline const QString kBundleBasketsFolder = QStringLiteral(":/baskets");
    static inline const QString kAnItemOfEachGroupBasket = QStringLiteral("An item of each duplicate group");
    static inline const QString kAllButOneOfEachGroupBasket = QStringLiteral("All but one item of each duplicate group");
    static inline const QString kBasketFileExtension = QStringLiteral("xml");
    static inline const QString kBasketsKey = QStringLiteral("Baskets");
    static inline const QString kLastBasketIdKey = QStringLiteral("Last Basket id");
    static inline const QString kLastCheckedDateKey = QStringLiteral("Last Checked Date");

    // Every key, in table order.
    static const QList<Key>& keys();

    // QVSVPreferencesDelegate
    void defaultValues(QVariantMap& defaults) override;
    void loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs) override;
    void savePreferencesToDefaults(const QVariantMap& values, QVSVPreferences& prefs) override;

    // Equality as the save compares: containers by value, numbers by number (YES == 1).
    static bool valuesAreEqual(const QVariant& left, const QVariant& right);

    QVariantMap defaultListViewSessions() const;
    static QVariantList defaultColumnsForSession(int session, bool sameSearch);
    static QVariantList arrayViewsDefaultValue();
    QVariantMap defaultBaskets() const;

private:
    QString basketsFolder_;
};
