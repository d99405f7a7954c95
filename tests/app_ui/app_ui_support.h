#pragma once
#include "app/prefs/QVSVPreferenceDefaults.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace app_ui_testing {

// A fresh preference domain with the application's key table, published as the shared preferences.
class ScopedAppPrefs {
public:
    explicit ScopedAppPrefs(const QVariantMap& stored = {});
    ~ScopedAppPrefs();
    QVSVPreferences& prefs() { return *prefs_; }
    // What the domain's file holds now.
    QVariantMap storedValues() const;
    QString domain() const { return domain_; }

private:
    QString domain_;
    QVSVPreferenceDefaults defaults_;
    std::unique_ptr<QVSVPreferences> prefs_;
};

// Records every alert instead of showing it; answers 1.
class RecordingAlerts : public AlertPresenter {
public:
    struct Shown {
        QString title;
        QString message;
    };
    int runModal(AlertRequest& request) override;
    void beginSheet(AlertRequest request, QWidget* window) override;
    QList<Shown> shown;
};

// Installs a RecordingAlerts for the scope.
class ScopedAlerts {
public:
    ScopedAlerts();
    ~ScopedAlerts();
    RecordingAlerts& alerts() { return *alerts_; }

private:
    RecordingAlerts* alerts_;
};

// Holds every whole-file write of one path where it opens, as a volume that does not answer would, until
// release() or the end of the scope; records whether it was opened on the window's thread (a write opened
// there is not held).
class HeldWrite {
public:
    explicit HeldWrite(QString path);
    ~HeldWrite();
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;
    bool reached() const;
    bool openedOnMainThread() const;
    void release();

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};

// A stand-in updater: a script that writes its arguments, one per line, to `argumentsFile` and appends a
// line to `startsFile` at each start, then lives for `lifeSeconds`.
QString writeFakeUpdater(const QString& folder, double lifeSeconds = 0.3);

}  // namespace app_ui_testing
