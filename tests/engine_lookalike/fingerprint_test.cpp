#include "engine/lookalike/FingerprintPool.h"
#include "engine/lookalike/LookAlikeGrouping.h"
#include "lookalike_fixtures.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTransform>

#include <algorithm>



using namespace lookalike;
using lookalike_fixtures::Copy;

namespace {

// The least distance between a's hashes and b as it is.
int dihedralDistance(const DihedralHashes& a, const DihedralHashes& b)
{
    int least = 64;
    for (uint64_t turned : a)
        least = std::min(least, hammingDistance(turned, b[0]));
    return least;
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

struct Written {
    std::vector<QByteArray> paths;
    std::vector<int> scene;  // which scene each path shows
};

// Three scenes, each with every copy a person's folders hold of it.
Written writeScenes(const QString& folder)
{
    Written written;
    const Copy copies[] = {Copy::resized50, Copy::quality60, Copy::png,     Copy::webp,      Copy::rotated90,
                           Copy::mirrored,  Copy::cropped3,  Copy::tinted, Copy::exifTurned};
    for (int s = 0; s < 3; ++s) {
        const QImage picture = lookalike_fixtures::scene(uint32_t(100 + s));
        const QString original = QStringLiteral("%1/scene%2.jpg").arg(folder).arg(s);
        EXPECT_TRUE(picture.save(original, "JPEG", 92));
        written.paths.push_back(native(original));
        written.scene.push_back(s);
        int k = 0;
        for (const Copy copy : copies) {
            const QString path = QStringLiteral("%1/scene%2-copy%3").arg(folder).arg(s).arg(k++);
            EXPECT_TRUE(lookalike_fixtures::writeCopy(picture, copy, path)) << path.toStdString();
            written.paths.push_back(native(path));
            written.scene.push_back(s);
        }
    }
    return written;
}

std::vector<DihedralHashes> hashesOf(const std::vector<PictureFingerprint>& fingerprints)
{
    std::vector<DihedralHashes> hashes;
    for (const PictureFingerprint& f : fingerprints)
        hashes.push_back(f.hashes);
    return hashes;
}

std::vector<DihedralFineHashes> fineHashesOf(const std::vector<PictureFingerprint>& fingerprints)
{
    std::vector<DihedralFineHashes> fine;
    for (const PictureFingerprint& f : fingerprints)
        fine.push_back(f.fine);
    return fine;
}

}  // namespace

// Every copy of a scene, whatever was done to it, falls in its scene's group, and the scenes stay apart.
TEST(PictureFingerprints, GroupEachSceneWithEveryCopyOfIt)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("scenes"));
    const Written written = writeScenes(folder);
    const auto fingerprints = fingerprintPictures(written.paths);
    for (size_t i = 0; i < fingerprints.size(); ++i)
        ASSERT_EQ(fingerprints[i].outcome, Outcome::fingerprinted) << written.paths[i].toStdString();
    std::vector<Thumbnail> thumbnails;
    for (const PictureFingerprint& f : fingerprints)
        thumbnails.push_back(f.thumbnail);
    for (const Tolerance tolerance : {Tolerance::close, Tolerance::loose}) {
        const std::vector<DihedralFineHashes> fine = fineHashesOf(fingerprints);
        const auto groups = groupLookAlikes(hashesOf(fingerprints), tolerance, &fine, &thumbnails);
        ASSERT_EQ(groups.size(), 3u) << int(tolerance);
        for (const auto& group : groups) {
            EXPECT_EQ(group.size(), 10u);
            for (uint32_t member : group)
                EXPECT_EQ(written.scene[member], written.scene[group.front()]);
        }
    }
}

// The orientation a camera wrote is applied before the picture is hashed: the turned copy looks like
// the upright one as it is, not only once turned back, and shows its pixel size upright.
TEST(PictureFingerprints, ApplyTheExifOrientationBeforeHashing)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("exif"));
    const QImage picture = lookalike_fixtures::scene(42, 400, 300);
    const QString upright = folder + QStringLiteral("/upright.jpg");
    const QString turned = folder + QStringLiteral("/turned.jpg");
    const QString rotated = folder + QStringLiteral("/rotated.jpg");
    ASSERT_TRUE(picture.save(upright, "JPEG", 90));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::exifTurned, turned));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::rotated90, rotated));
    const auto f = fingerprintPictures({native(upright), native(turned), native(rotated)});
    ASSERT_EQ(f[1].outcome, Outcome::fingerprinted);
    EXPECT_EQ(f[1].pixelSize, QSize(400, 300));
    EXPECT_EQ(f[2].pixelSize, QSize(300, 400));
    EXPECT_EQ(f[1].format, QByteArray("jpeg"));
    EXPECT_LE(hammingDistance(f[0].hashes[0], f[1].hashes[0]), hashRadius(Tolerance::exactLook));
    // The truly rotated copy is found only through a turn.
    EXPECT_GT(hammingDistance(f[0].hashes[0], f[2].hashes[0]), hashRadius(Tolerance::loose));
    EXPECT_LE(dihedralDistance(f[2].hashes, f[0].hashes), hashRadius(Tolerance::exactLook));
}

// A picture that cannot be read, is damaged or is too large is left out with its reason, and the
// pictures after it are still fingerprinted.
TEST(PictureFingerprints, LeaveOutWhatCannotBeDecodedAndGoOn)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("bad"));
    QByteArray jpeg;
    {
        const QString good = folder + QStringLiteral("/good.jpg");
        ASSERT_TRUE(lookalike_fixtures::scene(5).save(good, "JPEG", 90));
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        jpeg = file.readAll();
    }
    // A PNG whose header claims 60,000 × 60,000 pixels, with a little of their data.
    const QByteArray huge = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d494844520000ea600000ea6008020000000fb0e21500000011"
        "49444154789c63601805a360140c77000003e80001b3a6d3460000000049454e44ae426082");
    struct Case { const char* name; QByteArray bytes; Outcome outcome; };
    const std::vector<Case> cases = {
        {"text.jpg", QByteArrayLiteral("not a picture at all"), Outcome::unreadable},
        {"empty.png", QByteArray(), Outcome::unreadable},
        {"huge.png", huge, Outcome::tooLarge},
        {"headless.jpg", jpeg.left(2) + QByteArray(4000, '\xff'), Outcome::damaged},
    };
    std::vector<QByteArray> paths;
    for (const Case& c : cases) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(testing_support::writeFile(path, c.bytes));
        paths.push_back(native(path));
    }
    paths.push_back(native(folder + QStringLiteral("/good.jpg")));
    paths.push_back(native(folder + QStringLiteral("/missing.jpg")));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("folder.jpg")));
    paths.push_back(native(folder + QStringLiteral("/folder.jpg")));
    const auto f = fingerprintPictures(paths, PoolBounds{kWaitMsPerPicture, 1});
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(f[i].outcome, cases[i].outcome) << cases[i].name;
    EXPECT_EQ(f[cases.size()].outcome, Outcome::fingerprinted);
    EXPECT_EQ(f[cases.size() + 1].outcome, Outcome::unreadable);
    EXPECT_EQ(f[cases.size() + 2].outcome, Outcome::unreadable);
}

// A decoder that hangs is killed once its time is spent, one that dies costs its picture only: a new
// child takes the pictures after them.
TEST(PictureFingerprints, AHangingOrDyingDecoderCostsOnePicture)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("stand-in"));
    const QString good = folder + QStringLiteral("/good.png");
    ASSERT_TRUE(lookalike_fixtures::scene(9).save(good, "PNG"));
    // The stand-in hangs on a path that says so, dies on another, and hands the rest to the real one.
    const QString standIn = folder + QStringLiteral("/hasher");
    ASSERT_TRUE(testing_support::writeFile(standIn, QStringLiteral(
        "#!/bin/sh\n"
        "head -c 4 >/dev/null; path=$(head -c %1)\n"
        "case \"$path\" in *hang*) exec sleep 60;; *die*) exit 3;; esac\n").arg(folder.size() + 9).toUtf8()));
    QFile::setPermissions(standIn, QFile::ReadOwner | QFile::ExeOwner);
    QElapsedTimer timer;
    timer.start();
    const auto stood = fingerprintPictures({native(folder + QStringLiteral("/hang.png")), native(folder + QStringLiteral("/die0.png"))},
                                           PoolBounds{500, 1, standIn});
    EXPECT_EQ(stood[0].outcome, Outcome::tooSlow);
    EXPECT_EQ(stood[1].outcome, Outcome::damaged);
    EXPECT_LT(timer.elapsed(), testing_support::stretchedMs(5000));
    const auto real = fingerprintPictures({native(good)}, PoolBounds{kWaitMsPerPicture, 1});
    EXPECT_EQ(real[0].outcome, Outcome::fingerprinted);
}

// Another shot of the same view, its subject moved and the camera a little off, lies as near a copy in
// its hashes as a crop does; laid on the copy it differs where the subject was and went, and is left out
// of the group, while the cropped, resized and tinted copies stay in it.
TEST(PictureFingerprints, TellAnotherShotOfTheSameViewFromACopy)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("shots"));
    const QImage picture = lookalike_fixtures::shot(7, {150, 200});
    struct Picture { const char* name; bool copy; };
    const Picture pictures[] = {{"original.jpg", true}, {"cropped.jpg", true}, {"half.jpg", true}, {"tinted.jpg", true},
                                {"second-later.jpg", false}, {"other-moment.jpg", false}};
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/original.jpg"), "JPEG", 92));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::cropped3, folder + QStringLiteral("/cropped.jpg")));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::resized50, folder + QStringLiteral("/half.jpg")));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::tinted, folder + QStringLiteral("/tinted.jpg")));
    ASSERT_TRUE(lookalike_fixtures::shot(7, {250, 170}, {8, -5}).save(folder + QStringLiteral("/second-later.jpg"), "JPEG", 92));
    ASSERT_TRUE(lookalike_fixtures::shot(7, {330, 230}, {-10, 6}).save(folder + QStringLiteral("/other-moment.jpg"), "JPEG", 92));
    std::vector<QByteArray> paths;
    for (const Picture& p : pictures)
        paths.push_back(native(folder + QLatin1Char('/') + QLatin1String(p.name)));
    const auto f = fingerprintPictures(paths);
    for (size_t i = 0; i < f.size(); ++i)
        ASSERT_EQ(f[i].outcome, Outcome::fingerprinted) << pictures[i].name;
    // The hashes alone cannot tell the shots from the crop.
    const int cropDistance = hammingDistance(f[1].hashes[0], f[0].hashes[0]);
    EXPECT_LE(hammingDistance(f[4].hashes[0], f[0].hashes[0]), std::max(cropDistance, hashRadius(Tolerance::close)));
    std::vector<Thumbnail> thumbnails;
    for (const PictureFingerprint& p : f)
        thumbnails.push_back(p.thumbnail);
    const std::vector<DihedralFineHashes> fine = fineHashesOf(f);
    for (const Tolerance tolerance : {Tolerance::close, Tolerance::loose}) {
        const auto groups = groupLookAlikes(hashesOf(f), tolerance, &fine, &thumbnails);
        ASSERT_EQ(groups.size(), 1u) << int(tolerance);
        std::vector<uint32_t> copies;
        for (uint32_t i = 0; i < std::size(pictures); ++i)
            if (pictures[i].copy)
                copies.push_back(i);
        EXPECT_EQ(groups[0], copies) << int(tolerance);
    }
}

// HEIF and HEIC pictures, which no Qt plugin of the system reads, are decoded too and look like the
// picture they were made from.
TEST(PictureFingerprints, ReadHeifPictures)
{
    const QString encoder = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    if (encoder.isEmpty())
        GTEST_SKIP() << "heif-enc (libheif-examples) is not installed: no HEIC picture can be made";
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("heif"));
    const QImage picture = lookalike_fixtures::scene(31, 400, 300);
    const QString png = folder + QStringLiteral("/original.png");
    const QString heic = folder + QStringLiteral("/copy.heic");
    ASSERT_TRUE(picture.save(png, "PNG"));
    QProcess encode;
    encode.start(encoder, {QStringLiteral("-q"), QStringLiteral("70"), png, QStringLiteral("-o"), heic});
    ASSERT_TRUE(encode.waitForFinished(60000) && encode.exitCode() == 0) << encode.readAllStandardError().toStdString();
    const QString damaged = folder + QStringLiteral("/damaged.heic");
    {
        QFile whole(heic);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        ASSERT_TRUE(testing_support::writeFile(damaged, whole.readAll().left(400)));
    }
    const auto f = fingerprintPictures({native(png), native(heic), native(damaged)});
    ASSERT_EQ(f[1].outcome, Outcome::fingerprinted);
    EXPECT_EQ(f[1].format, QByteArray("heif"));
    EXPECT_EQ(f[1].pixelSize, QSize(400, 300));
    EXPECT_LE(hammingDistance(f[0].hashes[0], f[1].hashes[0]), hashRadius(Tolerance::exactLook));
    EXPECT_LE(misfit(f[1].thumbnail, f[0].thumbnail, 0), misfitLimit(Tolerance::exactLook));
    EXPECT_EQ(f[2].outcome, Outcome::damaged);
}

// A camera's RAW file is known by the preview it holds, shown as the camera was held, at the size of the
// sensor's picture; one whose preview is damaged is left out as damaged.
TEST(PictureFingerprints, ReadCameraRawPreviews)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("raw"));
    const QImage picture = lookalike_fixtures::scene(33, 240, 180);
    const QString jpeg = folder + QStringLiteral("/original.jpg");
    const QString upright = folder + QStringLiteral("/upright.dng");
    const QString held = folder + QStringLiteral("/held-upright.dng");
    const QString damaged = folder + QStringLiteral("/damaged.nef");
    ASSERT_TRUE(picture.save(jpeg, "JPEG", 90));
    ASSERT_TRUE(lookalike_fixtures::writeDng(picture, 1, upright));
    // Stored turned a quarter left, with the orientation that shows it upright.
    ASSERT_TRUE(lookalike_fixtures::writeDng(picture.transformed(QTransform().rotate(-90)), 6, held));
    {
        QFile whole(upright);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QByteArray bytes = whole.readAll();
        bytes.replace(bytes.indexOf("\xff\xd8\xff"), 600, QByteArray(600, '\x5a'));
        ASSERT_TRUE(testing_support::writeFile(damaged, bytes));
    }
    const auto f = fingerprintPictures({native(jpeg), native(upright), native(held), native(damaged)});
    ASSERT_EQ(f[1].outcome, Outcome::fingerprinted);
    EXPECT_EQ(f[1].format, QByteArray("raw"));
    EXPECT_EQ(f[1].pixelSize, QSize(64, 48));
    ASSERT_EQ(f[2].outcome, Outcome::fingerprinted);
    EXPECT_EQ(f[2].pixelSize, QSize(48, 64));
    for (int i : {1, 2}) {
        EXPECT_LE(hammingDistance(f[0].hashes[0], f[i].hashes[0]), hashRadius(Tolerance::exactLook)) << i;
        EXPECT_LE(misfit(f[i].thumbnail, f[0].thumbnail, 0), misfitLimit(Tolerance::exactLook)) << i;
    }
    EXPECT_EQ(f[3].outcome, Outcome::damaged);
}
