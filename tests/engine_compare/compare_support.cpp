/*
 * Makes reproducible inputs for the comparison tests: search criteria, file bytes, files on disk
 * and tree nodes, plus a delegate that collects what a tree hands on and a way to run code on a
 * chosen stack size. Nodes come from new and the helpers keep no hold on them. Once passed to
 * processFoundItem they belong to the delegate, whose destructor frees them with their caches and
 * group counter, so they must not be used after it is gone.
 */
#include "tests/engine_compare/compare_support.h"

#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>
#include <pthread.h>
#include <sys/stat.h>

namespace compare_support {

QVSVSearchCriteria sizeCriteria(bool same, bool content, bool resource)
{
    QVariantMap size{{QStringLiteral("isSame"), same},
                     {QStringLiteral("isUnique"), !same},
                     {QStringLiteral("isSameData"), true},
                     {QStringLiteral("isSameResource"), resource}};
    QVariantMap dict{{QStringLiteral("isSize"), true}, {QStringLiteral("sizeStruct"), size}};
    if (content) {
        dict.insert(QStringLiteral("isContent"), true);
        dict.insert(QStringLiteral("contentStruct"),
                    QVariantMap{{QStringLiteral("isData"), true}, {QStringLiteral("isRes"), resource}});
    }
    return QVSVSearchCriteria(dict);
}

QByteArray patternBytes(int64_t size, uint32_t seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The added constant keeps seed 0 from giving a zero state, which the xorshift steps below
    // could not leave: the whole array would be zeros.
    uint32_t x = seed * 2654435761u + 12345u;
    for (int64_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

QString makeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString base = folder.isEmpty() ? testing_support::makeScratchFolder() : folder;
    const QString path = base + u'/' + name;
    return testing_support::writeFile(path, bytes) ? path : QString();
}

TreeToCheck* makeNode(const QString& path, uint64_t dataSize)
{
    auto* node = new TreeToCheck;
    node->info.ref.setPath(path);
    node->info.ref.valid = true;
    node->info.dataSize = dataSize;
    node->info.originalName = path.section(u'/', -1);
    return node;
}

TreeToCheck* makeWalkedNode(const QString& path)
{
    struct stat info {};
    // lstat describes a link itself, not its target. An item that cannot be examined still gets a
    // node, with size 0 and no device, inode or change time set here.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return makeNode(path, 0);
    TreeToCheck* node = makeNode(path, uint64_t(info.st_size));
    node->info.ref.device = info.st_dev;
    node->info.ref.inode = info.st_ino;
    node->info.changeTime = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return node;
}

RecordingDelegate::~RecordingDelegate()
{
    // As the result window does: each node leaves its group, the last one frees the counter.
    for (TreeToCheck* node : found) {
        leaveGroupCount(*node);
        releaseCRCsMemory(&node->crcs);
        releaseUnusedMemoryItem(&node->info);
        delete node;
    }
}

void RecordingDelegate::releaseUnusedMemoryItem(SearchItemInfo* item)
{
    ++releasedCount;
    item->originalName = QString();
    item->setName(QString());
    item->setExtension(QString());
    // Each pointer is set to null after its delete because the destructor calls this again for
    // found nodes, and details released earlier must not be freed twice.
    delete item->songInfo();
    item->setSongInfo(nullptr);
    delete item->appSuppInfo();
    item->setAppSuppInfo(nullptr);
    delete item->exifInfo();
    item->setExifInfo(nullptr);
}

namespace {
void* runBody(void* body)
{
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}
}  // namespace

bool runWithStack(size_t stackBytes, const std::function<void()>& body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    // Passing the address of body is enough because the join below keeps the caller waiting until
    // the thread has finished with it.
    const bool started = pthread_create(&thread, &attributes, runBody, const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

}  // namespace compare_support
