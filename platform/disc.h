#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace burn {
struct burn_drive;
struct burn_drive_info;
}  // namespace burn
struct Iso_Image;
struct Iso_Dir;

namespace pl {

// An optical drive the user may write to: its libburn address and what it calls itself.
struct DiscDriveInfo {
    QString address;
    QString title;
};

// The drives libburn finds; a drive whose device file this user cannot open is not listed.
QList<DiscDriveInfo> scanDiscDrives();

// An ISO 9660 image built in memory: Rock Ridge keeps the Linux names, modes, times and links, Joliet
// lets other systems read the names. Files are read only while the image is written.
class DiscImage {
public:
    using Folder = Iso_Dir;

    explicit DiscImage(const QString& volumeName);
    ~DiscImage();
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    bool isValid() const { return image != nullptr; }
    Folder* root() const;
    // A folder named `name` in parent: with a source folder it keeps that folder's mode and times.
    Folder* addFolder(Folder* parent, const QByteArray& name, const QByteArray& sourcePath, QString* error);
    // The bytes the written image takes (its file system included); 0 when it cannot be laid out.
    quint64 imageSize() const;
    // A regular file or a symbolic link (the link itself, never what it points to).
    bool addFile(Folder* parent, const QByteArray& name, const QByteArray& sourcePath, QString* error);

private:
    friend class DiscRecorder;
    Iso_Image* image = nullptr;
};

// One write of an image: to a drive, or to an image file through libburn's "stdio:" drive.
class DiscRecorder {
public:
    enum class Outcome { Written, Stopped, Failed };

    ~DiscRecorder();
    DiscRecorder(const DiscRecorder&) = delete;
    DiscRecorder& operator=(const DiscRecorder&) = delete;

    // A drive of scanDiscDrives(); nullptr with the reason when it cannot be used.
    static std::unique_ptr<DiscRecorder> openDrive(const QString& address, QString* error);
    // An image file: written to a hidden file in the same folder and put on its name only once it is
    // whole, so that a stopped or failed write leaves nothing behind. mediumSize is the disc the image
    // stands for (0: as much as the folder's file system holds).
    static std::unique_ptr<DiscRecorder> openImageFile(const QString& nativePath, quint64 mediumSize, QString* error);

    bool isImageFile() const { return !imagePath.isEmpty(); }
    // The medium takes a new session (blank, or appendable for a drive).
    bool mediumIsWritable() const { return writable; }
    // A used rewritable medium: written over once erase() has blanked it.
    bool mediumIsErasable() const { return erasable; }
    // Blanks a rewritable medium (its data is gone for good: the caller asks the user first). Waits
    // for the drive; true when the medium is now blank, else false with the reason.
    bool erase(QString* error);
    // A stand-in for a drive that holds a used rewritable medium, whose erase is the given call (no
    // drive is needed to see what the panels do with such a medium).
    static std::unique_ptr<DiscRecorder> erasableStandIn(const QString& title, quint64 space,
                                                         std::function<bool(QString* error)> eraseCall);
    quint64 writableSpace() const { return space; }
    QString title() const { return title_; }

    // Writes the whole image; progress gets the bytes written and the bytes in all, on this thread,
    // about ten times a second; stop is polled.
    Outcome write(DiscImage& image, const std::function<void(quint64 done, quint64 total)>& progress,
                  const std::atomic<bool>& stop, QString* error);

private:
    DiscRecorder() = default;
    bool grab(const QByteArray& address, QString* error);
    void readMedium();  // the medium's status and space, under the libburn lock
    void release();

    burn::burn_drive_info* driveInfo = nullptr;
    burn::burn_drive* drive = nullptr;
    QByteArray imagePath;  // the name the finished image gets
    QByteArray partPath;   // the hidden file written meanwhile
    bool writable = false;
    bool erasable = false;
    quint64 space = 0;
    QString title_;
    std::function<bool(QString*)> standInErase;
};

}  // namespace pl
