/*
 * Turns the items chosen for a disc into a tree of nodes, then copies that tree into a disc image.
 * createVirtualFolderWithName examines items through nodeOfItem, which reads folders down to the
 * bottom, and places the nodes side by side or in a temporary tree of parent folders that is
 * unrolled into the root at the end. Nodes hold names and source paths, not file content;
 * addToImage hands these to the image as a second step. The counters and the list of left-out
 * items belong to the caller and change while gathering runs.
 */
#include "actions/QVBurnDiscContents.h"

#include "platform/disc.h"
#include "platform/paths.h"

#include <QStringList>
#include <QtDebug>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint64 kSmallestItem = 4096;
inline const QString kVolumesFolder = QStringLiteral("Volumes");

// "name.ext" -> "name 2.ext"; a name starting with its only dot keeps it in front.
QByteArray numberedName(const QByteArray& name, int number)
{
    // The last dot splits the name, so "archive.tar.gz" with 1 becomes "archive.tar 1.gz".
    // ".profile" has its dot at 0 and "README" has none (-1), so both get the number at the end.
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray suffix = " " + QByteArray::number(number);
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

QByteArray lastComponent(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

}  // namespace

quint64 discSizeOfItem(quint64 size)
{
    // A floor, not a rounding step: 0 and 100 both give 4096, while 5000 stays 5000.
    return std::max(size, kSmallestItem);
}

// Names are compared byte by byte, so "A.txt" and "a.txt" differ. The pointer leads into the
// children vector and holds only until that vector changes.
const QVBurnDiscNode* QVBurnDiscNode::child(const QByteArray& childName) const
{
    for (const QVBurnDiscNode& node : children)
        if (node.name == childName)
            return &node;
    return nullptr;
}

QVBurnDiscNode& QVBurnDiscNode::addChild(QVBurnDiscNode node)
{
    // Duplicates share their names: a disc folder still needs one name per entry.
    if (child(node.name)) {
        // Counts up until a name is free: with "a.txt" and "a 1.txt" already here, another "a.txt"
        // becomes "a 2.txt".
        int number = 1;
        while (child(numberedName(node.name, number)))
            ++number;
        node.name = numberedName(node.name, number);
    }
    children.push_back(std::move(node));
    return children.back();
}

// Both arguments are kept by reference and must outlive this object.
QVBurnDiscContents::QVBurnDiscContents(QVBurnCounters& burnCounters, QList<QVBurnLeftOut>& leftOff)
    : counters(burnCounters), leftOut(leftOff)
{
}

QVBurnDiscNode QVBurnDiscContents::createVirtualFolderWithName(const QString& name, const QList<QVBurnItem>& itemsToBurn,
                                                               bool preserveDirectories)
{
    QVBurnDiscNode root;
    root.kind = QVBurnDiscNode::Kind::VirtualFolder;
    root.name = name.toUtf8();
    // This total starts again for each disc, while sizeToBurn keeps growing from one call to the
    // next.
    counters.currSizeToBurn = 0;
    std::list<BurnFolderNode> tree;
    for (const QVBurnItem& item : itemsToBurn) {
        if (counters.wasStopped)
            break;
        ++counters.alreadyCheckedCount;
        if (item.path.isEmpty() || item.nativePath.isEmpty()) {
            leftOut.append({item.path, QVBurnLeftOut::Reason::NoPath});
            continue;
        }
        // Skipped without an entry in leftOut, though it already counts as checked.
        if (item.path == QLatin1String("/mach"))
            continue;
        QVBurnDiscNode node;
        quint64 size = 0;
        if (!nodeOfItem(item, &node, &size))
            continue;
        // On false the item is already recorded in leftOut, and skipping the rest keeps its size
        // out of both totals.
        if (preserveDirectories && !addPreservingDirOfChild(std::move(node), tree, item.path))
            continue;
        if (!preserveDirectories)
            root.addChild(std::move(node));
        const quint64 discSize = discSizeOfItem(size);
        counters.sizeToBurn += discSize;
        counters.currSizeToBurn += discSize;
    }
    // The whole list is taken off, even when the loop stopped early or left items out.
    counters.itemsToBurnCount -= int(itemsToBurn.size());
    if (preserveDirectories && !counters.wasStopped)
        unrollTreeWithArray(tree, root);
    return root;
}

bool QVBurnDiscContents::nodeOfItem(const QVBurnItem& item, QVBurnDiscNode* node, quint64* size)
{
    const QByteArray native = pl::encodeNativePath(item.nativePath);
    // lstat describes a link itself, so a link to a folder becomes a Link node and the folder's
    // content is not pulled in.
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        leftOut.append({item.path, QVBurnLeftOut::Reason::Missing});
        return false;
    }
    node->name = lastComponent(native);
    node->sourcePath = native;
    if (S_ISDIR(status.st_mode)) {
        node->kind = QVBurnDiscNode::Kind::Folder;
        // An unreadable folder does not fail the item: it is named in leftOut and its node stays,
        // empty. The sizes inside are added to *size, which the caller must have set to 0.
        gatherFolder(*node, size);
    } else if (S_ISREG(status.st_mode)) {
        node->kind = QVBurnDiscNode::Kind::File;
        *size = quint64(status.st_size);
    } else if (S_ISLNK(status.st_mode)) {
        node->kind = QVBurnDiscNode::Kind::Link;
        *size = quint64(status.st_size);
    } else {
        leftOut.append({item.path, QVBurnLeftOut::Reason::NotRegular});
        return false;
    }
    return true;
}

void QVBurnDiscContents::gatherFolder(QVBurnDiscNode& folder, quint64* size)
{
    // O_NOFOLLOW makes the open fail if the folder has been replaced by a link since it was
    // examined. The descriptor stays open during the recursion, so nesting costs one per level.
    const int fd = ::open(folder.sourcePath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // fdopendir takes over the descriptor when it succeeds, and closedir then closes it; after
        // a failure it is still ours to close.
        if (fd >= 0)
            ::close(fd);
        leftOut.append({pl::decodeNativePath(folder.sourcePath), QVBurnLeftOut::Reason::Unreadable});
        return;
    }
    while (dirent* entry = ::readdir(dir)) {
        if (counters.wasStopped)
            break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        const QByteArray path = folder.sourcePath + '/' + name;
        if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            leftOut.append({pl::decodeNativePath(path), QVBurnLeftOut::Reason::Missing});
            continue;
        }
        QVBurnDiscNode node;
        node.name = name;
        node.sourcePath = path;
        if (S_ISDIR(status.st_mode)) {
            node.kind = QVBurnDiscNode::Kind::Folder;
            gatherFolder(node, size);
        } else if (S_ISREG(status.st_mode)) {
            node.kind = QVBurnDiscNode::Kind::File;
            *size += quint64(status.st_size);
        } else if (S_ISLNK(status.st_mode)) {
            node.kind = QVBurnDiscNode::Kind::Link;
        } else {
            leftOut.append({pl::decodeNativePath(path), QVBurnLeftOut::Reason::NotRegular});
            continue;
        }
        // Entries of one real folder already have distinct names, so addChild's search for a free
        // one is not needed.
        folder.children.push_back(std::move(node));
    }
    ::closedir(dir);
}

bool QVBurnDiscContents::addPreservingDirOfChild(QVBurnDiscNode child, std::list<BurnFolderNode>& array,
                                                 const QString& itemPath)
{
    QStringList components = itemPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The split drops empty parts, so the leading slash is put back as a component of its own to
    // mark an absolute path.
    if (itemPath.startsWith(QLatin1Char('/')))
        components.prepend(QStringLiteral("/"));
    if (components.size() == 2 && components.front() == QLatin1String("/")) {
        // An item at the top of the startup disk is a top entry of its own.
        BurnFolderNode top;
        top.name = components.back();
        top.folder = std::move(child);
        array.push_back(std::move(top));
        return true;
    }
    // Skips "/" and "Volumes", which makes the volume's name the outermost folder.
    // "/Volumes/Disk/a/x.txt" gives first = 2 and the folders "Disk" and "Disk/a";
    // "/Users/me/x.txt" gives first = 1 and "Users" and "Users/me".
    qsizetype first = 0;
    if (components.size() > 1 && components.at(0) == QLatin1String("/") && components.at(1) == kVolumesFolder)
        first = 2;
    else if (!components.isEmpty() && (components.at(0) == kVolumesFolder || components.at(0) == QLatin1String("/")))
        first = 1;
    // At least one folder and the item's own name must remain. "/Volumes/x" has three components
    // and first = 2, which leaves one, so it is left out.
    if (components.size() - first < 2) {
        qWarning("QVBurn: virtual Folder is null");
        leftOut.append({itemPath, QVBurnLeftOut::Reason::NoFolder});
        return false;
    }
    QString folderPath;
    QVBurnDiscNode* folder = nullptr;
    // Goes from the outermost folder inward, so a parent is in the tree before its subfolder is
    // looked up, and stops before the last component, the item itself.
    for (qsizetype i = first; i + 1 < components.size(); ++i) {
        folderPath = folderPath.isEmpty() ? components.at(i) : folderPath + QLatin1Char('/') + components.at(i);
        bool wasFound = false;
        folder = &addChild(array, folderPath, &wasFound);
    }
    folder->addChild(std::move(child));
    return true;
}

QVBurnDiscNode& QVBurnDiscContents::addChild(std::list<BurnFolderNode>& array, const QString& folderPath, bool* wasFound)
{
    for (BurnFolderNode& node : array) {
        // Items from the top of the startup disk share this list, and nothing may be added inside
        // them. A folder item "/Users" followed by "/Users/me/x.txt" gives two entries, and
        // unrolling names the second "Users 1".
        if (node.folder.kind != QVBurnDiscNode::Kind::VirtualFolder)
            continue;
        if (node.name == folderPath) {
            *wasFound = true;
            return node.folder;
        }
        // The added "/" keeps a folder "Use" from claiming the path "Users/me".
        if (folderPath.startsWith(node.name + QLatin1Char('/')))
            return addChild(node.child, folderPath, wasFound);
    }
    BurnFolderNode made;
    made.name = folderPath;
    made.folder.kind = QVBurnDiscNode::Kind::VirtualFolder;
    made.folder.name = pl::encodeNativePath(folderPath.section(QLatin1Char('/'), -1));
    // A std::list does not move its elements, so references to folders handed out earlier survive
    // this insertion.
    array.push_back(std::move(made));
    *wasFound = false;
    return array.back().folder;
}

void QVBurnDiscContents::unrollTreeWithArray(std::list<BurnFolderNode>& array, QVBurnDiscNode& toVirtualFolder)
{
    for (BurnFolderNode& node : array) {
        // Subfolders must go in before node.folder is moved to its parent. Items placed directly
        // in the folder are there already, so a subfolder sharing a name with one of them gets the
        // number.
        if (!node.child.empty())
            unrollTreeWithArray(node.child, node.folder);
        toVirtualFolder.addChild(std::move(node.folder));
    }
    array.clear();
}

void QVBurnDiscContents::addToImage(const QVBurnDiscNode& folder, pl::DiscImage& image, QList<QVBurnLeftOut>& leftOut)
{
    struct Level {
        const QVBurnDiscNode* node;
        pl::DiscImage::Folder* target;
    };
    std::vector<Level> waiting{{&folder, image.root()}};
    while (!waiting.empty()) {
        // Copied before the pop, because pushes further down may reuse or reallocate the vector's
        // storage.
        const Level level = waiting.back();
        waiting.pop_back();
        for (const QVBurnDiscNode& child : level.node->children) {
            QString error;
            if (child.kind == QVBurnDiscNode::Kind::File || child.kind == QVBurnDiscNode::Kind::Link) {
                if (!image.addFile(level.target, child.name, child.sourcePath, &error))
                    leftOut.append({pl::decodeNativePath(child.sourcePath), QVBurnLeftOut::Reason::Unreadable});
                continue;
            }
            pl::DiscImage::Folder* made = image.addFolder(level.target, child.name, child.sourcePath, &error);
            // A folder that fails is not queued, so its content stays off the disc with one entry
            // for the folder alone.
            if (!made) {
                leftOut.append({pl::decodeNativePath(child.sourcePath.isEmpty() ? child.name : child.sourcePath),
                                QVBurnLeftOut::Reason::Unreadable});
                continue;
            }
            waiting.push_back({&child, made});
        }
    }
}
