#include "tests/locations/locations_fixture.h"

#include "core/files/QVFilesUtilities.h"
#include "core/state/ApplicationState.h"
#include "locations/LocationPaths.h"
#include "platform/handles.h"
#include "platform/strings.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QUuid>

namespace locations_testing {

// Records come in the order of mounting, through the same look-up as a single path, so the listing
// also blocks while a mounted volume's path hangs.
QVariantList FakeVolumeProvider::volumesLocationArray() const
{
    QVariantList records;
    for (const QString& name : mounted_)
        records.append(directoryInfoForPath(pathOf(name)));
    return records;
}

void FakeVolumeProvider::hangOn(const QString& path)
{
    const std::lock_guard<std::mutex> lock(hangLock_);
    hungPath_ = path;
}

void FakeVolumeProvider::answerHungPath()
{
    {
        // Cleared under the lock, since waiting look-ups test it there; the empty string then lets
        // all of them through.
        const std::lock_guard<std::mutex> lock(hangLock_);
        hungPath_.clear();
    }
    hangEnds_.notify_all();
}

QVariantMap FakeVolumeProvider::directoryInfoForPath(const QString& path) const
{
    {
        std::unique_lock<std::mutex> lock(hangLock_);
        // The match is on the path's end: with "Stick" hung, "/Volumes/Stick" waits but
        // "/Volumes/Stick/Docs" does not. The wait gives up the lock, so answerHungPath() can take
        // it.
        hangEnds_.wait(lock, [&] { return hungPath_.isEmpty() || !path.endsWith(hungPath_); });
    }
    const QString volume = location_paths::volumeNameOfPath(path);
    // Sizes stay after an unmount, so a key here means "was mounted once": an ejected test volume
    // goes on to the empty record below instead of being asked of the system.
    if (volume.isEmpty() || !sizes_.contains(volume))
        return QVFilesUtilities::sharedControl().directoryInfoForPath(path);
    if (!mounted_.contains(volume))
        return {};
    if (links_.contains(path))
        return QVFilesUtilities::sharedControl().directoryInfoForPath(links_.value(path));
    QVariantMap record;
    if (path == pathOf(volume)) {
        record.insert(QStringLiteral("name"), volume);
        record.insert(QStringLiteral("path"), path);
        record.insert(QStringLiteral("isDisk"), true);
        record.insert(QStringLiteral("isLocked"), false);
        record.insert(QStringLiteral("totSize"), qulonglong(sizes_.value(volume).first));
        record.insert(QStringLiteral("freeSize"), qulonglong(sizes_.value(volume).second));
        return record;
    }
    // Nothing checks that the item exists: "/Volumes/Stick/Docs" gives a record named "Docs" as
    // soon as Stick is mounted.
    record.insert(QStringLiteral("name"), path.section(QLatin1Char('/'), -1));
    record.insert(QStringLiteral("path"), path);
    record.insert(QStringLiteral("isDisk"), false);
    record.insert(QStringLiteral("isSmartFolder"), path.endsWith(QStringLiteral(".savedSearch")));
    return record;
}

void FakeVolumeProvider::mount(const QString& name, quint64 total, quint64 free, bool announce)
{
    // Mounting a mounted name again keeps its place in the list and only replaces its sizes.
    if (!mounted_.contains(name))
        mounted_.append(name);
    sizes_.insert(name, {total, free});
    if (announce)
        emit volumesDidChange();
}

void FakeVolumeProvider::unmount(const QString& name, bool announce)
{
    mounted_.removeAll(name);
    if (announce)
        emit volumesDidChange();
}

namespace {

class Defaults final : public QVSVPreferencesDelegate {
public:
    void defaultValues(QVariantMap& defaults) override
    {
        defaults.insert(QStringLiteral("Added Folders"), QVariantList());
        defaults.insert(QStringLiteral("Removed Disks"), QVariantList());
        defaults.insert(QStringLiteral("Show Applications Support"), false);
        defaults.insert(QStringLiteral("Location Size"), false);
        defaults.insert(QStringLiteral("Show Sorvane! Label"), true);
    }
    void loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs) override
    {
        const QVariantMap defaults = prefs.defaultValues();
        for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
            const QVariant stored = prefs.cfPreferences().objectForKey(it.key());
            // An invalid variant means nothing is stored for the key, so the default stands in.
            values.insert(it.key(), stored.isValid() ? stored : it.value());
        }
    }
    void savePreferencesToDefaults(const QVariantMap& values, QVSVPreferences& prefs) override
    {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            prefs.cfPreferences().setObject(it.value(), it.key());
    }
};

}  // namespace

QVSVPreferences& testPreferences()
{
    // Both objects are left on the heap for good, so the pointer given to SetGlobalPrefs() stays
    // valid even during static destruction.
    static Defaults& delegate = *new Defaults;
    static std::unique_ptr<QVSVPreferences>& prefs = *new std::unique_ptr<QVSVPreferences>([] {
        // Eight random hex digits in the application name keep one run's stored values apart from
        // another's.
        auto made = QVSVPreferences::initWithApplication(
            {QStringLiteral("org.sorvane.locations.") + QUuid::createUuid().toString(QUuid::Id128).left(8)}, &delegate);
        SetGlobalPrefs(made.get());
        return made;
    }());
    return *prefs;
}

void resetLocationPreferences()
{
    QVSVPreferences& prefs = testPreferences();
    QVariantMap defaults;
    Defaults().defaultValues(defaults);
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        prefs.setObject(it.value(), it.key());
}

FakeHost::FakeHost() : window_(std::make_unique<QWidget>())
{
    id_ = pl::HandleRegistry::shared().add<QVSVSearchPanelHost>(this);
}

FakeHost::~FakeHost()
{
    pl::HandleRegistry::shared().remove(id_);
}

int RecordingAlerts::runModal(AlertRequest& request)
{
    titles.append(request.title);
    // Answers at once without a modal loop, so the calling code goes on.
    return 1;
}

void RecordingAlerts::beginSheet(AlertRequest request, QWidget*)
{
    titles.append(request.title);
}

ScopedAlerts::ScopedAlerts()
{
    auto alerts = std::make_unique<RecordingAlerts>();
    // Taken before the move, which leaves the local pointer null; it is valid only while this
    // presenter stays installed.
    alerts_ = alerts.get();
    QVSVErrorDelegate::sharedControl().setPresenter(std::move(alerts));
}

ScopedAlerts::~ScopedAlerts()
{
    // Installs a new MessageBoxPresenter, not the presenter that was there before the scope.
    QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<MessageBoxPresenter>());
}

QString folderNamed(const QString& name)
{
    const QString folder = testing_support::makeScratchFolder() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return folder;
}

QString errorTitle(const QString& key, const QStringList& names)
{
    return QVSVErrorDelegate::sharedControl().replaceContentOfString(pl::localizedString(key, kErrorsStringsTable), names);
}

}  // namespace locations_testing
