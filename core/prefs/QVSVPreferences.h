#pragma once
#include "core/prefs/QVSVCFPreferences.h"
#include "core/prefs/QVSVPreferencesDelegate.h"
#include "platform/notify.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

inline const QString kDefaultsChangedNotification = QStringLiteral("defaultsChanged");
inline const QString kSorvaneSenderKey = QStringLiteral("QVSorvaneSender");

// The application's one preferences object: defaults, values in force and values being edited,
// loaded from and saved to the preference domain through the delegate, and kept in step with the
// other programs that use the same domain by the distributed "defaultsChanged".
// Safe to read and write from any thread.
class QVSVPreferences {
public:
    // identifiers: the application's own domain (its bundle identifier), optionally the previous
    // version's domain, which is read only while the own preference file does not exist yet.
    // nullptr when the list is empty. The delegate is not owned.
    static std::unique_ptr<QVSVPreferences> initWithApplication(const QStringList& identifiers,
                                                                QVSVPreferencesDelegate* delegate);
    ~QVSVPreferences();
    QVSVPreferences(const QVSVPreferences&) = delete;
    QVSVPreferences& operator=(const QVSVPreferences&) = delete;

    QString identifier() const { return identifier_; }

    // The value in force, or a null QVariant.
    QVariant objectForKey(const QString& key) const;
    // Changes the value for every reader at once; nothing reaches the domain until saveDefaults().
    void setObject(const QVariant& value, const QString& key);
    // Writes the values in force to the domain, synchronizes it and tells the other programs.
    void saveDefaults();

    QVariantMap defaultValues();
    QVSVCFPreferences& cfPreferences() { return *prefs_; }
    // Where the preference file was kept when it could not all be read at start; empty when it was sound.
    QString damagedFileKeptAs() const { return prefs_ ? prefs_->damagedFileKeptAs() : QString(); }
    QVariantMap loadPreferencesFromDefaults();
    void savePreferencesToDefaults(const QVariantMap& values);

    void reloadDefaults();
    void commitDisplayedValues();
    void discardDisplayedValues();
    void updateUI();
    void defaultsChanged();
    void defaultsChanged(const pl::Notification& notification);

    QVSVPreferencesDelegate* delegate() const { return delegate_; }
    void setDelegate(QVSVPreferencesDelegate* delegate) { delegate_ = delegate; }

private:
    QVSVPreferences(const QString& identifier, QVSVPreferencesDelegate* delegate);

    QString identifier_;
    std::unique_ptr<QVSVCFPreferences> prefs_;
    std::optional<QVariantMap> defaultValues_;
    QVariantMap currentValues_;
    QVariantMap displayedValues_;
    QVSVPreferencesDelegate* delegate_ = nullptr;
    mutable QRecursiveMutex notificationLock_;
    QObject observerContext_;
    pl::ObserverId defaultsChangedObserver_ = 0;
};
