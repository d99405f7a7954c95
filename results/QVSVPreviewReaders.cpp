#include "results/QVSVPreviewReaders.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <poppler-qt6.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>

namespace preview_readers {

namespace {

// A document that never fetches what its text refers to.
class OfflineTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

QString decodedText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder latin1(QStringDecoder::Latin1);
    return latin1.decode(bytes);
}

}  // namespace

QImage readImage(const QString& nativePath, const QSize& fit)
{
    QImageReader::setAllocationLimit(kImageAllocationLimitMb);
    QImageReader reader(nativePath);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    if (size.isValid()) {
        if (qint64(size.width()) * size.height() > kMaxImagePixels)
            return {};
        // Decoders that can scale while reading need less memory for a large picture.
        if (fit.isValid() && (size.width() > fit.width() * 2 || size.height() > fit.height() * 2)
            && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(size.scaled(fit * 2, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (fit.isValid() && (image.width() > fit.width() || image.height() > fit.height()))
        image = image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage renderPdfFirstPage(const QString& nativePath, const QSize& fit)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(nativePath);
    if (!document || document->isLocked() || document->numPages() < 1)
        return {};
    std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    const QSize target = fit.isValid() ? fit : QSize(512, 512);
    const double scale = std::min(target.width() / points.width(), target.height() / points.height());
    const double dpi = std::clamp(72.0 * scale, 9.0, 300.0);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return page->renderToImage(dpi, dpi);
}

std::unique_ptr<QTextDocument> readTextDocument(const QString& nativePath)
{
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.read(kMaxTextBytes);
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        return nullptr;
    const QString text = decodedText(bytes);
    auto document = std::make_unique<OfflineTextDocument>();
    const QString suffix = QFileInfo(nativePath).suffix().toLower();
    const QString mime = QMimeDatabase().mimeTypeForFile(nativePath, QMimeDatabase::MatchExtension).name();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm") || mime == QLatin1String("text/html"))
        document->setHtml(text);
    else if (suffix == QLatin1String("md") || mime == QLatin1String("text/markdown"))
        document->setMarkdown(text);
    else
        document->setPlainText(text);
    return document;
}

QImage songCover(const QString& nativePath)
{
    const QByteArray encoded = pl::encodeNativePath(nativePath);
    const QString suffix = QFileInfo(nativePath).suffix().toLower();
    auto fromBytes = [](const TagLib::ByteVector& data) {
        return QImage::fromData(reinterpret_cast<const uchar*>(data.data()), int(data.size()));
    };
    if (suffix == QLatin1String("mp3")) {
        TagLib::MPEG::File file(encoded.constData(), false);
        if (!file.isValid() || !file.ID3v2Tag())
            return {};
        const TagLib::ID3v2::FrameList frames = file.ID3v2Tag()->frameListMap()["APIC"];
        for (TagLib::ID3v2::Frame* frame : frames)
            if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
                if (QImage image = fromBytes(picture->picture()); !image.isNull())
                    return image;
    } else if (suffix == QLatin1String("m4a") || suffix == QLatin1String("mp4") || suffix == QLatin1String("aac")) {
        TagLib::MP4::File file(encoded.constData(), false);
        if (!file.isValid() || !file.tag() || !file.tag()->contains("covr"))
            return {};
        const TagLib::MP4::CoverArtList covers = file.tag()->item("covr").toCoverArtList();
        for (const TagLib::MP4::CoverArt& cover : covers)
            if (QImage image = fromBytes(cover.data()); !image.isNull())
                return image;
    } else if (suffix == QLatin1String("flac")) {
        TagLib::FLAC::File file(encoded.constData(), false);
        if (!file.isValid())
            return {};
        for (TagLib::FLAC::Picture* picture : file.pictureList())
            if (QImage image = fromBytes(picture->data()); !image.isNull())
                return image;
    }
    return {};
}

QStringList fontFamilies(const QString& nativePath)
{
    // Each font file is added once per process and stays for its life.
    static QHash<QString, int> installedFonts;
    auto it = installedFonts.constFind(nativePath);
    const int id = it != installedFonts.cend() ? *it : QFontDatabase::addApplicationFont(nativePath);
    if (it == installedFonts.cend() && id >= 0)
        installedFonts.insert(nativePath, id);
    return id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
}

}  // namespace preview_readers
