/*
 * Keeps two maps of settings under notificationLock_: currentValues_, which readers get, and
 * displayedValues_, which edits go to first. The delegate fills a map from the domain at start and
 * on reload, and writes the values in force back on saving. Committing copies the edits into
 * force; discarding copies the other way. A save is announced to other programs, and such a notice
 * from another program makes this one reload.
 */
#include "core/prefs/QVSVPreferences.h"

#include "platform/prefdomain.h"
#include "platform/system.h"

std::unique_ptr<QVSVPreferences> QVSVPreferences::initWithApplication(const QStringList& identifiers,
                                                                      QVSVPreferencesDelegate* delegate)
{
    if (identifiers.isEmpty() || identifiers.first().isEmpty())
        return nullptr;
    QStringList domains = identifiers.mid(0, 2);
    // The previous version's settings carry over only until this version has a file of its own.
    if (domains.size() == 2 && pl::PreferenceDomain::fileExists(domains.first()))
        domains.removeLast();

    std::unique_ptr<QVSVPreferences> preferences(new QVSVPreferences(domains.first(), delegate));
    // Must be set before loading, as the delegate reads through cfPreferences(), which
    // dereferences prefs_.
    preferences->prefs_ = QVSVCFPreferences::initWithApplication(domains);
    preferences->currentValues_ = preferences->loadPreferencesFromDefaults();
    preferences->discardDisplayedValues();

    // The observer keeps a raw pointer: the object stays at its heap address when the unique_ptr
    // moves, and the destructor removes the observer.
    QVSVPreferences* self = preferences.get();
    preferences->defaultsChangedObserver_ = pl::NotificationCenter::distributedCenter().addObserver(
        &preferences->observerContext_, kDefaultsChangedNotification, preferences->identifier_,
        [self](const pl::Notification& notification) { self->defaultsChanged(notification); });
    return preferences;
}

QVSVPreferences::QVSVPreferences(const QString& identifier, QVSVPreferencesDelegate* delegate)
    : identifier_(identifier), delegate_(delegate)
{
}

QVSVPreferences::~QVSVPreferences()
{
    if (defaultsChangedObserver_)
        pl::NotificationCenter::distributedCenter().removeObserver(defaultsChangedObserver_);
}

QVariant QVSVPreferences::objectForKey(const QString& key) const
{
    QMutexLocker lock(&notificationLock_);
    return currentValues_.value(key);
}

void QVSVPreferences::setObject(const QVariant& value, const QString& key)
{
    {
        QMutexLocker lock(&notificationLock_);
        displayedValues_.insert(key, value);
    }
    // The whole edited map goes into force, so other edits still pending there take effect too.
    commitDisplayedValues();
    updateUI();
}

void QVSVPreferences::saveDefaults()
{
    commitDisplayedValues();
    QVariantMap values;
    {
        QMutexLocker lock(&notificationLock_);
        values = currentValues_;
    }
    savePreferencesToDefaults(values);
    // Synchronized before the notice goes out, since receivers reload from the domain on hearing
    // it.
    prefs_->synchronize();
    pl::NotificationCenter::distributedCenter().post(kDefaultsChangedNotification, identifier_,
                                                     {{kSorvaneSenderKey, pl::bundleIdentifier()}});
}

QVariantMap QVSVPreferences::defaultValues()
{
    QMutexLocker lock(&notificationLock_);
    if (!defaultValues_) {
        // Created before the delegate is asked, so a nested call from the delegate returns the map
        // as filled so far instead of asking again.
        defaultValues_.emplace();
        if (delegate_)
            delegate_->defaultValues(*defaultValues_);
    }
    return *defaultValues_;
}

QVariantMap QVSVPreferences::loadPreferencesFromDefaults()
{
    QVariantMap values;
    if (delegate_)
        delegate_->loadPreferencesFromDefaults(values, *this);
    return values;
}

void QVSVPreferences::savePreferencesToDefaults(const QVariantMap& values)
{
    // Held while the delegate runs; the lock is recursive, so the delegate may call
    // defaultValues() or objectForKey() from the same thread.
    QMutexLocker lock(&notificationLock_);
    if (delegate_)
        delegate_->savePreferencesToDefaults(values, *this);
}

// Edits not yet committed are lost, as the fresh values replace both maps.
void QVSVPreferences::reloadDefaults()
{
    prefs_->synchronize();
    const QVariantMap fresh = loadPreferencesFromDefaults();
    {
        QMutexLocker lock(&notificationLock_);
        currentValues_ = fresh;
    }
    discardDisplayedValues();
}

void QVSVPreferences::commitDisplayedValues()
{
    QMutexLocker lock(&notificationLock_);
    currentValues_ = displayedValues_;
}

void QVSVPreferences::discardDisplayedValues()
{
    {
        QMutexLocker lock(&notificationLock_);
        displayedValues_ = currentValues_;
    }
    updateUI();
}

void QVSVPreferences::updateUI()
{
    if (!delegate_)
        return;
    QVariantMap displayed;
    {
        QMutexLocker lock(&notificationLock_);
        displayed = displayedValues_;
    }
    // Called on a copy after the lock above is released, so a slow delegate does not hold up
    // readers.
    delegate_->updateUI(displayed);
}

void QVSVPreferences::defaultsChanged()
{
    if (delegate_)
        delegate_->defaultsChanged();
}

void QVSVPreferences::defaultsChanged(const pl::Notification& notification)
{
    // Every copy of this program saves under the same identifier; only another program's save
    // can bring values this one does not have yet.
    if (notification.userInfo.value(kSorvaneSenderKey).toString() == pl::bundleIdentifier())
        return;
    // Reloading comes first so that the delegate, when told, already reads the new values.
    reloadDefaults();
    defaultsChanged();
}
