#pragma once
#include "platform/paths.h"

#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace aged_files {

// Gives a file or a whole tree (links themselves, never followed) a modification time of that many days
// ago; answers whether every item took it.
inline bool setModifiedDaysAgo(const QByteArray& path, int days)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    bool ok = true;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = ::opendir(path.constData())) {
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    ok = setModifiedDaysAgo(path + '/' + name, days) && ok;
            }
            ::closedir(dir);
        }
    }
    const timespec then{::time(nullptr) - time_t(days) * 24 * 3600, 0};
    const timespec times[2] = {then, then};
    return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 && ok;
}

inline bool setModifiedDaysAgo(const QString& path, int days)
{
    return setModifiedDaysAgo(pl::encodeNativePath(path), days);
}

}  // namespace aged_files
