#pragma once
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "platform/handles.h"
#include "platform/notify.h"
#include "search_window/QVSVJobLocationList.h"
#include "search_window/QVSVSearchPanelHost.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QMainWindow;
class QTimer;
class QVSVBasicModeContrl;
class QVSVCriteriaHosting;
class QVSVSearchRoadWiring;
class QVSVSearchModes;
class QVSVScanListCntrl;
class QVSVSavedSetsMenus;
class QVSVStrategyHosting;
class QVSVSearchDrawer;
class QVSVSearchToolbar;

namespace Ui {
class SearchPanel;
}

// The controller of one search window (window file "SearchPanel"): its set-up and tear-down, the info
// line, the start-up progress, the location buttons and the messages the window observes. The parts
// that live inside the window (location list, modes and panes, the search road) are set up through the
// hooks below; until a part exists its hook is a small working stand-in.
class QVSVSearchPanel : public QObject, public QVSVSearchPanelHost, public QVWindowActivityDelegate {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("SearchPanel");
    static inline const QString kLoadingVolumesKey = QStringLiteral("Loading_Volumes");
    static inline const QString kAddLocationPromptKey = QStringLiteral("ask_add_Location");
    static inline const QString kLocationSizePreference = QStringLiteral("Location Size");
    static inline const QString kBasicSearchPreference = QStringLiteral("Is basic search");
    // Cascade of every window after the first, in screen pixels (right and down).
    static constexpr int kCascadeOffset = 24;
    static constexpr int kInfoMessageLifeMs = 20000;
    static constexpr int kInfoBlinkIntervalMs = 500;
    static constexpr int kStartUpProgressDelayMs = 10;

    // Location-button tags (segment index = tag - 1).
    enum LocationTag { kAddLocation = 1, kRemoveLocation = 2, kCheckSelection = 3, kUncheckAll = 4, kToggleSize = 5 };

    QVSVSearchPanel();
    ~QVSVSearchPanel() override;

    // Loads the window file once and runs the set-up (awakeFromNib, then windowDidLoad); the window is
    // not shown.
    QMainWindow* window();

    // QVSVSearchPanelHost
    QWidget* panel() const override;
    pl::HandleId panelId() const override { return panelId_; }
    void installInfoTimer(const QString& messageKey) override;

    // QVWindowActivityDelegate: one flag for every search window.
    bool windowIsActive() const override;

    Ui::SearchPanel& outlets() { return *ui_; }

    // The info line's two timers (public so that their firing can be driven).
    void updateInfoTextFieldColorTimer();
    void updateInfoFieldFromTimer();
    bool infoMessageIsShown() const { return oneShotTimer_ != nullptr; }
    bool infoFieldIsBlinking() const { return blinkTimer_ != nullptr; }
    QColor infoFieldUsualColor() const { return usualInfoColor_; }

    // Start-up progress and location messages.
    void jobWillStartup();
    void updateProgressStatus();
    void showProgress(short start);
    void jobDidTerminate();
    void progressForGenericJob(bool start);
    void locationItemDidTouched();
    void checkLocationWasTouched(bool isChecked, int tag);
    void toggleLocationIcons();
    void locationsAction(int tag);
    void addLocationPanelWillEnd(const QStringList& paths, int returnCode);
    void setLocationsSegmentEnabled(bool enabled, int segmentTag) override;
    bool locationsSegmentIsEnabled(int segmentTag) const;
    void addNoteIfNeeded();
    bool startUpTerminated() const { return startUpTerminated_; }

    // The lock held while the list of result windows changes (the Window menu reads under it).
    QRecursiveMutex& accessLock() { return accessLock_; }

    // A criteria-set file whose criteria this window takes once its panes are loaded; kept until then.
    void setCriteriaFileToLoad(const QString& path) { criteriaFileToLoad_ = path; }
    QString criteriaFileToLoad() const { return criteriaFileToLoad_; }
    // Called when the panes have loaded: a waiting criteria-set file is applied and forgotten.
    void criteriaPanesDidLoad();

    // ---- Hooks for the parts of the window ----
    // Location list (the location list controller): set up into outlets().scanListContainer; the
    // stand-in has no rows and reports the list as built at once.
    void setupLocationList();
    bool locationListHasSelection() const;
    void removeSelectedLocations();
    void checkUncheckSelectedLocations();
    void uncheckAllLocations();
    void changeAllLocationsSize();
    void excludeSystemFolderForLocation(int tag);
    // The location list; nullptr until setupLocationList().
    QVSVScanListCntrl* scanListCntrl() const { return scanListCntrl_.get(); }
    // Modes: shows the stored mode and builds its part (basic mode in outlets().basicModeView, the
    // advanced panes in outlets().mainCriteriaView).
    void initializeMode();
    bool isBasicMode() const { return isBasicMode_; }
    // The advanced mode's panes (the window's criteria come from criteriaHosting()->criteriaDictionary())
    // and the mode state; nullptr until initializeMode().
    QVSVCriteriaHosting* criteriaHosting() const { return criteriaHosting_.get(); }
    QVSVSearchModes* searchModes() const { return searchModes_.get(); }
    QVSVBasicModeContrl* mainBasicCntrl() const { return mainBasicCntrl_.get(); }
    // Criteria read from a criteria-set file, handed to the panes; its note waits for the summary they make.
    void setCriteriaFromFile(const QVariantMap& criteria, const QString& note = QString());
    // The note of a criteria-set file that the drawer has not taken yet.
    bool thereAreTaskData() const { return thereAreTaskData_; }
    // The Search menu's item that shows and hides the drawer.
    static constexpr int kSearchDrawerItemTag = 7;
    // The Search menu's two mode items and its drawer item, for this window.
    void setupModeMenuItems(class QMenu* menu);
    std::optional<QVariantMap> criteriaFromFile() const { return criteriaFromFile_; }
    // The getting-started panel, shown when the location list is first built.
    void showGettingStartedPanel();
    // The search road: the Search button stays disabled while there is none.
    bool hasSearchRoad() const;
    void searchAction();
    // The road from the Search button to the result windows (made with the window).
    QVSVSearchRoadWiring* searchRoad() const { return searchRoad_.get(); }
    void resetAction();
    // The toolbar and the drawer; nullptr until initializeMode().
    QVSVSearchToolbar* searchToolbar() const { return searchToolbar_.get(); }
    QVSVSearchDrawer* searchDrawer() const { return searchDrawer_.get(); }
    // The menus of the saved sets: the toolbar's pull-downs and the Search menu's submenus.
    QVSVSavedSetsMenus* savedSetsMenus() const { return savedSetsMenus_.get(); }
    bool isStrategyVisible() const;
    // The toolbar's items follow the window's state (key window, mode, strategy assistant).
    void validateToolbarItems();
    void searchDidTerminate(const pl::Notification& notification);
    // The strategy assistant's place in the window (made with the window).
    QVSVStrategyHosting* strategyHosting() const { return strategyHosting_.get(); }

signals:
    // The window is closing (after the window count was lowered); its document lets go of it.
    void windowWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    void windowDidLoad();
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowDidClose();
    void installObservers();
    void setupLocationButtons();
    void setupSearchToolbar();
    QAbstractButton* locationSegment(int tag) const;
    void setInfoFieldColor(const QColor& color);

    std::unique_ptr<Ui::SearchPanel> ui_;
    std::unique_ptr<QVSVCriteriaHosting> criteriaHosting_;
    std::unique_ptr<QVSVSearchModes> searchModes_;
    // What the basic-mode jobs ask of the location list; outlives the basic mode that holds it.
    std::unique_ptr<QVSVJobLocationList> basicJobLocations_;
    std::unique_ptr<QVSVBasicModeContrl> mainBasicCntrl_;
    std::unique_ptr<QVSVSearchRoadWiring> searchRoad_;
    std::unique_ptr<QVSVScanListCntrl> scanListCntrl_;
    std::unique_ptr<QVSVSavedSetsMenus> savedSetsMenus_;
    std::unique_ptr<QVSVStrategyHosting> strategyHosting_;
    std::unique_ptr<QVSVSearchDrawer> searchDrawer_;
    std::unique_ptr<QVSVSearchToolbar> searchToolbar_;
    QPointer<QMainWindow> panel_;
    pl::HandleId panelId_ = pl::kNoHandle;
    QObject observerContext_;
    QButtonGroup* locationButtons_ = nullptr;

    bool isSearching_ = false;
    bool startUpTerminated_ = false;
    bool gettingStartedShown_ = false;
    bool isBasicMode_ = true;
    bool closed_ = false;

    QTimer* oneShotTimer_ = nullptr;
    QTimer* blinkTimer_ = nullptr;
    std::optional<QColor> currStatusTextColor_;
    QColor usualInfoColor_;

    QString taskNoteData_;
    bool thereAreTaskData_ = false;
    QString criteriaFileToLoad_;
    std::optional<QVariantMap> criteriaFromFile_;

    void applyCriteriaFromFile(const QVariantMap& criteria);

    QRecursiveMutex accessLock_;
};
