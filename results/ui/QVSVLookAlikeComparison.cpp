/*
 * Shows two pictures side by side at a common scale without blocking the window. compare() starts
 * a detached worker that opens both files, reads their headers, works out the scale and has them
 * decoded; the result is queued to the application's thread, where showPicture fills the labels.
 * Two guards keep stale work out: the shared abandoned_ flag tells a worker to stop, and
 * generation_ rejects a result that was already queued. Index 0 is the selected picture and index
 * 1 the group's first in each of the paired arrays.
 */
#include "results/ui/QVSVLookAlikeComparison.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "platform/strings.h"
#include "results/QVSVPreviewDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>

#include <algorithm>
#include <array>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What a worker learns of one picture.
struct Read {
    // Null when the file could not be opened or decoded, or the work was abandoned.
    QImage image;
    QString format;
    // Invalid by default (-1 × -1), which cannot raise the largest side in readBoth.
    QSize pixels;
};

int openPicture(const QString& nativePath)
{
    // O_NONBLOCK keeps the worker from hanging on a named pipe that has no writer, and O_NOCTTY
    // keeps a terminal device from becoming the controlling one.
    return ::open(QFile::encodeName(nativePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// The picture's format and its size as shown (its orientation applied), from its first bytes.
void readHeader(int fd, Read* read)
{
    QFile file;
    // The descriptor must outlive this QFile, since readBoth rewinds it and decodes from it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    read->format = QString::fromLatin1(reader.format()).toUpper();
    const QSize stored = reader.size();
    // size() ignores the orientation. The Rotate90 bit is also set in the 270° and mirrored
    // quarter turns, so a stored 4000 × 3000 picture becomes 3000 × 4000 in each of them.
    read->pixels = reader.transformation() & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
}

// Both pictures, the larger filling the square and the other as much smaller as it is.
std::array<Read, 2> readBoth(const std::array<QString, 2>& paths, int side, const std::atomic<bool>* abandoned)
{
    std::array<Read, 2> reads;
    std::array<int, 2> fds{openPicture(paths[0]), openPicture(paths[1])};
    // Starts at 1 so that the division below is defined when neither size is known.
    int largest = 1;
    for (size_t i = 0; i < 2; ++i) {
        if (fds[i] < 0)
            continue;
        readHeader(fds[i], &reads[i]);
        largest = std::max({largest, reads[i].pixels.width(), reads[i].pixels.height()});
    }
    // Both headers are needed before either picture is decoded. For side 150, pictures of 3000 ×
    // 2000 and 1500 × 1000 give 0.05, so they are fitted to 150 × 100 and 75 × 50. The cap at 1.0
    // keeps small pictures from being enlarged.
    const double scale = std::min(1.0, double(side) / largest);
    for (size_t i = 0; i < 2; ++i) {
        if (fds[i] < 0)
            continue;
        if (reads[i].pixels.isValid() && !abandoned->load()) {
            ::lseek(fds[i], 0, SEEK_SET);
            // A very flat picture would round to nothing: 3000 × 4 at 0.05 gives 150 × 0, raised
            // here to 150 × 1.
            const QSize fit = (reads[i].pixels * scale).expandedTo(QSize(1, 1));
            reads[i].image = preview_decoder::decode(fds[i], preview_decoder::Mode::picture, fit, abandoned);
        }
        ::close(fds[i]);
    }
    return reads;
}

}  // namespace

QVSVLookAlikeComparison::QVSVLookAlikeComparison(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lookAlikeComparison"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int which = 0; which < 2; ++which) {
        images_[which] = new QLabel(this);
        images_[which]->setAlignment(Qt::AlignCenter);
        // Holds the room of a full square, so the layout does not jump when the pictures arrive.
        images_[which]->setMinimumSize(kSide, kSide);
        captions_[which] = new QLabel(this);
        captions_[which]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        captions_[which]->setWordWrap(true);
        grid->addWidget(images_[which], 0, which);
        grid->addWidget(captions_[which], 1, which);
    }
    images_[0]->setObjectName(QStringLiteral("selectedPicture"));
    images_[1]->setObjectName(QStringLiteral("firstPicture"));
    hide();
}

QVSVLookAlikeComparison::~QVSVLookAlikeComparison()
{
    // The worker is not waited for; it shares ownership of the flag, which therefore outlives the
    // widget.
    if (abandoned_)
        *abandoned_ = true;
}

void QVSVLookAlikeComparison::clear()
{
    if (abandoned_)
        *abandoned_ = true;
    abandoned_.reset();
    // A result queued before the flag was set no longer matches and is dropped on arrival.
    ++generation_;
    pending_ = 0;
    for (int which = 0; which < 2; ++which) {
        images_[which]->clear();
        captions_[which]->clear();
    }
    hide();
}

void QVSVLookAlikeComparison::compare(const Picture& selected, const Picture& first)
{
    clear();
    pictures_[0] = selected;
    pictures_[1] = first;
    const quint64 generation = generation_;
    // Each comparison gets a flag of its own; setting the old one back to false would revive the
    // previous worker.
    abandoned_ = std::make_shared<std::atomic<bool>>(false);
    pending_ = 1;
    // Until the headers are read, the captions show the file size alone.
    for (int which = 0; which < 2; ++which)
        captions_[which]->setText(captionFor(pictures_[which], {}, {}));
    QPointer<QVSVLookAlikeComparison> self(this);
    std::thread([self, generation, paths = std::array<QString, 2>{selected.nativePath, first.nativePath},
                 abandoned = abandoned_] {
        std::array<Read, 2> reads = readBoth(paths, kSide, abandoned.get());
        if (abandoned->load())
            return;
        // Posted to the application, not to the widget, which may be destroyed while the worker
        // runs. self is first looked into on the application's thread.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [self, generation, reads = std::move(reads)] {
                if (!self || generation != self->generation_)
                    return;
                for (int which = 0; which < 2; ++which)
                    self->showPicture(which, reads[size_t(which)].image, reads[size_t(which)].format,
                                      reads[size_t(which)].pixels);
                // Cleared before the signal, so that isReady() is already true in the slots
                // connected to ready().
                self->pending_ = 0;
                emit self->ready();
            }, Qt::QueuedConnection);
    }).detach();
    show();
}

void QVSVLookAlikeComparison::showPicture(int which, const QImage& image, const QString& format, const QSize& pixels)
{
    // An undecoded picture gives a null pixmap and an empty label, while its caption still
    // appears.
    images_[which]->setPixmap(QPixmap::fromImage(image));
    images_[which]->setToolTip(pictures_[which].nativePath);
    captions_[which]->setText(captionFor(pictures_[which], format, pixels));
}

QString QVSVLookAlikeComparison::captionFor(const Picture& picture, const QString& format, const QSize& pixels) const
{
    // Unknown parts are left out: a file that could not be read keeps just its size line.
    QStringList lines;
    if (pixels.isValid())
        lines.append(FillPlaceholders(pl::localizedString(QStringLiteral("Drawer_Pixels_Format")),
                                      {QString::number(pixels.width()), QString::number(pixels.height())}));
    lines.append(QVNumberUtilities::sharedControl().sizeToFormatString(picture.fileSize, 4, false));
    if (!format.isEmpty())
        lines.append(format);
    return lines.join(u'\n');
}

QString QVSVLookAlikeComparison::caption(int which) const { return captions_[which]->text(); }

QSize QVSVLookAlikeComparison::shownSize(int which) const
{
    const QPixmap pixmap = images_[which]->pixmap();
    // An invalid size means that no picture is shown, be it still loading, cleared or undecodable.
    return pixmap.isNull() ? QSize() : pixmap.size();
}
