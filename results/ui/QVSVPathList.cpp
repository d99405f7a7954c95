/*
 * Keeps the pane that shows a path as indented rows or, when squeezed to about one line, as a path
 * control. A new path is shown at once from its names alone, then again when a worker has read
 * labels, visibility and kinds; a generation count drops answers that come too late. Dragging the
 * divider cross-fades the two views, and the end of the fade checks the height once more and
 * refills the view that stays. Commands take their target from path() or the selected rows, so
 * they follow whichever view is shown.
 */
#include "results/ui/QVSVPathList.h"

#include "results/QVSVApplications.h"

#include "baskets/ui/QVSVBasketCntrl.h"
#include "core/files/QVFileReferences.h"
#include "core/files/QVVolumes.h"
#include "core/ui/bridges/AESendEvent.h"
#include "core/ui/state/FinderLabels.h"
#include "core/ui/state/ResourceBundle.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/catalog.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/volumes.h"
#include "results/QVSVContentReader.h"
#include "results/ui/QVSVOpenWithMenu.h"
#include "results/ui/QVSVPathControl.h"

#include <QAction>
#include <QApplication>
#include <QFileIconProvider>
#include <QThreadPool>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QSplitter>

namespace {

inline const QString kRevealKey = QStringLiteral("Path_Reveal");
inline const QString kOpenKey = QStringLiteral("Path_Open");
inline const QString kOpenWithKey = QStringLiteral("Open_With");
inline const QString kBasketFromParentKey = QStringLiteral("Path_Basket_From_Parent");
constexpr quint16 kInvisibleFlag = 0x4000;
constexpr int kIndentStep = 16;
constexpr int kIconSize = 16;

// Separators carry no tag, and the validity test keeps them from passing as tag 0. The result is
// null when nothing matches.
QAction* itemWithTag(const QMenu* menu, int tag)
{
    for (QAction* item : menu->actions())
        if (item->property("tag").isValid() && item->property("tag").toInt() == tag)
            return item;
    return nullptr;
}

// The row of one component, when its catalog information can be read.
std::optional<PathComponentRow> rowForPath(const QString& path, const QString& name)
{
    const QString native = pl::nativePathFromVolumesPath(path);
    pl::CatalogInfo info;
    // An item that can't be read gives no row at all instead of one with guessed values.
    if (pl::getCatalogInfo(native, pl::kFSCatInfoFinderInfo, &info) != 0)
        return std::nullopt;
    PathComponentRow row;
    row.name = name;
    row.path = path;
    row.isInvisible = (info.finderInfo.finderFlags & kInvisibleFlag) != 0;
    // The label bits stay where they are in the flags, so the value is 0 for no label or an even
    // number up to 14. paint() asks only whether it is above 0 and passes it on as it is.
    row.label = info.finderInfo.finderFlags & 0x0E;
    row.isFolder = info.isDirectory();
    row.isAlias = info.isSymbolicLink() || (info.finderInfo.finderFlags & pl::kIsAlias);
    return row;
}

// The pane's place in the split view: the rows fill it, the path control lies over its bottom, so that
// during a swap the one can fade out while the other fades in at the same place.
class PathPaneView : public QWidget {
public:
    // Only stores the pointers. The list must remain the splitter's child until the pane has
    // replaced it there, so the reparenting waits for adoptViews().
    PathPaneView(QWidget* rows, QWidget* control) : rows_(rows), control_(control) {}
    // Takes the two views in, once the pane holds their place in the split view.
    void adoptViews()
    {
        rows_->setParent(this);
        control_->setParent(this);
        // The control overlaps the bottom of the rows and has to be above them to be seen and
        // clicked.
        control_->raise();
    }
    QSize sizeHint() const override { return rows_->sizeHint(); }
    // A least height of 0 keeps the list's own minimum from stopping the divider before the pane
    // is small enough for the path control.
    QSize minimumSizeHint() const override { return QSize(rows_->minimumSizeHint().width(), 0); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const QRect all = rect();
        rows_->setGeometry(all);
        // The control gets its preferred height, at least kPathControlHeight, but never more than
        // the pane has.
        const int controlHeight =
            std::min(all.height(), std::max(QVSVPathList::kPathControlHeight, control_->sizeHint().height()));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. In a pane 100 high
        // a control of 22 starts at 99 + 1 - 22 = 78 and ends at 99.
        control_->setGeometry(all.left(), all.bottom() + 1 - controlHeight, all.width(), controlHeight);
    }

private:
    QWidget* rows_;
    QWidget* control_;
};

// The view owns the effect, and setting one replaces any earlier one. The animation has no parent
// here; the group it is added to takes it over.
QPropertyAnimation* fadeAnimation(QWidget* view, qreal from, qreal to)
{
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity");
    fade->setDuration(QVSVPathList::kSwapDurationMs);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setStartValue(from);
    fade->setEndValue(to);
    return fade;
}

// Reports a reveal or an open the desktop did not take.
void reportStatus(QWidget* window, qint16 status)
{
    if (status != 0)
        QVSVErrorDelegate::sharedControl().showInformationalPanelForWindow(window, QString::number(status), QString(), {});
}

}  // namespace

QVSVPathList::QVSVPathList(QListWidget* list, QSplitter* splitter, QObject* parent)
    : QObject(parent), list_(list), splitView(splitter)
{
    list_->setItemDelegate(new QVSVPathImageAndTextCell(list_));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setUniformItemSizes(true);
    list_->setIconSize(QSize(kIconSize, kIconSize));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { doubleClick(); });
    cMenu_ = new QMenu(list_);
    auto add = [this](int tag, const QString& key) {
        QAction* item = cMenu_->addAction(pl::localizedString(key));
        item->setProperty("tag", tag);
        // Open With only opens its submenu, so it gets no command of its own.
        if (tag != kOpenWithTag)
            connect(item, &QAction::triggered, this, [this, tag] { contextualMenuAction(tag); });
        return item;
    };
    add(kRevealTag, kRevealKey);
    add(kOpenTag, kOpenKey);
    QAction* openWith = add(kOpenWithTag, kOpenWithKey);
    cMenu_->addSeparator();
    add(kBasketFromParentTag, kBasketFromParentKey);
    // Made after list_ is set, because the owner takes the pane's list as the parent of its menu.
    openWMenu = std::make_unique<QVSVPathOpenWithOwner>(this);
    openWith->setMenu(openWMenu->menu());
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The states are worked out just before each popup, since selection changes don't update
        // them.
        validateMenuItems();
        cMenu_->popup(list_->viewport()->mapToGlobal(at));
    });
    // Has no parent yet; one of the two branches below gives it one. Hidden from the start, it
    // doesn't appear until the pane is squeezed.
    pathBtn_ = new QVSVPathControl;
    pathBtn_->hide();
    connect(pathBtn_, &QVSVPathControl::componentDoubleClicked, this, [this] { doubleClick(); });
    connect(pathBtn_, &QVSVPathControl::contextMenuRequestedAt, this, [this](const QPoint& at) {
        validateMenuItems();
        cMenu_->popup(at);
    });
    // Without a splitter, or with a list that isn't directly in it, there is no pane: paneView_
    // stays unset and the views are never swapped.
    const int paneIndex = splitView ? splitView->indexOf(list_) : -1;
    if (paneIndex >= 0) {
        // The rows and the path control share the pane's place in the split view.
        auto* pane = new PathPaneView(list_, pathBtn_);
        paneView_ = pane;
        paneView_->setObjectName(QStringLiteral("pathPane"));
        splitView->replaceWidget(paneIndex, paneView_);
        pane->adoptViews();
        // Changing a widget's parent hides it, so the list has to be shown again.
        list_->show();
        // The found list keeps at least 116 points; the pane never shrinks below one row's height.
        if (QWidget* above = splitView->widget(0))
            above->setMinimumHeight(kMinimumListHeight);
        list_->setMinimumHeight(0);
        paneView_->setMinimumHeight(std::min(kPathControlHeight, kPaneLeastHeight - splitView->handleWidth()));
        splitView->setChildrenCollapsible(false);
        // Handle 1 is the divider between the first and the second widget; moves of other handles
        // are ignored.
        connect(splitView, &QSplitter::splitterMoved, this, [this](int, int index) {
            if (index == 1)
                hideShowPathButtonWithAnimation(true);
        });
    } else {
        pathBtn_->setParent(list_->parentWidget());
    }
}

QVSVPathList::~QVSVPathList()
{
    // The group is a child of the pane view, not of this object, so a fade still running is ended
    // here.
    delete swapAnimation_.data();
}

bool QVSVPathList::pathControlIsShown() const
{
    // isHidden() tells what was asked of the view itself, so the answer is right even before the
    // window is on screen, when isVisible() would be false.
    return pathBtn_ && !pathBtn_->isHidden();
}

// Swaps only when the height and the view shown disagree. A height equal to the limit already
// counts as squeezed. During a fade neither view is hidden, so neither condition holds and further
// divider moves don't start a second swap.
void QVSVPathList::hideShowPathButtonWithAnimation(bool animate)
{
    if (!paneView_)
        return;
    const bool squeezed = paneView_->height() <= std::max(kPathControlHeight, paneView_->minimumHeight());
    bool showControl = false;
    if (squeezed && pathBtn_->isHidden())
        showControl = true;
    else if (!squeezed && list_->isHidden())
        showControl = false;
    else
        return;
    QString shown;
    {
        // currPath_ is touched under the lock, which is held just for the copy and not while the
        // views are filled.
        std::lock_guard guard(pathLock);
        shown = currPath_;
    }
    if (!animate) {
        // Only the view shown is filled: the other one gets the current path now.
        list_->setHidden(showControl);
        // Visibility is set before the path is, because showPathRows decides by
        // pathControlIsShown() which view to fill.
        pathBtn_->setHidden(!showControl);
        graphicPathWithStringPath(shown);
        return;
    }
    QWidget* leaving = showControl ? static_cast<QWidget*>(list_) : pathBtn_;
    QWidget* coming = showControl ? static_cast<QWidget*>(pathBtn_) : list_;
    // What fades in already shows the current path, by its names; the swap's end has a worker read the rest.
    const QList<PathComponentRow> rows = shown.isEmpty() ? QList<PathComponentRow>() : namedRowsForPath(shown);
    // The incoming view is filled directly here: the control is still hidden when it is to come
    // and still shown when it is to go, so showPathRows would pick the leaving view.
    if (showControl) {
        QList<QVSVPathControl::Component> components;
        for (const PathComponentRow& row : rows)
            components.append({row.name, row.path, row.isFolder, row.isAlias});
        pathBtn_->setComponents(components);
    } else {
        pathArray_ = rows;
        reloadTable();
    }
    auto* crossFade = new QParallelAnimationGroup(paneView_);
    crossFade->addAnimation(fadeAnimation(leaving, 1.0, 0.0));
    crossFade->addAnimation(fadeAnimation(coming, 0.0, 1.0));
    // Shown only after its effect has been set to opacity 0, so it doesn't flash at full strength
    // before the fade.
    coming->show();
    swapAnimation_ = crossFade;
    connect(crossFade, &QAbstractAnimation::finished, this, &QVSVPathList::animationDidEnd);
    crossFade->start();
}

void QVSVPathList::animationDidEnd()
{
    // This runs inside the group's own finished signal, so the group must not be deleted on the
    // spot.
    if (swapAnimation_)
        swapAnimation_->deleteLater();
    swapAnimation_ = nullptr;
    // Setting no effect deletes the faded one, and the view is drawn at full opacity again.
    list_->setGraphicsEffect(nullptr);
    pathBtn_->setGraphicsEffect(nullptr);
    // The divider may have moved on while the views faded: the pane's height now decides.
    const bool squeezed = paneView_->height() <= std::max(kPathControlHeight, paneView_->minimumHeight());
    // May undo the swap just faded, if the divider was dragged back in the meantime.
    list_->setHidden(squeezed);
    pathBtn_->setHidden(!squeezed);
    QString shown;
    {
        std::lock_guard guard(pathLock);
        shown = currPath_;
    }
    graphicPathWithStringPath(shown);
}

void QVSVPathList::graphicPathWithStringPath(const QString& path)
{
    // Counts up for every request, even for the same or an empty path, so an answer to an earlier
    // request no longer matches when it arrives.
    const uint64_t generation = ++pathGeneration_;
    {
        std::lock_guard guard(pathLock);
        currPath_ = path;
    }
    // The count has already gone up, so a worker still busy with the last path can't bring its
    // rows back into the emptied view.
    if (path.isEmpty()) {
        showPathRows({});
        return;
    }
    // The names at once; the components' labels and visibility come from a worker, since the window's
    // thread never looks into a user's files (a volume that stops answering would hold it).
    showPathRows(namedRowsForPath(path));
    // The pane may be gone before the worker is done. The answer is therefore posted to qApp, and
    // the pointer is tested there, on the window's thread, where the count is compared as well.
    QPointer<QVSVPathList> self(this);
    windowFileReaders().start([self, path, generation] {
        const QList<PathComponentRow> rows = rowsForPath(path);
        QMetaObject::invokeMethod(qApp, [self, rows, generation] {
            if (self && self->pathGeneration_ == generation)
                self->showPathRows(rows);
        }, Qt::QueuedConnection);
        // Their Open With menus then tell each component's type from what is read here.
        for (const PathComponentRow& row : rows)
            QVSVApplications::learnContentTypeOf(pl::nativePathFromVolumesPath(row.path), false);
    });
}

void QVSVPathList::showPathRows(const QList<PathComponentRow>& rows)
{
    // The worker's rows of the path shown by names keep what the user selected among them meanwhile.
    auto pathsOf = [](const QList<PathComponentRow>& of) {
        QStringList paths;
        for (const PathComponentRow& row : of)
            paths.append(row.path);
        return paths;
    };
    QList<int> keptSelection;
    // Compares with the old rows, so it has to come before pathArray_ is cleared. Equal paths in
    // equal order mean that the row numbers still point at the same components.
    if (!pathArray_.isEmpty() && pathsOf(pathArray_) == pathsOf(rows))
        for (int row = 0; row < list_->count(); ++row)
            if (list_->item(row)->isSelected())
                keptSelection.append(row);
    pathArray_.clear();
    if (pathControlIsShown()) {
        QList<QVSVPathControl::Component> components;
        for (const PathComponentRow& row : rows)
            components.append({row.name, row.path, row.isFolder, row.isAlias});
        // With the control in use the rows stay empty, so reloadTable() clears the list and no old
        // selection is left behind in it.
        pathBtn_->setComponents(components);
        reloadTable();
        return;
    }
    pathArray_ = rows;
    reloadTable();
    for (const int row : std::as_const(keptSelection))
        if (row < list_->count())
            list_->item(row)->setSelected(true);
}

// Works on the text alone and reads no component. "/Volumes/Disk/a" gives Disk with
// "/Volumes/Disk" and a with the full path; "/Users/Shared" gives the startup volume with "/",
// then Users and Shared. Labels and visibility keep their defaults until the worker's rows come.
QList<PathComponentRow> QVSVPathList::namedRowsForPath(const QString& path)
{
    QList<PathComponentRow> rows;
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool onStartupVolume = components.isEmpty() || components.front() != QLatin1String("Volumes");
    QString working = onStartupVolume ? QString() : QStringLiteral("/Volumes");
    if (onStartupVolume) {
        const pl::MountTable table = pl::currentMountTable();
        rows.append({table.startupVolume() ? table.startupVolume()->name : QStringLiteral("/"), QStringLiteral("/")});
    }
    // Starts at 1 on other volumes, since "Volumes" is only the place they are mounted and gets no
    // row.
    for (qsizetype i = onStartupVolume ? 0 : 1; i < components.size(); ++i) {
        working += QLatin1Char('/') + components.at(i);
        rows.append({components.at(i), working});
    }
    // The last component is taken for a file until it has been read; a lone row is a volume and
    // stays a folder.
    if (!rows.isEmpty() && rows.size() > 1)
        rows.last().isFolder = false;  // told when the item is read
    return rows;
}

// Reads the components from the item upwards and puts each in front, so the result runs from the
// volume down. It touches the disk for each one and belongs on a worker, as
// graphicPathWithStringPath calls it.
QList<PathComponentRow> QVSVPathList::rowsForPath(const QString& path)
{
    QList<PathComponentRow> found;
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString working = path;
    bool onStartupVolume = true;
    for (qsizetype i = components.size() - 1; i >= 0; --i) {
        const QString& component = components.at(i);
        // Only a leading "Volumes" marks another volume; a folder of that name deeper in the path
        // is an ordinary component.
        if (i == 0 && component == QLatin1String("Volumes")) {
            onStartupVolume = false;
            continue;
        }
        if (const auto row = rowForPath(working, component)) {
            found.prepend(*row);
            working.truncate(working.lastIndexOf(QLatin1Char('/')));
            if (working.isEmpty())
                working = QStringLiteral("/");
        }
    }
    // The startup volume isn't among the split components, so its row is added last, at the front.
    if (onStartupVolume) {
        const pl::MountTable table = pl::currentMountTable();
        const QString name = table.startupVolume() ? table.startupVolume()->name : QStringLiteral("/");
        if (const auto row = rowForPath(QStringLiteral("/"), name))
            found.prepend(*row);
    }
    return found;
}

void QVSVPathList::reloadTable()
{
    list_->clear();
    // List row n always shows pathArray_ entry n; selectedRows() and the restored selection rely
    // on this.
    for (qsizetype row = 0; row < pathArray_.size(); ++row) {
        const PathComponentRow& component = pathArray_.at(row);
        auto* item = new QListWidgetItem(pl::displayPath(component.name), list_);
        const QString native = pl::nativePathFromVolumesPath(component.path);
        // Told from the names and what the worker read: the window's thread opens nothing.
        item->setIcon(row == 0 ? QFileIconProvider().icon(QAbstractFileIconProvider::Drive)
                               : QIcon(QPixmap::fromImage(QVVolumes().iconOfNamedItem(
                                     component.name, component.isFolder, component.isAlias, QSizeF(kIconSize, kIconSize)))));
        item->setToolTip(pl::displayPath(native));
        // The row number is also the depth, so each component is drawn one step further in than
        // its parent.
        item->setData(QVSVPathImageAndTextCell::IndentRole, int(row));
        item->setData(QVSVPathImageAndTextCell::LabelRole, component.label);
        item->setData(QVSVPathImageAndTextCell::InvisibleRole, component.isInvisible);
    }
}

// Gives the rows from the top down, whatever order they were selected in. The size test covers a
// list that has more rows than the array.
QList<PathComponentRow> QVSVPathList::selectedRows() const
{
    QList<PathComponentRow> rows;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected() && row < pathArray_.size())
            rows.append(pathArray_.at(row));
    return rows;
}

// Names a single target or none: with several rows selected the result is empty, and the commands
// built on it do nothing.
QString QVSVPathList::path() const
{
    if (pathControlIsShown())
        return pathBtn_->clickedPath();
    const QList<PathComponentRow> rows = selectedRows();
    return rows.size() == 1 ? rows.front().path : QString();
}

QWidget* QVSVPathList::panel() const
{
    return list_->window();
}

int QVSVPathList::firstSelectedRow() const
{
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected())
            return row;
    return -1;
}

void QVSVPathList::newLocationBasketWithParent(bool parent, int option)
{
    QString target = path();
    // Cuts the last component but keeps at least the first character: "/Users/Shared" becomes
    // "/Users", while "/Users" has its slash at 0 and becomes "/" rather than an empty path.
    if (parent && !target.isEmpty())
        target = target.left(std::max<qsizetype>(1, target.lastIndexOf(QLatin1Char('/'))));
    // A window id of 0 means that no window has been set, so there is nobody to address the
    // notification to.
    if (target.isEmpty() || windowId_ == 0)
        return;
    pl::NotificationCenter::defaultCenter().post(QVSVBasketCntrl::kCreateBasketWithLocationNotification,
                                                 QVariant::fromValue<qulonglong>(windowId_),
                                                 {{QStringLiteral("path"), target}, {QStringLiteral("option"), option}});
}

// False for no row or several rows; only a single selected one is looked up.
bool QVSVPathList::selectedItemIsFolder() const
{
    const QList<PathComponentRow> rows = selectedRows();
    if (rows.size() != 1)
        return false;
    const QString native = pl::nativePathFromVolumesPath(rows.front().path);
    return QVFileReferences().itemIsFolder(native);
}

// Tag 5, for example, gives option (5 - 1) % 3 + 1 = 2 on the parent folder. Tags outside 1 to 6
// give option 0 on the component itself.
void QVSVPathList::basketQuicklyAction(int tag)
{
    // Tags 1 to 3: the component itself; 4 to 6: its parent folder; the option follows the tag.
    const int option = tag >= 1 && tag <= 6 ? (tag - 1) % 3 + 1 : 0;
    newLocationBasketWithParent(tag >= 4 && tag <= 6, option);
}

void QVSVPathList::revealInFinder()
{
    const QString target = path();
    if (target.isEmpty())
        return;
    // The status arrives later, so the window for a report is asked for then and not now.
    AESendEvent::revealLater(target, this, [this](qint16 status) { reportStatus(panel(), status); });
}

// Unlike path(), this takes every selected row, so several components can be opened at once. With
// the path control there is at most the one clicked.
void QVSVPathList::launchWithFinder()
{
    QStringList paths;
    if (pathControlIsShown()) {
        if (!pathBtn_->clickedPath().isEmpty())
            paths.append(pathBtn_->clickedPath());
    } else {
        for (const PathComponentRow& row : selectedRows())
            paths.append(row.path);
    }
    if (paths.isEmpty())
        return;
    AESendEvent::launchItemsLater(paths, this, [this](qint16 status) { reportStatus(panel(), status); });
}

void QVSVPathList::contextualMenuAction(int tag)
{
    switch (tag) {
    case kRevealTag:
        revealInFinder();
        break;
    case kOpenTag:
        launchWithFinder();
        break;
    case kBasketFromParentTag:
        newLocationBasketWithParent(true, 1);
        break;
    default:
        break;
    }
}

// The File menu has its own negative tags, the ones updateFileMenuItems looks for; other tags do
// nothing.
void QVSVPathList::fileMenuAction(int tag)
{
    if (tag == -5)
        launchWithFinder();
    else if (tag == -4)
        revealInFinder();
}

void QVSVPathList::validateMenuItems()
{
    const qsizetype selected = selectedRows().size();
    const bool clicked = pathControlIsShown() && !pathBtn_->clickedPath().isEmpty();
    for (QAction* item : cMenu_->actions()) {
        if (item->isSeparator())
            continue;
        // The path control has no rows to count, so every command depends only on whether a
        // component has been clicked.
        if (pathControlIsShown()) {
            item->setEnabled(clicked);
            continue;
        }
        switch (item->property("tag").toInt()) {
        case kRevealTag:
            item->setEnabled(selected > 0);
            break;
        case kOpenTag:
            item->setEnabled(selected == 1);
            break;
        case kOpenWithTag:
            item->setEnabled(selected > 0 && !pathArray_.isEmpty());
            break;
        case kBasketFromParentTag:
            // The volume and the folder at its top have no parent to make a basket of.
            item->setEnabled(selected == 1 && firstSelectedRow() > 1);
            break;
        default:
            item->setEnabled(true);
            break;
        }
    }
}

void QVSVPathList::updateFileMenuItems(QMenu* menu)
{
    if (!menu)
        return;
    const qsizetype selected = selectedRows().size();
    // The menu belongs to someone else and may lack either item, in which case that tag is
    // skipped.
    for (const int tag : {-4, -5}) {
        QAction* item = itemWithTag(menu, tag);
        if (!item)
            continue;
        // Drops every receiver of the item's triggered signal. Without this, each update would add
        // another connection and one click would run the command several times.
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        // Revealing needs a single target, while launchWithFinder takes several rows.
        const bool enabled = tag == -4 ? selected == 1 : selected >= 1;
        if (enabled)
            connect(item, &QAction::triggered, this, [this, tag] { fileMenuAction(tag); });
        item->setEnabled(enabled);
    }
}

void QVSVPathList::windowWillClose()
{
    // The menu is a popup of its own and would otherwise stay open over a closing window.
    cMenu_->close();
}

// ---- the Open With owner of the pane ----

QVSVPathOpenWithOwner::QVSVPathOpenWithOwner(QVSVPathList* pane) : pane_(pane)
{
    // The list is the menu's parent and deletes it; this object is stored in the menu as its
    // owner.
    menu_ = QVSVOpenWithMenu::sharedControl().newMenuWithDelegate(this, pane->list());
}

// Asked anew at each showing and each pick, so the menu follows the selection. Several selected
// rows give an empty path and so the empty menu. The path is converted because the application
// lookups take native ones.
QString QVSVPathOpenWithOwner::openWithPath() const
{
    const QString target = pane_->path();
    return target.isEmpty() ? QString() : pl::nativePathFromVolumesPath(target);
}

QWidget* QVSVPathOpenWithOwner::openWithWindow() const
{
    return pane_->panel();
}

// ---- cells ----

QSize QVSVPathImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds the indent that paint() will use: a row at depth 3 gets 3 * 16 + 3 = 51 more. The
    // height leaves room for the icon and 2 more.
    size.setWidth(size.width() + kIndentStep * index.data(IndentRole).toInt() + 3);
    size.setHeight(std::max(size.height(), kIconSize + 2));
    return size;
}

// Draws from back to front: the selection, the label's colour, the icon, then the text. The label
// comes after the selection, so a selected row gets only a small patch and its highlight stays
// visible.
void QVSVPathImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    // Fills the copy with the index's icon and text; the option passed in still supplies the
    // rectangle, the palette and the state.
    initStyleOption(&cell, index);
    const int indent = index.data(IndentRole).toInt();
    const int label = index.data(LabelRole).toInt();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Selection first, across the row, as the list draws it.
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    QRect frame = option.rect;
    // A labelled row starts 14 further left to make room for the colour: at depth 2 it starts at
    // 32 - 14 = 18. At depth 0 the result would be -14, and the max below keeps it at 0.
    const int shift = kIndentStep * indent - (label > 0 ? 14 : 0);
    frame.setLeft(frame.left() + std::max(0, shift));
    const int iconWidth = kIconSize;
    QRect imageRect(frame.left(), frame.top(), iconWidth + 3, frame.height());
    if (label > 0) {
        const QList<QColor> colours = SystemLabelColorWithKey(label, &ResourceBundle::mainBundle());
        // The gradient needs two colours; with fewer the row is drawn without a label shape.
        if (colours.size() >= 2) {
            const QRect labelArea(frame.left(), frame.top(), iconWidth + 20, frame.height());
            // A selected row gets a 16 by 16 patch beside the icon; any other row gets a band that
            // ends 2 before the right edge.
            QRectF shape = selected ? QRectF(labelArea.left() - 3, frame.center().y() - 7.5, 16, 16)
                                    : QRectF(frame.left() - 3, frame.top(), option.rect.right() - 2 - (frame.left() - 3),
                                             frame.height());
            QPainterPath rounded;
            // Half the height is the most that still gives round ends, so the 16 high patch, with
            // 8, becomes a circle.
            const qreal radius = std::min<qreal>(8, shape.height() / 2);
            rounded.addRoundedRect(shape, radius, radius);
            // The gradient ends two thirds of the way down; below that the second colour simply
            // continues.
            QLinearGradient shade(shape.center().x(), shape.top(), shape.center().x(), shape.top() + shape.height() * 2 / 3);
            shade.setColorAt(0, colours.at(0));
            shade.setColorAt(1, colours.at(1));
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(rounded, shade);
            painter->restore();
            // Moves the icon to the right of the patch, and the text follows, since it starts
            // where this rectangle ends.
            imageRect = QRect(labelArea.left() + iconWidth, frame.top(), 20, frame.height());
        }
    }
    const QPixmap icon = cell.icon.pixmap(QSize(kIconSize, kIconSize));
    painter->save();
    // Invisible items get a pale icon. The opacity is set between save and restore, so the text is
    // drawn at full strength.
    painter->setOpacity(index.data(InvisibleRole).toBool() ? 0.5 : 1.0);
    // Centres the icon in the row: with a height of 22 it starts (22 - 16) / 2 = 3 below the top.
    const int iconY = imageRect.top() + (imageRect.height() - kIconSize) / 2;
    painter->drawPixmap(imageRect.left() + 1, iconY, icon);
    painter->restore();
    QRect textRect = frame;
    textRect.setLeft(imageRect.right() + 1);
    painter->save();
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // Cuts the middle of the name to the width left after indent and icon, so its start and its
    // extension stay readable.
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(cell.text, Qt::ElideMiddle, textRect.width()));
    painter->restore();
}
