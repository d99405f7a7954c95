#include "engine/ui/ImageHeaderSize.h"

#include "engine/readers/QVExifImage.h"

#include <QImageReader>

namespace {

QSize headerSize(QIODevice& device) { return QImageReader(&device).size(); }

}  // namespace

void installImageHeaderSizeReader() { QVExifImage::setHeaderSizeReader(&headerSize); }
