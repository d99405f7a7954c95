#pragma once
#include <QVariantMap>

class QVSVPreferences;

// What the preferences object asks of the application: the key table, its defaults, and how each
// key is read from and written to the preference domain. The application object implements it.
class QVSVPreferencesDelegate {
public:
    virtual ~QVSVPreferencesDelegate() = default;

    // Puts the default of every preference key into defaults (asked once).
    virtual void defaultValues(QVariantMap& defaults) = 0;
    // Fills values with every key: read from prefs.cfPreferences() where the domain holds it,
    // else the default from prefs.defaultValues().
    virtual void loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs) = 0;
    // Writes values to prefs.cfPreferences(), removing keys whose value equals the default.
    // Runs under the preferences object's lock; does not synchronize.
    virtual void savePreferencesToDefaults(const QVariantMap& values, QVSVPreferences& prefs) = 0;

    // Optional: shows the edited values.
    virtual void updateUI(const QVariantMap& displayedValues) { Q_UNUSED(displayedValues); }
    // Optional: values were reloaded because another program saved them.
    virtual void defaultsChanged() {}
};
