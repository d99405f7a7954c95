#pragma once
#include "locations/LocationVolumeProvider.h"
#include "locations/ui/LocationViewAnimation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class QVSVASLocationCntrl;
class QVSVLocationController;
#include "locations/ui/QVSVScanListScroll.h"
class QVSVScanLocation;
class QVSVSearchPanelHost;

// The controller of one search window's list of locations: a row per mounted volume the user did
// not remove, and per folder or smart folder the user added. Every window shows the same rows,
// kept in step by the application-wide location messages; the added folders and removed disks are
// kept in the preferences. It also turns the checked rows into the list-to-scan request.
class QVSVScanListCntrl : public QObject {
    Q_OBJECT
public:
    // Messages.
    static inline const QString kRemoveLocationItemsNotification = QStringLiteral("removeLocationItemsNotification");
    static inline const QString kApplicationSupportItemVisibilityChanged =
        QStringLiteral("applicationSupportItemVisibilityChanged");
    static inline const QString kAppsSupportWasTouched = QStringLiteral("appsSupportWasTouched");
    static inline const QString kAppSupportChangedAvailability = QStringLiteral("appSupportChangedAvailability");
    static inline const QString kIsAvailableKey = QStringLiteral("isAvaialble");
    static inline const QString kStrategyLocationsChanged = QStringLiteral("strategyLocationsChanged");
    static inline const QString kPathsArrayKey = QStringLiteral("pathsArray");
    static inline const QString kShowKey = QStringLiteral("show");
    static inline const QString kApplicationSupportMarker = QStringLiteral("Application_Support");
    // Preferences.
    static inline const QString kAddedFoldersPreference = QStringLiteral("Added Folders");
    static inline const QString kRemovedDisksPreference = QStringLiteral("Removed Disks");
    static inline const QString kShowApplicationsSupportPreference = QStringLiteral("Show Applications Support");
    static inline const QString kLocationSizePreference = QStringLiteral("Location Size");
    // Row input keys added by the list.
    static inline const QString kIndexKey = QStringLiteral("index");
    static inline const QString kUseAnimationKey = QStringLiteral("useAnimation");
    static inline const QString kIntoSightKey = QStringLiteral("intoSight");
    // Keys of a saved list.
    static inline const QString kExcludeSystemMarker = QStringLiteral("Exclude_System");
    static inline const QString kNoShowErrorKey = QStringLiteral("No_Show_Error");
    // Messages shown.
    static inline const QString kNoItemAtPathSingular = QStringLiteral("No_item_at_path_sing");
    static inline const QString kNoItemAtPathPlural = QStringLiteral("No_item_at_path_plur");
    static inline const QString kLocationsChanged = QStringLiteral("Locations_Changed");
    static inline const QString kApplSupportRemoved = QStringLiteral("Appl_Support_Removed");
    // The segment of the window's location buttons that removes the selected rows.
    static constexpr int kRemoveSegment = 2;

    QVSVScanListCntrl(QVSVSearchPanelHost& searchPanelCntrl, std::shared_ptr<LocationVolumeProvider> volumes = {},
                      QObject* parent = nullptr);
    ~QVSVScanListCntrl() override;

    // The list's scroll view, for the window to place; its document view is `scanListView`.
    QVSVScanListScroll* scrollView() const { return scrollView_; }
    QWidget* scanListView() const;
    QVariant windowId() const;
    QWidget* panelWindow() const;

    // Life: observe the messages; the first "installSummaryNotification" (or this call) builds the rows.
    void awakeFromNib();
    void installSummaryNotification();
    bool isWorking() const { return isWorking_; }

    // Rows.
    const QList<QVSVLocationController*>& locationViewsArray() const { return locationViewsArray_; }
    QStringList rowPaths() const;
    // The row appears at once from the name, its folder is looked up on a worker, and the answer fills it
    // in (or takes it away again when the item is no location). False only for an empty path.
    bool addChosenLocation(const QString& path);
    // Looks of folders still running on workers.
    bool hasPendingLooks() const { return pendingLooks_ > 0; }
    void addNewLocationItems(const QVariantList& items);
    QStringList removeLocationItems(bool fromThisWindow);
    void removeAction();
    void removeLocationItemsNotification(const QStringList& paths);
    void updateListToScan();
    void selectByRect(const QRect& rubberRect);

    // Called by the search window.
    bool thereAreSelected() const;
    void checkUncheckSelection();
    void uncheckAll(const QList<QVSVLocationController*>* rows, bool needsUpdate);
    void setExcludedSystemFolderForLocationWithTag(int tag);
    bool iTunesIsAvailable() const;
    bool iPhotoIsAvailable() const;
    bool apertureIsAvailable() const;
    bool mailIsAvailable() const;
    // The application-libraries row, nullptr while it is not shown.
    QVSVASLocationCntrl* appsSupport() const { return appsSupport_.get(); }
    void reinstallApplicationSupport(bool fromPreferences);
    void applicationSupportItemVisibilityChanged(bool show);

    // The request.
    bool listToScan(QVariantMap& request, bool showFeedback);
    void setListToScan(const QVariantMap& savedList, bool isBasicJob);
    void setExcludedApps(const QVariantList& excludedApps);
    QVariantList locationsArray();
    int checkForLocations(QVariantList* locations);
    void setIsStrategy(bool strategy) { isStrategy_ = strategy; }
    void setOriginalStrategyLocations(const QVariantMap& request);
    QVariantList originalStrategyLocationsArray() const;
    bool viewWasChosen(const QWidget* view) const;
    bool labelIsMarked(const QWidget* view, const QList<int>& markedArray) const;
    bool errorAlreadyHappened() const { return errorAlreadyHappened_; }

    // Layout and animation.
    void addLocationViewWithDict(const QVariantMap& dict);
    void changeAllLocationsSize();
    // False when the list was deleted meanwhile (the wait turns the event loop): its caller then stops at once.
    bool waitUntilAnimationIsTerminated();
    // Spins the event loop until the rows of the added folders are in (the list's first build).
    void waitUntilListIsBuilt();
    void activateAllTriangleLocation(bool enable);
    bool isAnimating() const { return addItemIsAnimating_ || removeItemIsAnimating_; }

private:
    // A drag over the list asks a worker which of its items are locations.
    void installDropLook();
    // Each record's folder is looked up on a worker: with resolve, its folder information replaces it (an
    // empty record: no location); with lookInside, its system items are added. answer gets them in the
    // same order, on the window's thread.
    void lookUpOnAThread(const QList<QVariantMap>& records, bool resolve, bool lookInside,
                         std::function<void(const QList<QVariantMap>&)> answer);
    void chosenLocationWasLookedUp(const QString& pendingPath, bool wasStored, const QVariantMap& looked);
    QVSVLocationController* rowWithPath(const QString& storedPath) const;
    void takeRowAwayAtOnce(QVSVLocationController* row);
    void volumesWereLookedUp(const QList<QVariantMap>& disks, const QStringList& notLoaded,
                             const QList<QVariantMap>& added, const QStringList& rowPaths,
                             const QList<QVariantMap>& rows);
    void disksWereListed(const QList<QVariantMap>& disks);
    void doShowLocations();
    void addedFoldersWereLookedUp(const QStringList& stored, const QList<QVariantMap>& infos);
    // Each stored folder whose look answered is kept as the location it leads to (a link as its target),
    // the form its row holds, so that removing the row takes it out of the preferences.
    void storeFoldersAsFound(const QStringList& stored, const QList<QVariantMap>& infos);
    void initializeLocationViews();
    bool addNewLocationWithDict(QVariantMap dict);
    int indexToInsertWithDict(const QVariantMap& dict);
    // The last disk row carries the mark when added folders follow it.
    void markLastDisk();
    // The row under the pointer while it rests over the list (over room between or below the rows: the
    // row above it), and how far from the view's top it shows; no row while the pointer is elsewhere.
    struct PointedRow {
        QPointer<QWidget> view;
        int shownAt = 0;
    };
    PointedRow pointedRow() const;
    // Scrolls the list so that the row shows where it was, growing the list below its rows, or above
    // them, where it cannot scroll so far; that room goes once the pointer has left.
    void showPointedRowWhereItWas(const PointedRow& pointed);
    void fitToRowsOnceLeft();
    // A row still sliding when the pointer comes over the list takes its place at once, and the rows
    // stand around the one under the pointer as it shows then.
    void pointerEntered();
    int topOfRows() const;
    bool isAlreadyLoaded(const QString& path) const;
    void currLocSelectedAndUnselect();
    void selectSavedLocations();
    void takeRowsAway(const QList<QVSVLocationController*>& rows);
    QList<ViewAnimationEntry> moveLocationViewDownGreaterThan(int y, int offset, bool inclusive, bool withAnimation);
    QList<ViewAnimationEntry> moveLocationViewUpGreaterThan(int y, int offset);
    // Another window may have changed the stored lists since: each change starts from what is stored.
    void readStoredLists();
    void savePreferences(bool addedFolders, bool removedDisks);
    QVariant preference(const QString& key) const;
    void setPreference(const QVariant& value, const QString& key);
    void sendSelectionTouched();
    QVSVLocationController* rowAt(qsizetype index) const;
    void addASLocationView();
    void removeASLocationView(bool fromThisWindow);
    // Every row view from the top, the libraries row among them.
    QList<QWidget*> rowViewsInOrder() const;
    // The rows close up from the top of the list, the one under the pointer left where it shows.
    void restackRows();
    void restackRows(const PointedRow& held);
    void orderFocusChain();

    QVSVSearchPanelHost& searchPanelCntrl_;
    std::shared_ptr<LocationVolumeProvider> volumes_;
    QPointer<QVSVScanListScroll> scrollView_;
    QObject observerContext_;
    bool summaryInstalled_ = false;

    std::unique_ptr<QVSVASLocationCntrl> appsSupport_;
    int lastLocTag_ = 0;
    QList<QVSVLocationController*> locationViewsArray_;  // owned
    QStringList removedDisks_;
    QStringList addedFolders_;
    bool showApplSupport_ = false;
    bool errorAlreadyHappened_ = false;
    bool isWorking_ = true;
    bool firstBuildDone_ = false;
    bool buildStarted_ = false;
    QVariantMap originalStrateyLocs_;
    bool hasOriginalStrategyLocs_ = false;
    bool isStrategy_ = false;
    int pendingLooks_ = 0;
    bool volumesChangedMeanwhile_ = false;
    // The mounted disks in the order the volumes are listed, the order their rows keep.
    QStringList listedDisks_;

    bool addItemIsAnimating_ = false;
    bool removeItemIsAnimating_ = false;
    QPointer<QWidget> animatingView_;
    QList<int> indexesToRemove_;
    bool shiftKeyDown_ = false;
    QPointer<LocationViewAnimation> runningAnimation_;
};
