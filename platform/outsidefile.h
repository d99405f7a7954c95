#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// Files that come from outside the program (documents, criteria sets, preferences, library files,
// previews, feeds) are opened one way: only a regular file is read (a FIFO, a socket or a device is
// refused without blocking on it), and never more than a stated number of bytes, counted while reading,
// since the size a file reports says nothing for a device or a file that grows.
namespace pl {

// The limits readers use when they have no reason of their own for another one.
inline constexpr qint64 kOutsideDocumentLimit = qint64(2) * 1024 * 1024 * 1024;
inline constexpr qint64 kOutsidePreferenceLimit = qint64(16) * 1024 * 1024;

// An open outside file. A read that would go past the limit fails: the device reports an error and
// the reader sees the end of its data, so a parser stops on a short document and says so.
class OutsideFile : public QFile {
public:
    explicit OutsideFile(qint64 maxBytes);

    // Opens `path` for reading (a final link is followed to what it names). False with a message in
    // `error` for anything but a regular file, a missing or unreadable file, or one already larger than
    // the limit.
    bool openForReading(const QString& path, QString* error = nullptr);

    qint64 byteLimit() const { return maxBytes_; }
    // True once a read met the limit.
    bool limitReached() const { return limitReached_; }
    // Why a read failed, for the user: the limit met, or the cause the system gave.
    QString readFailureText() const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 readLineData(char* data, qint64 maxSize) override;

private:
    qint64 maxBytes_;
    qint64 bytesRead_ = 0;
    bool limitReached_ = false;
};

// The whole content of the outside file `path`, at most `maxBytes`; nullopt with a message otherwise.
std::optional<QByteArray> readOutsideFile(const QString& path, qint64 maxBytes, QString* error = nullptr);

// True when `path` names a folder (a final link followed); false with a message otherwise.
bool isOutsideFolder(const QString& path, QString* error = nullptr);

} // namespace pl
