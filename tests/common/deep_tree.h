#pragma once
// A folder chain deeper than the system lets one path name (PATH_MAX), made a folder at a time from
// the descriptor of the one above, and files written at its bottom the same way.
#include <QByteArray>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

class DeepFolder {
public:
    // Folders of `folderName` below `root` until the path of the deepest is longer than PATH_MAX.
    DeepFolder(const QByteArray& root, const QByteArray& folderName)
    {
        path_ = root;
        fd_ = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (fd_ >= 0 && path_.size() <= PATH_MAX) {
            ::mkdirat(fd_, folderName.constData(), 0755);
            const int next = ::openat(fd_, folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd_);
            fd_ = next;
            path_ += '/' + folderName;
        }
    }
    ~DeepFolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    bool isMade() const { return fd_ >= 0; }
    const QByteArray& path() const { return path_; }
    bool write(const QByteArray& name, const QByteArray& bytes) const
    {
        const int file = ::openat(fd_, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0)
            return false;
        const bool written = ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
        return ::close(file) == 0 && written;
    }

private:
    QByteArray path_;
    int fd_ = -1;
};

}  // namespace testing_support
