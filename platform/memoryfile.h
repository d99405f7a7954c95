#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

namespace pl {

// Bytes kept in an anonymous file in memory, sealed, that a library taking only a path can read: the
// sound player plays a sound a worker read whole from it, with no device it would have to be fed from,
// and no copy of the user's bytes is ever left on a disk.
class MemoryFile {
public:
    // Null when the system gives no such file (the bytes are then not kept).
    static std::unique_ptr<MemoryFile> holding(const QByteArray& bytes, const char* name);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // A path that opens the bytes for as long as this lives.
    QString path() const;

private:
    explicit MemoryFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

}  // namespace pl
