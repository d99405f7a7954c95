/*
 * Runs one search window: its location buttons, info line, start-up progress, two modes, toolbar,
 * summary drawer and search. The constructor only registers an id; the first call of window()
 * builds the widgets, and awakeFromNib() then creates the parts in an order they depend on.
 * Location events and job progress arrive as notifications, addressed to the window's id or, for
 * changes shared by the windows, to the bundle identifier. Criteria read from a file are held here
 * until the advanced panes exist, and their note waits for the summary those criteria produce.
 * isBasicMode_ mirrors the mode held by searchModes_ for the toolbar and menus.
 */
#include "search_window/ui/QVSVSearchPanel.h"

#include "app/menus/QVSVWindowRegistry.h"
#include "criteria_panes/CriteriaFileCheck.h"
#include "criteria_panes/ui/QVSVSearchScroll.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "search_window/ui/QVSVSavedSetsMenus.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "search_window/ui/QVSVSearchModes.h"
#include "search_window/ui/QVSVSearchDrawer.h"
#include "search_window/ui/QVSVSearchToolbar.h"
#include "search_window/ui/QVSVCPVisibilityToolbarView.h"
#include "search_window/ui/basic/QVSVModeToolbarView.h"
#include "criteria_panes/QVSVSummaryCollector.h"
#include "search_window/ui/QVSVSearchRoadWiring.h"
#include "search_window/ui/QVSVStrategyHosting.h"
// The basic part's views are used through its controller's accessors.
#include <QCheckBox>
#include <QLabel>
#include "search_window/ui/basic/QVInfoFieldView.h"
#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicModeContrl.h"
#include "search_window/ui/basic/QVSVBasicViews.h"
#include "search_window/ui/basic/QVSVQuickHelp.h"
#include "search_window/ui/basic/QVSVScanListJobLocations.h"

#include "ui_SearchPanel.h"

#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/state/ResourceBundle.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/views/DefaultButtonKeys.h"
#include "engine/criteria/CriteriaSetFile.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "search_window/SearchWindowMessages.h"
#include "search_window/SearchWindowState.h"

#include <QButtonGroup>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

using namespace search_messages;

// No widget exists yet. The id is taken here because the observers and the window's panelId
// property both need it.
QVSVSearchPanel::QVSVSearchPanel() : ui_(std::make_unique<Ui::SearchPanel>())
{
    panelId_ = pl::HandleRegistry::shared().add<QVSVSearchPanelHost>(this);
}

QVSVSearchPanel::~QVSVSearchPanel()
{
    // First of all, so that no notification reaches an object that is being taken apart.
    pl::NotificationCenter::defaultCenter().removeObservers(&observerContext_);
    strategyHosting_.reset();
    pl::HandleRegistry::shared().remove(panelId_);
    delete oneShotTimer_;
    delete blinkTimer_;
    // A closed window has already been counted out in windowDidClose(), and a panel whose window
    // was never built has nothing to count out.
    if (!closed_ && panel_)
        DecrementSearchWindowCount(this);
    delete panel_.data();
}

// Builds the window on the first call and returns the same one afterwards. panel_ is set before
// the set-up steps, so a nested call from one of them does not build a second window.
QMainWindow* QVSVSearchPanel::window()
{
    if (!panel_) {
        panel_ = new QMainWindow;
        ui_->setupUi(panel_);
        panel_->setObjectName(QStringLiteral("panel"));
        // The window's id, for the application menus that address the key window.
        panel_->setProperty("panelId", QVariant::fromValue(panelId_));
        panel_->installEventFilter(this);
        setDelegateForWindow(panel_, this);
        awakeFromNib();
        windowDidLoad();
    }
    return panel_;
}

// Null until window() has been called; unlike window(), this does not build anything.
QWidget* QVSVSearchPanel::panel() const
{
    return panel_;
}

bool QVSVSearchPanel::windowIsActive() const
{
    // This flag is shared by the search windows, so the toolbar state also asks whether this
    // particular window is active.
    return SearchWindowIsActive();
}

// The order matters: observers before the first post, the location list before the modes, and the
// strategy part last. Until that last step isStrategyVisible() answers false.
void QVSVSearchPanel::awakeFromNib()
{
    isSearching_ = false;
    // jobDidTerminate() enables the Search button only if this exists, so it is made before the
    // list can report itself built.
    searchRoad_ = std::make_unique<QVSVSearchRoadWiring>(*this);
    startUpTerminated_ = false;
    // Remembered as the resting colour, which the blinking falls back to when it has no saved
    // colour.
    usualInfoColor_ = ui_->infoField->palette().color(QPalette::PlaceholderText);
    setInfoFieldColor(usualInfoColor_);

    // Every window after the first opens at one offset from the stored position.
    if (SearchWindowCount() >= 2)
        panel_->move(panel_->pos() + QPoint(kCascadeOffset, kCascadeOffset));

    setupLocationButtons();
    connect(ui_->searchBtn, &QAbstractButton::clicked, this, &QVSVSearchPanel::searchAction);
    connect(ui_->resetBtn, &QAbstractButton::clicked, this, &QVSVSearchPanel::resetAction);
    // Return and Enter search from every control that does not take them itself.
    new DefaultButtonKeys(panel_, ui_->searchBtn);

    // Must precede the posts below, or this window would miss its own kJobWillStartup and never
    // schedule the progress display.
    installObservers();
    const QString identifier = pl::bundleIdentifier();
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    center.post(kInstallSummaryNotification, identifier, {{kWindowKey, panelId_}});
    center.post(kJobWillStartup, panelId_);

    // The basic part, which initializeMode() may build at once, takes a pointer to the list
    // controller made here.
    setupLocationList();
    initializeMode();
    strategyHosting_ = std::make_unique<QVSVStrategyHosting>(*this);
}

// Observers bound to the panel's id hear only what is meant for this window. All share
// observerContext_, so the destructor removes them in one call.
void QVSVSearchPanel::installObservers()
{
    // Every message stays in this process; the window is named by its id.
    pl::NotificationCenter& center = pl::NotificationCenter::defaultCenter();
    const QVariant self = panelId_;
    center.addObserver(&observerContext_, kLocationItemDidTouched, self,
                       [this](const pl::Notification&) { locationItemDidTouched(); });
    center.addObserver(&observerContext_, kJobWillStartup, self,
                       [this](const pl::Notification&) { jobWillStartup(); });
    center.addObserver(&observerContext_, kJobDidTerminate, self,
                       [this](const pl::Notification&) { jobDidTerminate(); });
    center.addObserver(&observerContext_, kSearchDidTerminate, self,
                       [this](const pl::Notification& n) { searchDidTerminate(n); });
    center.addObserver(&observerContext_, kCheckLocationWasTouched, self, [this](const pl::Notification& n) {
        checkLocationWasTouched(n.userInfo.value(kIsCheckedKey).toBool(), n.userInfo.value(kTagKey).toInt());
    });
    // Bound to the bundle identifier instead of the window's id: the icon size is one shared
    // preference, so the other open windows must follow too.
    center.addObserver(&observerContext_, kToggleLocationIcons, pl::bundleIdentifier(),
                       [this](const pl::Notification&) { toggleLocationIcons(); });
    // Window > Strategy Assistant.
    center.addObserver(&observerContext_, kShowStrategyFromHelpMenu, self, [this](const pl::Notification&) {
        // The strategy part is created last and destroyed early, so a notice may find it missing.
        if (strategyHosting_)
            strategyHosting_->showStrategyFromHelpMenu();
    });
    center.addObserver(&observerContext_, kProgressForGenericJob, self, [this](const pl::Notification& n) {
        progressForGenericJob(n.userInfo.value(kStartKey).toBool());
    });
}

void QVSVSearchPanel::windowDidLoad()
{
    // The first window keeps its plain title; when the count is 3, " 3" is appended.
    if (AllCreatedCount() > 1)
        panel_->setWindowTitle(panel_->windowTitle() + QLatin1Char(' ') + QString::number(AllCreatedCount()));
}

void QVSVSearchPanel::windowDidBecomeKey()
{
    // Set before validating, because the toolbar state reads this flag through windowIsActive().
    SetSearchWindowIsActive(true);
    validateToolbarItems();
}

void QVSVSearchPanel::windowDidResignKey()
{
    SetSearchWindowIsActive(false);
    validateToolbarItems();
}

void QVSVSearchPanel::windowDidClose()
{
    // A window can receive more than one close event, but its count may be given back only once.
    if (closed_)
        return;
    closed_ = true;
    DecrementSearchWindowCount(this);
    // Its result windows stay open: each asks its own question when it is closed.
    if (searchRoad_)
        searchRoad_->road().searchWindowWillClose();
    emit windowWillClose();
}

bool QVSVSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panel_) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            windowDidBecomeKey();
            break;
        case QEvent::WindowDeactivate:
            windowDidResignKey();
            break;
        case QEvent::Close:
            // An event that is already ignored when it arrives here does not count as a close.
            if (event->isAccepted())
                windowDidClose();
            break;
        default:
            break;
        }
    }
    // The window's events are only observed; they go on to their normal handling.
    return QObject::eventFilter(watched, event);
}

// ---- Info line ----

void QVSVSearchPanel::setInfoFieldColor(const QColor& color)
{
    // Works on a copy of the label's palette, so the other colour roles stay as they are.
    QPalette palette = ui_->infoField->palette();
    palette.setColor(QPalette::WindowText, color);
    ui_->infoField->setPalette(palette);
}

// Shows a message for kInfoMessageLifeMs and blinks it meanwhile. A new message ends the one on
// show, and an empty key does nothing more than that.
void QVSVSearchPanel::installInfoTimer(const QString& messageKey)
{
    if (oneShotTimer_)
        updateInfoFieldFromTimer();
    if (messageKey.isEmpty())
        return;
    // Makes sure the label exists, since a message may be asked for before the window was built.
    window();
    ui_->infoField->setText(pl::localizedString(messageKey));
    // The colour is saved only when blinking starts. During a second message the label may be
    // black at that moment, and black would then be kept as the colour to restore.
    if (!blinkTimer_) {
        currStatusTextColor_ = ui_->infoField->palette().color(QPalette::WindowText);
        blinkTimer_ = new QTimer(this);
        blinkTimer_->setInterval(kInfoBlinkIntervalMs);
        connect(blinkTimer_, &QTimer::timeout, this, &QVSVSearchPanel::updateInfoTextFieldColorTimer);
        blinkTimer_->start();
    }
    oneShotTimer_ = new QTimer(this);
    oneShotTimer_->setSingleShot(true);
    oneShotTimer_->setInterval(kInfoMessageLifeMs);
    connect(oneShotTimer_, &QTimer::timeout, this, &QVSVSearchPanel::updateInfoFieldFromTimer);
    oneShotTimer_->start();
}

// Each tick swaps the colour while a message is up. The first tick after the message has gone
// restores the saved colour and retires the timer, so the colour returns up to one interval after
// the text.
void QVSVSearchPanel::updateInfoTextFieldColorTimer()
{
    if (!blinkTimer_)
        return;
    if (!oneShotTimer_) {
        // This runs inside the timer's own timeout, so deletion has to wait for the event loop.
        blinkTimer_->deleteLater();
        blinkTimer_ = nullptr;
        if (currStatusTextColor_)
            setInfoFieldColor(*currStatusTextColor_);
        currStatusTextColor_.reset();
        return;
    }
    const QColor black(Qt::black);
    const QColor current = ui_->infoField->palette().color(QPalette::WindowText);
    // Grey turns black and on the next tick grey again. If the saved colour is itself black, the
    // text simply stays black.
    setInfoFieldColor(current == black ? currStatusTextColor_.value_or(usualInfoColor_) : black);
}

// Ends the current message, either on its timeout or early from installInfoTimer(). A null
// oneShotTimer_ is the sign that the line is free, and both showProgress() and the blinking go by
// it.
void QVSVSearchPanel::updateInfoFieldFromTimer()
{
    if (!oneShotTimer_)
        return;
    ui_->infoField->clear();
    // Needed for the early call, where the timeout is still pending.
    oneShotTimer_->stop();
    oneShotTimer_->deleteLater();
    oneShotTimer_ = nullptr;
}

// ---- Start-up progress ----

void QVSVSearchPanel::jobWillStartup()
{
    // The delay spares a quick start-up the spinner. The call is dropped if this object is
    // destroyed first.
    QTimer::singleShot(kStartUpProgressDelayMs, this, &QVSVSearchPanel::updateProgressStatus);
}

void QVSVSearchPanel::updateProgressStatus()
{
    // The list may have finished during the delay, and then nothing would hide the spinner again.
    if (!startUpTerminated_)
        showProgress(1);
}

void QVSVSearchPanel::showProgress(short start)
{
    // A message shown meanwhile (an unreadable criteria set, say) keeps the line until its time is up.
    if (start) {
        ui_->spinning->setVisible(true);
        if (!oneShotTimer_)
            ui_->infoField->setText(pl::localizedString(kLoadingVolumesKey));
    } else {
        ui_->spinning->setVisible(false);
        if (!oneShotTimer_)
            ui_->infoField->clear();
    }
}

// Ends the start-up phase. A repeated notice clears the progress and updates the Search button
// again, but does not bring back the getting-started panel.
void QVSVSearchPanel::jobDidTerminate()
{
    // Read before the flag is set on the next line, or no call would ever count as the first.
    const bool first = !startUpTerminated_;
    startUpTerminated_ = true;
    if (first && !gettingStartedShown_) {
        gettingStartedShown_ = true;
        showGettingStartedPanel();
    }
    showProgress(0);
    ui_->searchBtn->setEnabled(hasSearchRoad());
}

void QVSVSearchPanel::progressForGenericJob(bool start)
{
    // Leaves the text alone, unlike showProgress(): a generic job has no loading message.
    ui_->spinning->setVisible(start);
}

// ---- Location buttons and messages ----

void QVSVSearchPanel::setupLocationButtons()
{
    locationButtons_ = new QButtonGroup(this);
    // The buttons are commands, not alternatives; the group serves to report clicks by tag.
    locationButtons_->setExclusive(false);
    // A segmented row of images (the window file's style), named by their texts and tool tips; on a
    // desktop without an icon theme the images are our own.
    static const char* const kOwnImages[] = {"Loc_Add", "Loc_Remove", "Loc_Tick", "Loc_UntickAll", "Loc_Size"};
    for (QToolButton* button : ui_->locationsSegBtn->findChildren<QToolButton*>()) {
        const int tag = button->property("tag").toInt();
        // Also keeps the index into kOwnImages from going below zero or past the kToggleSize
        // entry.
        if (tag < kAddLocation || tag > kToggleSize)
            continue;
        // The images are picked by tag - kAddLocation, so kAddLocation gets "Loc_Add". The table
        // must keep the order of the tags.
        button->setIcon(ResourceBundle::mainBundle().themeIconOrImage(button->icon().name(),
                                                                      QString::fromLatin1(kOwnImages[tag - kAddLocation])));
        locationButtons_->addButton(button, tag);
    }
    connect(locationButtons_, &QButtonGroup::idClicked, this, &QVSVSearchPanel::locationsAction);
    // Remove and tick need a selection.
    setLocationsSegmentEnabled(false, kRemoveLocation);
    setLocationsSegmentEnabled(false, kCheckSelection);
}

// Null before setupLocationButtons() has run and for a tag without a button, so the two methods
// below test the result.
QAbstractButton* QVSVSearchPanel::locationSegment(int tag) const
{
    return locationButtons_ ? locationButtons_->button(tag) : nullptr;
}

void QVSVSearchPanel::setLocationsSegmentEnabled(bool enabled, int segmentTag)
{
    if (QAbstractButton* button = locationSegment(segmentTag))
        button->setEnabled(enabled);
}

bool QVSVSearchPanel::locationsSegmentIsEnabled(int segmentTag) const
{
    QAbstractButton* button = locationSegment(segmentTag);
    return button && button->isEnabled();
}

void QVSVSearchPanel::locationItemDidTouched()
{
    const bool selected = locationListHasSelection();
    setLocationsSegmentEnabled(selected, kRemoveLocation);
    setLocationsSegmentEnabled(selected, kCheckSelection);
}

void QVSVSearchPanel::checkLocationWasTouched(bool isChecked, int tag)
{
    // Only ticking a location matters here; unticking it changes no exclusion.
    if (isChecked)
        excludeSystemFolderForLocation(tag);
}

void QVSVSearchPanel::toggleLocationIcons()
{
    changeAllLocationsSize();
    // Ends the lock that locationsAction() puts on the size button when it is clicked.
    setLocationsSegmentEnabled(true, kToggleSize);
}

void QVSVSearchPanel::locationsAction(int tag)
{
    switch (tag) {
    case kAddLocation:
        // The directory chooser takes over from the window; addLocationPanelWillEnd() sets the
        // flag again when it closes.
        SetSearchWindowIsActive(false);
        QVInterfaceUtilities::sharedControl().askForDirectories(
            [this](const QStringList& chosen, int returnCode, const QVariant&) { addLocationPanelWillEnd(chosen, returnCode); },
            window(), kAddLocationPromptKey, true);
        break;
    case kRemoveLocation:
        removeSelectedLocations();
        break;
    case kCheckSelection:
        checkUncheckSelectedLocations();
        break;
    case kUncheckAll:
        uncheckAllLocations();
        break;
    case kToggleSize:
        // Locked until the notification posted below comes back to toggleLocationIcons(), so a
        // second click cannot overlap the change.
        setLocationsSegmentEnabled(false, kToggleSize);
        if (QVSVPreferences* prefs = GetGlobalPrefs()) {
            // An unset preference reads as false, so the first click stores true.
            prefs->setObject(!prefs->objectForKey(kLocationSizePreference).toBool(), kLocationSizePreference);
            prefs->saveDefaults();
        }
        // Posted even without preferences, because otherwise the size button would stay disabled.
        pl::NotificationCenter::defaultCenter().post(kToggleLocationIcons, pl::bundleIdentifier());
        break;
    default:
        break;
    }
}

void QVSVSearchPanel::addLocationPanelWillEnd(const QStringList& paths, int returnCode)
{
    // Restored before the early return, so that a cancelled chooser gives the flag back as well.
    SetSearchWindowIsActive(true);
    // Only code 1 with at least one path adds anything.
    if (returnCode != 1 || paths.isEmpty())
        return;
    // Sent to the bundle identifier, so the new locations are not addressed to this window alone.
    pl::NotificationCenter::defaultCenter().post(kAddNewLocationItems, pl::bundleIdentifier(),
                                                 {{kItemsArrayKey, paths}});
}

// Runs when a non-empty summary arrives. The note is handed over once and then forgotten, so the
// next summary does not repeat it.
void QVSVSearchPanel::addNoteIfNeeded()
{
    if (thereAreTaskData_) {
        if (searchDrawer_)
            searchDrawer_->addNote(taskNoteData_);
        taskNoteData_.clear();
        thereAreTaskData_ = false;
    }
    SetIsFromTask(false);
}

// Takes a waiting criteria-set file, if there is one. It can be scheduled both when the modes are
// set up and when the panes are built.
void QVSVSearchPanel::criteriaPanesDidLoad()
{
    if (criteriaFileToLoad_.isEmpty())
        return;
    const QString path = criteriaFileToLoad_;
    // Cleared before reading, so a second scheduled call finds nothing and the file is not applied
    // twice.
    criteriaFileToLoad_.clear();
    const CriteriaSetFileContents contents = readCriteriaSetFileForPanes(path);
    if (contents.criteria) {
        // Works without panes as well: the criteria are kept until buildAdvancedPart asks for
        // them.
        setCriteriaFromFile(*contents.criteria, contents.note);
    } else {
        pl::systemLog(QStringLiteral("The criteria-set file %1 could not be read: %2").arg(path, contents.error));
        pl::beep();
        installInfoTimer(QStringLiteral("criteria_file_unreadable"));
    }
}

// ---- Hooks: stand-ins until the parts exist ----

void QVSVSearchPanel::setupLocationList()
{
    // The list reports itself built ("jobDidTerminate") once its rows are made.
    scanListCntrl_ = std::make_unique<QVSVScanListCntrl>(*this);
    ui_->scanListLayout->addWidget(scanListCntrl_->scrollView());
    scanListCntrl_->awakeFromNib();
    // Put off to the event loop, so the rest of awakeFromNib() has run by then, including the
    // modes and the drawer.
    QTimer::singleShot(0, this, [this] {
        if (scanListCntrl_)
            scanListCntrl_->installSummaryNotification();
    });
}

bool QVSVSearchPanel::locationListHasSelection() const
{
    // Without a list the answer is false, which keeps Remove and Tick disabled.
    return scanListCntrl_ && scanListCntrl_->thereAreSelected();
}

void QVSVSearchPanel::removeSelectedLocations()
{
    if (scanListCntrl_)
        scanListCntrl_->removeAction();
}

void QVSVSearchPanel::checkUncheckSelectedLocations()
{
    if (scanListCntrl_)
        scanListCntrl_->checkUncheckSelection();
}

void QVSVSearchPanel::uncheckAllLocations()
{
    if (scanListCntrl_)
        scanListCntrl_->uncheckAll(nullptr, true);
}

void QVSVSearchPanel::changeAllLocationsSize()
{
    if (scanListCntrl_)
        scanListCntrl_->changeAllLocationsSize();
}

void QVSVSearchPanel::excludeSystemFolderForLocation(int tag)
{
    if (scanListCntrl_)
        scanListCntrl_->setExcludedSystemFolderForLocationWithTag(tag);
}

// Builds the parts from the bottom up: criteria hosting first, then the saved-sets menus, modes,
// drawer and toolbar. The modes are started only after that, because the modeChanged handler uses
// the drawer and the toolbar without testing them.
void QVSVSearchPanel::initializeMode()
{
    criteriaHosting_ = std::make_unique<QVSVCriteriaHosting>(*this, ui_->criteriaScrollView, ui_->mainCriteriaView);
    ui_->criteriaScrollView->setWindowState(
        {[this] { return isSearching_; }, [this] { return isStrategyVisible(); },
         [this](const QString& path) {
             // Loads a criteria file for the scroll view. A file that cannot be read is logged and
             // answered with false, and the criteria held so far stay untouched.
             const CriteriaSetFileContents contents = readCriteriaSetFileForPanes(path);
             if (!contents.criteria) {
                 pl::systemLog(QStringLiteral("The criteria-set file %1 was not loaded: %2").arg(path, contents.error));
                 return false;
             }
             setCriteriaFromFile(*contents.criteria, contents.note);
             return true;
         }});
    connect(ui_->criteriaScrollView, &QVSVSearchScroll::dropLoadedNothing, this,
            [this] { installInfoTimer(QStringLiteral("criteria_file_unreadable")); });
    QVSVSearchModes::Parts parts;
    parts.modesView = ui_->modesView;
    parts.basicView = ui_->basicModeView;
    parts.advancedView = ui_->criteriaScrollView;
    parts.titleModeFld = ui_->titleModeFld;
    parts.basicPartBuilt = [this] { return mainBasicCntrl_ != nullptr; };
    parts.buildBasicPart = [this] {
        // Wraps the location list for the basic part. The controller made next gets a raw pointer
        // to it, so it must stay alive as long as that controller.
        basicJobLocations_ = std::make_unique<QVSVScanListJobLocations>(scanListCntrl_.get());
        mainBasicCntrl_ = QVSVBasicModeContrl::initWithDelegate(basicJobLocations_.get(), ui_->basicModeView->rect(),
                                                                ui_->basicModeView);
        if (mainBasicCntrl_ && mainBasicCntrl_->mainBasicView())
            ui_->basicModeLayout->addWidget(mainBasicCntrl_->mainBasicView());
        // The library collections follow what the location list can search.
        pl::NotificationCenter::defaultCenter().post(QVSVBasicJobsView::kAppSupportChangedAvailabilityNotification,
                                                     pl::bundleIdentifier(), {{QVSVBasicJobsView::kIsAvailableKey, true}});
    };
    parts.advancedPartBuilt = [this] { return criteriaHosting_->isBuilt(); };
    parts.buildAdvancedPart = [this] {
        // Must come first: criteria from a file can only be put into panes that exist.
        criteriaHosting_->buildAdvancedPart();
        // Criteria taken from a file while the panes did not exist yet go in now.
        if (criteriaFromFile_)
            applyCriteriaFromFile(*criteriaFromFile_);
        // The panes are loaded and bound: a waiting criteria-set file can be taken.
        QTimer::singleShot(0, this, &QVSVSearchPanel::criteriaPanesDidLoad);
    };
    // The Criteria Panes menu is this window's while it is key; other menus stay with the window's server.
    savedSetsMenus_ = std::make_unique<QVSVSavedSetsMenus>(*this);
    QVSVWindowRegistry& registry = QVSVWindowRegistry::shared();
    // The window's earlier server is fetched before it is replaced and kept in the new one, which
    // passes on the roles it does not handle itself.
    registry.setMenuServer(panel(), [this, previous = registry.menuServer(panel())](
                                        QVSVWindowRegistry::MenuRole role, QMenu* menu) {
        if (role == QVSVWindowRegistry::MenuRole::CriteriaPanes) {
            criteriaHosting_->fillCriteriaPanesMenu(menu, isBasicMode_, isStrategyVisible());
            return;
        }
        if (previous)
            previous(role, menu);
        if (role == QVSVWindowRegistry::MenuRole::Search) {
            // Comes after the previous server has run, since this only adjusts items that are
            // already in the menu.
            setupModeMenuItems(menu);
            savedSetsMenus_->setupSearchMenu(menu);
        }
    });
    parts.strategyNavView = ui_->strategyNavView;
    parts.searchButtons = {ui_->searchBtn, ui_->resetBtn};
    parts.isStrategyVisible = [this] { return isStrategyVisible(); };
    searchModes_ = std::make_unique<QVSVSearchModes>(parts);
    searchDrawer_ = std::make_unique<QVSVSearchDrawer>(panel_);
    // The signal connected next reports changes only, so the present summary is passed on by hand.
    searchDrawer_->setSummary(criteriaHosting_->summary()->summary());
    // Connected before the note's handler on purpose. Qt calls slots in the order of connection,
    // so the drawer takes the new summary first and the note is appended to it; the other way
    // round the summary would replace the note.
    connect(criteriaHosting_->summary(), &QVSVSummaryCollector::summaryChanged, searchDrawer_.get(),
            &QVSVSearchDrawer::setSummary);
    // A criteria-set file's note goes below the summary that its criteria made.
    connect(criteriaHosting_->summary(), &QVSVSummaryCollector::summaryChanged, this,
            [this](const RenderedSummary& summary) {
                if (!summary.text.isEmpty())
                    addNoteIfNeeded();
                else
                    SetIsFromTask(false);  // the note waits for criteria to show it under
            });
    // Needs the menus and the criteria hosting made above.
    setupSearchToolbar();
    connect(searchModes_.get(), &QVSVSearchModes::modeChanged, this, [this](bool basic) {
        // Updated first, because the toolbar validation at the end reads it.
        isBasicMode_ = basic;
        // The drawer shows in the advanced mode when the user left it open.
        searchDrawer_->searchDrawer()->setVisible(!basic && QVSVSearchDrawer::storedIsOpen());
        if (QVSVModeToolbarView* modes = searchToolbar_->modesView()) {
            modes->baseModeBtn()->setChecked(basic);
            modes->advancedModeBtn()->setChecked(!basic);
        }
        validateToolbarItems();
    });
    searchModes_->initializeMode();
    isBasicMode_ = searchModes_->isBasicMode();
    searchDrawer_->searchDrawer()->setVisible(!isBasicMode_ && QVSVSearchDrawer::storedIsOpen());
    validateToolbarItems();
    // In basic mode no panes are built yet: a waiting criteria-set file is read now and kept for them.
    if (!criteriaHosting_->isBuilt())
        QTimer::singleShot(0, this, &QVSVSearchPanel::criteriaPanesDidLoad);
}

// Gives the toolbar the menus and a set of callbacks. The callbacks read the window's state when
// they are called, so the toolbar keeps no copy of the mode that could go stale.
void QVSVSearchPanel::setupSearchToolbar()
{
    QVSVSearchToolbar::Window parts;
    parts.window = panel_;
    parts.listToScanMenu = savedSetsMenus_->subManageListScanMenu();
    parts.strategyMenu = savedSetsMenus_->subStrategyMenu();
    parts.criteriaMenu = savedSetsMenus_->subManageCriteriaMenu();
    parts.toggleModeAction = [this](QAbstractButton* sender) {
        QVSVModeToolbarView* modes = searchToolbar_->modesView();
        if (!searchModes_ || !modes)
            return;
        // A sender other than the basic button is taken as the advanced one.
        const bool basicButton = sender == modes->baseModeBtn();
        // In basic mode, a click on Advanced sets it on and switches. A click on Basic sets it
        // off, so the switch is refused with a beep and the lines below set it on again.
        searchModes_->toggleModeAction(basicButton ? ModeToggleSender::BasicButton : ModeToggleSender::AdvancedButton,
                                       sender->isChecked(), modes->baseModeBtn()->isChecked(),
                                       modes->advancedModeBtn()->isChecked());
        // A click on the mode already shown leaves the buttons as they were.
        modes->baseModeBtn()->setChecked(searchModes_->isBasicMode());
        modes->advancedModeBtn()->setChecked(!searchModes_->isBasicMode());
    };
    parts.toolbarSummaryAction = [this] {
        // Ignored in basic mode, where the drawer is hidden: a toggle would open it there and
        // store that as the user's choice.
        if (!isBasicMode_)
            searchDrawer_->toolbarSummaryAction();
    };
    parts.criteriaViewMenuItems = [this](QMenu* menu, int tag) {
        criteriaHosting_->fillPaneMenu(menu, tag, isBasicMode_, isStrategyVisible());
    };
    parts.state = [this] {
        QVSearchWindowToolbarItem::State state;
        state.modeIsAnimating = searchModes_ && searchModes_->modeIsAnimating();
        // Combines the shared flag with this window's own activation, so a second search window
        // does not count as active along with the first.
        state.windowIsActive = windowIsActive() && panel_ && panel_->isActiveWindow();
        state.isStrategyVisible = isStrategyVisible();
        state.isBasicMode = isBasicMode_;
        return state;
    };
    searchToolbar_ = std::make_unique<QVSVSearchToolbar>(std::move(parts));
    QVSVPreferences* prefs = GetGlobalPrefs();
    searchToolbar_->setupSearchToolbar(!prefs || prefs->objectForKey(kBasicSearchPreference).toBool());
    searchToolbar_->inizializeToolbar();
    // Waits until the toolbar exists. The visibility bar may still be missing from it, and then
    // the icon is skipped.
    connect(criteriaHosting_.get(), &QVSVCriteriaHosting::paneIconChanged, this, [this](int tag, const QIcon& icon) {
        if (QVSVCPVisibilityToolbarView* bar = searchToolbar_->visibilityBar())
            bar->setPaneIcon(tag, icon);
    });
}

bool QVSVSearchPanel::isStrategyVisible() const
{
    // In basic mode the assistant stays shown while its navigation bar has faded out.
    return strategyHosting_ && strategyHosting_->isStrategyVisible();
}

void QVSVSearchPanel::validateToolbarItems()
{
    // The window can be activated or deactivated before the toolbar has been made.
    if (searchToolbar_)
        searchToolbar_->validateItems();
}

// Runs each time the Search menu is served for this window, so the items are matched by tag and
// set afresh from the current state.
void QVSVSearchPanel::setupModeMenuItems(QMenu* menu)
{
    // Items 3 and 4 of the Search menu switch this window's mode; each is checked in its own mode.
    for (QAction* item : menu->actions()) {
        const int tag = item->property("tag").toInt();
        if (tag == kSearchDrawerItemTag) {
            // Drops the connection made when the menu was last served; otherwise one click would
            // toggle the drawer twice and seem to do nothing.
            item->disconnect(this);
            item->setEnabled(searchDrawer_ && !isBasicMode_);
            item->setCheckable(true);
            item->setChecked(searchDrawer_ && searchDrawer_->isOpen());
            // The mode is tested again on the click, as the enabled state dates from when the menu
            // was filled.
            connect(item, &QAction::triggered, this, [this] {
                if (searchDrawer_ && !isBasicMode_)
                    searchDrawer_->toolbarSummaryAction();
            });
            continue;
        }
        if (tag != 3 && tag != 4)
            continue;
        const bool basicItem = tag == 3;
        item->disconnect(this);
        item->setEnabled(searchModes_ != nullptr);
        item->setCheckable(true);
        // In basic mode item 3 gets true == true and is checked, while item 4 gets false == true
        // and is not.
        item->setChecked(basicItem == isBasicMode_);
        // The mode stands in for the two buttons, and the fixed true is not looked at for menu
        // senders. In basic mode item 4 switches, because the basic button counts as on, and item
        // 3 only beeps.
        connect(item, &QAction::triggered, this, [this, basicItem] {
            if (searchModes_)
                searchModes_->toggleModeAction(
                    basicItem ? ModeToggleSender::BasicMenuItem : ModeToggleSender::AdvancedMenuItem, true,
                    isBasicMode_, !isBasicMode_);
        });
    }
}

// Keeps the criteria in any case and applies them at once only if the panes are built. A later
// file replaces one still waiting, and an empty note discards a waiting note.
void QVSVSearchPanel::setCriteriaFromFile(const QVariantMap& criteria, const QString& note)
{
    criteriaFromFile_ = criteria;
    taskNoteData_ = note;
    thereAreTaskData_ = !note.isEmpty();
    if (criteriaHosting_ && criteriaHosting_->isBuilt())
        applyCriteriaFromFile(criteria);
}

// Needs built panes; both callers see to that. The flag is shared state, so it is cleared again
// right after the call, whether or not a summary came of it.
void QVSVSearchPanel::applyCriteriaFromFile(const QVariantMap& criteria)
{
    // The panes apply a file's criteria (one summary at the end, not one per row) until the summary they
    // make has taken the file's note (addNoteIfNeeded).
    SetIsFromTask(true);
    criteriaHosting_->setControlsValueFromCriteria(criteria);
    SetIsFromTask(false);
}

void QVSVSearchPanel::showGettingStartedPanel()
{
    // panel() is enough here, because the start-up notices that lead to this call come from a
    // window already built.
    QVSVQuickHelp::sharedControl().showGettingStartedPanel(panel());
}

bool QVSVSearchPanel::hasSearchRoad() const
{
    return searchRoad_ != nullptr;
}

void QVSVSearchPanel::searchAction()
{
    // Reached from the Search button and, through DefaultButtonKeys, from Return and Enter.
    if (searchRoad_)
        searchRoad_->road().searchAction();
}

// Resets only the mode on show; what was set in the other mode stays.
void QVSVSearchPanel::resetAction()
{
    if (isBasicMode_) {
        if (mainBasicCntrl_)
            mainBasicCntrl_->resetJobs();
        return;
    }
    if (criteriaHosting_)
        criteriaHosting_->resetAction();
}

void QVSVSearchPanel::searchDidTerminate(const pl::Notification& notification)
{
    Q_UNUSED(notification);
}
