// A read-only file system for the end-to-end scenarios that stands for a volume that stops answering
// (a hard-mounted share gone away, a dying disk): it holds two files of the same bytes and one of its
// own, and an empty folder, Held. Once the file named by --arm exists on the host, every read of the two
// files waits for good; once it holds "status", their status and opens too; once it holds "held", only the
// status of Held waits (and the two files answer again). Everything else (the root, the third file)
// answers as before.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static struct {
    const char* arm;
} options;

#define OPTION(t, p) { t, offsetof(__typeof__(options), p), 1 }
static const struct fuse_opt optionSpec[] = {OPTION("--arm=%s", arm), FUSE_OPT_END};

enum { kCopySize = 4096 };
static char copyBytes[kCopySize];
static const char loneBytes[] = "the only one of its kind\n";
static time_t mountedAt;

static int isCopy(const char* path)
{
    return strcmp(path, "/one.bin") == 0 || strcmp(path, "/two.bin") == 0;
}

static int isHeld(const char* path)
{
    return strcmp(path, "/Held") == 0;
}

// The word in the arm file ("" without one).
static void armedWord(char* word, size_t size)
{
    word[0] = 0;
    FILE* arm = options.arm ? fopen(options.arm, "r") : NULL;
    if (!arm)
        return;
    if (!fgets(word, (int)size, arm))
        word[0] = 0;
    fclose(arm);
}

// For the two files: 0 answers, 1 reads wait, 2 status and opens too.
static int armedLevel(void)
{
    if (!options.arm || access(options.arm, F_OK) != 0)
        return 0;
    char word[16];
    armedWord(word, sizeof word);
    if (strncmp(word, "status", 6) == 0)
        return 2;
    return strncmp(word, "held", 4) == 0 ? 0 : 1;
}

static int heldIsArmed(void)
{
    char word[16];
    armedWord(word, sizeof word);
    return strncmp(word, "held", 4) == 0;
}

static void waitIfArmed(const char* path, const char* what, int level)
{
    if (isHeld(path) ? !heldIsArmed() : (!isCopy(path) || armedLevel() < level))
        return;
    fprintf(stderr, "hangfs: %s of %s never answers\n", what, path);
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t never = PTHREAD_COND_INITIALIZER;
    pthread_mutex_lock(&lock);
    for (;;)
        pthread_cond_wait(&never, &lock);
}

static void* hangInit(struct fuse_conn_info* conn, struct fuse_config* config)
{
    (void)conn;
    // Nothing cached by the kernel: every status and read comes here.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    config->kernel_cache = 0;
    return NULL;
}

static int hangGetattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    memset(st, 0, sizeof *st);
    st->st_mtime = st->st_ctime = st->st_atime = mountedAt;
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        st->st_ino = 1;
        return 0;
    }
    waitIfArmed(path, "status", 2);
    if (isHeld(path)) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        st->st_ino = 5;
        return 0;
    }
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    if (isCopy(path)) {
        st->st_size = kCopySize;
        st->st_ino = strcmp(path, "/one.bin") == 0 ? 2 : 3;
        return 0;
    }
    if (strcmp(path, "/lone.txt") == 0) {
        st->st_size = (off_t)(sizeof loneBytes - 1);
        st->st_ino = 4;
        return 0;
    }
    return -ENOENT;
}

static int hangReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                       enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    if (isHeld(path)) {
        fill(buffer, ".", NULL, 0, 0);
        fill(buffer, "..", NULL, 0, 0);
        return 0;
    }
    if (strcmp(path, "/") != 0)
        return -ENOENT;
    const char* names[] = {".", "..", "one.bin", "two.bin", "lone.txt", "Held"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        fill(buffer, names[i], NULL, 0, 0);
    return 0;
}

static int hangOpen(const char* path, struct fuse_file_info* fi)
{
    if (!isCopy(path) && strcmp(path, "/lone.txt") != 0)
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    waitIfArmed(path, "open", 2);
    fi->direct_io = 1;
    return 0;
}

static int hangRead(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)fi;
    waitIfArmed(path, "read", 1);
    const char* bytes = isCopy(path) ? copyBytes : loneBytes;
    const size_t length = isCopy(path) ? kCopySize : sizeof loneBytes - 1;
    if ((size_t)offset >= length)
        return 0;
    if (offset + size > length)
        size = length - (size_t)offset;
    memcpy(buffer, bytes + offset, size);
    return (int)size;
}

static const struct fuse_operations operations = {
    .init = hangInit,
    .getattr = hangGetattr,
    .readdir = hangReaddir,
    .open = hangOpen,
    .read = hangRead,
};

int main(int argc, char* argv[])
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &options, optionSpec, NULL) == -1)
        return 1;
    for (int i = 0; i < kCopySize; ++i)
        copyBytes[i] = (char)('a' + i % 26);
    mountedAt = time(NULL) - 3600;
    const int status = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return status;
}
