/*
 * Stands in for the stored preferences and the location list behind a basic mode, so tests run
 * without settings on disk or real libraries. The preferences object is installed globally for as
 * long as its scope lives, and takes its values from fixed defaults. The location list keeps each
 * call it receives in order, and answers availability from flags a test can flip at any moment.
 */
#pragma once
// What the basic-mode window tests share: preferences in memory, a location list that records what it
// is handed, and a basic mode shown on screen.
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "search_window/QVSVJobLocationList.h"

#include <QUuid>

#include <memory>
#include <vector>

namespace basic_support {

class MemoryPreferences : public QVSVPreferencesDelegate {
public:
    void defaultValues(QVariantMap& defaults) override
    {
        // Makes tags "1" to "10" visible, keyed by the tag as text, which is how the tests read
        // them back.
        QVariantMap visible;
        for (int tag = 1; tag <= 10; ++tag)
            visible.insert(QString::number(tag), true);
        defaults.insert("Visible basic views", visible);
        defaults.insert("Is basic search", true);
        defaults.insert("Open Getting Started Panel", true);
        defaults.insert("Open Result Tip Panel", true);
    }
    void loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs) override { values = prefs.defaultValues(); }
    void savePreferencesToDefaults(const QVariantMap&, QVSVPreferences&) override { ++saves; }
    int saves = 0;
};

// Installs fresh preferences for the life of the object.
struct ScopedPreferences {
    ScopedPreferences()
        : prefs(QVSVPreferences::initWithApplication(
              {QStringLiteral("org.sorvane.basic.") + QUuid::createUuid().toString(QUuid::Id128).left(10)}, &delegate))
    {
        // Must run before a basic mode is built, which finds its preferences through this global
        // pointer.
        SetGlobalPrefs(prefs.get());
    }
    ~ScopedPreferences() { SetGlobalPrefs(nullptr); }
    // Declared before prefs, so it is built first and destroyed last, and prefs never holds a
    // dangling delegate.
    MemoryPreferences delegate;
    std::unique_ptr<QVSVPreferences> prefs;
};

class RecordingLocationList : public QVSVJobLocationList {
public:
    void setListToScan(const QVariantMap& savedList, bool isBasicJob) override
    {
        // Both vectors grow together, so one index describes one call.
        lists.push_back(savedList);
        basicJobFlags.push_back(isBasicJob);
    }
    void setExcludedApps(const QVariantList& excludedApps) override { excluded.push_back(excludedApps); }
    bool iTunesIsAvailable() const override { return iTunes; }
    bool iPhotoIsAvailable() const override { return iPhoto; }
    bool apertureIsAvailable() const override { return aperture; }
    bool mailIsAvailable() const override { return mail; }

    std::vector<QVariantMap> lists;
    std::vector<bool> basicJobFlags;
    std::vector<QVariantList> excluded;
    bool iTunes = true, iPhoto = true, aperture = true, mail = true;
};

}  // namespace basic_support
