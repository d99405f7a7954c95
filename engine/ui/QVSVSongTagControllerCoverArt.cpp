/*
 * Collects the pictures stored in a song's tags and decodes the first usable one.
 * coverArtPicturesWithFSRef chooses the source: the ID3 tag alone for an MP3, otherwise the FLAC
 * or Ogg pictures, and the AAC tags when those give none. The TagLib helpers copy the bytes out
 * before their file objects go, and give an empty list for a file that can't be opened or parsed.
 */
#include "engine/readers/QVSVSongTagController.h"
#include "engine/readers/RegularFile.h"
#include "engine/readers/TagWindowStream.h"

#include <QFile>
#include <QImage>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <memory>
#include <unistd.h>

namespace {

QByteArray bytesOf(const TagLib::ByteVector& data)
{
    // This constructor copies the bytes, so the result stays valid after the TagLib file that
    // owned them is destroyed.
    return QByteArray(data.data(), qsizetype(data.size()));
}

// A stream over the found item itself (a regular file, never through a final link), of which only the
// head and the tail are read: a huge file is never walked for its tags.
std::unique_ptr<TagLib::IOStream> streamOf(const pl::FSRef& ref)
{
    return found_files::openTagWindowStream(ref.nativePath.toByteArray());
}

QList<QByteArray> picturesOf(const TagLib::List<TagLib::FLAC::Picture*>& pictures)
{
    QList<QByteArray> found;
    for (const TagLib::FLAC::Picture* picture : pictures)
        if (!picture->data().isEmpty())
            found.append(bytesOf(picture->data()));
    return found;
}

// The attached pictures of an MP3's ID3 version 2 tag.
QList<QByteArray> mp3Covers(const pl::FSRef& ref)
{
    // Declared before the TagLib file, which uses the stream without owning it; the file is then
    // destroyed first.
    const std::unique_ptr<TagLib::IOStream> stream = streamOf(ref);
    if (!stream)
        return {};
    TagLib::MPEG::File file(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return {};
    QList<QByteArray> found;
    for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameListMap()["APIC"])
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame); picture && !picture->picture().isEmpty())
            found.append(bytesOf(picture->picture()));
    return found;
}

// The pictures of a FLAC file and of the Vorbis comments of an Ogg file, told by the content.
QList<QByteArray> xiphCovers(const pl::FSRef& ref)
{
    QFile head;
    found_files::openRegularFile(ref.nativePath.toByteArray(), &head);
    // 64 bytes are enough: the longest marker tested below needs the first 36.
    const QByteArray start = head.isOpen() ? head.read(64) : QByteArray();
    head.close();
    const std::unique_ptr<TagLib::IOStream> stream =
        start.startsWith("fLaC") || start.startsWith("OggS") ? streamOf(ref) : nullptr;
    if (!stream)
        return {};
    if (start.startsWith("fLaC")) {
        TagLib::FLAC::File file(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
        return file.isValid() ? picturesOf(file.pictureList()) : QList<QByteArray>();
    }
    std::unique_ptr<TagLib::Ogg::File> file;
    TagLib::Ogg::XiphComment* comment = nullptr;
    // The first Ogg page has a 27-byte header and a segment table of one byte, so its packet,
    // which names the codec, starts at offset 28.
    if (start.mid(28, 7) == QByteArray("\x01vorbis", 7)) {
        auto vorbis = std::make_unique<TagLib::Ogg::Vorbis::File>(stream.get(), false);
        // The tag is taken before the move because the base type would return a plain Tag, not the
        // XiphComment whose pictures are needed.
        comment = vorbis->tag();
        file = std::move(vorbis);
    } else if (start.mid(28, 8) == "OpusHead") {
        auto opus = std::make_unique<TagLib::Ogg::Opus::File>(stream.get(), false);
        comment = opus->tag();
        file = std::move(opus);
    } else if (start.mid(28, 5) == QByteArray("\x7f" "FLAC", 5)) {
        // The marker's text is split above because F is a hex digit and would be read as part of
        // the escape.
        auto flac = std::make_unique<TagLib::Ogg::FLAC::File>(stream.get(), false);
        comment = flac->tag();
        file = std::move(flac);
    }
    return file && file->isValid() && comment ? picturesOf(comment->pictureList()) : QList<QByteArray>();
}

}  // namespace

QList<QByteArray> QVSVSongTagController::coverArtPicturesWithFSRef(const pl::FSRef& ref, bool isMp3) const
{
    if (isMp3)
        return mp3Covers(ref);
    if (QList<QByteArray> pictures = xiphCovers(ref); !pictures.isEmpty())
        return pictures;
    const QByteArray image = coverArtDataWithMetaBuffer(aacMetaTags(ref));
    return image.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{image};
}

QImage QVSVSongTagController::coverArtWithFSRef(const pl::FSRef& ref, bool isMp3) const
{
    // Pictures that can't be decoded are passed over: with a broken first and a good second one,
    // the second is returned.
    for (const QByteArray& picture : coverArtPicturesWithFSRef(ref, isMp3))
        if (QImage image = QImage::fromData(picture); !image.isNull())
            return image;
    return {};
}

QImage QVSVSongTagController::coverArtWithAACFSRef(const pl::FSRef& ref) const
{
    // Goes straight to the AAC tags, without the FLAC and Ogg probe.
    const QByteArray image = coverArtDataWithMetaBuffer(aacMetaTags(ref));
    return image.isEmpty() ? QImage() : QImage::fromData(image);
}
