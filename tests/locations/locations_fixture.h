#pragma once
#include "core/prefs/QVSVPreferences.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "locations/LocationVolumeProvider.h"
#include "search_window/QVSVSearchPanelHost.h"

#include <QMap>
#include <QStringList>
#include <QWidget>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace locations_testing {

// Volumes a test mounts and ejects, named "/Volumes/<name>"; a path on one that is not mounted gives
// no record. Every other path is answered by the system.
class FakeVolumeProvider final : public LocationVolumeProvider {
public:
    QVariantList volumesLocationArray() const override;
    QVariantMap directoryInfoForPath(const QString& path) const override;

    // The startup disk is listed first, as the system lists it.
    void mount(const QString& name, quint64 total = 1000000000, quint64 free = 250000000, bool announce = true);
    void unmount(const QString& name, bool announce = true);
    static QString pathOf(const QString& name) { return QStringLiteral("/Volumes/") + name; }
    // A look-up of a path ending so does not answer until answerHungPath(), as on a network mount that hangs.
    void hangOn(const QString& path);
    void answerHungPath();
    // A path on a test volume that is a link to a real folder.
    void linkOn(const QString& path, const QString& target) { links_.insert(path, target); }

private:
    mutable std::mutex hangLock_;
    mutable std::condition_variable hangEnds_;
    QString hungPath_;
    QStringList mounted_;
    QMap<QString, QString> links_;
    QMap<QString, QPair<quint64, quint64>> sizes_;
};

// The one preferences object of the test program, with the location keys at their defaults.
QVSVPreferences& testPreferences();
void resetLocationPreferences();

// A search window as the list sees it.
class FakeHost final : public QVSVSearchPanelHost {
public:
    FakeHost();
    ~FakeHost() override;
    QWidget* panel() const override { return window_.get(); }
    pl::HandleId panelId() const override { return id_; }
    void installInfoTimer(const QString& messageKey) override { infoKeys.append(messageKey); }
    void setLocationsSegmentEnabled(bool enabled, int segmentTag) override
    {
        segments.append(qMakePair(segmentTag, enabled));
    }
    QStringList infoKeys;
    QList<QPair<int, bool>> segments;

private:
    std::unique_ptr<QWidget> window_;
    pl::HandleId id_;
};

// Records the alerts shown.
class RecordingAlerts final : public AlertPresenter {
public:
    int runModal(AlertRequest& request) override;
    void beginSheet(AlertRequest request, QWidget* window) override;
    QStringList titles;
};

class ScopedAlerts {
public:
    ScopedAlerts();
    ~ScopedAlerts();
    RecordingAlerts& operator*() { return *alerts_; }
    RecordingAlerts* operator->() { return alerts_; }

private:
    RecordingAlerts* alerts_;
};

// A new folder of that very name (in a scratch folder of its own).
QString folderNamed(const QString& name);

// The text an alert shows for a key of the "Errors" table, with its places filled.
QString errorTitle(const QString& key, const QStringList& names = {});

}  // namespace locations_testing
