/*
 * Runs one row of a list of search locations: it ties the row's record in state_, its widgets in
 * locationView_ and the folder contents in model_ together. User actions arrive as signals, change
 * state_ first, and then the check boxes, the popup of exclusions and the contents list are
 * brought into line with it. Opening the triangle fills the model and closing it empties the
 * model, with progress notifications around the reading. The record has to be loaded before the
 * view is set up, and the view set up before initializeLocation. The last part lays the row out
 * and switches it between full and small height, with or without animation.
 */
#include "locations/ui/QVSVLocationController.h"

#include "core/files/QVFilesUtilities.h"
#include "core/ui/bridges/AESendEvent.h"
#include "core/ui_text/FillPlaceholders.h"
#include "core/ui/state/ResourceBundle.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui/views/ShortenedText.h"
#include "locations/LocationPaths.h"
#include "locations/ui/QVSVLocationOutlineView.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "locations/ui/QVSVScanLocation.h"
#include "platform/accessibletext.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "search_window/SearchWindowMessages.h"

#include <QCheckBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

namespace {

// The width a check box of that width leaves its title, beside its box.
int titleRoom(const QCheckBox* box, int width)
{
    // The style works the room out from an option carrying the wished width, so a width can be
    // tried before the box itself has it.
    QStyleOptionButton option;
    option.initFrom(box);
    option.rect.setWidth(width);
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
}

// The tag travels as a property of the action. The menu handlers read it back to choose the
// command, so one handler serves a whole menu.
QAction* addTaggedAction(QMenu* menu, const QString& key, int tag)
{
    QAction* action = menu->addAction(pl::localizedString(key));
    action->setProperty("tag", tag);
    return action;
}

// The icon at exactly side points, at 100 % and 200 %: an icon whose largest picture is smaller is
// scaled up rather than drawn small in the row.
QIcon sizedIcon(const QIcon& icon, int side)
{
    // Falls back to the icon as given when neither ratio yields a picture.
    QIcon sized;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = icon.pixmap(QSize(side, side), ratio);
        const int pixels = int(side * ratio);
        // For a side of 16 at 200 %, 32 pixels are wanted: a 16 pixel picture is scaled up to 32
        // and marked with ratio 2, so it still covers 16 points. A picture that already reaches 32
        // in either direction is left alone.
        if (!pixmap.isNull() && pixmap.width() < pixels && pixmap.height() < pixels) {
            pixmap = pixmap.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            pixmap.setDevicePixelRatio(ratio);
        }
        sized.addPixmap(pixmap);
    }
    return sized.isNull() ? icon : sized;
}

// The picture of a location: a drive for a volume, a saved search for a smart folder, else a folder's.
// Told from the row's record, never from the item: its volume may not answer.
QIcon locationIcon(const LocationRowState& state)
{
    // Also the fallback for a smart folder when the icon theme has no picture for saved searches.
    const QIcon own = QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
    if (state.isDisk()) {
        const QIcon fallback = QFileIconProvider().icon(QAbstractFileIconProvider::Drive);
        // A locked volume is shown as an optical disc, any other as a hard disk; the provider's
        // drive picture stands in where the theme lacks the name.
        return QIcon::fromTheme(state.isLocked() ? QStringLiteral("media-optical") : QStringLiteral("drive-harddisk"),
                                fallback);
    }
    if (state.isSmartFolder())
        return QIcon::fromTheme(QStringLiteral("folder-saved-search"), own);
    return own;
}

// An excluded item's picture from its name: a folder's without an extension, else its type's.
QIcon iconFromName(const QString& path)
{
    // Only the last part of the path counts: "/a/Notes" and "/a/.profile" both get the folder
    // picture, while "/a/photo.jpg" goes on to the type lookup.
    const QString name = path.section(QLatin1Char('/'), -1);
    if (!name.contains(QLatin1Char('.')) || name.startsWith(QLatin1Char('.')))
        return QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
    // Matching by extension alone keeps the lookup off the disk, so an item that is gone or on a
    // volume that does not answer still gets a picture.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Tried in order: the type's own icon, its generic icon, then the provider's plain file.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                              QFileIconProvider().icon(QAbstractFileIconProvider::File)));
}

}  // namespace

QVSVLocationController::QVSVLocationController(QVSVScanListCntrl* delegate) : delegate_(delegate) {}

// The view goes while model_ is still alive, since the outline in it points to that member, which
// is destroyed only after this body. The two context menus have no parent and must be deleted
// here; the ghost label and the popup's menu are children of widgets in the view and go with them.
QVSVLocationController::~QVSVLocationController()
{
    model_.clear();
    delete cMenu_;
    delete lcMenu_;
    delete locationView_;
}

// Makes a complete row or returns null, for an empty dictionary as well as for one the state
// refuses. The state is filled before the view is loaded because awakeFromNib already asks it
// whether this is a smart folder. initializeLocation comes last, as it needs both.
std::unique_ptr<QVSVLocationController> QVSVLocationController::initWithDict(const QVariantMap& dict,
                                                                             QVSVScanListCntrl* delegate)
{
    if (dict.isEmpty())
        return nullptr;
    std::unique_ptr<QVSVLocationController> row(new QVSVLocationController(delegate));
    if (!row->state_.initWithDict(dict))
        return nullptr;
    if (!row->loadWindowFile())
        return nullptr;
    row->initializeLocation();
    return row;
}

bool QVSVLocationController::loadWindowFile()
{
    locationView_ = new QVSVScanLocation;
    awakeFromNib();
    return true;
}

// Without a delegate this is an invalid QVariant; it is also the sender under which postProgress
// posts.
QVariant QVSVLocationController::windowId() const
{
    return delegate_ ? delegate_->windowId() : QVariant();
}

QWidget* QVSVLocationController::panelWindow() const
{
    return delegate_ ? delegate_->panelWindow() : nullptr;
}

QCheckBox* QVSVLocationController::excludeSystemCheck() const
{
    return locationView_ ? locationView_->excludeSystemCheck() : nullptr;
}

// Wires the new view to the row: signals, fonts, the two context menus, the outline's model and
// the popup's menu. It runs once, from loadWindowFile, and a second run would connect every signal
// twice.
void QVSVLocationController::awakeFromNib()
{
    QVSVScanLocation* view = locationView_;
    view->setWindowId(windowId());
    connect(view, &QVSVScanLocation::frameDidChange, this, &QVSVLocationController::locationViewChanged);
    connect(view, &QVSVScanLocation::triangleDidOpen, this, &QVSVLocationController::triangleDidOpen);
    connect(view, &QVSVScanLocation::triangleDidClose, this, &QVSVLocationController::triangleDidClose);
    connect(view, &QVSVScanLocation::contextMenuAsked, this, [this](const QPoint& at) { cMenu_->popup(at); });
    // Every way of ticking reaches the row (a click, the keyboard, assistive technology); the program
    // keeps the row's state itself before it sets the box, so a box that agrees with it is no news.
    connect(view->locCheck(), &QCheckBox::stateChanged, this, [this] {
        // The user's change: off forgets the exclusions as the list's unchecking does. Only the program
        // shows the mixed state.
        const Qt::CheckState box = locationView_->locCheck()->checkState();
        // Same coding as the state: 0 is off, 1 is on. When the program has stored 1 and then
        // ticks the box, value is 1 as well and the handler stops; a click that unticks it gives 0
        // against 1 and goes on.
        const int value = box == Qt::Unchecked ? 0 : 1;
        if (box == Qt::PartiallyChecked || value == state_.checkState())
            return;
        // The update is not asked for in this call, because checkAction is called below for both
        // branches and would otherwise run twice.
        if (value == 0)
            setLocationCheckValue(0, false);
        else
            state_.setLocationCheckValue(value);
        locationView_->checkAction(locationView_->locCheck());
    });
    connect(view->excludeSystemCheck(), &QCheckBox::toggled, this, [this](bool on) {
        // Ticks set by the program after it has changed the state agree with it and stop here, so
        // the system items are not added a second time.
        if (on != state_.excludeSystemItems())
            checksAction(locationView_->excludeSystemCheck());
    });
    // The state has no copy of this setting to compare with: the box itself is the record, and
    // reloadList reads it.
    connect(view->showInvisiblesCheck(), &QCheckBox::toggled, this, [this] { checksAction(locationView_->showInvisiblesCheck()); });

    // The box's titles are measured and shortened in the small system font: drawn in it too.
    const QFont smallFont = QVInterfaceUtilities::themeFont(QVInterfaceUtilities::kThemeSmallSystemFont);
    view->excludeSystemCheck()->setFont(smallFont);
    view->showInvisiblesCheck()->setFont(smallFont);

    cMenu_ = new QMenu;
    addTaggedAction(cMenu_, QStringLiteral("Reveal_Location"), kRevealLocation);
    addTaggedAction(cMenu_, QStringLiteral("Remove_Location"), kRemoveLocation);
    connect(cMenu_, &QMenu::triggered, this, [this](QAction* a) { contextualMenuAction(a->property("tag").toInt()); });

    lcMenu_ = new QMenu;
    addTaggedAction(lcMenu_, QStringLiteral("Exclude_Items"), kExcludeItems);
    addTaggedAction(lcMenu_, QStringLiteral("Add_As_Location"), kAddAsLocations);
    addTaggedAction(lcMenu_, QStringLiteral("Reveal_Item"), kRevealItem);
    addTaggedAction(lcMenu_, QStringLiteral("Open_Items"), kOpenItems);
    // Each entry is enabled anew whenever the menu opens, as the answer depends on the lines
    // selected at that moment.
    connect(lcMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : lcMenu_->actions())
            action->setEnabled(validateListMenuItem(action->property("tag").toInt()));
    });
    connect(lcMenu_, &QMenu::triggered, this, [this](QAction* a) { listContextualMenuAction(a->property("tag").toInt()); });

    QVSVLocationOutlineView* outline = view->locContentList();
    outline->setModel(&model_);
    outline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(outline, &QWidget::customContextMenuRequested, this,
            [this, outline](const QPoint& at) { lcMenu_->popup(outline->viewport()->mapToGlobal(at)); });
    connect(outline, &QVSVLocationOutlineView::excludeAction, this, &QVSVLocationController::excludeAction);
    // A collapsed folder drops its children from the model.
    connect(outline, &QTreeView::collapsed, this, [this](const QModelIndex& index) { model_.forgetChildren(index); });
    // Ends the progress that triangleDidOpen started, for a folder read in the background. A smart
    // folder's end is posted by updateQueryResult.
    connect(&model_, &LocationContentsModel::rootLevelLoaded, this, [this] { postProgress(false); });

    // The menu stays empty until it is about to show; excludedPopupWasTouched then fills it from
    // the current exclusions.
    auto* menu = new QMenu(view->excludedPopup());
    view->excludedPopup()->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &QVSVLocationController::excludedPopupWasTouched);
    view->excludedPopup()->setVisible(false);
    if (state_.isSmartFolder())
        view->triangle()->setVisible(false);  // a smart folder's box never opens
}

// Puts the record's values into the view and gives the row its first layout. It must run while the
// view still has its full height and unshortened titles, because both are remembered here for
// later.
void QVSVLocationController::initializeLocation()
{
    QVSVScanLocation* view = locationView_;
    // The full height is the measure for every later size switch, which takes its difference to
    // the small band from it.
    bigSize_ = ViewFrame(view);
    // The full titles are kept because the boxes later hold shortened ones; each new layout
    // shortens from these and not from what is shown.
    excludeCheckName_ = view->excludeSystemCheck()->text();
    showInvisibleCheckName_ = view->showInvisiblesCheck()->text();
    image_ = locationIcon(state_);
    view->locImage()->setIcon(sizedIcon(image_, view->locImage()->iconSize().width()));
    view->setPath(state_.path());
    view->locCheck()->setText(pl::displayPath(state_.name()));
    view->locCheck()->setAccessibleDescription(pl::accessibleText(QStringLiteral("location_check_description")));
    const auto named = [this](const char* key) { return FillPlaceholders(pl::accessibleText(QLatin1String(key)), {pl::displayPath(state_.name())}); };
    view->triangle()->setAccessibleName(named("location_triangle"));
    view->triangle()->setAccessibleDescription(pl::accessibleText(QStringLiteral("location_triangle_description")));
    view->locImage()->setAccessibleName(named("location_icon"));
    view->locImage()->setAccessibleDescription(pl::accessibleText(QStringLiteral("location_icon_description")));
    view->excludedPopup()->setAccessibleName(named("location_excluded"));
    view->excludedPopup()->setAccessibleDescription(pl::accessibleText(QStringLiteral("location_excluded_description")));
    view->locContentList()->setAccessibleName(named("location_items"));
    view->setIsDisk(state_.isDisk());
    view->isSmartFolder(state_.isSmartFolder());
    view->excludeSystemCheck()->setEnabled(state_.hasSystemItems());
    // Only a volume has size and lock fields. For anything else the check box is centred on the
    // row instead: with a height of 60 and a box of 20, its frame starts at 30 - 10 + 1 = 21.
    if (!state_.isDisk()) {
        QRect check = ViewFrame(view->locCheck());
        check.moveTop(view->height() / 2 - check.height() / 2 + 1);
        SetViewFrame(view->locCheck(), check);
        for (QWidget* field : {static_cast<QWidget*>(view->locInfoFld()), static_cast<QWidget*>(view->locInfoFld2()),
                               static_cast<QWidget*>(view->locCapacityFld()), static_cast<QWidget*>(view->locFreeSizeFld()),
                               static_cast<QWidget*>(view->lockedImg())}) {
            field->resize(0, field->height());
            field->setVisible(false);
        }
    } else {
        // The raw sizes are attached to the fields first, and then the view is told to format its
        // info fields.
        view->locCapacityFld()->setProperty("representedSize", qulonglong(state_.totSize()));
        view->locFreeSizeFld()->setProperty("representedSize", qulonglong(state_.totFreeSize()));
        view->setInfoFldFormattedValue();
        if (state_.isLocked())
            view->lockedImg()->setPixmap(ResourceBundle::mainBundle().image(kLockImageName).pixmap(14, 14));
        view->lockedImg()->setVisible(state_.isLocked());
    }
    // The small switch ends with its own call of locationViewChanged, so only the other branch
    // needs one. The ghost picture is then made later, by the first animated switch.
    if (QVSVScanLocation::smallRowsPreferred()) {
        changeViewInSmallSize(true, false, nullptr);
    } else {
        createGhostImageView();
        locationViewChanged();
    }
}

QVariantMap QVSVLocationController::locationToSearch(bool)
{
    return state_.locationToSearch();
}

// A model without a root has nothing to read again. It still gets the new exclusions, and
// reloadList hands them over once more when the box is opened.
void QVSVLocationController::reloadOutlineIfLoaded()
{
    model_.setExcludedItems(state_.excludedItems());
    if (model_.root())
        reloadList();
}

// Shows the popup only while something is excluded and passes the same list to the model, so the
// two agree after every change of the exclusions.
void QVSVLocationController::updateExcludedPopup()
{
    locationView_->excludedPopup()->setVisible(!state_.excludedItems().isEmpty());
    model_.setExcludedItems(state_.excludedItems());
}

// Sets the row's tick from the program: 0 is off, 1 is on, and any other value shows as mixed. The
// state is changed before the box, since the box's handler runs at once and takes a difference
// between them for the user's click. Switching off also unticks the system items box and refreshes
// the popup and an open list. needsUpdate says whether the view's checkAction is to follow.
void QVSVLocationController::setLocationCheckValue(int state, bool needsUpdate)
{
    QCheckBox* check = locationView_->locCheck();
    state_.setLocationCheckValue(state);
    check->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    if (state == 0) {
        locationView_->excludeSystemCheck()->setChecked(false);
        updateExcludedPopup();
        reloadOutlineIfLoaded();
    }
    if (needsUpdate)
        locationView_->checkAction(check);
}

void QVSVLocationController::setExcludeSysItems()
{
    // The state must come first: the box's handler then finds it in agreement and does not run
    // checksAction.
    state_.setExcludeSysItems();
    locationView_->excludeSystemCheck()->setChecked(true);
}

// Takes in what a look at the location found. It counts only while the state still waits for it,
// so a late or repeated result changes nothing.
void QVSVLocationController::lookedUp(const QVariantMap& looked)
{
    if (!state_.isLookPending())
        return;
    // Read before takeLook, because that call may switch the exclusion on; only the step from off
    // to on ticks the box and refreshes the list.
    const bool wasExcluding = state_.excludeSystemItems();
    state_.takeLook(looked);
    locationView_->excludeSystemCheck()->setEnabled(state_.hasSystemItems());
    if (state_.excludeSystemItems() && !wasExcluding) {
        locationView_->excludeSystemCheck()->setChecked(true);
        updateExcludedPopup();
        reloadOutlineIfLoaded();
    }
}

// Gives the row another record and ticks it. The boxes are set after the state, because their
// handlers compare them with it. The popup and an open list are refreshed only when the record
// leaves something excluded.
void QVSVLocationController::setLocation(const QVariantMap& record, bool excludeSystemItems)
{
    const bool wasExcluding = state_.excludeSystemItems();
    state_.setLocation(record, excludeSystemItems);
    locationView_->locCheck()->setCheckState(Qt::Checked);
    if (state_.excludeSystemItems() && !wasExcluding)
        locationView_->excludeSystemCheck()->setChecked(true);
    if (!state_.excludedItems().isEmpty()) {
        updateExcludedPopup();
        reloadOutlineIfLoaded();
    }
}

// Tells the two option boxes apart by their tag property; a null sender or an unknown tag does
// nothing. Showing invisibles only needs the list read again, while the system items box changes
// the exclusions first and then everything that shows them.
void QVSVLocationController::checksAction(QCheckBox* sender)
{
    if (!sender)
        return;
    switch (sender->property("tag").toInt()) {
    case kShowInvisiblesTag:
        reloadList();
        break;
    case kExcludeSystemTag:
        state_.addSystemItems(sender->isChecked());
        updateExcludedPopup();
        reloadOutlineIfLoaded();
        break;
    default:
        break;
    }
}

void QVSVLocationController::excludeAction(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The path is taken while the index still leads to its row; after removeItem it could not be
    // asked for.
    const QString path = model_.fullPathOfIndex(index);
    if (path.isEmpty())
        return;
    state_.excludeItem(path);
    // Taking out the one row spares a reload and leaves the rest of the tree open. A row without a
    // tree node is not removed here; the model learns of its exclusion through
    // updateExcludedPopup.
    if (model_.nodeOfIndex(index))
        model_.removeItem(index);
    updateExcludedPopup();
}

void QVSVLocationController::excludedPopupWasTouched()
{
    QMenu* menu = locationView_->excludedPopup()->menu();
    // The menu owns its actions, so clearing deletes them along with their connections, and
    // nothing piles up from one opening to the next.
    menu->clear();
    QAction* heading = menu->addAction(pl::localizedString(kRestoreExcludedKey));
    heading->setEnabled(false);
    QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    const bool showInvisibles = locationView_->showInvisiblesCheck()->isChecked();
    const QFont font = QVInterfaceUtilities::themeFont(QVInterfaceUtilities::kThemeSmallSystemFont);
    for (const LocationRowState::MenuEntry& entry : state_.exclusionMenuEntries(showInvisibles)) {
        QIcon icon = iconFromName(entry.path);
        QAction* item = menu->addAction(pl::displayPath(entry.path));
        item->setData(entry.path);
        item->setFont(font);
        // An invisible item is drawn with a ghosted icon, made from its 16 point picture.
        if (entry.isInvisible) {
            const QImage full = icon.pixmap(16, 16).toImage();
            icon = QIcon(QPixmap::fromImage(files.ghostIconWithIcon(full, QSizeF(16, 16))));
        }
        item->setIcon(icon);
        item->setEnabled(entry.enabled);
        // The path is captured by value, because entry lives only as long as the loop and the
        // action fires later.
        connect(item, &QAction::triggered, this, [this, path = entry.path] { restoreExcludedAction(path, false); });
    }
    menu->addSeparator();
    QAction* all = menu->addAction(pl::localizedString(kRestoreAllExcludedKey));
    connect(all, &QAction::triggered, this, [this] { restoreExcludedAction({}, true); });
}

// Brings back one excluded item, or all of them, in which case path is ignored. The system items
// box is unticked either way, since the exclusions may no longer cover all system items.
void QVSVLocationController::restoreExcludedAction(const QString& path, bool all)
{
    if (all)
        state_.restoreAllExcluded();
    else
        state_.restoreExcluded(path);
    locationView_->excludeSystemCheck()->setChecked(false);
    updateExcludedPopup();
    reloadOutlineIfLoaded();
}

void QVSVLocationController::postProgress(bool start)
{
    pl::NotificationCenter::defaultCenter().post(search_messages::kProgressForGenericJob, windowId(),
                                                 {{search_messages::kStartKey, start}});
}

void QVSVLocationController::triangleDidOpen()
{
    postProgress(true);
    reloadList();
}

// Reads the contents afresh. The exclusions and the invisibles setting are handed over before the
// root, so that the new level is read with them. Expanded folders are lost, as the old tree is
// cleared first.
void QVSVLocationController::reloadList()
{
    model_.clear();
    model_.setExcludedItems(state_.excludedItems());
    const bool showInvisibles = locationView_->showInvisiblesCheck()->isChecked();
    model_.setShowInvisibles(showInvisibles);
    if (state_.isSmartFolder()) {
        // The tree of a smart folder is made at once and its results arrive later through
        // updateQueryResult, which checks them against the root set here.
        model_.setRoot(QVSVLocationTreeNode::treeWithPath(state_.falsePath(), state_.excludedItems(), showInvisibles,
                                                          true, this),
                       true);
        return;
    }
    // A big folder is read while the window goes on; the progress stops when its level is in.
    model_.setRootToRead(state_.falsePath());
}

void QVSVLocationController::updateQueryResult(QVSVLocationTreeNode* root)
{
    // After a reload or a close the model has another root or none, so an answer from an earlier
    // query is dropped. The pointers are only compared, and the old root is not read.
    if (root != model_.root())
        return;
    model_.rootDidUpdate();
    postProgress(false);
}

void QVSVLocationController::triangleDidClose()
{
    model_.clear();
}

QModelIndexList QVSVLocationController::selectedLines() const
{
    // An outline that has no selection model gives an empty list, which the callers take as
    // nothing selected.
    QModelIndexList lines = locationView_->locContentList()->selectionModel()
        ? locationView_->locContentList()->selectionModel()->selectedRows()
        : QModelIndexList();
    // Highest line first, so that taking one out leaves the others where they are.
    std::sort(lines.begin(), lines.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        // Lines at heights 0, 20 and 40 come out as 40, 20, 0. An item inside an open folder
        // stands below it and so comes before its folder.
        const QVSVLocationOutlineView* outline = locationView_->locContentList();
        return outline->visualRect(a).y() > outline->visualRect(b).y();
    });
    return lines;
}

// With nothing selected every entry is off. Adding as a location needs exactly one line, and that
// a folder; revealing needs exactly one line; excluding and opening take any number.
bool QVSVLocationController::validateListMenuItem(int tag) const
{
    const QModelIndexList lines = selectedLines();
    if (lines.isEmpty())
        return false;
    switch (tag) {
    case kAddAsLocations: {
        if (lines.size() != 1)
            return false;
        if (const SmartFolderQuery::Result* result = model_.queryResultOfIndex(lines.first()))
            return result->isAFolder;  // as the query found it: the menu opens without a look at the item
        QVSVTreeNode* node = model_.nodeOfIndex(lines.first());
        return node && node->nodeData()->isFolder();
    }
    case kRevealItem:
        return lines.size() == 1;
    default:
        return true;
    }
}

void QVSVLocationController::contextualMenuAction(int tag)
{
    switch (tag) {
    case kRevealLocation:
        // The item is looked at on a worker (its volume may not answer); the desktop is asked from here.
        AESendEvent::revealLater(location_paths::nativePath(state_.path()), this, [](qint16) {});
        break;
    case kRemoveLocation:
        if (delegate_) {
            // removeAction is not told which row is meant, so this one is selected first.
            locationView_->setIsSelected(true);
            delegate_->removeAction();
        }
        break;
    default:
        break;
    }
}

void QVSVLocationController::listContextualMenuAction(int tag)
{
    const QModelIndexList lines = selectedLines();
    // Paths are collected before the switch, while all the indexes are still good. They stand in
    // the order of selectedLines, from the bottom up.
    QStringList paths;
    for (const QModelIndex& line : lines)
        paths.append(model_.fullPathOfIndex(line));
    switch (tag) {
    case kExcludeItems: {
        // Each removal changes the model, and persistent indexes follow their rows through it. One
        // whose row has gone turns invalid, and excludeAction passes over it.
        QList<QPersistentModelIndex> kept(lines.cbegin(), lines.cend());
        locationView_->locContentList()->clearSelection();
        for (const QPersistentModelIndex& line : kept)
            excludeAction(line);
        break;
    }
    case kAddAsLocations: {
        QVariantList items;
        for (const QString& path : paths)
            items.append(path);
        // Posted under the program's identifier and not this window's id, unlike the progress
        // messages.
        pl::NotificationCenter::defaultCenter().post(search_messages::kAddNewLocationItems, pl::bundleIdentifier(),
                                                     {{search_messages::kItemsArrayKey, items}});
        break;
    }
    case kRevealItem:
        if (!paths.isEmpty())
            AESendEvent::revealLater(paths.first(), this, [](qint16) {});
        break;
    case kOpenItems:
        AESendEvent::launchItemsLater(paths, this, [](qint16) {});
        break;
    default:
        break;
    }
}

// ---- Size switch ----

void QVSVLocationController::saveMask(QWidget* view, unsigned mask)
{
    if (!view)
        return;
    for (const SavedMask& saved : std::as_const(oldResizingMasks_)) {
        if (saved.control == view) {
            SetAutoresizingMask(view, mask);
            return;
        }
    }
    oldResizingMasks_.append({view, AutoresizingMaskOf(view)});
    SetAutoresizingMask(view, mask);
}

// Switches the row between full and small height and returns the new height. Without animation
// everything is moved at once and the masks are restored here. With animation the moves are only
// appended to the caller's list, and setOldMasks has to be called when they are done. Asking for
// animation without a list changes nothing and returns 0.
float QVSVLocationController::changeViewInSmallSize(bool small, bool withAnimation, QList<ViewAnimationEntry>* animations)
{
    if (withAnimation && !animations)
        return 0;
    QVSVScanLocation* view = locationView_;
    const int bigHeight = bigSize_.height();
    // With a full height of 60 and a small band of 24, delta is 36. An open row of 260 then
    // becomes 224 and a closed one of 60 becomes 24, so the part for the contents keeps its size.
    const int delta = bigHeight - kSmallBand;
    const int H = view->height();
    const int newHeight = small ? H - delta : H + delta;
    // This forgets the masks of the last switch, so setOldMasks must have put them back before
    // another one starts.
    oldResizingMasks_.clear();
    // Animated controls get their places for the new height, as their masks are frozen. Otherwise
    // they are placed for the old height, and the resize below carries them along.
    const int h = withAnimation ? newHeight : H;
    const int band = small ? kSmallBand : bigHeight;
    // The middle of the title band, half a band short of h. With a band of 24, an h of 224 gives
    // 212, and an h of 24 gives 12.
    const double cy = h > band ? h - band / 2.0 : band / 2.0;
    const int side = small ? kSmallIcon : kBigIcon;

    QWidget* triangle = view->triangle();
    QWidget* icon = view->locImage();
    QWidget* check = view->locCheck();
    QList<QWidget*> infoFields{view->locInfoFld(), view->locInfoFld2(), view->locCapacityFld(), view->locFreeSizeFld()};
    // The lock picture joins only on a locked volume, otherwise the switch back to full height
    // would show it on every volume.
    if (state_.isLocked())
        infoFields.append(view->lockedImg());

    QRect triangleFrame = ViewFrame(triangle);
    triangleFrame.moveTop(int(std::lround(cy - triangleFrame.height() / 2.0)));
    view->locImage()->setIconSize(QSize(side, side));
    view->locImage()->setIcon(sizedIcon(image_, side));
    const QRect iconFrame(triangleFrame.x() + triangleFrame.width() + kTriangleGap, int(std::lround(cy - side / 2.0)), side, side);
    QRect checkFrame = ViewFrame(check);
    checkFrame.moveLeft(iconFrame.x() + iconFrame.width() + (small ? kSmallIconGap : kBigIconGap));
    // On a full-size volume the title makes room for the info fields; in all other cases it is
    // centred on the band like the icon.
    if (state_.isDisk() && !small)
        checkFrame.moveTop(h - kDiskCheckFromTop);
    else
        checkFrame.moveTop(int(std::lround(cy - checkFrame.height() / 2.0)));

    QWidget* marker = view->invisibleFld();
    QRect markerFrame = ViewFrame(marker);
    markerFrame.moveTop(markerFrame.y() + (small ? delta : -delta));

    if (withAnimation) {
        // Frozen masks keep the row's own change of height from moving the controls on top of
        // their animation.
        for (QWidget* moved : {triangle, icon, check})
            saveMask(moved, kViewNotSizable);
        animations->append(ViewAnimationEntry::move(triangle, ViewFrame(triangle), triangleFrame));
        animations->append(ViewAnimationEntry::move(icon, ViewFrame(icon), iconFrame));
        animations->append(ViewAnimationEntry::move(check, ViewFrame(check), checkFrame));
        if (!imageViewForAnimation_)
            createGhostImageView();
        // The ghost label takes the icon's place during the animation, as it stretches its picture
        // to each passing size. The real icon stays hidden until setOldMasks shows it again.
        QLabel* ghost = imageViewForAnimation_;
        SetViewFrame(ghost, ViewFrame(icon));
        ghost->setPixmap(image_.pixmap(QSize(ViewFrame(icon).width(), ViewFrame(icon).height())));
        saveMask(ghost, kViewNotSizable);
        animations->append(ViewAnimationEntry::move(ghost, ViewFrame(icon), iconFrame));
        ghost->setVisible(true);
        ghost->raise();
        icon->setVisible(false);
        if (state_.isDisk()) {
            for (QWidget* field : infoFields) {
                saveMask(field, kViewNotSizable);
                animations->append(ViewAnimationEntry::fade(
                    field, small ? ViewAnimationEntry::Effect::FadeOut : ViewAnimationEntry::Effect::FadeIn));
            }
        }
        // Unlike the controls above, the box is given a flexible margin instead of being frozen,
        // and it gets no animation entry of its own.
        saveMask(view->invisibleBox(), kViewMaxYMargin);
        saveMask(marker, kViewNotSizable);
        view->setIsAnimating(true);
        SetViewFrame(marker, markerFrame);
        return float(newHeight);
    }

    for (QWidget* field : infoFields)
        saveMask(field, kViewNotSizable);
    SetViewFrame(triangle, triangleFrame);
    SetViewFrame(icon, iconFrame);
    if (imageViewForAnimation_)
        SetViewFrame(imageViewForAnimation_, iconFrame);
    SetViewFrame(check, checkFrame);
    if (state_.isDisk()) {
        for (QWidget* field : infoFields)
            field->setVisible(!small);
    }
    QWidget* box = view->invisibleBox();
    QRect boxFrame = ViewFrame(box);
    boxFrame.moveTop(boxFrame.y() + (small ? delta : -delta));
    SetViewFrame(box, boxFrame);
    // The controls anchored to the top follow it when the row takes its new height.
    QRect frame = ViewFrame(view);
    frame.setHeight(newHeight);
    view->resize(view->width(), newHeight);
    locationViewChanged();
    // The masks go back only after the resize, so that the info fields stay frozen while the
    // height changes.
    setOldMasks();
    // The frame is read again, as the resize may have moved the marker since it was first taken.
    markerFrame = ViewFrame(marker);
    markerFrame.moveTop(markerFrame.y() + (small ? delta : -delta));
    SetViewFrame(marker, markerFrame);
    return float(newHeight);
}

// Ends a size switch: the saved masks go back, the real icon replaces the ghost and the view
// leaves its animating state. Calling it with no masks saved does no harm to them. The masks are
// restored even when there is no view.
void QVSVLocationController::setOldMasks()
{
    for (const SavedMask& saved : std::as_const(oldResizingMasks_))
        SetAutoresizingMask(saved.control, saved.mask);
    oldResizingMasks_.clear();
    if (!locationView_)
        return;
    locationView_->locImage()->setVisible(true);
    if (imageViewForAnimation_)
        imageViewForAnimation_->setVisible(false);
    locationView_->setIsAnimating(false);
}

void QVSVLocationController::createGhostImageView()
{
    QWidget* icon = locationView_->locImage();
    auto* ghost = new QLabel(locationView_);
    // Lets the picture grow and shrink with the label's frame while it is animated.
    ghost->setScaledContents(true);
    SetViewFrame(ghost, ViewFrame(icon));
    ghost->setPixmap(image_.pixmap(icon->size()));
    ghost->setVisible(false);
    imageViewForAnimation_ = ghost;
}

// Picks a width for a box from its text: text of 100 with 200 available gets 122, and text of 300
// gets the 200 available. maxWidth matters only when text and space are equal: at 200 each, a
// maxWidth of 250 gives 250 and one of 150 gives 200.
float QVSVLocationController::newWidthWithPoint(float textWidth, float spaceAvailable, float maxWidth)
{
    if (textWidth < spaceAvailable)
        return textWidth + 22;
    if (textWidth > spaceAvailable)
        return spaceAvailable;
    return textWidth > maxWidth ? spaceAvailable : maxWidth;
}

// Fits the titles to the present width, whenever the view's frame changes and at the end of a size
// switch without animation. The name comes first, because the option boxes use its new width as
// their limit.
void QVSVLocationController::locationViewChanged()
{
    QVSVScanLocation* view = locationView_;
    if (!view)
        return;
    QVInterfaceUtilities& ui = QVInterfaceUtilities::sharedControl();
    QWidget* check = view->locCheck();
    QRect checkFrame = ViewFrame(check);
    const float nameWidth = float(ui.sizeOfString(pl::displayPath(state_.name()), QVInterfaceUtilities::kThemeSystemFont, 0).width());
    // What is left for the name beside the popup: a row of 400 with the box at 60 and a popup of
    // 40 leaves 280. A name of 100 then gets 122, and one of 300 gets 280.
    const float space = float(view->width() - (checkFrame.x() + 20 + view->excludedPopup()->width()));
    const float max = float(checkFrame.width() - 20);
    checkFrame.setWidth(int(newWidthWithPoint(nameWidth, space, max)));
    SetViewFrame(check, checkFrame);
    view->setInfoFldFormattedValue();
    const int outlineWidth = view->locContentList()->width();
    for (auto [box, title] : {std::pair<QCheckBox*, QString>{view->excludeSystemCheck(), excludeCheckName_},
                              std::pair<QCheckBox*, QString>{view->showInvisiblesCheck(), showInvisibleCheckName_}}) {
        if (title.isEmpty())
            continue;
        const float textWidth = float(ui.sizeOfString(title, QVInterfaceUtilities::kThemeSmallSystemFont, 0).width());
        // For a list 230 wide the space is 200, so a title of 100 gets 122 + 4 = 126.
        const int width = int(newWidthWithPoint(textWidth, float(outlineWidth - 30), float(checkFrame.width() - 20))) + 4;
        QRect frame = ViewFrame(box);
        frame.setWidth(width);
        SetViewFrame(box, frame);
        SetShortenedText(box, title, titleRoom(box, width));
    }
    // The second box stands just after the first, within the row's width: a narrow list shortens its title.
    QCheckBox* first = view->showInvisiblesCheck();
    QCheckBox* second = view->excludeSystemCheck();
    if (!excludeCheckName_.isEmpty() && second->parentWidget()) {
        QRect frame = second->geometry();
        // right() is the last column inside the first box, so 1 leads past it and 8 is the gap: a
        // first box ending at 120 puts the second at 129, unless it already stands further left.
        frame.moveLeft(std::min(frame.left(), first->geometry().right() + 1 + 8));
        // With a parent 200 wide and the box at 129, 67 remain; a wider box is cut to that and its
        // title shortened again. A negative room becomes a width of 0.
        const int room = second->parentWidget()->width() - frame.left() - 4;
        if (frame.width() > room) {
            frame.setWidth(std::max(0, room));
            SetShortenedText(second, excludeCheckName_, titleRoom(second, frame.width()));
        }
        second->setGeometry(frame);
    }
    view->excludedPopup()->setVisible(!state_.excludedItems().isEmpty());
}
