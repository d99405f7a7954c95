#pragma once
#include <QByteArray>
#include <QString>

class QFile;

// Opening a found item to read what is inside it. Only a regular file is opened: a final symbolic link is
// never followed (a link is an item of its own), and a FIFO or a device is refused without blocking.
namespace found_files {

// An open descriptor that closes itself.
class RegularFile {
public:
    explicit RegularFile(const QString& path);
    explicit RegularFile(const QByteArray& nativePath);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Hands the descriptor over (the caller closes it); -1 when none.
    int release();
    // A path that names this very open file, for libraries that take a name only.
    QString procPath() const;

private:
    int fd_ = -1;
};

// Opens path into file (read only) when it is a regular file; false otherwise.
bool openRegularFile(const QString& path, QFile* file);
bool openRegularFile(const QByteArray& nativePath, QFile* file);

}  // namespace found_files
