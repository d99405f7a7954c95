#include "engine/compare/GroupedFileSet.h"

#include <new>

namespace {

constexpr size_t kFirstCapacity = 64;

// At most seven eighths full: the tag bytes keep long probes cheap, and the table stays small.
bool tooFull(size_t count, size_t capacity) { return count * 8 >= capacity * 7; }

}  // namespace

GroupedFileSet::Folder GroupedFileSet::folderOf(const pl::FSRef& ref) const
{
    // The holding folder's path as pl::holdingFolderPath gives it, read from the path's own bytes: a
    // folder met before is looked up without a copy of them.
    const QByteArrayView part = ref.nativePath.folderPart();  // ends with the separator, or is empty
    const QByteArrayView path = part.isEmpty() ? QByteArrayView(".") : (part.size() == 1 ? part : part.chopped(1));
    const auto held = folders_.constFind(QByteArray::fromRawData(path.data(), path.size()));
    if (held != folders_.constEnd())
        return *held;
    Folder folder;
    folder.path = path.toByteArray();
    folder.known = pl::identityOfFolder(folder.path, &folder.device, &folder.inode);
    folders_.insert(folder.path, folder);
    return folder;
}

size_t GroupedFileSet::hashOf(const pl::FSRef& ref)
{
    // Of the key, only what the reference holds itself: equal members share their file and name, and
    // the folder, which costs a look-up by its path, is compared only when those two match.
    uint64_t h = uint64_t(qHash(ref.nativePath.lastComponent()));
    h ^= (uint64_t(ref.inode) + 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
    h ^= uint64_t(ref.device) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return size_t(h);
}

bool GroupedFileSet::sameKey(const pl::FSRef& a, const pl::FSRef& b) const
{
    if (a.device != b.device || a.inode != b.inode)
        return false;
    if (a.nativePath == b.nativePath)
        return true;
    if (a.nativePath.lastComponent() != b.nativePath.lastComponent())
        return false;
    const Folder one = folderOf(a);
    const Folder two = folderOf(b);
    if (!one.known || !two.known)
        return one.path == two.path;
    return one.device == two.device && one.inode == two.inode;
}

size_t GroupedFileSet::find(const pl::FSRef& ref, size_t hash) const
{
    const size_t mask = capacity_ - 1;
    const uint8_t tag = tagOf(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (tags_[i] == 0 || (tags_[i] == tag && sameKey(*refs_[i], ref)))
            return i;
    }
}

bool GroupedFileSet::contains(const pl::FSRef& ref) const
{
    if (count_ == 0)
        return false;
    return tags_[find(ref, hashOf(ref))] != 0;
}

bool GroupedFileSet::grow()
{
    const size_t capacity = capacity_ ? capacity_ * 2 : kFirstCapacity;
    std::unique_ptr<const pl::FSRef*[]> refs(new (std::nothrow) const pl::FSRef*[capacity]);
    std::unique_ptr<uint8_t[]> tags(new (std::nothrow) uint8_t[capacity]());
    if (!refs || !tags)
        return false;
    std::swap(refs, refs_);
    std::swap(tags, tags_);
    const size_t oldCapacity = capacity_;
    capacity_ = capacity;
    for (size_t i = 0; i < oldCapacity; ++i) {
        if (tags[i] == 0)
            continue;
        const size_t at = find(*refs[i], hashOf(*refs[i]));
        refs_[at] = refs[i];
        tags_[at] = tags[i];
    }
    return true;
}

bool GroupedFileSet::insert(const pl::FSRef* ref)
{
    if (!ref)
        return true;
    if (tooFull(count_ + 1, capacity_) && !grow()) {
        // Still room for a lookup: a file met before is refused all the same.
        return capacity_ == 0 || tags_[find(*ref, hashOf(*ref))] == 0;
    }
    const size_t hash = hashOf(*ref);
    const size_t at = find(*ref, hash);
    if (tags_[at] != 0)
        return false;
    refs_[at] = ref;
    tags_[at] = tagOf(hash);
    ++count_;
    return true;
}

bool GroupedFileSet::insertCopy(const pl::FSRef& ref)
{
    if (contains(ref))
        return false;
    try {
        copies_.push_back(ref);
    } catch (const std::bad_alloc&) {
        return true;
    }
    if (insert(&copies_.back()))
        return true;
    copies_.pop_back();
    return false;
}

void GroupedFileSet::clear()
{
    refs_.reset();
    tags_.reset();
    capacity_ = 0;
    count_ = 0;
    copies_.clear();
    copies_.shrink_to_fit();
    folders_.clear();
}
