#pragma once
#include "engine/compare/DuplicateTree.h"
#include "engine/criteria/QVSVSearchCriteria.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace compare_support {

// Criteria of a search on the size (and the content when asked), made through the criteria dictionary.
QVSVSearchCriteria sizeCriteria(bool same, bool content, bool resource = false);

// Bytes of the given size, the same for the same seed.
QByteArray patternBytes(int64_t size, uint32_t seed);
// Writes a file in a fresh scratch folder (or `folder`) and answers its path.
QString makeFile(const QString& folder, const QString& name, const QByteArray& bytes);
// A tree node for an item at a path (which may not exist) with the given data size.
TreeToCheck* makeNode(const QString& path, uint64_t dataSize);
// A tree node for the item at path as the walk finds it now: its length, device, inode and change time.
TreeToCheck* makeWalkedNode(const QString& path);

// Stands in for the search controller: records what the tree hands on and keeps the counters.
class RecordingDelegate : public DuplicateTreeDelegate {
public:
    ~RecordingDelegate() override;
    void processFoundItem(TreeToCheck* node) override { found.push_back(node); }
    int16_t folderAlreadyExists(TreeToCheck*, TreeToCheck*) override { return 0; }
    void releaseUnusedMemoryItem(SearchItemInfo* item) override;
    void itemsFoundDidIncrease() override { ++itemsFoundCount; }
    void notDupesDidIncrease() override { ++notDupesCount; }
    uint32_t nextGroupId() override { return ++currGroupCount; }
    bool isOnlyDuration() const override { return onlyDuration; }

    std::vector<TreeToCheck*> found;
    uint64_t itemsFoundCount = 0;
    uint64_t notDupesCount = 0;
    uint32_t currGroupCount = 0;
    uint64_t releasedCount = 0;
    bool onlyDuration = false;
};

// Runs body on a thread with the given stack size and waits for it; false when the thread could not start.
bool runWithStack(size_t stackBytes, const std::function<void()>& body);

}  // namespace compare_support
