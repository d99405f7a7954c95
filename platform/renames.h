#pragma once

// Renames an item without ever replacing one that stands under the new name: by the kernel's no-replace
// rename, or, on a volume that refuses it (libfuse-2 file systems such as NTFS and exFAT, sshfs, NFS),
// by claiming the new name first (an empty file made exclusively, or an empty folder for a folder) and
// renaming over that placeholder of our own. Each claim is noted first (platform/claimnotes.h), so that
// a placeholder a job cut short leaves is removed at the next start; a name whose note cannot be written
// (a full or read-only home) is not claimed, the rename answering the note's errno; a placeholder whose rename fails
// is removed only while it is still the empty one made here, and one that cannot be removed is said
// (takeLeftPlaceholders). A new name that only finds the item itself in another case (a volume that
// folds case) renames it; a noted placeholder under the new name that a job cut short left gives its
// place. The folders are descriptors or AT_FDCWD, as for renameat. Answers 0 or an errno: EEXIST when
// the name is taken.
namespace pl {

int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to);

}  // namespace pl
