#include "engine/compare/DuplicateTree.h"

#include "engine/cache/ContentCache.h"
#include "engine/criteria/QVSVSearchCriteria.h"
#include "platform/catalog.h"
#include "platform/fileaccess.h"
#include "platform/system.h"
#include "platform/volumetraits.h"

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

uint64_t widened(int64_t value) { return uint64_t(value); }

// The integer at the start of a text, as a year field holds it ("2004", " 1999 remastered"); 0 when none.
int32_t leadingInteger(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    int64_t value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > INT32_MAX)
            return negative ? INT32_MIN : INT32_MAX;
    }
    return int32_t(negative ? -value : value);
}

}  // namespace

bool stillAsWalked(SearchItemInfo& walked)
{
    if (walked.isSeenUnchanged)
        return true;
    // One status call on the search thread, without the folder opened first: this runs for every item
    // that meets a copy.
    const QByteArray native = walked.ref.nativePath.toByteArray();
    pl::noteFileAccess(pl::FileAccess::Status, native);
    struct statx now {};
    constexpr unsigned kMask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_CTIME;
    bool same = ::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &now) == 0;
    if (!same && errno == ENAMETOOLONG) {
        pl::CatalogInfo info;
        same = pl::getCatalogInfo(walked.ref, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoVolume | pl::kFSCatInfoNodeID
                                                  | pl::kFSCatInfoDataSizes | pl::kFSCatInfoAttrMod,
                                  &info)
               == pl::kNoErr;
        now.stx_dev_major = major(dev_t(info.volume));
        now.stx_dev_minor = minor(dev_t(info.volume));
        now.stx_ino = info.nodeID;
        now.stx_size = info.dataLogicalSize;
        now.stx_ctime = {info.attributeModDate.seconds, info.attributeModDate.nanoseconds, 0};
    }
    // Where the volume numbers its items anew (after the kernel forgot them, or at every lookup), the
    // place, kind, size and change time tell the item.
    if (same && walked.ref.inode != 0 && pl::inodeNumbersLastAt(walked.ref.path()))
        same = uint64_t(now.stx_ino) == uint64_t(walked.ref.inode)
               && makedev(now.stx_dev_major, now.stx_dev_minor) == walked.ref.device;
    if (same && !walked.isMail && (now.stx_mask & STATX_TYPE))
        same = S_ISDIR(now.stx_mode) == bool(walked.isDirectory);
    if (same && !walked.isMail)
        same = now.stx_size == walked.dataSize;
    if (same && walked.changeTime != 0)
        same = int64_t(now.stx_ctime.tv_sec) * 1000000000 + int64_t(now.stx_ctime.tv_nsec) == walked.changeTime;
    if (!same) {
        pl::systemLog(QStringLiteral("compareForSameSize: changed while it was compared, so compared with nothing: ")
                      + walked.ref.path());
        return false;
    }
    walked.isSeenUnchanged = 1;
    return true;
}

DuplicateTree::DuplicateTree(const QVSVSearchCriteria& criteria, DuplicateTreeDelegate& delegate)
    : criteria_(criteria), delegate_(delegate)
{
    isSameSearch_ = criteria.isSameSearch();
    isUniqueSearch_ = !isSameSearch_ && criteria.isUniqueSearch();
    onlySameDuration_ = criteria.isOnlySameDuration();
    sizeIsTheOnlyKey_ = sizeIsTheOnlyKey();
    if (criteria.isCompareContent)
        crc32_ = std::make_unique<QVCrc32>();
}

DuplicateTree::~DuplicateTree() = default;

int16_t DuplicateTree::compareForSameString(const QString& first, const QString& second)
{
    if (first.isNull() || second.isNull())
        return -2;
    const int order = QString::compare(second, first, Qt::CaseInsensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int16_t DuplicateTree::compareForSameNumber(uint64_t first, uint64_t second)
{
    if (first == second)
        return 0;
    return first > second ? -1 : 1;
}

// Equal values are equal at any tolerance, 0 included; others when they differ by less than it.
// Outside it the order is the values' own, so the answer never depends on which one is the node's.
int16_t DuplicateTree::compareSameTimeDuration(int32_t first, int32_t second) const
{
    const int64_t tolerance = criteria_.durationTolerance;
    if (first == second || (int64_t(first) + tolerance > second && int64_t(first) - tolerance < second))
        return 0;
    return first > second ? -1 : 1;
}

int16_t DuplicateTree::compareSameLocationTaken(double first, double second) const
{
    const double tolerance = criteria_.locationTolerance;
    if (first == second || (first + tolerance > second && first - tolerance < second))
        return 0;
    return first > second ? -1 : 1;
}

int16_t DuplicateTree::compareForSameUnique(TreeToCheck* first, TreeToCheck* second)
{
    const QVSVSearchCriteria& c = criteria_;
    const SearchItemInfo& t = first->info;
    const SearchItemInfo& n = second->info;
    bool keyed = false;
    int16_t r = 0;

    if (c.isSameName || c.isUniqueName) {
        keyed = true;
        if ((r = compareForSameString(t.name(), n.name())))
            return r;
    }
    if (c.isSameModified || c.isUniqueModified) {
        keyed = true;
        if ((r = compareForSameNumber(t.dateMod, n.dateMod)))
            return r;
    }
    if (c.isSameCreated || c.isUniqueCreated) {
        keyed = true;
        if ((r = compareForSameNumber(t.dateCreated, n.dateCreated)))
            return r;
    }
    if (c.isSameType || c.isUniqueType) {
        keyed = true;
        if (n.fInfo().fileType == 0) {
            // Without a type code the extension decides, when it is a key too.
            if (!(c.isSameExtension || c.isUniqueExtension))
                return -2;
        } else if ((r = compareForSameNumber(t.fInfo().fileType, n.fInfo().fileType))) {
            return r;
        }
    }
    if (c.isSameCreator || c.isUniqueCreator) {
        keyed = true;
        if (n.fInfo().fileCreator == 0)
            return -2;
        if ((r = compareForSameNumber(t.fInfo().fileCreator, n.fInfo().fileCreator)))
            return r;
    }
    const bool musicKey = c.isSameYear || c.isUniqueYear || c.isSongNameSame || c.isSongNameUnique || c.isSameArtist
                          || c.isUniqueArtist || c.isSameAlbum || c.isUniqueAlbum || c.isSameGenre || c.isUniqueGenre;
    if (musicKey && (!t.songInfo() || !n.songInfo()) && (c.isSameYear || c.isUniqueYear))
        return -2;
    if (c.isSameYear || c.isUniqueYear) {
        keyed = true;
        if ((r = compareForSameNumber(widened(leadingInteger(t.songInfo()->year)),
                                      widened(leadingInteger(n.songInfo()->year)))))
            return r;
    }
    if (c.isSameExtension || c.isUniqueExtension) {
        keyed = true;
        if ((r = compareForSameString(t.extension(), n.extension())))
            return r;
    }
    if (musicKey && (!t.songInfo() || !n.songInfo()))
        return -2;
    if (c.isSongNameSame || c.isSongNameUnique) {
        keyed = true;
        if ((r = compareForSameString(t.songInfo()->songName, n.songInfo()->songName)))
            return r;
    }
    if (c.isSameArtist || c.isUniqueArtist) {
        keyed = true;
        if ((r = compareForSameString(t.songInfo()->artist, n.songInfo()->artist)))
            return r;
    }
    if (c.isSameAlbum || c.isUniqueAlbum) {
        keyed = true;
        if ((r = compareForSameString(t.songInfo()->album, n.songInfo()->album)))
            return r;
    }
    if (c.isSameGenre || c.isUniqueGenre) {
        keyed = true;
        if ((r = compareForSameString(t.songInfo()->genre, n.songInfo()->genre)))
            return r;
    }
    if ((c.isSameDuration || c.isUniqueDuration) && delegate_.isOnlyDuration()) {
        keyed = true;
        if (!t.songInfo() || !n.songInfo())
            return -2;
        if ((r = compareSameTimeDuration(t.songInfo()->duration, n.songInfo()->duration)))
            return r;
    }
    const bool photoKey = c.isSameDateTaken || c.isUniqueDateTaken || c.isSameLocationTaken
                          || c.isUniqueLocationTaken || c.isSamePixelsSize || c.isUniquePixelsSize
                          || c.isSameCameraModel || c.isUniqueCameraModel || c.isSameLookAlike;
    if (photoKey && (!t.exifInfo() || !n.exifInfo()))
        return -2;
    if (c.isSameDateTaken || c.isUniqueDateTaken) {
        keyed = true;
        if (n.exifInfo()->dateTaken == 0)
            return -2;
        if ((r = compareForSameNumber(t.exifInfo()->dateTaken, n.exifInfo()->dateTaken)))
            return r;
        if ((r = compareForSameNumber(widened(t.exifInfo()->subsecond), widened(n.exifInfo()->subsecond))))
            return r;
    }
    if (c.isSameLocationTaken || c.isUniqueLocationTaken) {
        keyed = true;
        if ((r = compareForSameString(t.exifInfo()->latitudeRef, n.exifInfo()->latitudeRef)))
            return r;
        if ((r = compareForSameString(t.exifInfo()->longitudeRef, n.exifInfo()->longitudeRef)))
            return r;
        if ((r = compareSameLocationTaken(t.exifInfo()->latitude, n.exifInfo()->latitude)))
            return r;
        if ((r = compareSameLocationTaken(t.exifInfo()->longitude, n.exifInfo()->longitude)))
            return r;
    }
    if (c.isSamePixelsSize || c.isUniquePixelsSize) {
        keyed = true;
        // With neither side chosen the key does not order the items.
        if (c.isSameWidthPixelsSize
            && (r = compareForSameNumber(widened(t.exifInfo()->pixelWidth), widened(n.exifInfo()->pixelWidth))))
            return r;
        if (c.isSameHeightPixelsSize
            && (r = compareForSameNumber(widened(t.exifInfo()->pixelHeight), widened(n.exifInfo()->pixelHeight))))
            return r;
    }
    if (c.isSameCameraModel || c.isUniqueCameraModel) {
        keyed = true;
        if ((r = compareForSameString(t.exifInfo()->camera, n.exifInfo()->camera)))
            return r;
    }
    // Look-alikes are told apart by their fingerprints once every picture is in: here they are all alike.
    keyed |= c.isSameLookAlike;
    if (c.isSameSize || c.isUniqueSize)
        return compareForSameSize(first, second);
    return keyed ? 0 : -2;
}

int16_t DuplicateTree::compareForSameSize(TreeToCheck* first, TreeToCheck* nodeTwo)
{
    const QVSVSearchCriteria& c = criteria_;
    const SearchItemInfo& t = first->info;
    const SearchItemInfo& n = nodeTwo->info;

    uint64_t dataOne = t.dataSize, dataTwo = n.dataSize;
    uint32_t messageSizeOne = 0, messageSizeTwo = 0;
    int16_t charsOne = 0, charsTwo = 0;
    if (t.isMail && n.isMail) {
        messageSizeOne = t.appSuppInfo() ? t.appSuppInfo()->messageSize : 0;
        messageSizeTwo = n.appSuppInfo() ? n.appSuppInfo()->messageSize : 0;
        charsOne = t.appSuppInfo() ? int16_t(t.appSuppInfo()->messageCharsCount) : 0;
        charsTwo = n.appSuppInfo() ? int16_t(n.appSuppInfo()->messageCharsCount) : 0;
        dataOne = messageSizeOne;
        dataTwo = messageSizeTwo;
    }

    int16_t r;
    if (c.isSameDataSize && c.isSameResourceSize)
        r = compareForSameNumber(dataOne + t.resSize(), dataTwo + n.resSize());
    else if (c.isSameDataSize)
        r = compareForSameNumber(dataOne, dataTwo);
    else if (c.isSameResourceSize)
        r = compareForSameNumber(t.resSize(), n.resSize());
    else
        r = -2;

    if (!c.isCompareContent || r != 0)
        return r;
    if (t.isPackage && n.isPackage) {
        if (t.ref.nativePath.isEmpty() || n.ref.nativePath.isEmpty())
            return -2;
        return contentsEqualAtPath(t.ref.nativePath.toByteArray(), n.ref.nativePath.toByteArray()) ? 0 : 1;
    }
    if (!crc32_)
        crc32_ = std::make_unique<QVCrc32>();
    // The walked lengths of mail messages are their message sizes, checked by the comparison itself.
    const bool messages = messageSizeOne != 0 && messageSizeTwo != 0;
    r = crc32_->compareContentOfFile(t.ref, n.ref, c.isDataContent, c.isResourceContent, messageSizeOne,
                                     messageSizeTwo, charsOne, charsTwo, &first->crcs, &nodeTwo->crcs,
                                     messages ? QVCrc32::kLengthUnknown : t.dataSize,
                                     messages ? QVCrc32::kLengthUnknown : n.dataSize, t.isResourceKnownEmpty,
                                     n.isResourceKnownEmpty);
    if (r == 0 && !stillAsWalked(nodeTwo->info)) {
        r = -2;  // set apart, as an item that cannot be read
    } else if (r == 0 && !stillAsWalked(first->info)) {
        QVCrc32::markChanged(&first->crcs);
        r = -1;  // as an item of the tree that cannot be read any more
    }
    if (r == 0) {
        if (contentCache_)
            contentCache_->learn(nodeTwo->info, nodeTwo->crcs);
        releaseCRCsMemory(&nodeTwo->crcs);  // an equal newcomer does not stay in the tree
    }
    QVCrc32::holdInline(&first->crcs);
    QVCrc32::holdInline(&nodeTwo->crcs);
    return r;
}

namespace {

// A pass through a large tree waits on memory at each node: both children are asked for before the
// comparison with their parent, so that the one it goes on to is on its way already. What a pass reads
// of a node lies in its first 52 bytes (TreeToCheck.h), in one or two cache lines.
void prefetchChildren(const TreeToCheck* node)
{
    for (const TreeToCheck* child : {node->left, node->right}) {
        if (child) {
            __builtin_prefetch(child);
            __builtin_prefetch(reinterpret_cast<const char*>(child) + 48);
        }
    }
}

}  // namespace

int16_t DuplicateTree::answerFor(TreeToCheck* treeNode, TreeToCheck* node)
{
    int16_t r = compareForSameUnique(treeNode, node);
    if (r == 0 && criteria_.isNestedEmptied)
        r = delegate_.folderAlreadyExists(treeNode, node);
    return r;
}

void DuplicateTree::dropNode(TreeToCheck* node)
{
    releaseCRCsMemory(&node->crcs);
    delegate_.releaseUnusedMemoryItem(&node->info);
    delete node;
    if (isUniqueSearch_)
        delegate_.notDupesDidIncrease();
}

void DuplicateTree::releaseNode(TreeToCheck* node)
{
    releaseCRCsMemory(&node->crcs);
    delegate_.releaseUnusedMemoryItem(&node->info);
    delete node;
}

namespace {

// The same file met again, at its own path or through another path to the same entry (a folder mounted
// twice); hard links are two entries and stay two items.
bool sameEntryMetAgain(const SearchItemInfo& one, const SearchItemInfo& two)
{
    if (one.ref.device != two.ref.device || one.ref.inode != two.ref.inode)
        return false;
    if (one.ref.nativePath == two.ref.nativePath)
        return true;
    return one.ref.valid && two.ref.valid && pl::sameDirectoryEntry(one.ref, two.ref);
}

}  // namespace

bool DuplicateTree::rememberGroupedFile(const TreeToCheck* node)
{
    if (criteria_.isNestedEmptied)
        return groupedFiles_.insertCopy(node->info.ref);
    return groupedFiles_.insert(&node->info.ref);
}

void DuplicateTree::joinGroup(TreeToCheck* treeNode, TreeToCheck* node)
{
    // The same file met again is neither its own duplicate nor a second member of its group.
    if (sameEntryMetAgain(treeNode->info, node->info)) {
        releaseNode(node);
        return;
    }
    if (isSameSearch_) {
        if (!treeNode->grouped)
            rememberGroupedFile(treeNode);
        if (!rememberGroupedFile(node)) {
            releaseNode(node);
            return;
        }
    }
    if (!treeNode->grouped) {
        treeNode->groupId = delegate_.nextGroupId();
        treeNode->grouped = 1;
        if (isSameSearch_) {
            treeNode->groupCount = new (std::nothrow) GroupCounter{1};
            if (!treeNode->groupCount)
                pl::beep();
            delegate_.itemsFoundDidIncrease();
        } else if (isUniqueSearch_) {
            delegate_.notDupesDidIncrease();
        }
    }
    if (isUniqueSearch_) {
        dropNode(node);
        return;
    }
    if (!criteria_.isNestedEmptied)
        delegate_.itemsFoundDidIncrease();
    node->groupId = treeNode->groupId;
    if (treeNode->groupCount) {
        ++treeNode->groupCount->members;
        node->groupCount = treeNode->groupCount;
    }
    releaseCRCsMemory(&node->crcs);
    delegate_.processFoundItem(node);
}

void DuplicateTree::addNode(TreeToCheck* node, TreeToCheck** slot)
{
    if (!node || !slot)
        return;
    QVCrc32::holdInline(&node->crcs);  // sums read ahead, kept by the node from now on
    // The first pass of a search whose only key is the song duration: every song is a candidate until
    // the durations are known. A same search gathers them in one provisional group; a unique search
    // hands each one on at once, since a group would leave only its first member.
    const bool provisional = onlySameDuration_ && !delegate_.isOnlyDuration();
    if (provisional && isUniqueSearch_) {
        delegate_.processFoundItem(node);
        return;
    }
    if (!*slot)
        treeFromIndex_ = false;
    if (!provisional && sizeIndexEnabled_ && addNodeThroughIndex(node, slot))
        return;
    if (slot == indexedSlot_ && !indexBroken_ && *slot) {
        // A node placed without the index: the index no longer describes this tree.
        indexBroken_ = true;
        resetIndex();
    }

    // A tree the index began keeps its shape: its nodes carry no balance.
    const bool balanced = !provisional && !treeFromIndex_ && balancingApplies();
    path_.clear();
    node->balance = 0;
    for (;;) {
        TreeToCheck* treeNode = *slot;
        if (!treeNode) {
            *slot = node;
            if (balanced)
                rebalanceAfterInsertion();
            return;
        }
        const int16_t r = provisional ? 0 : answerFor(treeNode, node);
        if (r == -2) {
            dropNode(node);
            return;
        }
        if (r == 0) {
            joinGroup(treeNode, node);
            return;
        }
        if (balanced)
            path_.emplace_back(slot, int8_t(r == 1 ? -1 : 1));
        slot = r == 1 ? &treeNode->left : &treeNode->right;
    }
}

bool DuplicateTree::balancingApplies() const
{
    const QVSVSearchCriteria& c = criteria_;
    if (!balancingEnabled_ || onlySameDuration_ || c.isNestedEmptied)
        return false;
    const bool tolerance = ((c.isSameDuration || c.isUniqueDuration) && delegate_.isOnlyDuration())
                           || c.isSameLocationTaken || c.isUniqueLocationTaken;
    return !tolerance;
}

namespace {

// The subtree at *slot leans two levels to the right (side 1) or left (side -1) after an insertion below
// it: one or two rotations make it balanced again, as high as it was before the insertion.
void rotate(TreeToCheck** slot, int8_t side)
{
    TreeToCheck* x = *slot;
    if (side > 0) {
        TreeToCheck* y = x->right;
        if (y->balance >= 0) {
            x->right = y->left;
            y->left = x;
            *slot = y;
            x->balance = 0;
            y->balance = 0;
            return;
        }
        TreeToCheck* z = y->left;
        y->left = z->right;
        z->right = y;
        x->right = z->left;
        z->left = x;
        *slot = z;
        x->balance = z->balance == 1 ? -1 : 0;
        y->balance = z->balance == -1 ? 1 : 0;
        z->balance = 0;
        return;
    }
    TreeToCheck* y = x->left;
    if (y->balance <= 0) {
        x->left = y->right;
        y->right = x;
        *slot = y;
        x->balance = 0;
        y->balance = 0;
        return;
    }
    TreeToCheck* z = y->right;
    y->right = z->left;
    z->left = y;
    x->left = z->right;
    z->right = x;
    *slot = z;
    x->balance = z->balance == -1 ? 1 : 0;
    y->balance = z->balance == 1 ? -1 : 0;
    z->balance = 0;
}

}  // namespace

void DuplicateTree::rebalanceAfterInsertion()
{
    for (auto step = path_.rbegin(); step != path_.rend(); ++step) {
        TreeToCheck* at = *step->first;
        at->balance = int8_t(at->balance + step->second);
        if (at->balance == 0)
            return;  // as high as before: nothing above changes
        if (at->balance == 2 || at->balance == -2) {
            rotate(step->first, at->balance > 0 ? 1 : -1);
            return;
        }
    }
}

bool DuplicateTree::sizeIndexApplies() const
{
    const QVSVSearchCriteria& c = criteria_;
    return sizeIsTheOnlyKey_ && !((c.isSameDuration || c.isUniqueDuration) && delegate_.isOnlyDuration());
}

bool DuplicateTree::sizeIsTheOnlyKey() const
{
    const QVSVSearchCriteria& c = criteria_;
    if (!(c.isSameSize || c.isUniqueSize) || !(c.isSameDataSize || c.isSameResourceSize))
        return false;
    const bool otherKey = c.isSameName || c.isUniqueName || c.isSameModified || c.isUniqueModified
                          || c.isSameCreated || c.isUniqueCreated || c.isSameType || c.isUniqueType
                          || c.isSameCreator || c.isUniqueCreator || c.isSameYear || c.isUniqueYear
                          || c.isSameExtension || c.isUniqueExtension || c.isSongNameSame || c.isSongNameUnique
                          || c.isSameArtist || c.isUniqueArtist || c.isSameAlbum || c.isUniqueAlbum
                          || c.isSameGenre || c.isUniqueGenre || c.isSameDateTaken || c.isUniqueDateTaken
                          || c.isSameLocationTaken || c.isUniqueLocationTaken || c.isSamePixelsSize
                          || c.isUniquePixelsSize || c.isSameCameraModel || c.isUniqueCameraModel;
    return !otherKey;
}

bool DuplicateTree::contentKeyFor(const SearchItemInfo& item, TreeToCheck* const* slot, uint64_t* key, bool* held) const
{
    const QVSVSearchCriteria& c = criteria_;
    if (!c.isCompareContent || !c.isDataContent || !sizeIndexEnabled_ || !sizeIndexApplies() || item.isMail
        || item.isPackage)
        return false;
    if (*slot && (slot != indexedSlot_ || indexBroken_))
        return false;
    *key = sizeKey(item);
    *held = *slot && rootOfSize(*key) != nullptr;
    return true;
}

TreeToCheck* DuplicateTree::firstNodeOfSize(uint64_t key) const
{
    if (indexBroken_)
        return nullptr;
    return rootOfSize(key);
}

size_t DuplicateTree::rootCacheSlot(uint64_t key)
{
    return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kRootCacheBits));
}

TreeToCheck* DuplicateTree::cachedRootOfSize(uint64_t key) const
{
    const CachedRoot& cached = rootCache_[rootCacheSlot(key)];
    return cached.root && cached.key == key ? cached.root : nullptr;
}

void DuplicateTree::rememberRootOfSize(uint64_t key, TreeToCheck* root) const
{
    rootCache_[rootCacheSlot(key)] = {key, root};
}

TreeToCheck* DuplicateTree::rootOfSize(uint64_t key) const
{
    if (TreeToCheck* cached = cachedRootOfSize(key))
        return cached;
    const auto found = buckets_.find(key);
    if (found == buckets_.end())
        return nullptr;
    rememberRootOfSize(key, found->second.root);
    return found->second.root;
}

uint64_t DuplicateTree::sizeKey(const SearchItemInfo& info) const
{
    if (criteria_.isSameDataSize && criteria_.isSameResourceSize)
        return info.dataSize + info.resSize();
    return criteria_.isSameDataSize ? info.dataSize : info.resSize();
}

uint64_t DuplicateTree::sizeKey(const TreeToCheck* node) const
{
    return sizeKey(node->info);
}

void DuplicateTree::resetIndex()
{
    buckets_.clear();
    runEnds_.clear();
    rootCache_.fill({});
}

// The index keeps, per size, the first node of that size to arrive and the leftmost and rightmost ones.
// A newcomer of a size already held walks from that first node, as the walk from the root would reach
// it (a node of another size sends every node of this size the same way), compared only with the nodes
// of its size and stepping past the others by their sizes. A newcomer of a new size hangs between the
// last node of the next greater size and the first of the next smaller one, under whichever of the two
// has its slot on that side free: of two neighbours in the tree's order one lies below the other, on
// that side, so exactly one slot between them is free.
//
// Nodes of other sizes between two nodes of one size come in runs that only grow at their ends (no node
// moves in this tree): where a newcomer stepped past a long run, the next one of its size resumes where
// it stopped, so that sizes arriving in order next to an early one cost each run once.
bool DuplicateTree::addNodeThroughIndex(TreeToCheck* node, TreeToCheck** slot)
{
    if (!*slot) {
        resetIndex();
        indexBroken_ = false;
        indexedSlot_ = slot;
    } else if (slot != indexedSlot_) {
        return false;
    }
    if (indexBroken_)
        return false;
    if (!sizeIndexApplies() || node->info.isMail) {
        // Mail messages compare by message size only with each other: the walk handles them.
        indexBroken_ = true;
        resetIndex();
        return false;
    }

    const uint64_t key = sizeKey(node);
    TreeToCheck* sizeRoot = cachedRootOfSize(key);
    auto found = buckets_.end();
    if (!sizeRoot) {
        found = buckets_.lower_bound(key);
        if (found != buckets_.end() && found->first == key) {
            sizeRoot = found->second.root;
            rememberRootOfSize(key, sizeRoot);
        }
    }
    if (sizeRoot) {
        TreeToCheck* treeNode = sizeRoot;
        bool leftmost = true;   // no node of the size lies left of the newcomer
        bool rightmost = true;
        for (;;) {
            prefetchChildren(treeNode);
            const int16_t r = answerFor(treeNode, node);
            if (r == -2) {
                dropNode(node);
                return true;
            }
            if (r == 0) {
                joinGroup(treeNode, node);
                return true;
            }
            TreeToCheck** const start = r == 1 ? &treeNode->left : &treeNode->right;
            (r == 1 ? rightmost : leftmost) = false;
            TreeToCheck** place = start;
            if (!runEnds_.empty()) {
                const auto resume = runEnds_.find(start);
                if (resume != runEnds_.end())
                    place = resume->second;
            }
            // Greater sizes lie to the left.
            uint32_t steps = 0;
            for (; *place && sizeKey(*place) != key; ++steps)
                place = sizeKey(*place) > key ? &(*place)->right : &(*place)->left;
            if (steps > kLongRun)
                runEnds_.insert_or_assign(start, place);
            if (*place) {
                treeNode = *place;
                continue;
            }
            *place = node;
            break;
        }
        if (leftmost || rightmost) {
            if (found == buckets_.end())
                found = buckets_.find(key);
            SizeBucket& bucket = found->second;
            if (leftmost)
                bucket.first = node;
            if (rightmost)
                bucket.last = node;
        }
        treeFromIndex_ = true;
        return true;
    }

    // Greater sizes lie to the left: the next greater size is the left neighbour.
    TreeToCheck* before = found != buckets_.end() ? found->second.last : nullptr;
    TreeToCheck* after = found != buckets_.begin() ? std::prev(found)->second.first : nullptr;
    TreeToCheck** place = !before && !after && !*slot ? slot : nullptr;
    if (before && !before->right)
        place = &before->right;
    if (after && !after->left)
        place = place ? nullptr : &after->left;
    if (!place) {
        // Cannot happen while the index is right; let the walk place the node.
        indexBroken_ = true;
        resetIndex();
        return false;
    }
    *place = node;
    treeFromIndex_ = true;
    buckets_.emplace_hint(found, key, SizeBucket{node, node, node});
    rememberRootOfSize(key, node);
    return true;
}

void DuplicateTree::freeUnusedTreeNodes(TreeToCheck* root)
{
    resetIndex();
    groupedFiles_.clear();
    indexedSlot_ = nullptr;
    // Children first, the left subtree before the right one, without recursion.
    struct Step {
        TreeToCheck* node;
        bool childrenPushed;
    };
    std::vector<Step> stack;
    if (root)
        stack.push_back({root, false});
    while (!stack.empty()) {
        Step& step = stack.back();
        TreeToCheck* node = step.node;
        if (!step.childrenPushed) {
            step.childrenPushed = true;
            // Pushed right first so that the left subtree is finished first.
            if (node->right)
                stack.push_back({node->right, false});
            if (node->left)
                stack.push_back({node->left, false});
            continue;
        }
        stack.pop_back();
        node->left = nullptr;
        node->right = nullptr;
        node->balance = 0;
        if (contentCache_)
            contentCache_->learn(node->info, node->crcs);
        releaseCRCsMemory(&node->crcs);
        if ((isSameSearch_ && node->grouped) || (isUniqueSearch_ && !node->grouped)) {
            delegate_.processFoundItem(node);
        } else {
            delegate_.releaseUnusedMemoryItem(&node->info);
            delete node;
        }
    }
}
