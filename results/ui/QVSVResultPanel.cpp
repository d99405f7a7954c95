#include "results/ui/QVSVResultPanel.h"

#include "core/ui_text/UiPreferences.h"

#include "ui_ResultPanel.h"

#include "core/state/ApplicationState.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/notify.h"
#include "platform/accessibletext.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/QVSVApplications.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPathList.h"
#include "results/QVSVPathChecks.h"
#include "results/ui/QVSVResultDigest.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultToolbar.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/QVSVDrawerLogic.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "app/menus/QVSVWindowRegistry.h"

#include <algorithm>
#include <optional>

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

inline const QString kOrganizingKey = QStringLiteral("Organizing_Found_Items");
inline const QString kSortingKey = QStringLiteral("Sorting");
inline const QString kSortingGatheringKey = QStringLiteral("Sorting_Gathering");
inline const QString kJobInProgressKey = QStringLiteral("Job_In_Progress");
inline const QString kCloseAdviseKey = QStringLiteral("close_window_advise");
inline const QString kCloseAdviseMessKey = QStringLiteral("close_window_advise_mess");
inline const QString kYesKey = QStringLiteral("yes");
inline const QString kNoKey = QStringLiteral("no");
inline const QString kEmptyFoldersNameKey = QStringLiteral("Empty Folders After Removed Items");
inline const QString kCustomNameKey = QStringLiteral("Custom_search");
inline const QString kDuplicateNameKey = QStringLiteral("Duplicate_search");
inline const QString kUniqueNameKey = QStringLiteral("Unique_search");
inline const QString kIncompleteKey = QStringLiteral("Incomplete");
inline const QString kStopKey = QStringLiteral("Stop");
inline const QString kStoppingKey = QStringLiteral("Stopping");
inline const QString kAllItemsBasketKey = QStringLiteral("All Items");
inline const QString kRemoveInProgressLongKey = QStringLiteral("RemoveInProgress_long");
inline const QString kLabelProgressKey = QStringLiteral("LabelProgress");

// The basket column's least width at first: a basket's name keeps a few words.
constexpr int kLeastFirstBasketWidth = QVSVBasketCntrl::kMinimumColumnWidth + 70;
// A basket's name of up to this many letters counts for the column's room (the default baskets' names are
// shorter): a longer one (a searched folder's path, a name of the user's) is cut rather than taking the
// list's room.
constexpr int kLongestCountedBasketNameLetters = 42;

}  // namespace

QVSVResultPanel::QVSVResultPanel() : ui_(std::make_unique<Ui::ResultPanel>())
{
    panel_ = new QWidget(nullptr, Qt::Window);
    panel_->setAttribute(Qt::WA_DeleteOnClose, false);
    ui_->setupUi(panel_);
    panel_->installEventFilter(this);
    setDelegateForWindow(panel_, this);
    selfHandle = pl::HandleRegistry::shared().add<QVSVResultPanel>(this);
    auto column = std::make_unique<QVSVBasketCntrl>(ui_->basketColumnView, ui_->basketColumnLayout, selfHandle);
    QVSVBasketCntrl* columnCntrl = column.get();
    basketColumn = std::move(column);

    // The basket column starts wide enough for its baskets' names in the window's font and takes a share of
    // every widening of the window (a maximised window shows whole names too).
    int longestName = panel_->fontMetrics().horizontalAdvance(QString(34, QLatin1Char('n')));
    for (const QLabel* title : ui_->basketColumnView->findChildren<QLabel*>(QStringLiteral("titleFld"))) {
        const int wants = title->fontMetrics().horizontalAdvance(title->text());
        if (wants <= title->fontMetrics().averageCharWidth() * kLongestCountedBasketNameLetters)
            longestName = std::max(longestName, wants);
    }
    const int basketWidth = std::clamp(longestName + 60, kLeastFirstBasketWidth, QVSVBasketCntrl::kMaximumColumnWidth);
    ui_->mainSplitter->setStretchFactor(0, 1);
    ui_->mainSplitter->setStretchFactor(1, 3);
    ui_->mainSplitter->setSizes({basketWidth, 980 - basketWidth});
    resultList_ = std::make_unique<QVSVResultList>(this, ui_->list, ui_->itemsInfoFld, basketColumn.get());
    columnCntrl->setFoundItemsController(resultList_->foundItemsCntrl());
    columnCntrl->setSelectedItemsProvider([list = ui_->list] { return list->selectedRows(); });
    connect(columnCntrl, &QVSVBasketCntrl::userInfoMessage, this, [this] { installInfoTimer(kJobInProgressKey); });
    connect(columnCntrl, &QVSVBasketCntrl::infoMessage, this, [this](const QString& key) { installInfoTimer(key); });
    connect(columnCntrl, &QVSVBasketCntrl::infoText, this, [this](const QString& text) { installInfoText(text); });
    connect(resultList_->foundItemsCntrl(), &QVSVFoundItemsController::takeOverProgress, this,
            &QVSVResultPanel::takeOverProgress, Qt::QueuedConnection);
    // The path pane under the list shows where the one selected item lives.
    pathList_ = std::make_unique<QVSVPathList>(ui_->pathList, ui_->splitView);
    pathList_->setWindowId(selfHandle);
    ui_->pathList->setAccessibleName(pl::accessibleText(QStringLiteral("path_pane")));
    resultList_->setPathCntrl(pathList_.get());
    ui_->splitView->setStretchFactor(0, 1);
    ui_->splitView->setSizes({440, 90});
    auto showSelectedPath = [this] {
        if (resultList_ && pathList_)
            pathList_->graphicPathWithStringPath(resultList_->path());
        // Its Open With menu tells its type from what a worker read by then.
        if (resultList_)
            QVSVApplications::learnContentTypeOf(resultList_->openWithPath(), resultList_->openWithItemIsPackage());
    };
    connect(ui_->list->selectionModel(), &QItemSelectionModel::selectionChanged, this, showSelectedPath);
    connect(resultList_->model(), &QAbstractItemModel::modelReset, this, showSelectedPath);
    connect(&QVSVPathChecks::shared(), &QVSVPathChecks::pathsChanged, this, showSelectedPath);
    toolbar_ = new QVSVResultToolbar(panel_, resultList_.get(), columnCntrl);
    ui_->panelLayout->insertWidget(0, toolbar_->toolbar());
    resultList_->setToolbar(toolbar_);
    // The drawer: a pane at the right of the list that describes and previews the selected item.
    drawer_ = std::make_unique<QVSVResultDrawer>(panel_, ui_->mainSplitter);
    resultList_->setDrawer(drawer_.get());
    connect(ui_->mainSplitter, &QSplitter::splitterMoved, this, [this] { dividerDragged_ = true; });
    connect(drawer_.get(), &QVSVResultDrawer::slideEnded, this, [this] {
        if (resultList_)
            resultList_->fitColumnsInView();
    });
    toolbar_->setDrawer(drawer_.get());
    ui_->spinning->setVisible(false);
    ui_->abortJobBtn->setText(pl::localizedString(kStopKey));
    ui_->abortJobBtn->setVisible(false);
    connect(ui_->abortJobBtn, &QPushButton::clicked, this, [this] {
        if (resultList_->isGatheringSize()) {
            resultList_->abortJobAction();
        } else if (QVSVLabelJob* labels = resultList_->labelJob(); labels && labels->isRunning()) {
            // Said at once: the job ends after its item, or is let go when its volume does not answer.
            labels->stop();
            ui_->abortJobBtn->setEnabled(false);
            ui_->infoFld->setText(pl::localizedString(kStoppingKey));
        } else {
            resultList_->foundItemsCntrl()->abortJob();
        }
    });
    ui_->panelLayout->setStretch(ui_->panelLayout->indexOf(ui_->mainSplitter), 1);
    installActionCommands();
    // The application's Result and Edit menus act on this window's list while it is key.
    QVSVWindowRegistry::shared().setMenuServer(panel_, [this](QVSVWindowRegistry::MenuRole role, QMenu* menu) {
        if (role == QVSVWindowRegistry::MenuRole::Result)
            resultList_->setupResultMenu(menu);
        else if (role == QVSVWindowRegistry::MenuRole::Label)
            resultList_->setupLabelMenu(menu);
        else if (role == QVSVWindowRegistry::MenuRole::Edit)
            resultList_->setupEditMenu(menu);
        else if (role == QVSVWindowRegistry::MenuRole::File) {
            resultList_->updateFileMenuItems(menu);
            updateNewSmartBasketItem(menu);
        }
        else if (role == QVSVWindowRegistry::MenuRole::BasketWithFolder
                 || role == QVSVWindowRegistry::MenuRole::BasketWithParent)
            resultList_->updateBasketQuicklyItems(menu);
        else if (role == QVSVWindowRegistry::MenuRole::SaveResult)
            resultList_->updateSaveResultItem(menu);
        else if (role == QVSVWindowRegistry::MenuRole::Basket)
            if (auto* column = dynamic_cast<QVSVBasketCntrl*>(basketColumn.get()))
                column->setupBasketMenus(menu);
    });
}

void QVSVResultPanel::updateNewSmartBasketItem(QMenu* menu)
{
    auto* column = dynamic_cast<QVSVBasketCntrl*>(basketColumn.get());
    if (!menu || !column)
        return;
    for (QAction* item : menu->actions()) {
        const int tag = item->property("tag").toInt();
        if (tag != kNewSmartBasketTag && tag != kNewManualBasketTag)
            continue;
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        // A new basket of this window: the editor opens on it, or a manual basket is added to its column.
        connect(item, &QAction::triggered, column, [column, tag] { column->basketAction(tag); });
        item->setEnabled(tag == kNewManualBasketTag || column->canEditSmartBaskets());
    }
}

void QVSVResultPanel::installActionCommands()
{
    QVSVFoundListView* list = ui_->list;
    auto command = [this, list](QWidget* holder, const char* key, const QList<QKeySequence>& keys, void (QVSVResultList::*run)()) {
        auto* action = new QAction(pl::localizedString(QString::fromLatin1(key)), holder);
        action->setShortcuts(keys);
        // The selection's keys belong to the list: Delete in the basket column deletes a basket, not files.
        action->setShortcutContext(holder == list ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, run] { (resultList_.get()->*run)(); });
        holder->addAction(action);
    };
    command(list, "Command_Trash_Selection", {QKeySequence(Qt::CTRL | Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)},
            &QVSVResultList::trashSelectionCommand);
    command(list, "Command_Move_Selection", {}, &QVSVResultList::moveSelectionCommand);
    command(panel_, "Command_Trash_Basket", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace)},
            &QVSVResultList::trashActionCommand);
    // The Result menu's Show Info and the File menu's Quick Look keys, also where no menu bar is shown.
    for (const auto& [key, sequence] : {std::pair{"Show Info", QKeySequence(Qt::CTRL | Qt::Key_I)},
                                        std::pair{"Quick Look", QKeySequence(Qt::CTRL | Qt::Key_Y)}}) {
        auto* action = new QAction(pl::localizedString(QString::fromLatin1(key)), panel_);
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setObjectName(sequence == QKeySequence(Qt::CTRL | Qt::Key_I) ? QStringLiteral("infoCommand")
                                                                          : QStringLiteral("quickLookCommand"));
        const bool info = sequence == QKeySequence(Qt::CTRL | Qt::Key_I);
        connect(action, &QAction::triggered, this, [this, info] {
            if (info)
                drawer_->toolBarInfoAction();
            else
                drawer_->quickLookAction();
        });
        panel_->addAction(action);
    }
}

QVSVResultPanel::~QVSVResultPanel()
{
    if (!closed)
        windowWillClose();
    // The column's jobs read the found items: they end before the list goes.
    auto* column = dynamic_cast<QVSVBasketCntrl*>(basketColumn.get());
    const bool fillLetGo = column && !column->windowWillClose();
    QVSVWindowRegistry::shared().setMenuServer(panel_, nullptr);
    if (fillLetGo) {
        pl::HandleRegistry::shared().remove(selfHandle);
        // Quitting with a fill stuck in the kernel: what it may touch should it ever come back (the column,
        // the list's found items, the window's widgets) stays, hidden, until the process ends.
        setDelegateForWindow(panel_, nullptr);
        QVSVWindowRegistry::shared().remove(panel_);
        if (panel_)
            panel_->hide();
        (void)basketColumn.release();
        (void)resultList_.release();
        (void)pathList_.release();
        (void)drawer_.release();
        (void)ui_.release();
        return;
    }
    resultList_.reset();
    pl::HandleRegistry::shared().remove(selfHandle);
    delete panel_.data();
}

QWidget* QVSVResultPanel::panel() const
{
    return panel_;
}

QString QVSVResultPanel::windowName(bool sameSearch, bool uniqueSearch, bool isIncomplete, bool isCustomEmptyFolders)
{
    QString key;
    int n = 0;
    if (isCustomEmptyFolders) {
        IncrementEmptyFoldersWindowsCount();
        key = kEmptyFoldersNameKey;
        n = EmptyFoldersWindowsCount();
    } else if (!sameSearch && !uniqueSearch) {
        IncrementCustomWindowsCount();
        key = kCustomNameKey;
        n = CustomWindowsCount();
    } else if (sameSearch) {
        IncrementDupeWindowsCount();
        key = kDuplicateNameKey;
        n = DupeWindowsCount();
    } else {
        IncrementUniqueWindowsCount();
        key = kUniqueNameKey;
        n = UniqueWindowsCount();
    }
    const QString name = pl::localizedString(key);
    QString title = n >= 2 ? QStringLiteral("%1 %2").arg(name).arg(n) : name;
    if (isIncomplete)
        title = QStringLiteral("%1 %2").arg(title, pl::localizedString(kIncompleteKey));
    return title;
}

void QVSVResultPanel::showResult(const QVariantMap& info, std::shared_ptr<QVSVSearchController> engine)
{
    namespace k = search_result_keys;
    panel_->move(panel_->pos() + QPoint(kCascadeOffset, kCascadeOffset));
    const bool drawerOpens =
        !info.isEmpty()
        && result_prefs::value(drawer_logic::kResultDrawerSettingsKey, QVariant()).toMap().value(drawer_logic::kIsOpenKey, true).toBool();
    if (drawerOpens && !panel_->isVisible())
        makeRoomForTheDrawer();
    const bool firstShowing = !panel_->isVisible();
    if (info.contains(kDoNotBringToFrontKey)) {
        panel_->setAttribute(Qt::WA_ShowWithoutActivating, true);
        panel_->show();
    } else {
        panel_->show();
        panel_->raise();
        panel_->activateWindow();
    }
    if (firstShowing)
        shownSize_ = panel_->size();
    if (info.isEmpty())
        return;
    showWindowTerminated_ = false;
    const QString count = QVNumberUtilities::sharedControl().numberToFormatString(
        double(info.value(k::resultCount).toULongLong()));
    installProgressTimerWithMessage(FillPlaceholders(pl::localizedString(kOrganizingKey), {count}));
    resultList_->listWithResult(info, std::move(engine));
    if (drawerOpens)
        drawer_->openDrawer();
    if (info.contains(kWindowNameKey))
        panel_->setWindowTitle(info.value(kWindowNameKey).toString());
    else
        panel_->setWindowTitle(windowName(info.value(k::isSameSearch).toBool(), info.value(k::isUniqueSearch).toBool(),
                                          info.value(k::wasStopped).toBool() || info.contains(k::missingLocations),
                                          info.value(k::isASearchForEmptyFoldersAfterTrashed).toBool()));
}

// The drawer slides out of the window: a window that opens with it is made wider by the drawer's width, so
// that the list and the baskets keep the room the window gives them. Never past the screen's free room;
// where the screen is narrower, the drawer takes its room from the list.
void QVSVResultPanel::makeRoomForTheDrawer()
{
    // The screen it stands on: before it is first shown the window has only its place.
    const QScreen* screen = QGuiApplication::screenAt(panel_->geometry().topLeft());
    if (!screen)
        screen = panel_->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // The window's frame is not known before it is first shown: the title bar and borders the desktop
    // usually gives are kept free.
    constexpr int kFrameAllowance = 16;
    QRect frame = panel_->geometry();
    const int width = std::min(frame.width() + drawer_->openingWidth(), room.width() - kFrameAllowance);
    if (width <= frame.width())
        return;
    frame.setWidth(width);
    if (frame.right() > room.right() - kFrameAllowance / 2)
        frame.moveRight(room.right() - kFrameAllowance / 2);
    if (frame.left() < room.left())
        frame.moveLeft(room.left());
    panel_->setGeometry(frame);
}

void QVSVResultPanel::listLacksRoom(int lacking, int lackingForWholeNames)
{
    if (!panel_ || !panel_->isVisible())
        return;
    // While the drawer slides out the list's room is not known yet: the slide's end fits the columns again.
    if (drawer_ && drawer_->drawerState() == QVSVResultDrawer::DrawerState::Opening)
        return;
    if (firstRoom_ != FirstRoom::Settled && panel_->isWindow()) {
        takeFirstSize(lacking, lackingForWholeNames);
        if (firstRoom_ != FirstRoom::Settled)
            return;
        // The program shared the size it settled on; a size the user gave meanwhile is shared below.
        if (!settledSize_.isEmpty()) {
            sharedAtWidth_ = panel_->width();
            return;
        }
    }
    shareANewWidth(lacking, lackingForWholeNames);
}

void QVSVResultPanel::shareANewWidth(int lacking, int lackingForWholeNames)
{
    if (drawer_ && drawer_->drawerState() != QVSVResultDrawer::DrawerState::Open
        && drawer_->drawerState() != QVSVResultDrawer::DrawerState::Closed)
        return;
    // A new width of the window moves the dividers; so does a list that came to lack room at the same width
    // (values read later, a column chosen), unless the user dragged a divider since: it stays where it was
    // let go.
    const bool newWidth = panel_->width() != sharedAtWidth_;
    if (!newWidth && (dividerDragged_ || lacking <= 0))
        return;
    sharedAtWidth_ = panel_->width();
    dividerDragged_ = false;
    shareTheWindowsWidth(lacking, lackingForWholeNames);
}

void QVSVResultPanel::takeFirstSize(int lacking, int lackingForWholeNames)
{
    if (firstRoom_ == FirstRoom::Grown) {
        // The grown size arrived: the divider shares it. Another size is the user's.
        const bool arrived = panel_->size() == grownSize_;
        settleAt(arrived ? grownSize_ : QSize());
        if (arrived)
            shareWithTheBasketColumn(lacking, lackingForWholeNames);
        return;
    }
    if (panel_->size() != shownSize_) {
        settleAt(QSize());
        return;
    }
    const int basketsLack = std::max(0, basketNamesNeed() - ui_->basketColumnView->width());
    const int wanted = std::max(lacking, lackingForWholeNames) + basketsLack;
    const QScreen* screen = panel_->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const QRect frame = panel_->frameGeometry();
    const int growth = std::clamp(wanted, 0, std::max(0, room.width() - frame.width()));
    if (growth == 0) {
        settleAt(panel_->size());
        shareWithTheBasketColumn(lacking, lackingForWholeNames);
        return;
    }
    QRect geometry = panel_->geometry();
    geometry.setWidth(geometry.width() + growth);
    // Wider within the screen: it moves left when its right edge would leave the screen.
    const int pastRight = frame.right() + growth - room.right();
    if (pastRight > 0)
        geometry.moveLeft(geometry.left() - pastRight);
    firstRoom_ = FirstRoom::Grown;
    grownSize_ = geometry.size();
    panel_->setGeometry(geometry);
}

void QVSVResultPanel::shareTheWindowsWidth(int lacking, int lackingForWholeNames)
{
    QList<int> sizes = ui_->mainSplitter->sizes();
    const int baskets = ui_->mainSplitter->indexOf(ui_->basketColumnView);
    const int list = baskets + 1;
    if (baskets < 0 || list >= sizes.size())
        return;
    const bool drawerOpen = drawer_ && drawer_->drawerState() == QVSVResultDrawer::DrawerState::Open;
    const int drawer = drawerOpen ? ui_->mainSplitter->indexOf(drawer_->resultDrawer) : -1;
    const int basketsLeast = std::max(kLeastFirstBasketWidth, ui_->basketColumnView->minimumWidth());
    const int names = std::max(basketsLeast, basketNamesNeed());
    const auto give = [&](int from, int width) {  // from a pane to the list; negative: from the list
        sizes[from] -= width;
        sizes[list] += width;
        lacking -= width;
        lackingForWholeNames -= width;
    };
    // What the list lacks for whole names and paths comes first from the basket column's room beyond its
    // names; where the list has room, the baskets' names get theirs back.
    if (lackingForWholeNames > 0 && sizes.at(baskets) > names)
        give(baskets, std::min(sizes.at(baskets) - names, lackingForWholeNames));
    const auto basketsTakeTheirNamesBack = [&] {
        if (lacking < 0 && sizes.at(baskets) < names)
            give(baskets, -std::min(names - sizes.at(baskets), -lacking));
    };
    basketsTakeTheirNamesBack();
    // Then the drawer gives way for both, down to its least width; a wider window gives it back the width
    // it had.
    const int basketsLack = std::max(0, names - sizes.at(baskets));
    if (drawer > 0 && (lackingForWholeNames > 0 || basketsLack > 0)) {
        give(drawer, std::min(std::max(0, lackingForWholeNames) + basketsLack, std::max(0, sizes.at(drawer) - drawer_->leastWidth())));
        basketsTakeTheirNamesBack();
    } else if (drawer > 0 && lackingForWholeNames < 0 && sizes.at(drawer) < drawer_->ownWidth()) {
        give(drawer, -std::min(drawer_->ownWidth() - sizes.at(drawer), -lackingForWholeNames));
    }
    // The baskets' names are cut only where that makes the list's columns fit with its names and paths at
    // their least; where the list scrolls anyway they keep their room.
    if (lacking > 0 && lacking <= sizes.at(baskets) - basketsLeast)
        give(baskets, lacking);
    else if (lacking > 0 && sizes.at(baskets) < names)
        give(baskets, sizes.at(baskets) - names);
    if (sizes != ui_->mainSplitter->sizes())
        ui_->mainSplitter->setSizes(sizes);
}

void QVSVResultPanel::settleAt(QSize size)
{
    firstRoom_ = FirstRoom::Settled;
    settledSize_ = size;
}

void QVSVResultPanel::columnsAskForMoreRoom()
{
    if (firstRoom_ != FirstRoom::Settled || !panel_ || settledSize_.isEmpty() || panel_->size() != settledSize_)
        return;
    firstRoom_ = FirstRoom::Waiting;
    shownSize_ = panel_->size();
}

void QVSVResultPanel::shareWithTheBasketColumn(int lacking, int lackingForWholeNames)
{
    QList<int> sizes = ui_->mainSplitter->sizes();
    const int baskets = ui_->mainSplitter->indexOf(ui_->basketColumnView);
    const int list = baskets + 1;
    if (baskets < 0 || list >= sizes.size())
        return;
    const int least = std::max(kLeastFirstBasketWidth, ui_->basketColumnView->minimumWidth());
    const int names = std::max(least, basketNamesNeed());
    // A list that scrolls sideways whatever the baskets give: their names keep their room.
    const bool listScrollsAnyway = lacking > sizes.at(baskets) - least;
    int given = 0;  // from the basket column to the list
    if (sizes.at(baskets) < names)
        given = -std::min(names - sizes.at(baskets), listScrollsAnyway ? names : std::max(0, -lacking));
    else
        given = std::min(sizes.at(baskets) - names, std::max({0, lacking, lackingForWholeNames}));
    // What the list still lacks with the baskets' names whole comes from them when that makes its columns
    // fit: a cut basket name reads better than a list whose paths leave its edge, but cutting it would not
    // spare a list that scrolls anyway.
    if (lacking - given > 0 && lacking - given <= sizes.at(baskets) - given - least)
        given = lacking;
    if (given == 0)
        return;
    sizes[baskets] -= given;
    sizes[list] += given;
    ui_->mainSplitter->setSizes(sizes);
}

int QVSVResultPanel::basketNamesNeed() const
{
    // The rows share the column's width; a row busy counting its items shows more beside its name for a
    // while, so the roomiest title tells what the column gives a name. The rows follow a new width of the
    // column a moment later: what a row keeps beside its title is measured within the row, and what the
    // column keeps beside its rows within the column.
    QWidget* column = ui_->basketColumnView;
    const auto* rows = column->findChild<QListWidget*>(QStringLiteral("basketList"));
    const int longestCounted = column->fontMetrics().averageCharWidth() * kLongestCountedBasketNameLetters;
    int longest = 0;
    std::optional<int> besideTitle;
    for (const QLabel* title : column->findChildren<QLabel*>(QStringLiteral("titleFld"))) {
        if (!title->isVisibleTo(column))
            continue;
        const int wants = title->fontMetrics().horizontalAdvance(title->text());
        if (wants <= longestCounted)
            longest = std::max(longest, wants);
        const QWidget* row = title;
        while (rows && row->parentWidget() && row->parentWidget() != rows->viewport())
            row = row->parentWidget();
        const int beside = rows && row->parentWidget() == rows->viewport()
                               ? row->width() - title->contentsRect().width() + column->width() - rows->viewport()->width()
                               : column->width() - title->contentsRect().width();
        besideTitle = std::min(besideTitle.value_or(beside), beside);
    }
    // Narrower too, where the names have more room than they need.
    if (!besideTitle)
        return column->width();
    return std::min(*besideTitle + longest, QVSVBasketCntrl::kMaximumColumnWidth);
}

void QVSVResultPanel::setSearchCriteria(const QString& description, const QVariant& infos)
{
    resultList_->foundItemsCntrl()->setSearchCriteriaString(description);
    resultList_->foundItemsCntrl()->setSearchCriteriaStringInfos(infos);
}

// ---- status line ----

void QVSVResultPanel::installInfoTimer(const QString& messageKey)
{
    installInfoText(messageKey.isEmpty() ? QString() : pl::localizedString(messageKey));
}

void QVSVResultPanel::withdrawInfoMessage(const QString& messageKey)
{
    if (fieldContentChanged && ui_->infoFld->text() == pl::localizedString(messageKey))
        installInfoText(QString());
}

void QVSVResultPanel::installInfoText(const QString& text)
{
    delete oneShotTimer;
    oneShotTimer = nullptr;
    if (text.isEmpty()) {
        fieldContentChanged = false;
        ui_->infoFld->clear();
        return;
    }
    ui_->infoFld->setText(text);
    fieldContentChanged = true;
    oneShotTimer = new QTimer(this);
    oneShotTimer->setSingleShot(true);
    connect(oneShotTimer, &QTimer::timeout, this, [this] {
        ui_->infoFld->clear();
        fieldContentChanged = false;
        oneShotTimer->deleteLater();
        oneShotTimer = nullptr;
    });
    oneShotTimer->start(kInfoMessageLifeMs);
}

void QVSVResultPanel::installProgressTimerWithMessage(const QString& message)
{
    if (!message.isNull())
        ui_->infoFld->setText(message);
    infoStringAlreadyShown = false;
    ui_->spinning->setVisible(true);
    ui_->spinning->setRange(0, 0);
    if (!pTimer) {
        pTimer = new QTimer(this);
        connect(pTimer, &QTimer::timeout, this, &QVSVResultPanel::updateProgressStatus);
    }
    pTimer->start(kProgressTickMs);
    // The stop button: a removal the move engine did not ask to hide it for, or folder sizes.
    const bool stoppable = (resultList_->isRemoving() && !resultList_->notShowStop()) || resultList_->isGatheringSize()
                           || resultList_->isLabelling();
    ui_->abortJobBtn->setVisible(stoppable);
    ui_->abortJobBtn->setEnabled(true);
}

void QVSVResultPanel::takeOverProgress(int done, int total)
{
    if (total <= 0 || !ui_->spinning->isVisible())
        return;
    ui_->spinning->setRange(0, total);
    ui_->spinning->setValue(std::min(done, total));
}

void QVSVResultPanel::updateProgressStatus()
{
    if (resultList_->jobDidTerminate() && pTimer) {
        if (!fieldContentChanged)
            ui_->infoFld->clear();
        ui_->spinning->setVisible(false);
        pTimer->stop();
        infoStringAlreadyShown = false;
        ui_->abortJobBtn->setVisible(false);
        return;
    }
    const double startTime = resultList_->startTime();
    if (startTime <= 0)
        return;
    const double elapsed = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - startTime;
    QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
    if (resultList_->isRemoving()) {
        if (elapsed >= 3.0) {
            QVSVFoundItemsController* items = resultList_->foundItemsCntrl();
            ui_->infoFld->setText(FillPlaceholders(pl::localizedString(kRemoveInProgressLongKey),
                                                   {numbers.numberToFormatString(items->alreadyRemoved()),
                                                    numbers.numberToFormatString(items->toRemoveCount())}));
        }
        return;
    }
    if (resultList_->isGatheringSize())
        return;  // the list writes the folder count itself
    if (QVSVLabelJob* labels = resultList_->labelJob(); labels && labels->isRunning()) {
        if (labels->isStopping()) {
            ui_->infoFld->setText(pl::localizedString(kStoppingKey));
            return;
        }
        ui_->infoFld->setText(FillPlaceholders(pl::localizedString(kLabelProgressKey),
                                               {numbers.numberToFormatString(labels->labelledItemsCount()),
                                                numbers.numberToFormatString(labels->itemsToLabelCount())}));
        return;
    }
    if (elapsed >= 3 && elapsed <= 10 && !infoStringAlreadyShown) {
        ui_->infoFld->setText(pl::localizedString(kSortingKey));
        infoStringAlreadyShown = true;
    } else if (elapsed > 10 && infoStringAlreadyShown) {
        ui_->infoFld->setText(FillPlaceholders(pl::localizedString(kSortingGatheringKey),
                                               {QVNumberUtilities::sharedControl().secondsToFormatString(qint32(elapsed))}));
    }
}

QString QVSVResultPanel::statusText() const
{
    return ui_->infoFld->text();
}

// ---- closing ----

QByteArray QVSVResultPanel::contentDigest() const
{
    QVSVFoundItemsController* items = resultList_ ? resultList_->foundItemsCntrl() : nullptr;
    if (!items || !panel_)
        return {};
    return resultContentDigest(panel_->windowTitle(), *items, dynamic_cast<const QVSVBasketCntrl*>(basketColumn.get()));
}

bool QVSVResultPanel::jobsRunning() const
{
    // A basket fill let go at Quit no longer holds the window (see QVSVBasketCntrl::letGoOfStuckFills).
    const auto* column = dynamic_cast<const QVSVBasketCntrl*>(basketColumn.get());
    const bool fillsRun = column ? column->fillsHoldTheWindow() : !basketColumn->basketsCurrJobs();
    return !resultList_->jobDidTerminate() || !basketColumn->jobDidTerminate() || fillsRun
           || resultList_->actionsAreBusy();
}

bool QVSVResultPanel::windowShouldClose()
{
    const bool mayClose = showWindowTerminated_ && !jobsRunning();
    delete oneShotTimer;
    oneShotTimer = nullptr;
    if (!mayClose) {
        pl::beep();
        installInfoTimer(kJobInProgressKey);
        return false;
    }
    if (closeWithoutAsking_ || (!savedDigest_.isEmpty() && savedDigest_ == contentDigest()))
        return true;
    return QVSVErrorDelegate::sharedControl().askToTheUserWithView(kCloseAdviseKey, kCloseAdviseMessKey, {}, kYesKey,
                                                                   kNoKey, QString(), result_prefs::askCloseWindow)
           == 1;
}

bool QVSVResultPanel::wouldAskBeforeClosing() const
{
    return !closed && panel_ && panel_->isVisible() && showWindowTerminated_ && !jobsRunning()
           && !(!savedDigest_.isEmpty() && savedDigest_ == contentDigest())
           && ui_prefs::objectForKey(result_prefs::askCloseWindow).toBool();
}

void QVSVResultPanel::closeWithoutAsking()
{
    closeWithoutAsking_ = true;
    if (panel_)
        panel_->close();
    closeWithoutAsking_ = false;
}

void QVSVResultPanel::windowWillClose()
{
    if (closed)
        return;
    closed = true;
    drawer_->windowWillClose();
    resultList_->windowWillClose();
    if (pTimer)
        pTimer->stop();
    const QString object = QString::number(selfHandle);
    pl::NotificationCenter::defaultCenter().post(kResultWindowCommunicationsNotification, object,
                                                 {{result_window_keys::object, object},
                                                  {result_window_keys::didClose, true},
                                                  {result_window_keys::windowNumber, windowNumber()}});
}

bool QVSVResultPanel::windowIsActive() const
{
    return panel_ && panel_->isActiveWindow();
}

bool QVSVResultPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A new width of a window whose first size is settled is shared at once, its panes laid out by then, so
    // that the list's columns are fitted to the room it keeps.
    if (watched == panel_ && event->type() == QEvent::Resize && resultList_ && panel_->isVisible()
        && (firstRoom_ == FirstRoom::Settled || !panel_->isWindow())) {
        int lacking = 0;
        int lackingForWholeNames = 0;
        if (resultList_->roomLacked(&lacking, &lackingForWholeNames))
            shareANewWidth(lacking, lackingForWholeNames);
    }
    if (watched == panel_ && event->type() == QEvent::Close) {
        if (closed || !windowShouldClose()) {
            event->ignore();
            return true;
        }
        windowWillClose();
        return false;
    }
    return QObject::eventFilter(watched, event);
}
