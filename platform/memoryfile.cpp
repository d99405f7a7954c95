/*
 * Writes the bytes into an anonymous memory file, seals it against change, and offers it by a path
 * under /proc.
 */
#include "platform/memoryfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace pl {

std::unique_ptr<MemoryFile> MemoryFile::holding(const QByteArray& bytes, const char* name)
{
    const int descriptor = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0)
        return nullptr;
    std::unique_ptr<MemoryFile> file(new MemoryFile(descriptor));
    const char* next = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        // Dropping the unique_ptr closes the descriptor, so a partial write leaves nothing behind.
        if (written <= 0)
            return nullptr;
        next += written;
        left -= written;
    }
    // Whoever reads it sees these bytes and no others.
    if (::fcntl(descriptor, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
        return nullptr;
    return file;
}

MemoryFile::~MemoryFile()
{
    ::close(descriptor_);
}

QString MemoryFile::path() const
{
    // Names this process's own descriptor table; each open through it starts at offset zero,
    // wherever the writes above ended.
    return QStringLiteral("/proc/self/fd/%1").arg(descriptor_);
}

}  // namespace pl
