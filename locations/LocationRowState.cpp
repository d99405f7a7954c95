#include "locations/LocationRowState.h"

#include "core/files/QVFilesUtilities.h"
#include "locations/LocationPaths.h"
#include "platform/fileaccess.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

bool exists(const QString& nativePath)
{
    pl::noteFileAccess(pl::FileAccess::Status, pl::encodeNativePath(nativePath));
    return QFileInfo::exists(nativePath) || QFileInfo(nativePath).isSymLink();
}

QString appended(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

}  // namespace

QStringList LocationRowState::invisibleSystemItemNames()
{
    return QVFilesUtilities::sharedControl().invisibleSystemItems();
}

QStringList LocationRowState::visibleSystemItemNames()
{
    return QVFilesUtilities::sharedControl().visibleSystemItems();
}

bool LocationRowState::rootHasSystemItems(const QString& nativePath)
{
    // A Linux system root has no "System" folder: its own system folders ("usr" with "etc") mark it.
    return exists(appended(nativePath, kSystemFolderName))
        || (exists(appended(nativePath, QStringLiteral("usr"))) && exists(appended(nativePath, QStringLiteral("etc"))));
}

bool LocationRowState::initWithDict(const QVariantMap& dict)
{
    const QString input = location_paths::expandTilde(dict.value(kPathKey).toString());
    if (input.isEmpty())
        return false;
    path_ = location_paths::absoluteForm(input);
    // The system items are those of the location's own root, whatever its name looks like.
    falsePath_ = location_paths::nativePath(path_);
    name_ = dict.value(kNameKey).toString();
    isSmartFolder_ = dict.value(kIsSmartFolderKey).toBool();
    if (isSmartFolder_ && name_.endsWith(QLatin1Char('.') + kSmartFolderExtension))
        name_.chop(kSmartFolderExtension.size() + 1);
    isDisk_ = dict.value(kIsDiskKey).toBool();
    isLocked_ = dict.value(kIsLockedKey).toBool();
    filesCount_ = dict.value(kFilesCountKey).toUInt();
    foldersCount_ = dict.value(kFoldersCountKey).toUInt();
    totSize_ = dict.value(kTotSizeKey).toULongLong();
    totFreeSize_ = dict.value(kFreeSizeKey).toULongLong();
    const QVariant looked = dict.value(kHasSystemItemsKey);
    hasSystemItems_ = !isSmartFolder_ && (looked.isValid() ? looked.toBool() : rootHasSystemItems(falsePath_));
    return true;
}

void LocationRowState::setLocationCheckValue(int state)
{
    checkState_ = state;
    if (state == 0) {
        excludedItems_.clear();
        excludeSystem_ = false;
    }
}

QVariantMap LocationRowState::locationToSearch() const
{
    if (checkState_ != 1)
        return {};
    QVariantMap record;
    record.insert(kPathKey, path_);
    record.insert(kNameKey, name_);
    record.insert(kIsLockedKey, isLocked_);
    record.insert(kTotSizeKey, qulonglong(totSize_));
    record.insert(kFreeSizeKey, qulonglong(totFreeSize_));
    record.insert(kIsAppSupportKey, false);
    QVariantList excluded;
    for (const QString& item : excludedItems_)
        excluded.append(item);
    record.insert(kExcludedKey, excluded);
    record.insert(kIsDiskKey, isDisk_);
    record.insert(kIsSmartFolderKey, isSmartFolder_);
    return record;
}

void LocationRowState::setLocation(const QVariantMap& record, bool excludeSystem)
{
    if (hasSystemItems_ && excludeSystem)
        setExcludeSysItems();
    checkState_ = 1;
    if (!record.contains(kExcludedKey) && !excludeSystem)
        return;
    const QVariantList excluded = record.value(kExcludedKey).toList();
    if (!excludeSystem) {
        excludedItems_.clear();
        for (const QVariant& item : excluded)
            excludedItems_.append(item.toString());
        return;
    }
    for (const QVariant& item : excluded) {
        const QString expanded = location_paths::expandTilde(item.toString());
        if (exists(location_paths::nativePath(expanded)) && !excludedItems_.contains(expanded))
            excludedItems_.append(expanded);
    }
}

void LocationRowState::addSystemItems(bool add)
{
    excludeSystem_ = add;
    const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    auto apply = [&](const QStringList& names, bool needsCatalogInfo) {
        for (const QString& name : names) {
            QString item = appended(falsePath_, name);
            if (!exists(item))
                continue;
            // On this system the users' folders are below a system item ("home"): those are never system items.
            if (add && location_paths::liesInside(QDir::homePath(), item))
                continue;
            if (!add) {
                excludedItems_.removeAll(item);
                continue;
            }
            if (excludedItems_.contains(item))
                continue;
            if (needsCatalogInfo) {
                QString checked = item;
                files.itemInfo(pl::kFSCatInfoFinderInfo, &checked);
                if (checked.isNull())
                    continue;
            }
            excludedItems_.append(item);
        }
    };
    apply(invisibleSystemItemNames(), true);
    apply(visibleSystemItemNames(), false);
}

void LocationRowState::setExcludeSysItems()
{
    addSystemItems(true);
}

void LocationRowState::excludeItem(const QString& nativeItemPath)
{
    if (!nativeItemPath.isEmpty() && !excludedItems_.contains(nativeItemPath))
        excludedItems_.append(nativeItemPath);
}

bool LocationRowState::isTheLocation(const QString& path) const
{
    return location_paths::absoluteForm(path) == path_;
}

void LocationRowState::restoreExcluded(const QString& excludedPath)
{
    if (!isTheLocation(excludedPath))
        excludedItems_.removeAll(excludedPath);
    excludeSystem_ = false;
}

void LocationRowState::restoreAllExcluded()
{
    excludedItems_.clear();
    excludeSystem_ = false;
}

QList<LocationRowState::MenuEntry> LocationRowState::exclusionMenuEntries(bool showInvisibles)
{
    std::sort(excludedItems_.begin(), excludedItems_.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    QList<MenuEntry> entries;
    for (const QString& item : std::as_const(excludedItems_)) {
        const bool invisible = files.itemIsInvisible(item);
        if (invisible && !showInvisibles)
            continue;
        entries.append({item, invisible, !isTheLocation(item)});
    }
    return entries;
}
