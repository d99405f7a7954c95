#include "engine/readers/QVSVSongTagController.h"

#include <QImage>

QImage QVSVSongTagController::coverArtWithFSRef(const pl::FSRef& ref, bool isMp3) const
{
    return isMp3 ? QImage() : coverArtWithAACFSRef(ref);
}

QImage QVSVSongTagController::coverArtWithAACFSRef(const pl::FSRef& ref) const
{
    const QByteArray image = coverArtDataWithMetaBuffer(aacMetaTags(ref));
    return image.isEmpty() ? QImage() : QImage::fromData(image);
}
