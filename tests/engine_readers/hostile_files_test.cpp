// Found items that a reader must not trust: a FIFO with a song's or a photo's name, and an MP4 file of
// nested containers deep enough to overflow a recursive box reader.
#include "engine/readers/Mp4BoxNesting.h"
#include "engine/readers/QVExifImage.h"
#include "engine/readers/QVSVSongTagController.h"
#include "engine/readers/RegularFile.h"
#include "tests/common/test_support.h"
#include "engine/ui/ImageHeaderSize.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The application reads the header sizes with Qt's image readers; so do these tests.
[[maybe_unused]] const bool headerSizeReaderInstalled = (installImageHeaderSizeReader(), true);


using namespace std::chrono_literals;

QByteArray box(const char* name, const QByteArray& body, bool zeroSize = false)
{
    const quint32 length = zeroSize ? 0 : quint32(8 + body.size());
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((length >> shift) & 0xff));
    return bytes + QByteArray(name, 4) + body;
}

// Runs body on its own thread; a body that hangs fails the test, and writing to the FIFO frees it.
void finishesQuickly(const QString& fifo, const char* what, const std::function<void()>& body)
{
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << what << " blocked on a FIFO";
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    done.wait();
}

pl::FSRef refTo(const QString& path)
{
    pl::FSRef ref;
    ref.setPath(path);
    ref.valid = true;
    return ref;
}

}  // namespace

TEST(HostileFiles, AFifoWithAMediaNameIsNeverOpenedToBlock)
{
    const QString folder = testing_support::makeScratchFolder("fifos");
    QVSVSongTagController tags;
    for (const char* name : {"song.mp3", "song.m4a", "song.m4p", "photo.jpg"}) {
        const QString fifo = folder + u'/' + QLatin1String(name);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        finishesQuickly(fifo, name, [&] {
            EXPECT_FALSE(found_files::RegularFile(fifo).isOpen());
            std::unique_ptr<SongInfo>(tags.songTagsFromFSRef(refTo(fifo), true, QString(name).endsWith("mp3")));
            SongInfo info;
            tags.songDurationWithFSRef(refTo(fifo), &info, QString(name).section('.', -1));
            EXPECT_EQ(info.duration, 0);
            EXPECT_TRUE(tags.aacMetaTags(refTo(fifo)).isEmpty());
            std::unique_ptr<ExifInfo>(QVExifImage::sharedControl().exifInfoWithFSRef(refTo(fifo), 0));
        });
    }
}

TEST(HostileFiles, DeeplyNestedMp4BoxesAreRefusedBeforeTheTagLibrary)
{
    // A million zero-size "moov" boxes, each reaching to the end of the file.
    QByteArray nested;
    const QByteArray one = box("moov", {}, true);
    nested.reserve(one.size() * 1000000);
    for (int i = 0; i < 1000000; ++i)
        nested.append(one);
    QBuffer deep(&nested);
    ASSERT_TRUE(deep.open(QIODevice::ReadOnly));
    EXPECT_FALSE(mp4_boxes::nestingIsBounded(deep));

    const QString path = testing_support::makeScratchFolder("boxes") + "/deep.m4a";
    ASSERT_TRUE(testing_support::writeFile(path, nested));
    QVSVSongTagController tags;
    for (const char* extension : {"m4a", "m4p"}) {
        SongInfo info;
        tags.songDurationWithFSRef(refTo(path), &info, extension);
        EXPECT_EQ(info.duration, 0);
    }

    // What real files hold: a few levels, sizes that add up, and a file that is not MP4 at all.
    QByteArray shallow = box("ftyp", "M4A \0\0\0\0") + box("moov", box("trak", box("mdia", box("minf", {}))))
                         + box("mdat", QByteArray(100, 'x'));
    QBuffer real(&shallow);
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mp4_boxes::nestingIsBounded(real));
    QByteArray mp3("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    QBuffer other(&mp3);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mp4_boxes::nestingIsBounded(other));

    // Nesting just within the bound passes, one more level does not.
    for (const int depth : {mp4_boxes::kMaxNesting, mp4_boxes::kMaxNesting + 1}) {
        QByteArray boxes;
        for (int i = 0; i < depth; ++i)
            boxes.append(box("moov", {}, true));
        QBuffer device(&boxes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        EXPECT_EQ(mp4_boxes::nestingIsBounded(device), depth <= mp4_boxes::kMaxNesting) << depth;
    }
}
