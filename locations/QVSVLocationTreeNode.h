#pragma once
#include "engine/walk/QVMDQuery.h"
#include "platform/handles.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include <dirent.h>

// The empty base of a node's data.
class QVSVLocationTreeNodeData {
public:
    virtual ~QVSVLocationTreeNodeData() = default;
};

// One item of a location's contents, or the results of a smart folder's query.
class QVSVLocationFileSystem : public QVSVLocationTreeNodeData {
public:
    static std::shared_ptr<QVSVLocationFileSystem> fileDataWithName(const QString& name, const QString& fullPath,
                                                                    bool visibility);
    static std::shared_ptr<QVSVLocationFileSystem> folderDataWithName(const QString& name, const QString& fullPath,
                                                                      bool visibility);
    static std::shared_ptr<QVSVLocationFileSystem> smartFolderDataWithQuery(SmartFolderQueryRef query);

    const QString& name() const { return name_; }
    const QString& fullPath() const { return fullPath_; }  // native
    const QIcon& image() const { return image_; }
    void setImage(const QIcon& image);
    bool isFolder() const { return isFolder_; }
    bool isInvisible() const { return isInvisible_; }
    bool isFile() const { return isFile_; }
    bool isSmartFolderQuery() const { return isSmartFolderQuery_; }
    const SmartFolderQueryRef& smartQuery() const { return smartQuery_; }

private:
    QString name_;
    QString fullPath_;
    QIcon image_;
    bool isFolder_ = false;
    bool isInvisible_ = false;
    bool isFile_ = false;
    bool isSmartFolderQuery_ = false;
    SmartFolderQueryRef smartQuery_;
};

// A plain tree: each node owns its children.
class QVSVTreeNode {
public:
    QVSVTreeNode(std::shared_ptr<QVSVLocationFileSystem> data, QVSVTreeNode* parent);
    virtual ~QVSVTreeNode() = default;
    QVSVTreeNode(const QVSVTreeNode&) = delete;
    QVSVTreeNode& operator=(const QVSVTreeNode&) = delete;

    QVSVLocationFileSystem* nodeData() const { return nodeData_.get(); }
    QVSVTreeNode* nodeParent() const { return nodeParent_; }
    void setNodeParent(QVSVTreeNode* parent) { nodeParent_ = parent; }

    void insertChild(std::unique_ptr<QVSVTreeNode> child, qsizetype index);
    // The children in order from index on.
    void insertChildren(std::vector<std::unique_ptr<QVSVTreeNode>> children, qsizetype index);
    // Takes the child out and destroys it; nothing when it is not a child of this node.
    void removeChild(const QVSVTreeNode* child);
    // Takes every child out (the last first), so that the node reads its level again when asked.
    void removeAllChildren();
    // Hands the children over to the caller.
    std::vector<std::unique_ptr<QVSVTreeNode>> takeChildren();
    qsizetype indexOfChild(const QVSVTreeNode* child) const;
    qsizetype numberOfChildren() const { return qsizetype(nodeChildren_.size()); }
    QVSVTreeNode* childAtIndex(qsizetype index) const;

private:
    QVSVTreeNode* nodeParent_ = nullptr;
    std::shared_ptr<QVSVLocationFileSystem> nodeData_;
    std::vector<std::unique_ptr<QVSVTreeNode>> nodeChildren_;
};

// Told on the main thread when a smart folder's query has answered.
class LocationTreeUpdateDelegate {
public:
    virtual ~LocationTreeUpdateDelegate() = default;
    virtual void updateQueryResult(class QVSVLocationTreeNode* root) = 0;
};

// Reads one directory level a batch at a time, so that a caller can hand the event loop back between
// batches. Items come in the order the file system gives them, made as the location tree makes them.
class LocationLevelReader {
public:
    static constexpr int kBatchSize = 56;

    // path: native; a folder that cannot be opened reads as empty.
    LocationLevelReader(const QString& path, const QStringList& excluded, bool showInvisibles);
    ~LocationLevelReader();
    LocationLevelReader(const LocationLevelReader&) = delete;
    LocationLevelReader& operator=(const LocationLevelReader&) = delete;

    // Appends at most maxItems entries read (items left out count too); false once the level is read.
    bool readBatch(int maxItems, std::vector<std::unique_ptr<QVSVTreeNode>>& children);
    bool atEnd() const { return dir_ == nullptr; }

private:
    void close();

    QString path_;
    QStringList excluded_;
    bool showInvisibles_ = false;
    DIR* dir_ = nullptr;
    int dirFd_ = -1;
};

// A node that reads one directory level of its path when built, or for a smart folder starts its query.
class QVSVLocationTreeNode : public QVSVTreeNode {
public:
    static inline const QString kApplicationExtension = QStringLiteral("app");

    // path: native. excluded: native paths. The delegate must outlive the node or be null.
    static std::unique_ptr<QVSVLocationTreeNode> treeWithPath(const QString& path, const QStringList& excluded,
                                                               bool showInvisibles, bool smartFolder,
                                                               LocationTreeUpdateDelegate* updateDelegate);
    // A node for the folder at path whose level is not read yet (a LocationLevelReader reads it).
    static std::unique_ptr<QVSVLocationTreeNode> unreadNodeWithPath(const QString& path);
    // The item itself, or its own folder, is one of the excluded paths ("~" expanded).
    static bool isItemExcluded(const QString& path, const QStringList& excluded);

    QVSVLocationTreeNode(const QString& path, const QStringList& excluded, bool showInvisibles, bool smartFolder,
                         LocationTreeUpdateDelegate* updateDelegate);
    ~QVSVLocationTreeNode() override;

    // The query's answers (main thread): one child holding the query, replaced at each answer.
    void updateData(const SmartFolderQueryRef& query);
    void queryDone(const SmartFolderQueryRef& query);

    pl::HandleId handle() const { return handle_; }

private:
    explicit QVSVLocationTreeNode(const QString& path);
    void readLevel(const QString& path, const QStringList& excluded, bool showInvisibles);

    LocationTreeUpdateDelegate* updateDelegate_ = nullptr;
    pl::HandleId handle_ = pl::kNoHandle;
};
