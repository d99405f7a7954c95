#pragma once

// Renames an item without ever replacing one that stands under the new name: by the kernel's no-replace
// rename, or, on a volume that refuses it (libfuse-2 file systems such as NTFS and exFAT, sshfs, NFS),
// by claiming the new name first (an empty file made exclusively, or an empty folder for a folder) and
// renaming over that placeholder of our own; a placeholder whose rename fails is removed only while it
// is still the empty one made here. The folders are descriptors or AT_FDCWD, as for renameat. Answers 0
// or an errno: EEXIST when the name is taken.
namespace pl {

int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to);

}  // namespace pl
