#include "actions/QVSVLinkTargets.h"

#include "actions/QVSVFileOps.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/plist.h"

#include <QDir>
#include <QMutex>
#include <QVariantList>
#include <QVariantMap>


namespace link_targets {

namespace {

QMutex listLock;

const QString kMasterKey = QStringLiteral("master");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");
const QString kLinksKey = QStringLiteral("links");

QVariantList readList()
{
    const std::optional<QVariant> value = pl::readPlistFile(listPath());
    return value && value->typeId() == QMetaType::QVariantList ? value->toList() : QVariantList();
}

void writeList(const QVariantList& list)
{
    const QString path = listPath();
    QDir().mkpath(actions::parentOf(path));
    if (!pl::writePlistFile(path, list))
        qWarning("The list of kept copies that links lead to could not be written");
}

QString masterOf(const QVariantMap& entry)
{
    return pl::decodeNativePath(entry.value(kMasterKey).toByteArray());
}

// The links of an entry still standing that still lead to its kept copy.
int standingLinks(const QVariantMap& entry)
{
    int count = 0;
    for (const QVariant& link : entry.value(kLinksKey).toList()) {
        const QByteArray native = link.toByteArray();
        struct stat linkStat {};
        struct stat target {};
        if (::lstat(native.constData(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)
            && ::stat(native.constData(), &target) == 0 && qint64(target.st_dev) == entry.value(kDeviceKey).toLongLong()
            && qint64(target.st_ino) == entry.value(kInodeKey).toLongLong())
            ++count;
    }
    return count;
}

}  // namespace

QString listPath()
{
    return pl::stateFolder() + QStringLiteral("/link-targets.plist");
}

void remember(const QString& masterPath, dev_t device, ino_t inode, const QString& linkPath)
{
    QMutexLocker locker(&listLock);
    QVariantList list = readList();
    // Kept copies none of whose links lead to them any more (put back, removed) are dropped on the way.
    list.removeIf([&](const QVariant& value) { return masterOf(value.toMap()) != masterPath && standingLinks(value.toMap()) == 0; });
    for (QVariant& value : list) {
        QVariantMap entry = value.toMap();
        if (masterOf(entry) != masterPath || entry.value(kDeviceKey).toLongLong() != qint64(device)
            || entry.value(kInodeKey).toLongLong() != qint64(inode))
            continue;
        QVariantList links = entry.value(kLinksKey).toList();
        const QByteArray link = pl::encodeNativePath(linkPath);
        if (!links.contains(link))
            links.append(link);
        entry.insert(kLinksKey, links);
        value = entry;
        writeList(list);
        return;
    }
    list.append(QVariantMap{{kMasterKey, pl::encodeNativePath(masterPath)},
                            {kDeviceKey, qint64(device)},
                            {kInodeKey, qint64(inode)},
                            {kLinksKey, QVariantList{pl::encodeNativePath(linkPath)}}});
    writeList(list);
}

QSet<QString> masterPaths()
{
    QMutexLocker locker(&listLock);
    QSet<QString> paths;
    for (const QVariant& value : readList())
        paths.insert(masterOf(value.toMap()));
    return paths;
}

int linksLeadingTo(const QString& path, const struct stat& st)
{
    QVariantList list;
    {
        QMutexLocker locker(&listLock);
        list = readList();
    }
    int count = 0;
    for (const QVariant& value : std::as_const(list)) {
        const QVariantMap entry = value.toMap();
        if (masterOf(entry) != path || entry.value(kDeviceKey).toLongLong() != qint64(st.st_dev)
            || entry.value(kInodeKey).toLongLong() != qint64(st.st_ino))
            continue;
        // Only the links still standing that still lead to this very item count.
        count += standingLinks(entry);
    }
    return count;
}

void forget(const QString& path)
{
    QMutexLocker locker(&listLock);
    QVariantList list = readList();
    const qsizetype before = list.size();
    list.removeIf([&](const QVariant& value) { return masterOf(value.toMap()) == path; });
    if (list.size() != before)
        writeList(list);
}

}  // namespace link_targets
