#pragma once
#include "locations/QVSVLocationTreeNode.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <memory>

// The contents tree of one location as the outline shows it. A folder's level is read on a worker when
// the outline first opens it (its volume may not answer), taken in a few batches at each turn of the
// event loop, and reaches the outline in slices, so that a folder of tens of thousands of items opens
// without stopping the window; icons are told from the names and kinds the worker read.
class LocationContentsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        FullPathRole = Qt::UserRole + 1,  // native path
        IsFolderRole,
        IsInvisibleRole,
        IsExcludedRole,
        IsQueryResultRole,
    };
    // The pasteboard type of sub-folders dragged out of a row: a property list array of their paths
    // in the stored form, always together with the file URLs of the same folders.
    static inline const QString kSublocationItemsPboardType = QStringLiteral("QVSVSublocationItemsPboardType");
    static inline const QString kSublocationItemsMimeType =
        QStringLiteral("application/x-qvsv-sublocation-items");
    static constexpr int kSliceSize = 512;
    // Batches of one level read at each turn of the event loop.
    static constexpr int kBatchesPerTurn = 4;

    explicit LocationContentsModel(QObject* parent = nullptr);
    ~LocationContentsModel() override;

    // The root of the shown tree (nullptr: nothing shown); the model owns it.
    void setRoot(std::unique_ptr<QVSVLocationTreeNode> root, bool smartFolder);
    // Shows the folder at path (native), whose level is then read while the event loop turns;
    // rootLevelLoaded() tells when it has all been read.
    void setRootToRead(const QString& path);
    // A level is still being read.
    bool isReading() const { return !readers_.isEmpty(); }
    QVSVLocationTreeNode* root() const { return root_.get(); }
    void clear();
    // The smart folder's query answered again: the lines are those of the new answer.
    void rootDidUpdate();
    // What reading a level needs.
    void setExcludedItems(const QStringList& excluded);
    void setShowInvisibles(bool show) { showInvisibles_ = show; }

    QVSVTreeNode* nodeOfIndex(const QModelIndex& index) const;
    // The query result at a top-level line of a smart folder, or null.
    const SmartFolderQuery::Result* queryResultOfIndex(const QModelIndex& index) const;
    QString fullPathOfIndex(const QModelIndex& index) const;
    // Takes the item of a line out of the tree (it has been excluded).
    void removeItem(const QModelIndex& index);
    // A collapsed folder forgets its children, so that it is read again when opened.
    void forgetChildren(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // Folders only; nullptr (no drag) when none is among the items. Query results beep and stay behind.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::LinkAction; }

    // The stored-form paths of the dragged folders, as mimeData writes them.
    QStringList sublocationPaths(const QModelIndexList& indexes) const;

signals:
    void rootLevelLoaded();

private:
    void startReading(QVSVTreeNode* node);
    void readSomeBatches();
    void exposeUpToLimit(QVSVTreeNode* node);
    QModelIndex indexOfNode(QVSVTreeNode* node) const;
    void forgetNode(const QVSVTreeNode* node);
    QVSVTreeNode* parentNode(const QModelIndex& parent) const;
    int exposedCount(const QVSVTreeNode* node) const;
    bool isLoaded(const QVSVTreeNode* node) const;

    std::unique_ptr<QVSVLocationTreeNode> root_;
    bool smartFolder_ = false;
    bool showInvisibles_ = false;
    QStringList excluded_;
    // Lines handed to the outline so far, per node (a node not listed has none yet).
    QHash<const QVSVTreeNode*, int> exposed_;
    // Folders whose level has been read.
    QHash<const QVSVTreeNode*, bool> loaded_;
    // Lines the outline has asked for, per node.
    QHash<const QVSVTreeNode*, int> limit_;
    // Levels being read, each by a worker of its own.
    struct LevelRead;
    QHash<QVSVTreeNode*, std::shared_ptr<LevelRead>> readers_;
    QTimer readTimer_;
};
