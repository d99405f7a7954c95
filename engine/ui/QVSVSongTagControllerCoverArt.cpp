#include "engine/readers/QVSVSongTagController.h"
#include "engine/readers/RegularFile.h"

#include <QFile>
#include <QImage>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <memory>
#include <unistd.h>

namespace {

QImage imageOf(const TagLib::ByteVector& data)
{
    return QImage::fromData(reinterpret_cast<const uchar*>(data.data()), int(data.size()));
}

// A stream over the found item itself: a regular file, never through a final link.
std::unique_ptr<TagLib::FileStream> streamOf(const pl::FSRef& ref)
{
    found_files::RegularFile regular(ref.nativePath.toByteArray());
    if (!regular.isOpen())
        return nullptr;
    auto stream = std::make_unique<TagLib::FileStream>(regular.release(), true);
    return stream->isOpen() ? std::move(stream) : nullptr;
}

QImage firstPicture(const TagLib::List<TagLib::FLAC::Picture*>& pictures)
{
    for (const TagLib::FLAC::Picture* picture : pictures)
        if (QImage image = imageOf(picture->data()); !image.isNull())
            return image;
    return {};
}

// The attached pictures of an MP3's ID3 version 2 tag.
QImage mp3Cover(const pl::FSRef& ref)
{
    const std::unique_ptr<TagLib::FileStream> stream = streamOf(ref);
    if (!stream)
        return {};
    TagLib::MPEG::File file(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return {};
    for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameListMap()["APIC"])
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            if (QImage image = imageOf(picture->picture()); !image.isNull())
                return image;
    return {};
}

// The pictures of a FLAC file and of the Vorbis comments of an Ogg file, told by the content.
QImage xiphCover(const pl::FSRef& ref)
{
    QFile head;
    found_files::openRegularFile(ref.nativePath.toByteArray(), &head);
    const QByteArray start = head.isOpen() ? head.read(64) : QByteArray();
    head.close();
    const std::unique_ptr<TagLib::FileStream> stream =
        start.startsWith("fLaC") || start.startsWith("OggS") ? streamOf(ref) : nullptr;
    if (!stream)
        return {};
    if (start.startsWith("fLaC")) {
        TagLib::FLAC::File file(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
        return file.isValid() ? firstPicture(file.pictureList()) : QImage();
    }
    std::unique_ptr<TagLib::Ogg::File> file;
    TagLib::Ogg::XiphComment* comment = nullptr;
    if (start.mid(28, 7) == QByteArray("\x01vorbis", 7)) {
        auto vorbis = std::make_unique<TagLib::Ogg::Vorbis::File>(stream.get(), false);
        comment = vorbis->tag();
        file = std::move(vorbis);
    } else if (start.mid(28, 8) == "OpusHead") {
        auto opus = std::make_unique<TagLib::Ogg::Opus::File>(stream.get(), false);
        comment = opus->tag();
        file = std::move(opus);
    } else if (start.mid(28, 5) == QByteArray("\x7f" "FLAC", 5)) {
        auto flac = std::make_unique<TagLib::Ogg::FLAC::File>(stream.get(), false);
        comment = flac->tag();
        file = std::move(flac);
    }
    return file && file->isValid() && comment ? firstPicture(comment->pictureList()) : QImage();
}

}  // namespace

QImage QVSVSongTagController::coverArtWithFSRef(const pl::FSRef& ref, bool isMp3) const
{
    if (isMp3)
        return mp3Cover(ref);
    if (QImage image = xiphCover(ref); !image.isNull())
        return image;
    return coverArtWithAACFSRef(ref);
}

QImage QVSVSongTagController::coverArtWithAACFSRef(const pl::FSRef& ref) const
{
    const QByteArray image = coverArtDataWithMetaBuffer(aacMetaTags(ref));
    return image.isEmpty() ? QImage() : QImage::fromData(image);
}
