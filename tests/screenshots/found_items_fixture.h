#pragma once
// The items a search found, as a result window shot gets them: real files under a folder of their own and
// the list of nodes the search hands its window when it ends.
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdint>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace shots {

// Written by its bytes: a name that is not UTF-8 is made as it stands, which QFile cannot do.
inline void writeShotFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(pl::encodeNativePath(path).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            break;
        done += written;
    }
    ::close(fd);
}

class FoundItemsFixture {
public:
    FoundItemsFixture() = default;
    FoundItemsFixture(const FoundItemsFixture&) = delete;
    FoundItemsFixture& operator=(const FoundItemsFixture&) = delete;
    ~FoundItemsFixture()
    {
        // Nodes no window took.
        while (head_) {
            ArrayCStyle* next = head_->next;
            leaveGroupCount(*head_->node);
            delete head_->node;
            delete head_;
            head_ = next;
        }
    }

    // Makes the file and its node, listed after those added before; group 0 for an item in no group. The
    // node is named and sized by its file, for the caller to describe further.
    TreeToCheck& add(const QString& relativePath, const QByteArray& contents, uint32_t group)
    {
        const QString filePath = path(relativePath);
        QDir().mkpath(QFileInfo(filePath).path());
        writeShotFile(filePath, contents);
        auto* node = new TreeToCheck;
        node->info.ref = pl::makeFSRef(filePath);
        node->info.originalName = QFileInfo(filePath).fileName();
        node->info.dataSize = uint64_t(contents.size());
        node->groupId = group;
        if (group) {
            GroupCounter*& counter = counters_[group];
            if (!counter)
                counter = new GroupCounter;
            ++counter->members;
            node->groupCount = counter;
        }
        auto* cell = new ArrayCStyle{node, nullptr};
        (tail_ ? tail_->next : head_) = cell;
        tail_ = cell;
        ++count_;
        return *node;
    }

    // A file of that many bytes, dated by its size, with label 1 when it is under Backup.
    TreeToCheck& addCopy(const QString& relativePath, int bytes, uint32_t group)
    {
        TreeToCheck& node = add(relativePath, QByteArray(bytes, 'x'), group);
        node.info.dateMod = 3'786'000'000u + uint32_t(bytes);
        node.info.label = int16_t(relativePath.startsWith(QLatin1String("Backup")) ? 1 : 0);
        return node;
    }

    QString path(const QString& relativePath = {}) const
    {
        return relativePath.isEmpty() ? folder_.path() : folder_.path() + QLatin1Char('/') + relativePath;
    }

    // The folders of those names, as the search window lists its locations.
    QVariantList locations(const QStringList& names) const
    {
        QVariantList locations;
        for (const QString& name : names)
            locations.append(QVariantMap{{location_keys::path, path(name)}, {location_keys::name, name}});
        return locations;
    }

    // The result information of the nodes added, with more keys; the window that shows it owns the nodes.
    QVariantMap takeResultInfo(QVSVSearchController& engine, const QVariantMap& more)
    {
        QVariantMap info{
            {search_result_keys::result,
             QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<ArrayCStyle>(head_))},
            {search_result_keys::resultCount, count_},
            {search_result_keys::searchDelegate,
             QVariant::fromValue<qulonglong>(pl::HandleRegistry::shared().add<QVSVSearchController>(&engine))}};
        info.insert(more);
        head_ = tail_ = nullptr;
        count_ = 0;
        counters_.clear();
        return info;
    }

private:
    QTemporaryDir folder_;
    ArrayCStyle* head_ = nullptr;
    ArrayCStyle* tail_ = nullptr;
    int count_ = 0;
    std::map<uint32_t, GroupCounter*> counters_;
};

}  // namespace shots
