#include "engine/ui/ImageHeaderSize.h"

#include "engine/readers/QVExifImage.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Qt's image readers share one lock while they look at a device, and the window's thread needs it for
// every icon it draws: a file on a volume that stopped answering would hold the window there. So the
// bytes are read first, outside that lock, and the reader looks at them in memory.
constexpr qint64 kFirstLook = 64 * 1024;
constexpr qint64 kLongestHeader = 4 * 1024 * 1024;  // a JPEG's size can follow a large EXIF block

QSize headerSize(QIODevice& device)
{
    QByteArray head;
    for (qint64 want = kFirstLook; want <= kLongestHeader; want *= 8) {
        const qint64 asked = want - head.size();
        const QByteArray more = device.read(asked);
        head += more;
        QBuffer buffer(&head);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer).size();
        if (size.isValid() || more.size() < asked)
            return size;  // known, or the whole file was looked at
    }
    return {};
}

}  // namespace

void installImageHeaderSizeReader() { QVExifImage::setHeaderSizeReader(&headerSize); }
