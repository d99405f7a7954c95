/*
 * Builds the tree of a location's contents, one directory level at a time, or a single child that
 * stands for a smart folder's query. An ordinary folder is read to its end while its node is
 * constructed; an unread node leaves that to a caller's own LocationLevelReader, whose batches can
 * then be inserted. A smart folder's node registers a handle and starts the query, and the bridge
 * carries only that handle to the main thread. The answer is dropped there when the handle no
 * longer leads to a node.
 */
#include "locations/QVSVLocationTreeNode.h"

#include "core/files/QVFileReferences.h"
#include "locations/LocationPaths.h"
#include "platform/catalog.h"
#include "platform/fileaccess.h"
#include "platform/mainthread.h"
#include "platform/paths.h"

#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// Despite its name, visibility is true for a hidden item: it goes unchanged into isInvisible_.
std::shared_ptr<QVSVLocationFileSystem> QVSVLocationFileSystem::fileDataWithName(const QString& name,
                                                                               const QString& fullPath, bool visibility)
{
    auto data = std::make_shared<QVSVLocationFileSystem>();
    data->name_ = name;
    data->fullPath_ = fullPath;
    data->isInvisible_ = visibility;
    data->isFile_ = true;
    return data;
}

std::shared_ptr<QVSVLocationFileSystem> QVSVLocationFileSystem::folderDataWithName(const QString& name,
                                                                                 const QString& fullPath, bool visibility)
{
    auto data = std::make_shared<QVSVLocationFileSystem>();
    data->name_ = name;
    data->fullPath_ = fullPath;
    data->isInvisible_ = visibility;
    data->isFolder_ = true;
    return data;
}

// Name and path stay empty and neither isFile nor isFolder is set, so check isSmartFolderQuery
// before using the path.
std::shared_ptr<QVSVLocationFileSystem> QVSVLocationFileSystem::smartFolderDataWithQuery(SmartFolderQueryRef query)
{
    auto data = std::make_shared<QVSVLocationFileSystem>();
    data->isSmartFolderQuery_ = true;
    data->smartQuery_ = std::move(query);
    return data;
}

void QVSVLocationFileSystem::setImage(const QIcon& image)
{
    // Copies of an icon share one cache key, so setting the same icon again changes nothing.
    if (image.cacheKey() != image_.cacheKey())
        image_ = image;
}

QVSVTreeNode::QVSVTreeNode(std::shared_ptr<QVSVLocationFileSystem> data, QVSVTreeNode* parent)
    : nodeParent_(parent), nodeData_(std::move(data))
{
}

// A null child is ignored and the index is clamped: with three children, 10 appends and -1 puts
// the child first. The parent is set here, so nodes may be built with a null parent and get theirs
// on insertion.
void QVSVTreeNode::insertChild(std::unique_ptr<QVSVTreeNode> child, qsizetype index)
{
    if (!child)
        return;
    child->setNodeParent(this);
    index = qBound<qsizetype>(0, index, numberOfChildren());
    nodeChildren_.insert(nodeChildren_.begin() + index, std::move(child));
}

void QVSVTreeNode::insertChildren(std::vector<std::unique_ptr<QVSVTreeNode>> children, qsizetype index)
{
    // The index moves on with each child to keep their order: three children inserted at 2 land at
    // 2, 3 and 4.
    for (auto& child : children)
        insertChild(std::move(child), index++);
}

void QVSVTreeNode::removeChild(const QVSVTreeNode* child)
{
    const qsizetype index = indexOfChild(child);
    if (index < 0)
        return;
    // Erasing destroys the child with its whole subtree, so the caller's pointer must not be used
    // afterwards.
    nodeChildren_.erase(nodeChildren_.begin() + index);
}

void QVSVTreeNode::removeAllChildren()
{
    while (!nodeChildren_.empty())
        nodeChildren_.pop_back();
}

std::vector<std::unique_ptr<QVSVTreeNode>> QVSVTreeNode::takeChildren()
{
    std::vector<std::unique_ptr<QVSVTreeNode>> children = std::move(nodeChildren_);
    nodeChildren_.clear();
    // The children may outlive this node, so their back pointers are cleared until they are
    // inserted elsewhere.
    for (auto& child : children)
        child->setNodeParent(nullptr);
    return children;
}

// Compares addresses without looking into the child, so null or a pointer to a node already
// destroyed is acceptable as an argument.
qsizetype QVSVTreeNode::indexOfChild(const QVSVTreeNode* child) const
{
    for (size_t i = 0; i < nodeChildren_.size(); ++i) {
        if (nodeChildren_[i].get() == child)
            return qsizetype(i);
    }
    return -1;
}

QVSVTreeNode* QVSVTreeNode::childAtIndex(qsizetype index) const
{
    if (index < 0 || index >= numberOfChildren())
        return nullptr;
    return nodeChildren_[size_t(index)].get();
}

namespace {

// "/Volumes/Disk/" gives "Disk", and a path without a slash gives itself. The root is answered
// first, since it would otherwise end up with an empty name.
QString lastComponent(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Avoids a double slash below the root: "/" and "etc" give "/etc". The exclusion test compares
// whole strings, so "//etc" would not match.
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

// Hands the query runner's answers, which come on its own thread, to the node on the main thread.
class SmartFolderBridge final : public QVMDQueryDelegate {
public:
    explicit SmartFolderBridge(pl::HandleId node) : node_(node) {}
    bool respondsToUpdateData() const override { return true; }
    void updateData(const SmartFolderQueryRef& query) override { deliver(query, false); }
    bool respondsToQueryDone() const override { return true; }
    void queryDone(const SmartFolderQueryRef& query) override { deliver(query, true); }

private:
    void deliver(const SmartFolderQueryRef& query, bool done)
    {
        // Copied so that the lambda does not capture the bridge, which may be gone by the time the
        // main thread runs it.
        const pl::HandleId id = node_;
        pl::performOnMainThread([id, query, done] {
            auto* node = pl::HandleRegistry::shared().lookup<QVSVLocationTreeNode>(id);
            if (!node)
                return;  // the row closed or went meanwhile
            if (done)
                node->queryDone(query);
            else
                node->updateData(query);
        });
    }
    pl::HandleId node_;
};

}  // namespace

std::unique_ptr<QVSVLocationTreeNode> QVSVLocationTreeNode::treeWithPath(const QString& path, const QStringList& excluded,
                                                                         bool showInvisibles, bool smartFolder,
                                                                         LocationTreeUpdateDelegate* updateDelegate)
{
    return std::make_unique<QVSVLocationTreeNode>(path, excluded, showInvisibles, smartFolder, updateDelegate);
}

bool QVSVLocationTreeNode::isItemExcluded(const QString& path, const QStringList& excluded)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // An item directly below the root has its slash at 0, and its folder is then "/" instead of an
    // empty string.
    const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    for (const QString& entry : excluded) {
        const QString expanded = location_paths::expandTilde(entry);
        // Only the item and its immediate folder are compared. With "/a" excluded, "/a/b" is left
        // out but "/a/b/c" is not; deeper items stay away because the level above them is not
        // listed.
        if (expanded == path || expanded == folder)
            return true;
    }
    return false;
}

QVSVLocationTreeNode::QVSVLocationTreeNode(const QString& path, const QStringList& excluded, bool showInvisibles,
                                           bool smartFolder, LocationTreeUpdateDelegate* updateDelegate)
    : QVSVTreeNode(QVSVLocationFileSystem::folderDataWithName(lastComponent(path), path, false), nullptr)
{
    if (smartFolder) {
        updateDelegate_ = updateDelegate;
        // The handle must exist before the query starts, because the bridge needs it to deliver
        // the first answer.
        handle_ = pl::HandleRegistry::shared().add(this);
        QVMDQuery::sharedControl()->queryWithSmartFolderPath(path, std::make_shared<SmartFolderBridge>(handle_));
        return;
    }
    readLevel(path, excluded, showInvisibles);
}

QVSVLocationTreeNode::~QVSVLocationTreeNode()
{
    // Answers still waiting for the main thread then find no node. This relies on a smart folder's
    // node being destroyed on the main thread, where the lookup and the use of its result happen
    // together.
    if (handle_ != pl::kNoHandle)
        pl::HandleRegistry::shared().remove(handle_);
}

QVSVLocationTreeNode::QVSVLocationTreeNode(const QString& path)
    : QVSVTreeNode(QVSVLocationFileSystem::folderDataWithName(lastComponent(path), path, false), nullptr)
{
}

std::unique_ptr<QVSVLocationTreeNode> QVSVLocationTreeNode::unreadNodeWithPath(const QString& path)
{
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<QVSVLocationTreeNode>(new QVSVLocationTreeNode(path));
}

// Blocks until the level is read. The items are gathered without a parent and receive this node as
// theirs when inserted.
void QVSVLocationTreeNode::readLevel(const QString& path, const QStringList& excluded, bool showInvisibles)
{
    LocationLevelReader reader(path, excluded, showInvisibles);
    std::vector<std::unique_ptr<QVSVTreeNode>> children;
    while (reader.readBatch(LocationLevelReader::kBatchSize, children)) {
    }
    insertChildren(std::move(children), numberOfChildren());
}

LocationLevelReader::LocationLevelReader(const QString& path, const QStringList& excluded, bool showInvisibles)
    : path_(path), excluded_(excluded), showInvisibles_(showInvisibles)
{
    const QByteArray native = pl::encodeNativePath(path);
    pl::noteFileAccess(pl::FileAccess::FolderListing, native);
    // O_DIRECTORY makes the open fail for anything but a folder. On failure dir_ stays null, which
    // the reader treats as the end of the level.
    dirFd_ = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0)
        return;
    dir_ = ::fdopendir(dirFd_);
    // fdopendir takes over the descriptor only when it succeeds; after a failure it must be closed
    // by hand.
    if (!dir_) {
        ::close(dirFd_);
        dirFd_ = -1;
    }
}

LocationLevelReader::~LocationLevelReader()
{
    close();
}

// May be called repeatedly: readBatch closes at the end of the level and the destructor calls it
// again.
void LocationLevelReader::close()
{
    if (dir_)
        ::closedir(dir_);  // closes dirFd_ too
    dir_ = nullptr;
    dirFd_ = -1;
}

bool LocationLevelReader::readBatch(int maxItems, std::vector<std::unique_ptr<QVSVTreeNode>>& children)
{
    // Skipped entries count too, which bounds the work of a batch even in a folder full of hidden
    // items. A batch may thus add nothing and still return true. With maxItems 56 and exactly 56
    // entries, the first call returns true and the second meets the end and returns false.
    for (int read = 0; dir_ && read < maxItems; ++read) {
        const dirent* entry = ::readdir(dir_);
        if (!entry) {
            close();
            break;
        }
        const QByteArray nameBytes(entry->d_name);
        if (nameBytes == "." || nameBytes == "..")
            continue;
        pl::CatalogInfo info;
        // The lookup uses the open directory's descriptor, so dirFd_ has to stay open until the
        // last entry is handled.
        if (pl::getCatalogInfoAt(dirFd_, nameBytes, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoFinderInfo, &info) != 0)
            continue;  // no longer there, or unreadable
        const QString name = pl::decodeNativePath(nameBytes);
        const bool invisible = (info.finderInfo.finderFlags & pl::kIsInvisible) || name.startsWith(QLatin1Char('.'));
        if (invisible && !showInvisibles_)
            continue;
        bool isApplication = false;
        // A package is a directory on disk but is listed as a file, so it does not become a folder
        // row.
        const bool isFolder = info.isDirectory() && !QVFileReferences::isPackageEntry(name, info, &isApplication);
        const QString itemPath = joined(path_, name);
        if (QVSVLocationTreeNode::isItemExcluded(itemPath, excluded_))
            continue;
        std::shared_ptr<QVSVLocationFileSystem> data;
        if (isFolder) {
            data = QVSVLocationFileSystem::folderDataWithName(name, itemPath, invisible);
        } else {
            QString shown = name;
            const QString appSuffix = QLatin1Char('.') + QVSVLocationTreeNode::kApplicationExtension;
            // "Mail.app" is shown as "Mail" while itemPath keeps the full name. An item named just
            // ".app" keeps it, as nothing would be left to show.
            if (shown.endsWith(appSuffix) && shown.size() > appSuffix.size())
                shown.chop(appSuffix.size());
            data = QVSVLocationFileSystem::fileDataWithName(shown, itemPath, invisible);
        }
        children.push_back(std::make_unique<QVSVTreeNode>(std::move(data), nullptr));
    }
    return dir_ != nullptr;
}

void QVSVLocationTreeNode::updateData(const SmartFolderQueryRef& query)
{
    // Removing the previous answer first keeps the node at one child. Pointers to the old child
    // are invalid by the time the delegate is called.
    if (numberOfChildren() > 0)
        removeChild(childAtIndex(0));
    insertChild(std::make_unique<QVSVTreeNode>(QVSVLocationFileSystem::smartFolderDataWithQuery(query), nullptr),
                numberOfChildren());
    if (updateDelegate_)
        updateDelegate_->updateQueryResult(this);
}

void QVSVLocationTreeNode::queryDone(const SmartFolderQueryRef& query)
{
    updateData(query);
    // Cleared only after updateData, which still has to announce this last answer. The delegate
    // must not destroy the node during that call, since the node is written to here.
    updateDelegate_ = nullptr;
}
