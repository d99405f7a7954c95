#pragma once
#include "platform/fileref.h"

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

// A set of the directory entries of grouped files: two references are one member when they name one file
// (device and inode) by one name in one folder. The folder is told by its own device and inode, so that
// the entries of a folder mounted at two places are members once; hard links are members of their own.
// When a folder's identity cannot be read, its path tells. The set holds pointers to references that live
// elsewhere (the grouped nodes' own), so that a member costs a slot of a flat table rather than a copy of
// its key. A reference added must stay alive and unchanged until clear() or the set's end.
//
// Open addressing with linear probing; beside each pointer a byte of its hash, so that a probe reads a
// reference only when that byte matches.
class GroupedFileSet {
public:
    GroupedFileSet() = default;
    GroupedFileSet(const GroupedFileSet&) = delete;
    GroupedFileSet& operator=(const GroupedFileSet&) = delete;

    // Adds ref when no equal reference is held; false when one is. When memory is short the reference
    // is not held and the answer is true, as for a file not met before.
    bool insert(const pl::FSRef* ref);
    // As insert, for a reference that may not outlive the set: a copy of it is held.
    bool insertCopy(const pl::FSRef& ref);
    bool contains(const pl::FSRef& ref) const;
    size_t size() const { return count_; }
    // Forgets every reference and gives the memory back.
    void clear();

private:
    // The folder holding an entry: its path, and its device and inode once read (one read per folder),
    // else unknown.
    struct Folder {
        QByteArray path;  // shares its bytes with the key it is held under
        dev_t device = 0;
        ino_t inode = 0;
        bool known = false;
    };
    Folder folderOf(const pl::FSRef& ref) const;
    static size_t hashOf(const pl::FSRef& ref);
    static uint8_t tagOf(size_t hash) { return uint8_t(0x80 | (hash >> (sizeof(size_t) * 8 - 7))); }
    bool sameKey(const pl::FSRef& a, const pl::FSRef& b) const;
    // The slot of an equal reference, else of the empty slot where it would go.
    size_t find(const pl::FSRef& ref, size_t hash) const;
    bool grow();

    std::unique_ptr<const pl::FSRef*[]> refs_;
    std::unique_ptr<uint8_t[]> tags_;  // 0 for an empty slot, else 0x80 and the hash's top 7 bits
    size_t capacity_ = 0;              // a power of two, or 0
    size_t count_ = 0;
    std::deque<pl::FSRef> copies_;
    mutable QHash<QByteArray, Folder> folders_;  // by the folder's path
};
