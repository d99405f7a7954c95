// A file system over a folder of the host that refuses what many volumes refuse although ext4 allows it: the
// no-replace rename (as libfuse-2 file systems, sshfs and NFS do, with EINVAL), hard links (FAT and exFAT
// through FUSE, EPERM), and changes of mode, owner, times or extended attributes (FAT sticks and many
// shares). Each refusal is chosen with --refuse=WORD[,WORD...]: noreplace (every rename with flags),
// exchange (only the swap of two names, RENAME_EXCHANGE, as many volumes that keep no-replace refuse it), link, chmod (ENOSYS, as a
// file system without the call answers), chown (EPERM), utimens (EPERM), xattr (ENOTSUP), and
// createin=NAME, which refuses to make anything (EACCES) directly inside the folder NAME of the volume,
// while its files can still be written, and list=NAME, which refuses to list the folder NAME (EACCES), as a
// folder its reader may not read does (also to root, which ext4 never refuses). Everything else passes through to the host folder given with
// --backing=DIR. Nothing is cached by the kernel, so each call of a test comes here.
//
// --act=WORD[,WORD...] makes it act as sticks and cards do: newinodes gives every item an inode number of
// this mount's own (another at each mount, as FAT and exFAT do), lookupinodes gives a new number at every
// answer, as sshfs and rclone do once the kernel forgot an item (the kernel may forget at any time), foldcase finds names whatever their case
// (a name that differs only in case from one there is that one; a new name keeps the case it was given),
// and ctimeismtime answers the modification time as the change time (FAT and exFAT keep no other);
// with foldcase, keepcase answers a rename onto the item's own name in another case as done and changes
// nothing, as the kernel's FAT and exFAT do (they take both names for the one item).
#define _GNU_SOURCE  // renameat2
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

static struct {
    const char* backing;
    const char* refuse;
    const char* act;
} options;

// Added to every inode number the host gives, with newinodes: a number of this mount's own.
static ino_t inodeShift;
// The last number given out, with lookupinodes.
static ino_t lastFreshInode;

#define OPTION(t, p) { t, offsetof(__typeof__(options), p), 1 }
static const struct fuse_opt optionSpec[] = {OPTION("--backing=%s", backing), OPTION("--refuse=%s", refuse),
                                             OPTION("--act=%s", act), FUSE_OPT_END};

static int listHolds(const char* list, const char* word)
{
    if (!list)
        return 0;
    const size_t length = strlen(word);
    for (const char* at = list; (at = strstr(at, word)) != NULL; at += length) {
        const int starts = at == list || at[-1] == ',';
        const int ends = at[length] == 0 || at[length] == ',' || at[length] == '=';
        if (starts && ends)
            return 1;
    }
    return 0;
}

static int refusing(const char* word) { return listHolds(options.refuse, word); }
static int acting(const char* word) { return listHolds(options.act, word); }

// The folder named by WORD=NAME ("" when not asked), as a path of the volume ("/NAME").
static void refusedFolder(const char* word, char* folder, size_t size)
{
    folder[0] = 0;
    const size_t wordLength = strlen(word);
    const char* at = options.refuse;
    while (at && (at = strstr(at, word)) != NULL) {
        if ((at == options.refuse || at[-1] == ',') && at[wordLength] == '=')
            break;
        at += wordLength;
    }
    if (!at)
        return;
    at += wordLength + 1;
    const size_t length = strcspn(at, ",");
    snprintf(folder, size, "/%.*s", (int)length, at);
}

// Whether PATH is the folder list=NAME refuses to list.
static int listRefused(const char* path)
{
    char folder[PATH_MAX];
    refusedFolder("list", folder, sizeof folder);
    return folder[0] && strcmp(path, folder) == 0;
}

// Whether making PATH means making an entry directly inside the refused folder.
static int createRefused(const char* path)
{
    char folder[PATH_MAX];
    refusedFolder("createin", folder, sizeof folder);
    if (!folder[0])
        return 0;
    const char* slash = strrchr(path, '/');
    const size_t parentLength = (size_t)(slash - path);
    return parentLength == strlen(folder) && strncmp(path, folder, parentLength) == 0;
}

// The entry of the host folder FOLDER whose name is NAME but for case, copied into FOUND; 0 when none.
static int foldedEntry(const char* folder, const char* name, size_t nameLength, char* found, size_t size)
{
    DIR* listing = opendir(folder);
    if (!listing)
        return 0;
    int matched = 0;
    for (struct dirent* entry; (entry = readdir(listing)) != NULL;) {
        if (strlen(entry->d_name) == nameLength && strncasecmp(entry->d_name, name, nameLength) == 0) {
            snprintf(found, size, "%s", entry->d_name);
            matched = 1;
            break;
        }
    }
    closedir(listing);
    return matched;
}

// The host path of PATH: as it stands, or with foldcase each name replaced by the one there that differs
// only in case (a name that is not there stays as given, so that a new item keeps its case).
static int hostPath(char* out, const char* path)
{
    const int written = snprintf(out, PATH_MAX, "%s", options.backing);
    if (written < 0 || written >= PATH_MAX)
        return -ENAMETOOLONG;
    if (!acting("foldcase")) {
        const int all = snprintf(out, PATH_MAX, "%s%s", options.backing, path);
        return all < 0 || all >= PATH_MAX ? -ENAMETOOLONG : 0;
    }
    size_t length = (size_t)written;
    for (const char* at = path; *at;) {
        while (*at == '/')
            ++at;
        if (!*at)
            break;
        const size_t nameLength = strcspn(at, "/");
        char name[NAME_MAX + 1];
        struct stat st;
        char exact[PATH_MAX];
        snprintf(exact, sizeof exact, "%s/%.*s", out, (int)nameLength, at);
        if (lstat(exact, &st) == 0 || !foldedEntry(out, at, nameLength, name, sizeof name))
            snprintf(name, sizeof name, "%.*s", (int)nameLength, at);
        const int added = snprintf(out + length, PATH_MAX - length, "/%s", name);
        if (added < 0 || (size_t)added >= PATH_MAX - length)
            return -ENAMETOOLONG;
        length += (size_t)added;
        at += nameLength;
    }
    return 0;
}

// With foldcase, the host path of a new name TO, given in its own case, beside the host path its name finds.
static int givenCasePath(char* out, const char* found, const char* to)
{
    const char* slash = strrchr(found, '/');
    const char* name = strrchr(to, '/');
    const int written = snprintf(out, PATH_MAX, "%.*s%s", (int)(slash - found), found, name);
    return written < 0 || written >= PATH_MAX ? -ENAMETOOLONG : 0;
}

// The number the mount answers for an item the host numbers hostInode.
static ino_t mountedInode(ino_t hostInode)
{
    if (acting("lookupinodes"))
        return __atomic_add_fetch(&lastFreshInode, 1, __ATOMIC_RELAXED);
    return hostInode + inodeShift;
}

// What the mount answers of an item: its own inode numbers, and the change time FAT keeps.
static void asMounted(struct stat* st)
{
    st->st_ino = mountedInode(st->st_ino);
    if (acting("ctimeismtime"))
        st->st_ctim = st->st_mtim;
}

#define HOST(name, path)                       \
    char name[PATH_MAX];                       \
    do {                                       \
        const int failed = hostPath(name, path); \
        if (failed)                            \
            return failed;                     \
    } while (0)

static int result(int status) { return status == -1 ? -errno : status; }

static void* refuseInit(struct fuse_conn_info* conn, struct fuse_config* config)
{
    (void)conn;
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->hard_remove = 1;
    return NULL;
}

static int refuseGetattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    int status;
    if (fi) {
        status = fstat((int)fi->fh, st);
    } else {
        HOST(host, path);
        status = lstat(host, st);
    }
    if (status == 0)
        asMounted(st);
    return result(status);
}

static int refuseAccess(const char* path, int mask)
{
    HOST(host, path);
    return result(access(host, mask));
}

static int refuseReadlink(const char* path, char* buffer, size_t size)
{
    HOST(host, path);
    const ssize_t length = readlink(host, buffer, size - 1);
    if (length == -1)
        return -errno;
    buffer[length] = 0;
    return 0;
}

static int refuseReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                         enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    if (listRefused(path))
        return -EACCES;
    HOST(host, path);
    DIR* folder = opendir(host);
    if (!folder)
        return -errno;
    for (struct dirent* entry; (entry = readdir(folder)) != NULL;) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = mountedInode(entry->d_ino);
        st.st_mode = (mode_t)DTTOIF(entry->d_type);
        if (fill(buffer, entry->d_name, &st, 0, 0))
            break;
    }
    closedir(folder);
    return 0;
}

static int refuseMkdir(const char* path, mode_t mode)
{
    if (createRefused(path))
        return -EACCES;
    HOST(host, path);
    return result(mkdir(host, mode));
}

static int refuseSymlink(const char* target, const char* path)
{
    if (createRefused(path))
        return -EACCES;
    HOST(host, path);
    return result(symlink(target, host));
}

static int refuseUnlink(const char* path)
{
    HOST(host, path);
    return result(unlink(host));
}

static int refuseRmdir(const char* path)
{
    HOST(host, path);
    return result(rmdir(host));
}

static int refuseRename(const char* from, const char* to, unsigned int flags)
{
    if (flags && refusing("noreplace"))
        return -EINVAL;
    if ((flags & RENAME_EXCHANGE) && refusing("exchange"))
        return -EINVAL;
    if (createRefused(to))
        return -EACCES;
    HOST(hostFrom, from);
    HOST(hostTo, to);
    if (acting("foldcase")) {
        // A new name that finds the item itself only changes its case; one that finds another item is
        // that item's name, and the moved item then takes the case it was given.
        char given[PATH_MAX];
        const int failed = givenCasePath(given, hostTo, to);
        if (failed)
            return failed;
        if (strcmp(hostFrom, hostTo) == 0)
            return acting("keepcase") ? 0 : result(rename(hostFrom, given));
        if (renameat2(AT_FDCWD, hostFrom, AT_FDCWD, hostTo, flags) == -1)
            return -errno;
        return strcmp(hostTo, given) == 0 ? 0 : result(rename(hostTo, given));
    }
    return result(renameat2(AT_FDCWD, hostFrom, AT_FDCWD, hostTo, flags));
}

static int refuseLink(const char* from, const char* to)
{
    if (refusing("link"))
        return -EPERM;
    if (createRefused(to))
        return -EACCES;
    HOST(hostFrom, from);
    HOST(hostTo, to);
    return result(link(hostFrom, hostTo));
}

static int refuseChmod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (refusing("chmod"))
        return -ENOSYS;
    if (fi)
        return result(fchmod((int)fi->fh, mode));
    HOST(host, path);
    return result(chmod(host, mode));
}

static int refuseChown(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi)
{
    if (refusing("chown"))
        return -EPERM;
    if (fi)
        return result(fchown((int)fi->fh, uid, gid));
    HOST(host, path);
    return result(lchown(host, uid, gid));
}

static int refuseTruncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    if (fi)
        return result(ftruncate((int)fi->fh, size));
    HOST(host, path);
    return result(truncate(host, size));
}

static int refuseUtimens(const char* path, const struct timespec times[2], struct fuse_file_info* fi)
{
    if (refusing("utimens"))
        return -EPERM;
    if (fi)
        return result(futimens((int)fi->fh, times));
    HOST(host, path);
    return result(utimensat(AT_FDCWD, host, times, AT_SYMLINK_NOFOLLOW));
}

static int refuseCreate(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (createRefused(path))
        return -EACCES;
    HOST(host, path);
    const int fd = open(host, fi->flags, mode);
    if (fd == -1)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int refuseOpen(const char* path, struct fuse_file_info* fi)
{
    HOST(host, path);
    const int fd = open(host, fi->flags);
    if (fd == -1)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int refuseRead(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)path;
    return result((int)pread((int)fi->fh, buffer, size, offset));
}

static int refuseWrite(const char* path, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)path;
    return result((int)pwrite((int)fi->fh, buffer, size, offset));
}

static int refuseStatfs(const char* path, struct statvfs* st)
{
    HOST(host, path);
    return result(statvfs(host, st));
}

static int refuseRelease(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int refuseFsync(const char* path, int dataOnly, struct fuse_file_info* fi)
{
    (void)path;
    return result(dataOnly ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int refuseSetxattr(const char* path, const char* name, const char* value, size_t size, int flags)
{
    if (refusing("xattr"))
        return -ENOTSUP;
    HOST(host, path);
    return result(lsetxattr(host, name, value, size, flags));
}

static int refuseGetxattr(const char* path, const char* name, char* value, size_t size)
{
    if (refusing("xattr"))
        return -ENOTSUP;
    HOST(host, path);
    return result((int)lgetxattr(host, name, value, size));
}

static int refuseListxattr(const char* path, char* list, size_t size)
{
    if (refusing("xattr"))
        return 0;
    HOST(host, path);
    return result((int)llistxattr(host, list, size));
}

static int refuseRemovexattr(const char* path, const char* name)
{
    if (refusing("xattr"))
        return -ENOTSUP;
    HOST(host, path);
    return result(lremovexattr(host, name));
}

static const struct fuse_operations operations = {
    .init = refuseInit,
    .getattr = refuseGetattr,
    .access = refuseAccess,
    .readlink = refuseReadlink,
    .readdir = refuseReaddir,
    .mkdir = refuseMkdir,
    .symlink = refuseSymlink,
    .unlink = refuseUnlink,
    .rmdir = refuseRmdir,
    .rename = refuseRename,
    .link = refuseLink,
    .chmod = refuseChmod,
    .chown = refuseChown,
    .truncate = refuseTruncate,
    .utimens = refuseUtimens,
    .create = refuseCreate,
    .open = refuseOpen,
    .read = refuseRead,
    .write = refuseWrite,
    .statfs = refuseStatfs,
    .release = refuseRelease,
    .fsync = refuseFsync,
    .setxattr = refuseSetxattr,
    .getxattr = refuseGetxattr,
    .listxattr = refuseListxattr,
    .removexattr = refuseRemovexattr,
};

int main(int argc, char* argv[])
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &options, optionSpec, NULL) == -1)
        return 1;
    if (acting("newinodes") || acting("lookupinodes")) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        inodeShift = ((ino_t)getpid() << 24) ^ ((ino_t)now.tv_nsec << 8) ^ ((ino_t)now.tv_sec << 40);
        lastFreshInode = inodeShift;
    }
    if (!options.backing) {
        fprintf(stderr, "refusefs: --backing=DIR is needed\n");
        return 1;
    }
    // Unmounted (fuse_main's own handler) when the test that mounted it ends, even by a crash.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int status = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return status;
}
