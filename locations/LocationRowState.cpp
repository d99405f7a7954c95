/*
 * Keeps the state of one location row, from its input record to the record used for searching.
 * initWithDict comes first: it takes the answer about system items from its input, waits for
 * takeLook to bring it, or calls lookInto itself. The check and exclusion methods then edit one
 * shared list, which setLocation fills and locationToSearch writes out. System items go into that
 * same list, so nothing there tells them from items excluded by hand.
 */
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
    // QFileInfo::exists follows links and is false for one whose target is gone; the second test
    // still counts such a link as present.
    return QFileInfo::exists(nativePath) || QFileInfo(nativePath).isSymLink();
}

QString appended(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

QStringList stringsOf(const QVariant& value)
{
    QStringList strings;
    for (const QVariant& item : value.toList())
        strings.append(item.toString());
    return strings;
}

// The system items that exist at the top of root, invisible ones first; an invisible one counts only
// when its catalog information can be read.
QStringList existingSystemItems(const QString& root)
{
    const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    QStringList items;
    auto collect = [&](const QStringList& names, bool needsCatalogInfo) {
        for (const QString& name : names) {
            const QString item = appended(root, name);
            if (items.contains(item) || !exists(item))
                continue;
            if (needsCatalogInfo) {
                // itemInfo gets a copy because a null string afterwards is read as no catalog
                // information; item itself stays usable.
                QString checked = item;
                files.itemInfo(pl::kFSCatInfoFinderInfo, &checked);
                if (checked.isNull())
                    continue;
            }
            items.append(item);
        }
    };
    collect(LocationRowState::invisibleSystemItemNames(), true);
    collect(LocationRowState::visibleSystemItemNames(), false);
    return items;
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

bool LocationRowState::itemExists(const QString& nativePath)
{
    return exists(nativePath);
}

bool LocationRowState::rootHasSystemItems(const QString& nativePath)
{
    // A Linux system root has no "System" folder: its own system folders ("usr" with "etc") mark it.
    return exists(appended(nativePath, kSystemFolderName))
        || (exists(appended(nativePath, QStringLiteral("usr"))) && exists(appended(nativePath, QStringLiteral("etc"))));
}

// Without a path the record is left as it came, a pending mark included. A smart folder is
// answered "no system items" without file access, and names are gathered only when the root bears
// the marks of a system.
void LocationRowState::lookInto(QVariantMap& record)
{
    const QString found = record.value(kPathKey).toString();
    if (found.isEmpty())
        return;
    QVariantList items;
    bool has = false;
    if (!record.value(kIsSmartFolderKey).toBool()) {
        const QString root = location_paths::nativePath(location_paths::absoluteForm(location_paths::expandTilde(found)));
        has = rootHasSystemItems(root);
        if (has) {
            for (const QString& item : existingSystemItems(root))
                items.append(item);
        }
    }
    record.insert(kHasSystemItemsKey, has);
    record.insert(kSystemItemsKey, items);
    record.remove(kLookPendingKey);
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
    // "Mail.savedSearch" loses 12 characters, the 11 of the extension and the dot, leaving "Mail".
    if (isSmartFolder_ && name_.endsWith(QLatin1Char('.') + kSmartFolderExtension))
        name_.chop(kSmartFolderExtension.size() + 1);
    isDisk_ = dict.value(kIsDiskKey).toBool();
    isLocked_ = dict.value(kIsLockedKey).toBool();
    filesCount_ = dict.value(kFilesCountKey).toUInt();
    foldersCount_ = dict.value(kFoldersCountKey).toUInt();
    totSize_ = dict.value(kTotSizeKey).toULongLong();
    totFreeSize_ = dict.value(kFreeSizeKey).toULongLong();
    lookPending_ = false;
    hasSystemItems_ = false;
    systemItems_.clear();
    if (isSmartFolder_)
        return true;
    // An answer in the record wins over a pending mark. Only when both are absent does the look
    // run here, holding up the calling thread.
    if (dict.contains(kHasSystemItemsKey)) {
        hasSystemItems_ = dict.value(kHasSystemItemsKey).toBool();
        systemItems_ = stringsOf(dict.value(kSystemItemsKey));
    } else if (dict.value(kLookPendingKey).toBool()) {
        lookPending_ = true;
    } else {
        QVariantMap looked{{kPathKey, path_}};
        lookInto(looked);
        hasSystemItems_ = looked.value(kHasSystemItemsKey).toBool();
        systemItems_ = stringsOf(looked.value(kSystemItemsKey));
    }
    return true;
}

void LocationRowState::takeLook(const QVariantMap& looked)
{
    // An answer for a row that is not waiting, such as a second one, is dropped and cannot replace
    // the items already held.
    if (!lookPending_)
        return;
    lookPending_ = false;
    hasSystemItems_ = !isSmartFolder_ && looked.value(kHasSystemItemsKey).toBool();
    systemItems_ = hasSystemItems_ ? stringsOf(looked.value(kSystemItemsKey)) : QStringList();
    // The wish set by setLocation is used up by this answer, whatever it says, and takes effect
    // only if the row is still checked.
    const bool exclude = excludeSystemWhenLooked_;
    excludeSystemWhenLooked_ = false;
    if (exclude && hasSystemItems_ && checkState_ == 1)
        setExcludeSysItems();
}

void LocationRowState::setLocationCheckValue(int state)
{
    checkState_ = state;
    // The pending wish is cleared too, or a late look could exclude system items in a row unticked
    // and ticked again meanwhile. Other states leave the exclusions alone.
    if (state == 0) {
        excludedItems_.clear();
        excludeSystem_ = false;
        excludeSystemWhenLooked_ = false;
    }
}

QVariantMap LocationRowState::locationToSearch() const
{
    // Any state but 1 counts as unchecked here.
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

// With excludeSystem the saved exclusions are merged in after the system items; without it they
// replace the list, with no test that they exist. Starting from an empty list, system items "/usr"
// and "/etc" with saved "/usr" and "/srv/a" give "/usr", "/etc", "/srv/a", provided "/srv/a"
// exists.
void LocationRowState::setLocation(const QVariantMap& record, bool excludeSystem)
{
    if (hasSystemItems_ && excludeSystem)
        setExcludeSysItems();
    else if (lookPending_ && excludeSystem)
        excludeSystemWhenLooked_ = true;  // taken when the look answers
    checkState_ = 1;
    // A record that says nothing of exclusions keeps those the row has, whereas an empty list
    // clears them below.
    if (!record.contains(kExcludedKey) && !excludeSystem)
        return;
    const QVariantList excluded = record.value(kExcludedKey).toList();
    if (!excludeSystem) {
        excludedItems_.clear();
        for (const QVariant& item : excluded)
            excludedItems_.append(item.toString());
        return;
    }
    const bool checked = record.value(kExcludedCheckedKey).toBool();
    for (const QVariant& item : excluded) {
        const QString expanded = location_paths::expandTilde(item.toString());
        if ((checked || exists(location_paths::nativePath(expanded))) && !excludedItems_.contains(expanded))
            excludedItems_.append(expanded);
    }
}

void LocationRowState::addSystemItems(bool add)
{
    // The items the look found: ticking never looks into the location again.
    excludeSystem_ = add;
    // Removal goes by path, so a system item excluded by hand goes too. When adding, a home folder
    // of "/home/u" keeps "/home" out of the exclusions.
    for (const QString& item : std::as_const(systemItems_)) {
        if (!add) {
            excludedItems_.removeAll(item);
            continue;
        }
        // On this system the users' folders are below a system item ("home"): those are never system items.
        if (location_paths::liesInside(QDir::homePath(), item) || excludedItems_.contains(item))
            continue;
        excludedItems_.append(item);
    }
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

// The path is matched as text, so it must be spelled as the list holds it. The choice goes off
// even when nothing is removed, while the remaining system items stay excluded.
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
    // This sorts the row's own list, not a copy, so a record written afterwards has the same
    // order.
    std::sort(excludedItems_.begin(), excludedItems_.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QList<MenuEntry> entries;
    for (const QString& item : std::as_const(excludedItems_)) {
        // Told from the name: the menu opens without a look into the location.
        const bool invisible = item.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.'));
        // Only the last component counts: "/usr/.cache" is invisible, "/srv/.x/y" is not.
        if (invisible && !showInvisibles)
            continue;
        // The location's own entry is listed but disabled, in step with restoreExcluded, which
        // does not take it out.
        entries.append({item, invisible, !isTheLocation(item)});
    }
    return entries;
}
