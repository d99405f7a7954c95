#pragma once
#include "platform/prefdomain.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

// Typed access to the application's preference domain. Reads fall back to the previous major
// version's domain when one is given; only the application's own domain is ever written.
class QVSVCFPreferences {
public:
    // identifiers: the application's own domain, optionally the previous version's domain.
    // nullptr when the list is empty.
    static std::unique_ptr<QVSVCFPreferences> initWithApplication(const QStringList& identifiers);

    // Makes the previous version's domain readable as a fallback.
    void syncronizeWithPreferencesOfOldVersion(const QString& oldIdentifier);

    QString identifier() const { return identifier_; }

    // Writing: the values reach the file at the next synchronize().
    void setObject(const QVariant& value, const QString& key);  // a null value removes the key
    void setInteger(qint32 value, const QString& key);
    void setFloat(float value, const QString& key);
    void setBool(bool value, const QString& key);
    void removeObjectForKey(const QString& key);
    bool synchronize();

    // Reading: a missing key or a value of another type gives the null answer of each getter.
    QVariant objectForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;  // a null QString
    std::optional<QVariantList> arrayForKey(const QString& key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString& key) const;
    qint32 integerForKey(const QString& key) const;
    float floatForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;

    // Where the domain's file was kept when it could not be read whole; empty when it was sound.
    QString damagedFileKeptAs() const { return domain_.damagedFileKeptAs(); }

private:
    explicit QVSVCFPreferences(const QString& identifier);

    QString identifier_;
    pl::PreferenceDomain domain_;
};
