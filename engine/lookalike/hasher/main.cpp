// sorvane-picture-hasher: reads requests (a path each) on its standard input and answers each with the
// picture's fingerprint on its standard output, in the order asked. Its parent gives it a time per picture
// and starts another one when it is killed or dies; it limits its own memory before it reads a byte, and
// ends with its parent.
#include "HeifPicture.h"
#include "RawPicture.h"
#include "core/process/BoundedChild.h"
#include "engine/lookalike/PictureFingerprint.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lookalike;

namespace {

// Its parent gives it a time per picture; the memory is its own bound.
constexpr qint64 kAddressSpaceBytes = qint64(3) << 30;

Luminance luminanceOf(const QImage& decoded)
{
    // Transparent parts count as white, as most programs show them and flatten them when they convert.
    QImage flat(decoded.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, decoded);
    }
    const QImage small = flat.scaled(kHashSide, kHashSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    Luminance luminance{};
    for (int y = 0; y < kHashSide; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < kHashSide; ++x)
            luminance[size_t(y * kHashSide + x)] = 0.299f * qRed(row[x]) + 0.587f * qGreen(row[x]) + 0.114f * qBlue(row[x]);
    }
    return luminance;
}

// The fingerprint of the decoded picture, shown as it is.
PictureFingerprint fingerprinted(PictureFingerprint f, const QImage& decoded)
{
    if (decoded.isNull()) {
        f.outcome = Outcome::damaged;
        return f;
    }
    const Luminance luminance = luminanceOf(decoded);
    const PictureHashes hashes = pictureHashes(luminance);
    f.hashes = hashes.coarse;
    f.fine = hashes.fine;
    f.thumbnail = thumbnailOf(luminance);
    f.outcome = Outcome::fingerprinted;
    return f;
}

PictureFingerprint heifFingerprintOf(QFile& file)
{
    PictureFingerprint f;
    f.format = "heif";
    const QByteArray bytes = file.readAll();
    const QSize shown = heif_picture::shownSize(bytes);
    if (!shown.isValid()) {
        f.outcome = Outcome::damaged;
        return f;
    }
    if (qint64(shown.width()) * shown.height() > kMaxPicturePixels) {
        f.outcome = Outcome::tooLarge;
        return f;
    }
    f.pixelSize = shown;
    QImage decoded = heif_picture::decoded(bytes);
    if (!decoded.isNull() && std::max(decoded.width(), decoded.height()) > kDecodedSide)
        decoded = decoded.scaled(kDecodedSide, kDecodedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return fingerprinted(f, decoded);
}

// A camera's RAW file by its preview; an outcome of unreadable when libraw does not know it.
PictureFingerprint rawFingerprintOf(QFile& file)
{
    PictureFingerprint f;
    const raw_picture::Picture picture = raw_picture::read(file.readAll(), kDecodedSide);
    if (!picture.opened)
        return f;
    f.format = "raw";
    f.pixelSize = picture.shownSize;
    return fingerprinted(f, picture.preview);
}

PictureFingerprint fingerprintOf(const QByteArray& path)
{
    PictureFingerprint f;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return f;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return f;
    }
    if (status.st_size > kMaxPictureBytes) {
        ::close(fd);
        f.outcome = Outcome::tooLarge;
        return f;
    }
    ::fcntl(fd, F_SETFL, O_RDONLY);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return f;
    }
    if (raw_picture::isRawName(path)) {
        PictureFingerprint raw = rawFingerprintOf(file);
        if (raw.outcome != Outcome::unreadable || !file.seek(0))
            return raw;
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    f.format = reader.format();
    if (f.format.isEmpty()) {
        // Qt's readers looked at the start of the file; the HEIF reader looks again from the start.
        if (file.seek(0) && heif_picture::looksLikeHeif(file.peek(64)))
            return heifFingerprintOf(file);
        return f;
    }
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        f.outcome = Outcome::damaged;
        return f;
    }
    if (qint64(stored.width()) * stored.height() > kMaxPicturePixels) {
        f.outcome = Outcome::tooLarge;
        return f;
    }
    // Set once the size is known: some readers refuse to give the size of a picture past the limit.
    reader.setAllocationLimit(kAllocationLimitMb);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    f.pixelSize = turned ? stored.transposed() : stored;
    if (std::max(stored.width(), stored.height()) > kDecodedSide)
        reader.setScaledSize(stored.scaled(kDecodedSide, kDecodedSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return fingerprinted(f, reader.read());
}

}  // namespace

int main(int argc, char** argv)
{
    bounded_child::limitSelf({.addressSpaceBytes = kAddressSpaceBytes});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QGuiApplication application(appArgc, argv);
    (void)argc;
    QByteArray buffer;
    char chunk[65536];
    for (;;) {
        QByteArray path;
        while (protocol::takeRequest(&buffer, &path)) {
            if (!bounded_child::writeAll(protocol::answer(fingerprintOf(path))))
                return 1;
        }
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0)
            return 0;
        buffer.append(chunk, got);
    }
}
