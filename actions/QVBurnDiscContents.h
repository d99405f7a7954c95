#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <list>
#include <vector>

namespace pl {
class DiscImage;
}

// One item meant for a disc, as the burn reads it from its found item.
struct QVBurnItem {
    QString path;        // the stored form ("/Volumes/<volume>/..." off the startup disk)
    QString nativePath;  // where it is on this system
    bool isFolder = false;
    quint64 size = 0;    // a file's size; a folder is measured while its content is gathered
};

// A node of a disc: a folder made for the disc, or an item taken from the disk as it is.
struct QVBurnDiscNode {
    enum class Kind { VirtualFolder, Folder, File, Link };
    Kind kind = Kind::VirtualFolder;
    QByteArray name;        // the name on the disc
    QByteArray sourcePath;  // the native path of an item from the disk
    std::vector<QVBurnDiscNode> children;

    // A child of that name, or null.
    const QVBurnDiscNode* child(const QByteArray& childName) const;
    // Adds a child, giving it "name 1.ext", "name 2.ext"... when its name is taken in this folder.
    QVBurnDiscNode& addChild(QVBurnDiscNode node);
};

// An item, or something inside a folder item, that does not go on the disc, and why.
struct QVBurnLeftOut {
    enum class Reason { NotRegular, Missing, Unreadable, NoFolder, NoPath };
    QString path;
    Reason reason = Reason::NotRegular;
};

// What gathering a disc counts, read by the burn sheet while the job runs.
struct QVBurnCounters {
    std::atomic<quint64> sizeToBurn{0};      // bytes gathered over the whole job
    std::atomic<quint64> currSizeToBurn{0};  // bytes of the disc being gathered
    std::atomic<int> alreadyCheckedCount{0};
    std::atomic<int> itemsToBurnCount{0};
    std::atomic<bool> wasStopped{false};
};

// The size an item takes on a disc: never less than 4096 bytes.
quint64 discSizeOfItem(quint64 size);

// Builds the contents of one disc from its items: side by side, or inside copies of their parent
// folders. A folder item brings its whole content, measured here, without following links; what is no
// file, folder or link (a FIFO, a socket, a device) is left off and named.
class QVBurnDiscContents {
public:
    QVBurnDiscContents(QVBurnCounters& counters, QList<QVBurnLeftOut>& leftOut);

    // The root folder named `name`; counts every item in alreadyCheckedCount and its size in both sizes,
    // lowers itemsToBurnCount by the items given, and stops at the next item once wasStopped is set.
    QVBurnDiscNode createVirtualFolderWithName(const QString& name, const QList<QVBurnItem>& itemsToBurn,
                                               bool preserveDirectories);

    // The node of the folder tree built while folders are rebuilt.
    struct BurnFolderNode {
        QVBurnDiscNode folder;
        QString name;  // the folder's path below its volume, "/" between components
        std::list<BurnFolderNode> child;
    };
    // Places an item's node in the tree by its stored path; false when the path has no folder below
    // its volume (the item is left off).
    bool addPreservingDirOfChild(QVBurnDiscNode child, std::list<BurnFolderNode>& array, const QString& itemPath);
    // The folder of a relative path in the tree, found or made; wasFound tells which.
    QVBurnDiscNode& addChild(std::list<BurnFolderNode>& array, const QString& folderPath, bool* wasFound);
    // Adds the tree's folders to the given folder, the innermost first.
    static void unrollTreeWithArray(std::list<BurnFolderNode>& array, QVBurnDiscNode& toVirtualFolder);

    // Puts a disc's node tree into an image; what cannot be read is left off and named.
    static void addToImage(const QVBurnDiscNode& folder, pl::DiscImage& image, QList<QVBurnLeftOut>& leftOut);

private:
    bool nodeOfItem(const QVBurnItem& item, QVBurnDiscNode* node, quint64* size);
    void gatherFolder(QVBurnDiscNode& folder, quint64* size);

    QVBurnCounters& counters;
    QList<QVBurnLeftOut>& leftOut;
};
