/*
 * Keeps which criteria views are shown and in what order. fromPreference fills six entries, with
 * tag t at index t; append, replace and remove change them, and toPreference gives back the form
 * to store. The display order lies in the positions alone, counted from 1, and the entries are
 * never reordered. The position of a view that is not installed has no effect on what is shown.
 */
#include "criteria_panes/CriteriaViewsList.h"

#include <QVariantMap>
#include <algorithm>

QList<CriteriaViewEntry> CriteriaViewsList::defaultEntries()
{
    QList<CriteriaViewEntry> entries;
    // Tags 0 and 1 start installed at positions 1 and 2; tags 2 to 5 start unplaced.
    for (int tag = 0; tag < 6; ++tag)
        entries.append({tag < 2, tag < 2 ? tag + 1 : kNotPlacedPosition, tag, {}});
    return entries;
}

QVariantList CriteriaViewsList::defaultPreference()
{
    CriteriaViewsList list;
    list.entries_ = defaultEntries();
    QVariantList stored;
    for (const CriteriaViewEntry& e : list.entries_)
        stored.append(QVariantMap{{kIsInstalledKey, e.installed}, {kViewPositionKey, e.position}, {kViewTagKey, e.tag}});
    return stored;
}

// A value that gives fewer than six items, an unset preference included, is replaced whole by the
// defaults. Otherwise the tag comes from the index and the stored one is ignored, which keeps
// every entry at the index of its tag; items after the sixth are not read.
CriteriaViewsList CriteriaViewsList::fromPreference(const QVariant& stored, bool* replaced)
{
    CriteriaViewsList list;
    const QVariantList items = stored.toList();
    if (replaced)
        *replaced = items.size() < 6;
    if (items.size() < 6) {
        list.entries_ = defaultEntries();
        return list;
    }
    for (int tag = 0; tag < 6; ++tag) {
        const QVariantMap item = items[tag].toMap();
        CriteriaViewEntry e;
        e.installed = item.value(kIsInstalledKey).toBool();
        e.position = item.value(kViewPositionKey, kNotPlacedPosition).toInt();
        e.tag = tag;
        e.name = item.value(kViewNameKey).toString();
        list.entries_.append(e);
    }
    return list;
}

QVariantList CriteriaViewsList::toPreference() const
{
    QVariantList stored;
    for (const CriteriaViewEntry& e : entries_)
        stored.append(QVariantMap{{kIsInstalledKey, e.installed},
                                  {kViewPositionKey, e.position},
                                  {kViewTagKey, e.tag},
                                  {kViewNameKey, e.name}});
    return stored;
}

void CriteriaViewsList::setName(int tag, const QString& name)
{
    if (CriteriaViewEntry* e = entry(tag))
        e->name = name;
}

QList<int> CriteriaViewsList::shownTagsInOrder() const
{
    QList<CriteriaViewEntry> sorted = entries_;
    // Sorts a copy, since entries_ must stay indexed by tag. The sort is stable, so of two equal
    // positions the lower tag comes first.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CriteriaViewEntry& a, const CriteriaViewEntry& b) { return a.position < b.position; });
    QList<int> tags;
    for (const CriteriaViewEntry& e : sorted)
        if (e.installed)
            tags.append(e.tag);
    return tags;
}

int CriteriaViewsList::installedViewsCount() const
{
    return int(std::count_if(entries_.begin(), entries_.end(), [](const CriteriaViewEntry& e) { return e.installed; }));
}

bool CriteriaViewsList::moreThanOneViewIsInstalled() const { return installedViewsCount() > 1; }

bool CriteriaViewsList::isInstalled(int tag) const
{
    return tag >= 0 && tag < entries_.size() && entries_[tag].installed;
}

// Removing needs a second installed view, so the last one stays; the other operations need a view
// that is not installed yet. append, replace and remove do not ask this themselves, so a caller
// has to ask before them.
bool CriteriaViewsList::canApply(CriteriaViewOperation operation, int tag, bool basicMode, bool strategyShown) const
{
    if (basicMode || strategyShown || tag < 0 || tag >= entries_.size())
        return false;
    if (operation == CriteriaViewOperation::Remove)
        return isInstalled(tag) && moreThanOneViewIsInstalled();
    return !isInstalled(tag);
}

CriteriaViewEntry* CriteriaViewsList::entry(int tag)
{
    return tag >= 0 && tag < entries_.size() ? &entries_[tag] : nullptr;
}

bool CriteriaViewsList::append(int tag)
{
    CriteriaViewEntry* e = entry(tag);
    if (!e)
        return false;
    e->installed = true;
    // Counted after the view is marked installed, so the count includes it: with two views shown,
    // a new one gets position 3.
    e->position = installedViewsCount();
    return true;
}

bool CriteriaViewsList::replace(int tag)
{
    CriteriaViewEntry* e = entry(tag);
    if (!e)
        return false;
    // The others keep their old positions, which shownTagsInOrder passes over and append
    // overwrites.
    for (CriteriaViewEntry& other : entries_)
        other.installed = false;
    e->installed = true;
    e->position = 1;
    return true;
}

bool CriteriaViewsList::remove(int tag)
{
    CriteriaViewEntry* e = entry(tag);
    if (!e)
        return false;
    e->installed = false;
    // Needs the old position, so that is reset only afterwards. With views at 1, 2 and 3, removing
    // the first moves the others to 1 and 2, and append can go on using the count.
    updateViewPositionGreaterThan(e->position);
    e->position = kNotPlacedPosition;
    return true;
}

void CriteriaViewsList::updateViewPositionGreaterThan(int position)
{
    // kNotPlacedPosition is a marker, not a place, and counting it down would make an unplaced
    // view look placed.
    for (CriteriaViewEntry& e : entries_)
        if (e.position > position && e.position < kNotPlacedPosition)
            --e.position;
}

// A tag outside 0 to 5 gets the Files_24 image, not an empty name.
QString imageNameFromTag(int tag)
{
    static const QStringList& names = *new QStringList{QStringLiteral("Common_24"),        QStringLiteral("Files_24"),
                                      QStringLiteral("Miscellaneous_24"), QStringLiteral("Music_24"),
                                      QStringLiteral("Photo_24"),         QStringLiteral("Special_24")};
    return tag >= 0 && tag < names.size() ? names[tag] : names[1];
}
