// The location list of a search window: several disks, added folders, a smart folder and a row open
// on its contents with one sub-folder excluded.
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "locations/LocationVolumeProvider.h"
#include "locations/ui/LocationViewAnimation.h"
#include "locations/ui/QVSVLocationController.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanListScroll.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVScanLocation.h"
#include "platform/folders.h"
#include "platform/plist.h"
#include "platform/handles.h"
#include "search_window/QVSVSearchPanelHost.h"
#include "tests/screenshots/shots.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

namespace {

// Draws a search window's location list from made-up disks and temporary folders, so a shot does
// not depend on the disks of the machine. ShotVolumes answers the list's questions about disks and
// paths, while ShotWindow is both the widget in the shot and the host the list controller reports
// to. One builder fills the list with disks and added folders, the other shows the libraries row,
// and the shots at the end only choose a variant. Preferences have to be in place before a list is
// made, and the list has to be built before its rows are touched. Work that runs on after a call
// is waited for before the window is returned.
class ShotVolumes final : public LocationVolumeProvider {
public:
    QVariantList volumesLocationArray() const override
    {
        QVariantList disks;
        const struct {
            const char* name;
            quint64 total, free;
            bool locked;
        } volumes[] = {{"Macintosh HD", 500107862016ull, 123456789012ull, false},
                       {"Backup", 2000398934016ull, 1500000000000ull, false},
                       {"Install Disk", 4700000000ull, 0, true},
                       // The longest sizes the row shows, on a locked disk: its whole line still fits the narrowest list.
                       {"Archive", 999999000000ull, 999990000000ull, true}};
        for (const auto& v : volumes) {
            // The path is the name under /Volumes/, for example /Volumes/Backup, and need not
            // exist on the machine. The outer QString keeps the value a string even where
            // operator+ yields a builder expression.
            disks.append(QVariantMap{{"name", QString::fromUtf8(v.name)},
                                     {"path", QString(QStringLiteral("/Volumes/") + QString::fromUtf8(v.name))},
                                     {"isDisk", true},
                                     {"isLocked", v.locked},
                                     {"totSize", qulonglong(v.total)},
                                     {"freeSize", qulonglong(v.free)}});
        }
        return disks;
    }
    QVariantMap directoryInfoForPath(const QString& path) const override
    {
        // A path that does not exist gives an empty map. A smart folder is told by its suffix
        // alone, which is why makeList can stand one in with an empty file.
        if (!QFileInfo::exists(path))
            return {};
        return {{"name", QFileInfo(path).fileName()}, {"path", path}, {"isDisk", false},
                {"isSmartFolder", path.endsWith(QStringLiteral(".savedSearch"))}};
    }
};

// The one preference the rows draw by ("Location Size"), for the shots of small rows only.
class SizePreference final : public QVSVPreferencesDelegate {
public:
    explicit SizePreference(bool small) : small_(small) {}
    void defaultValues(QVariantMap& defaults) override { defaults.insert(QStringLiteral("Location Size"), small_); }
    // Takes the defaults as the loaded values, so nothing stored on the machine changes how the
    // rows are drawn.
    void loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs) override { values = prefs.defaultValues(); }
    void savePreferencesToDefaults(const QVariantMap&, QVSVPreferences&) override {}

private:
    bool small_;
};

class ShotWindow final : public QWidget, public QVSVSearchPanelHost {
public:
    explicit ShotWindow(bool small) : id_(pl::HandleRegistry::shared().add<QVSVSearchPanelHost>(this)), sizes_(small)
    {
        // Preferences that are already installed are used as they are, and prefs_ then stays null.
        // The destructor reads that null as a sign that the global pointer is not its own to
        // clear.
        if (!GetGlobalPrefs()) {
            prefs_ = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.shots.locations")}, &sizes_);
            SetGlobalPrefs(prefs_.get());
        }
        // The rows draw by the preference of the moment; the earlier value comes back afterwards.
        oldSize_ = GetGlobalPrefs()->objectForKey(kLocationSize);
        GetGlobalPrefs()->setObject(small, kLocationSize);
    }
    ~ShotWindow() override
    {
        // The list holds this window as its host, so it goes first, while the handle, the
        // preferences and the folders still exist.
        list.reset();
        if (QVSVPreferences* prefs = GetGlobalPrefs())
            prefs->setObject(oldSize_.isValid() ? oldSize_ : QVariant(false), kLocationSize);
        // The global pointer is cleared before prefs_ frees the object it points to.
        if (prefs_)
            SetGlobalPrefs(nullptr);
        pl::HandleRegistry::shared().remove(id_);
    }
    QWidget* panel() const override { return const_cast<ShotWindow*>(this); }
    pl::HandleId panelId() const override { return id_; }
    void installInfoTimer(const QString&) override {}
    std::unique_ptr<QVSVScanListCntrl> list;
    // Deleted from disk with the window. Members go in reverse order, so this one would go before
    // the list if the destructor did not reset the list itself.
    QTemporaryDir folders;

private:
    pl::HandleId id_;
    static inline const QString kLocationSize = QStringLiteral("Location Size");
    // Declared before prefs_, which is given its address, so that it is destroyed after it.
    SizePreference sizes_;
    std::unique_ptr<QVSVPreferences> prefs_;
    QVariant oldSize_;
};

std::unique_ptr<QWidget> makeList(bool openOne, bool small = false)
{
    LocationViewAnimation::setDefaultDurationForTesting(0);
    auto window = std::make_unique<ShotWindow>(small);
    const QString root = window->folders.path();
    for (const char* sub : {"Projects/Sorvane", "Projects/Archive", "Projects/Old drafts", "Photos 2024"})
        QDir(root).mkpath(QString::fromUtf8(sub));
    // Opening for writing is enough to create the file, here and for the smart folder below; both
    // stay empty.
    QFile file(root + "/Projects/notes.txt");
    file.open(QIODevice::WriteOnly);
    QFile smart(root + "/Large Files.savedSearch");
    smart.open(QIODevice::WriteOnly);
    window->list = std::make_unique<QVSVScanListCntrl>(*window, std::make_shared<ShotVolumes>());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window->list->scrollView());
    // An open row decides the height first: 560 with openOne, otherwise 160 for small rows and 330
    // for normal ones.
    window->resize(380, openOne ? 560 : small ? 160 : 330);
    // The list is as narrow as 300 in the advanced mode of the smallest search window.
    window->setMinimumWidth(300);
    window->setProperty(shots::kResizableProperty, true);
    window->list->awakeFromNib();
    window->list->installSummaryNotification();
    // The disks' rows must be there before folders are added, and the animation of adding must end
    // before rows are picked by index below.
    window->list->waitUntilListIsBuilt();
    for (const QString& path : QStringList{root + "/Projects", root + "/Photos 2024", root + "/Large Files.savedSearch"})
        window->list->addChosenLocation(path);
    window->list->waitUntilAnimationIsTerminated();
    const auto& rows = window->list->locationViewsArray();
    rows.at(0)->setLocationCheckValue(1, false);
    rows.at(3)->setLocationCheckValue(1, false);
    rows.at(1)->locationView()->setIsSelected(true);
    if (openOne) {
        window->show();
        QVSVLocationController* projects = rows.at(3);
        projects->locationView()->triangle()->click();
        // One clock serves both waits: the first gives up 5 seconds after the click, the second 10
        // seconds after that same click. An animation of 4 seconds would leave 6 for the reading.
        // When time runs out the shot is taken as things stand.
        QElapsedTimer waited;
        waited.start();
        while (projects->locationView()->viewIsAnimating() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        projects->setLocation(QVariantMap{{"excluded", QVariantList{QVariant(root + "/Projects/Archive")}}}, false);
        while (projects->contentsModel()->isReading() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Hidden again because the renderer shows each widget itself.
        window->hide();
    }
    return window;
}

// The libraries row with an iTunes library and a Mail folder in a made-up home, iTunes ticked.
std::unique_ptr<QWidget> makeLibrariesList(bool small, bool open)
{
    LocationViewAnimation::setDefaultDurationForTesting(0);
    // Made before anything else here, since its constructor makes sure there are global
    // preferences, which are used below without a null check.
    auto window = std::make_unique<ShotWindow>(small);
    const QString home = window->folders.path() + "/home";
    QDir(home).mkpath("Music/iTunes");
    QDir(home).mkpath("Library/Mail/Mailboxes");
    QFile library(home + "/Music/iTunes/iTunes Music Library.xml");
    library.open(QIODevice::WriteOnly);
    library.write(QByteArray(48213, ' '));
    // Closing flushes QFile's buffer, so the row finds the full 48213 bytes on disk when it looks.
    library.close();
    pl::setMacHomeFolder(home);
    const QString show = QStringLiteral("Show Applications Support");
    const QVariant oldShow = GetGlobalPrefs()->objectForKey(show);
    // Switched on only while the list is built, then given its earlier value back.
    GetGlobalPrefs()->setObject(true, show);
    window->list = std::make_unique<QVSVScanListCntrl>(*window, std::make_shared<ShotVolumes>());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window->list->scrollView());
    window->resize(380, open ? 420 : small ? 120 : 240);
    window->list->awakeFromNib();
    window->list->installSummaryNotification();
    window->list->waitUntilListIsBuilt();
    window->list->waitUntilAnimationIsTerminated();
    GetGlobalPrefs()->setObject(oldShow, show);
    // Without a libraries row the shot is still made, with nothing opened or ticked.
    if (QVSVASLocationCntrl* row = window->list->appsSupport()) {
        // The row looks its libraries up on a thread, in the home set above.
        QTest::qWaitFor([row] { return !row->hasPendingLooks(); }, 5000);
        QVSVASLocation* view = row->locationView();
        if (open) {
            view->triangle()->click();
            view->sectionTriangle(1)->click();
        }
        // A click emits clicked() as a user's would, which setChecked() does not.
        view->checkWithTag(1)->click();
    }
    // The home folder is shared by the whole program, so it is reset only after the wait for the
    // row's thread, which reads it.
    pl::setMacHomeFolder({});
    return window;
}

}  // namespace

SORVANE_SCREENSHOT("locations_libraries_row")
{
    return makeLibrariesList(false, false);
}

SORVANE_SCREENSHOT("locations_libraries_row_open")
{
    return makeLibrariesList(false, true);
}

SORVANE_SCREENSHOT("locations_libraries_row_small")
{
    return makeLibrariesList(true, false);
}

SORVANE_SCREENSHOT("locations_list")
{
    return makeList(false);
}

SORVANE_SCREENSHOT("locations_list_open_row")
{
    return makeList(true);
}

// The second argument reaches ShotWindow, which sets "Location Size" to true, and gives a window
// of 380 by 160.
SORVANE_SCREENSHOT("locations_list_small_rows")
{
    return makeList(false, true);
}
