#pragma once
// The items a search found, as a result window shot gets them.
#include "platform/paths.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace shots {

// Written by its bytes: a name that is not UTF-8 is made as it stands, which QFile cannot do.
inline void writeShotFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(pl::encodeNativePath(path).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            break;
        done += written;
    }
    ::close(fd);
}

}  // namespace shots
