/*
 * Serves a folder tree, or the results of a smart folder's query, as an item model that grows in
 * slices. For a folder, a detached worker reads one level into a shared LevelRead, a timer on the
 * window's thread moves its batches into the tree, and rows are announced up to a limit that
 * fetchMore raises. A level can therefore hold more children than the view knows of: rowCount
 * answers from exposed_, not from the tree. The maps exposed_, loaded_, limit_ and readers_ are
 * keyed by node pointers, so a node's entries must go before the node does. Query results have no
 * nodes; their indexes carry a null pointer and are resolved by row.
 */
#include "locations/LocationContentsModel.h"

#include "core/files/QVFilesUtilities.h"
#include "locations/LocationPaths.h"
#include "platform/paths.h"
#include "platform/plist.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

// What a worker reading one level has read so far; the window's thread takes the batches from it.
struct LocationContentsModel::LevelRead {
    // Guards batches and finished, which both threads use. The cancelled flag is atomic instead,
    // so it can be raised without waiting for the worker.
    std::mutex lock;
    std::deque<std::vector<std::unique_ptr<QVSVTreeNode>>> batches;
    bool finished = false;
    std::atomic<bool> cancelled{false};
};

namespace {

// A line's picture from what the reader saw (folder or not) and its name, never from a look at the item.
QIcon iconFromName(const QString& name, bool isFolder)
{
    if (isFolder)
        return QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Falls back from the exact type's icon to the generic one, and then to the plain file icon
    // when the theme has neither.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                              QFileIconProvider().icon(QAbstractFileIconProvider::File)));
}

}  // namespace

LocationContentsModel::LocationContentsModel(QObject* parent) : QAbstractItemModel(parent)
{
    // An interval of 0 fires once per turn of the event loop, so batches are taken between the
    // window's other events.
    readTimer_.setInterval(0);
    connect(&readTimer_, &QTimer::timeout, this, &LocationContentsModel::readSomeBatches);
}

LocationContentsModel::~LocationContentsModel()
{
    // The workers are detached and not waited for. Each holds its own share of its LevelRead, so
    // the data outlives the model for as long as a worker needs it.
    for (const std::shared_ptr<LevelRead>& read : std::as_const(readers_))
        read->cancelled = true;  // a worker still reading stops at its next batch
}

// Takes over a tree that is already filled and drops all that was known of the old one. The maps
// are emptied and the workers cancelled before the old root goes, since their keys point into it.
// No row is exposed afterwards; the view gets them through fetchMore.
void LocationContentsModel::setRoot(std::unique_ptr<QVSVLocationTreeNode> root, bool smartFolder)
{
    beginResetModel();
    exposed_.clear();
    loaded_.clear();
    limit_.clear();
    for (const std::shared_ptr<LevelRead>& read : std::as_const(readers_))
        read->cancelled = true;
    readers_.clear();
    readTimer_.stop();
    root_ = std::move(root);
    smartFolder_ = smartFolder;
    // Marked as loaded so that fetchMore exposes the given children and starts no worker for the
    // root.
    if (root_)
        loaded_.insert(root_.get(), true);
    endResetModel();
}

// setRoot marks the root as loaded, so the mark has to be taken off again before the read starts;
// readSomeBatches sets it when the level is complete.
void LocationContentsModel::setRootToRead(const QString& path)
{
    setRoot(QVSVLocationTreeNode::unreadNodeWithPath(path), false);
    loaded_.remove(root_.get());
    startReading(root_.get());
}

// Starts at most one worker per node. The worker gets copies of the path and the settings and
// never the node, so the tree is touched by the window's thread alone and may lose the node during
// the read.
void LocationContentsModel::startReading(QVSVTreeNode* node)
{
    if (!node || readers_.contains(node))
        return;
    auto read = std::make_shared<LevelRead>();
    readers_.insert(node, read);
    // A limit already raised is kept; otherwise the first slice may appear as soon as it is read.
    limit_.insert(node, qMax(limit_.value(node, 0), kSliceSize));
    QPointer<LocationContentsModel> model(this);
    std::thread([read, model, path = node->nodeData()->fullPath(), excluded = excluded_, showInvisibles = showInvisibles_] {
        LocationLevelReader reader(path, excluded, showInvisibles);
        bool more = true;
        while (more && !read->cancelled) {
            std::vector<std::unique_ptr<QVSVTreeNode>> batch;
            more = reader.readBatch(LocationLevelReader::kBatchSize, batch);
            bool wasEmpty = false;
            {
                const std::lock_guard guard(read->lock);
                // Whether the queue was empty is noted under the same lock as the push. If it was
                // not, an earlier wake-up still covers this batch, so the window's thread is not
                // flooded with one event per batch.
                wasEmpty = read->batches.empty();
                read->batches.push_back(std::move(batch));
                read->finished = !more;
            }
            // The call is posted to the application object because the model may be gone by then;
            // the QPointer is tested only when the call runs, on the thread that owns the model.
            if (wasEmpty || !more)
                QMetaObject::invokeMethod(
                    qApp, [model] {
                        if (model && !model->readTimer_.isActive())
                            model->readTimer_.start();
                    },
                    Qt::QueuedConnection);
        }
    }).detach();
}

// The root has no index of its own, so it maps to the invalid one. A node without a parent is
// looked up among the root's children.
QModelIndex LocationContentsModel::indexOfNode(QVSVTreeNode* node) const
{
    if (!node || node == root_.get())
        return {};
    QVSVTreeNode* parent = node->nodeParent() ? node->nodeParent() : root_.get();
    const qsizetype row = parent->indexOfChild(node);
    return row < 0 ? QModelIndex() : createIndex(int(row), 0, node);
}

// Announces children that are already in the tree but not yet shown. With 40 exposed, 100 children
// and a limit of 60, rows 40 to 59 are inserted and 60 become exposed. Nothing happens once the
// limit is reached, so a large level waits for fetchMore.
void LocationContentsModel::exposeUpToLimit(QVSVTreeNode* node)
{
    const int first = exposedCount(node);
    const int last = int(qMin<qsizetype>(node->numberOfChildren(), limit_.value(node, kSliceSize))) - 1;
    if (last < first)
        return;
    beginInsertRows(indexOfNode(node), first, last);
    exposed_.insert(node, last + 1);
    endInsertRows();
}

void LocationContentsModel::readSomeBatches()
{
    // Works on a copy of the keys, because finished reads are removed in the loop and the signals
    // sent from it may lead to others being dropped; hence also the null test below.
    const QList<QVSVTreeNode*> nodes = readers_.keys();
    for (QVSVTreeNode* node : nodes) {
        std::shared_ptr<LevelRead> read = readers_.value(node);
        if (!read)
            continue;
        std::vector<std::unique_ptr<QVSVTreeNode>> taken;
        bool finished = false;
        {
            // Only the moving of pointers is done under the lock. The tree and the view are
            // updated after it, so a worker is not held up by their work.
            const std::lock_guard guard(read->lock);
            // A bounded number of batches per turn keeps the window responsive; the rest waits for
            // the next timeout.
            for (int i = 0; i < kBatchesPerTurn && !read->batches.empty(); ++i) {
                for (auto& child : read->batches.front())
                    taken.push_back(std::move(child));
                read->batches.pop_front();
            }
            finished = read->finished && read->batches.empty();
        }
        // Appending needs no row signal, as the new children stay out of rowCount until
        // exposeUpToLimit announces them.
        node->insertChildren(std::move(taken), node->numberOfChildren());
        exposeUpToLimit(node);
        if (!finished)
            continue;
        // The level is marked complete before any signal goes out, so that whoever answers the
        // signal already gets the final hasChildren and canFetchMore.
        readers_.remove(node);
        loaded_.insert(node, true);
        if (node == root_.get()) {
            emit rootLevelLoaded();
        } else if (node->numberOfChildren() == 0) {
            const QModelIndex index = indexOfNode(node);
            emit dataChanged(index, index);  // no longer expandable
        }
    }
    // Without a batch to take, the timer waits for a worker to start it again.
    bool queued = false;
    for (const std::shared_ptr<LevelRead>& read : std::as_const(readers_)) {
        const std::lock_guard guard(read->lock);
        // A finished read counts as queued even with no batch left, because it still needs one
        // more turn to be marked as loaded.
        queued = queued || !read->batches.empty() || read->finished;
    }
    if (readers_.isEmpty() || !queued)
        readTimer_.stop();
}

// Must run before the node is freed: a later node at the same address would otherwise inherit its
// counts and marks. A worker still reading for it is cancelled, and its unread batches go with the
// LevelRead.
void LocationContentsModel::forgetNode(const QVSVTreeNode* node)
{
    exposed_.remove(node);
    loaded_.remove(node);
    limit_.remove(node);
    if (const std::shared_ptr<LevelRead> read = readers_.take(const_cast<QVSVTreeNode*>(node)))
        read->cancelled = true;
}

void LocationContentsModel::clear()
{
    setRoot(nullptr, false);
}

// Keeps the tree and the loaded marks and only sets the exposed count back, so the view fetches
// the rows again slice by slice without a new read from disk.
void LocationContentsModel::rootDidUpdate()
{
    beginResetModel();
    exposed_.clear();
    endResetModel();
}

void LocationContentsModel::setExcludedItems(const QStringList& excluded)
{
    excluded_ = excluded;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {IsExcludedRole});
}

QVSVTreeNode* LocationContentsModel::nodeOfIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    return static_cast<QVSVTreeNode*>(index.internalPointer());
}

// Answers null for each index that is not a query result, which lets callers try this first and
// then go on to nodeOfIndex. The query hangs on the root's first child.
const SmartFolderQuery::Result* LocationContentsModel::queryResultOfIndex(const QModelIndex& index) const
{
    if (!smartFolder_ || !index.isValid() || index.internalPointer() || !root_ || root_->numberOfChildren() == 0)
        return nullptr;
    const SmartFolderQueryRef& query = root_->childAtIndex(0)->nodeData()->smartQuery();
    if (!query || index.row() >= query->resultCount())
        return nullptr;
    return &query->resultAt(index.row());
}

QString LocationContentsModel::fullPathOfIndex(const QModelIndex& index) const
{
    if (const SmartFolderQuery::Result* result = queryResultOfIndex(index))
        return result->path;
    if (QVSVTreeNode* node = nodeOfIndex(index))
        return node->nodeData()->fullPath();
    return {};
}

QVSVTreeNode* LocationContentsModel::parentNode(const QModelIndex& parent) const
{
    return parent.isValid() ? nodeOfIndex(parent) : root_.get();
}

int LocationContentsModel::exposedCount(const QVSVTreeNode* node) const
{
    return node ? exposed_.value(node, 0) : 0;
}

bool LocationContentsModel::isLoaded(const QVSVTreeNode* node) const
{
    return node && loaded_.value(node, false);
}

QModelIndex LocationContentsModel::index(int row, int column, const QModelIndex& parent) const
{
    // The row is checked against the exposed count, so a child that is held but not yet announced
    // gets no index.
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    // The null pointer marks a query result; nodeOfIndex gives null for such an index, and
    // parent() therefore places it at the top level.
    if (smartFolder_)
        return parent.isValid() ? QModelIndex() : createIndex(row, column, nullptr);
    return createIndex(row, column, parentNode(parent)->childAtIndex(row));
}

QModelIndex LocationContentsModel::parent(const QModelIndex& child) const
{
    QVSVTreeNode* node = nodeOfIndex(child);
    if (!node)
        return {};
    QVSVTreeNode* parent = node->nodeParent();
    // Children of the root are top-level rows, so their parent is the invalid index.
    if (!parent || parent == root_.get())
        return {};
    QVSVTreeNode* grandParent = parent->nodeParent();
    return grandParent ? createIndex(int(grandParent->indexOfChild(parent)), 0, parent) : QModelIndex();
}

int LocationContentsModel::rowCount(const QModelIndex& parent) const
{
    if (!root_ || parent.column() > 0)
        return 0;
    if (smartFolder_) {
        if (parent.isValid() || root_->numberOfChildren() == 0)
            return 0;
        const SmartFolderQueryRef& query = root_->childAtIndex(0)->nodeData()->smartQuery();
        // The smaller number counts, so a row never reaches past the results the query has now. A
        // smart folder's exposed count is kept under the root.
        return query ? int(qMin<qsizetype>(query->resultCount(), exposedCount(root_.get()))) : 0;
    }
    return exposedCount(parentNode(parent));
}

int LocationContentsModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool LocationContentsModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return root_ != nullptr;
    if (smartFolder_)
        return false;
    QVSVTreeNode* node = nodeOfIndex(parent);
    // A folder not yet read claims children so that it can be expanded; the claim is settled once
    // the level is loaded.
    return node && node->nodeData()->isFolder() && (!isLoaded(node) || node->numberOfChildren() > 0);
}

bool LocationContentsModel::canFetchMore(const QModelIndex& parent) const
{
    if (!root_)
        return false;
    if (smartFolder_) {
        if (parent.isValid() || root_->numberOfChildren() == 0)
            return false;
        const SmartFolderQueryRef& query = root_->childAtIndex(0)->nodeData()->smartQuery();
        return query && exposedCount(root_.get()) < query->resultCount();
    }
    QVSVTreeNode* node = parentNode(parent);
    if (!node || !node->nodeData()->isFolder())
        return false;
    const bool reading = readers_.contains(node);
    // True for a level that no one has read or is reading, and for children held beyond the
    // exposed ones, even during a read. While a worker runs and everything it brought is shown,
    // the answer is false and the view does not keep asking.
    return (!isLoaded(node) && !reading) || exposedCount(node) < node->numberOfChildren();
}

void LocationContentsModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    QVSVTreeNode* node = smartFolder_ ? root_.get() : parentNode(parent);
    // The first call for an unread level only starts the worker and inserts no row; the rows come
    // later from readSomeBatches.
    if (!smartFolder_ && !isLoaded(node) && !readers_.contains(node)) {
        // The level is read while the event loop turns; its lines follow slice by slice.
        startReading(node);
        return;
    }
    const qsizetype total = smartFolder_ ? root_->childAtIndex(0)->nodeData()->smartQuery()->resultCount()
                                         : node->numberOfChildren();
    const int first = exposedCount(node);
    // One slice is added per call, cut at what is there. If kSliceSize were 100, with 100 of 250
    // exposed, this call would add rows 100 to 199 and the next one 200 to 249.
    const int last = int(qMin<qsizetype>(total, first + kSliceSize)) - 1;
    limit_.insert(node, last + 1);
    if (last < first)
        return;
    beginInsertRows(parent, first, last);
    exposed_.insert(node, last + 1);
    endInsertRows();
}

// Empties a folder and takes away its loaded mark, so the next fetchMore reads it from disk again.
// A read still under way is cancelled.
void LocationContentsModel::forgetChildren(const QModelIndex& index)
{
    QVSVTreeNode* node = nodeOfIndex(index);
    if (!node || (!isLoaded(node) && !readers_.contains(node)))
        return;
    // Only announced rows may be removed in the view's eyes. With none exposed the signals are
    // left out, as a range of 0 to -1 is not valid.
    const int shown = exposedCount(node);
    if (shown > 0)
        beginRemoveRows(index, 0, shown - 1);
    // Forget what the outline knew of the levels below before they go.
    std::function<void(QVSVTreeNode*)> forget = [&](QVSVTreeNode* n) {
        for (qsizetype i = 0; i < n->numberOfChildren(); ++i)
            forget(n->childAtIndex(i));
        forgetNode(n);
    };
    for (qsizetype i = 0; i < node->numberOfChildren(); ++i)
        forget(node->childAtIndex(i));
    node->removeAllChildren();
    forgetNode(node);
    if (shown > 0)
        endRemoveRows();
}

void LocationContentsModel::removeItem(const QModelIndex& index)
{
    QVSVTreeNode* node = nodeOfIndex(index);
    if (!node)
        return;
    QVSVTreeNode* parent = node->nodeParent() ? node->nodeParent() : root_.get();
    const int row = int(parent->indexOfChild(node));
    if (row < 0)
        return;
    // A child beyond the exposed count was never announced, so it leaves the tree without a row
    // signal.
    const bool shown = row < exposedCount(parent);
    if (shown)
        beginRemoveRows(index.parent(), row, row);
    std::function<void(QVSVTreeNode*)> forget = [&](QVSVTreeNode* n) {
        for (qsizetype i = 0; i < n->numberOfChildren(); ++i)
            forget(n->childAtIndex(i));
        forgetNode(n);
    };
    forget(node);
    parent->removeChild(node);
    if (shown) {
        // The count falls with the row: with 5 of 8 exposed, removing row 2 leaves 4 of 7, and the
        // first hidden child stays hidden. It has to change before endRemoveRows, when the view
        // asks for rowCount again.
        exposed_.insert(parent, exposedCount(parent) - 1);
        endRemoveRows();
    }
}

QVariant LocationContentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Query results come first because they have no node; their values are drawn from the result's
    // path and folder flag alone.
    if (const SmartFolderQuery::Result* result = queryResultOfIndex(index)) {
        switch (role) {
        case Qt::DisplayRole: return pl::displayPath(QFileInfo(result->path).fileName());
        case Qt::DecorationRole: return iconFromName(QFileInfo(result->path).fileName(), result->isAFolder);
        case FullPathRole: return result->path;
        case IsFolderRole: return result->isAFolder;
        // Judged by the leading dot of the name, whereas a node answers from its own isInvisible.
        case IsInvisibleRole: return QFileInfo(result->path).fileName().startsWith(QLatin1Char('.'));
        case IsExcludedRole: return QVSVLocationTreeNode::isItemExcluded(result->path, excluded_);
        case IsQueryResultRole: return true;
        default: return {};
        }
    }
    QVSVTreeNode* node = nodeOfIndex(index);
    if (!node)
        return {};
    QVSVLocationFileSystem* item = node->nodeData();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return pl::displayPath(role == Qt::DisplayRole ? item->name() : item->fullPath());
    case Qt::DecorationRole:
        // The icon is made when a line is first painted and then kept on the item, so lines never
        // scrolled to cost nothing.
        if (item->image().isNull())
            item->setImage(iconFromName(item->name(), item->isFolder()));
        return item->image();
    case FullPathRole: return item->fullPath();
    case IsFolderRole: return item->isFolder();
    case IsInvisibleRole: return item->isInvisible();
    case IsExcludedRole: return QVSVLocationTreeNode::isItemExcluded(item->fullPath(), excluded_);
    case IsQueryResultRole: return false;
    default: return {};
    }
}

Qt::ItemFlags LocationContentsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Files can be dragged too as far as the flags go; sublocationPaths sorts them out when the
    // drag begins.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList LocationContentsModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), kSublocationItemsMimeType};
}

// Keeps the folders of a selection. Each query result is refused with a beep, while plain files
// are passed over silently.
QStringList LocationContentsModel::sublocationPaths(const QModelIndexList& indexes) const
{
    QStringList paths;
    for (const QModelIndex& index : indexes) {
        if (queryResultOfIndex(index)) {
            pl::beep();
            continue;
        }
        QVSVTreeNode* node = nodeOfIndex(index);
        if (!node || !node->nodeData()->isFolder())
            continue;
        paths.append(location_paths::absoluteForm(node->nodeData()->fullPath()));
    }
    return paths;
}

QMimeData* LocationContentsModel::mimeData(const QModelIndexList& indexes) const
{
    const QStringList paths = sublocationPaths(indexes);
    // Without data Qt's views start no drag, so a selection holding no usable folder cannot be
    // dragged.
    if (paths.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(location_paths::nativePath(path)));
    // The same folders go out twice: as file URLs in native form for other programs, and as a
    // property list of absolute paths under the application's own type.
    mime->setUrls(urls);
    mime->setData(kSublocationItemsMimeType, pl::writePlist(QVariant(paths)));
    return mime;
}
