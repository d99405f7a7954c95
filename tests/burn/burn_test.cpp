// The disc contents and the burn job: trees built from items, the first-fit split, and real images
// written through libburn's "stdio:" drive and read back with xorriso.
#include "actions/QVBurnDiscContents.h"
#include "actions/QVBurnJob.h"
#include "platform/disc.h"
#include "tests/burn/burn_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace burn_testing;

namespace {

// Returns the path so that a caller can create a file and use its name in one expression. Missing
// parent folders are made first, because opening a file for writing does not create them. A failed
// open is recorded by EXPECT and the test goes on; ASSERT cannot be used in a function that
// returns a value.
QString writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// Content that can be computed again at check time, so no test has to keep a copy. Different seeds
// give different files. The i / 251 term shifts the pattern: i * 7 alone repeats every 256 bytes,
// so swapped blocks would look the same. With seed 2, byte 0 is 2 and byte 256 is 3.
QByteArray bytes(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 7 + i / 251);
    return data;
}

// Names of a disc folder's children, with "/" after folders; recursive as "a/b".
QStringList layout(const QVBurnDiscNode& folder, const QString& prefix = {})
{
    QStringList names;
    for (const QVBurnDiscNode& child : folder.children) {
        const QString name = prefix + QString::fromUtf8(child.name);
        // Both kinds of folder get the slash and are descended into. Every other kind, a link
        // included, is listed bare, so a test can tell a link that was kept from a folder.
        const bool isFolder = child.kind == QVBurnDiscNode::Kind::VirtualFolder || child.kind == QVBurnDiscNode::Kind::Folder;
        names.append(isFolder ? name + "/" : name);
        if (isFolder)
            names += layout(child, name + "/");
    }
    // The outermost call sorts the whole list again, so the result does not depend on the order of
    // the children. Expected lists must be in the same order, by character code: "README" comes
    // before "photo", and "photo 1.jpg" before "photo.jpg", since a space sorts before a dot.
    names.sort();
    return names;
}

// Answers the job as a user would: a scripted destination per disc and scripted answers to questions.
class ScriptedBurnDelegate : public QVBurnJobDelegate {
public:
    struct Disc {
        QString imagePath;
        // Capacity handed to the image drive. The tests pass 0 where the medium is meant to take
        // whatever is burned.
        quint64 mediumSize = 0;
    };
    QList<Disc> discs;          // one per setup panel shown; none left: Cancel
    QList<int> answers;         // answers to the questions, in order; none left: 1
    QStringList questions;      // titles asked
    QStringList refusedPrompts; // media refused by the setup panel
    QList<QVBurnSetupRequest> setups;
    QList<QVBurnDiscResult> finished;
    QList<QVBurnLeftOut> reportedLeftOut;  // what the last progress panel named
    int beeps = 0;
    int closed = 0;
    // Called from burnProgress once bytes have been written, and again at each later report, so it
    // must bear being called repeatedly.
    std::function<void()> onProgress;

    void closeOptionsPanel() override { ++closed; }
    // Takes scripted discs from the front until one suits the request, and hands that recorder to
    // the caller, who then owns it. A refused recorder is destroyed at the end of its pass, before
    // the next one is opened, so two entries may name the same image path. Running out of discs
    // returns null, which stands for Cancel.
    std::unique_ptr<pl::DiscRecorder> runSetupPanel(const QVBurnSetupRequest& request) override
    {
        setups.append(request);
        // Like the panel: a medium too small is refused and the next one offered.
        while (!discs.isEmpty()) {
            const Disc disc = discs.takeFirst();
            QString error;
            pl::scanDiscDrives();  // as the panel does before each disc: it must not spoil the write
            auto recorder = pl::DiscRecorder::openImageFile(disc.imagePath, disc.mediumSize, &error);
            EXPECT_TRUE(recorder) << error.toStdString();
            QString prompt;
            // A request of 0 bytes is how the job asks for a medium of any size. If the recorder
            // could not be opened, the check is skipped and an empty prompt is recorded below.
            if (recorder && QVBurnJob::deviceContainsSuitableMedia(recorder->writableSpace(), request.currSizeToBurn, &prompt))
                return recorder;
            refusedPrompts.append(prompt);
        }
        return nullptr;
    }
    // Only the title is kept, so tests can check which questions came and in what order. The
    // default 1 lets the job go on; 0 is Cancel.
    int askToTheUser(const QString& title, const QString&, const QStringList&, const QString&, const QString&) override
    {
        questions.append(title);
        return answers.isEmpty() ? 1 : answers.takeFirst();
    }
    void beep() override { ++beeps; }
    void burnProgressPanelWillBegin(const QVBurnSetupRequest&, const QString&, bool) override {}
    void burnProgress(quint64 done, quint64) override
    {
        if (done > 0 && onProgress)
            onProgress();
    }
    // Results pile up, one per disc, while the left-out list is replaced each time, so after
    // several discs only the last report remains.
    void burnProgressPanelDidFinish(const QVBurnDiscResult& result, const QList<QVBurnLeftOut>& leftOut) override
    {
        finished.append(result);
        reportedLeftOut = leftOut;
    }
};

class BurnTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test works with paths below
    // a folder that does not exist.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const QString& relative) const { return folder.filePath(relative); }
    // A file item whose stored path is its native one.
    QVBurnItem fileItem(const QString& relative, const QByteArray& content)
    {
        // Stored and native path start out equal. A test that needs an item from elsewhere, such
        // as "/Volumes/Data", overwrites only item.path; the bytes are still read from the native
        // file.
        const QString native = writeFile(path(relative), content);
        return {native, native, false, quint64(content.size())};
    }

    QVBurnJob::Result run(QVBurnJob& job, const QList<QVBurnItem>& items, bool containsFolders, bool preserve = false,
                          const QString& name = QStringLiteral("Backup"))
    {
        // The spy must be connected before start(). Its wait() counts only a signal that arrives
        // while it is waiting, so the job has to finish from the event loop after start() has
        // returned.
        QSignalSpy ended(&job, &QVBurnJob::finished);
        job.start(items, {{burn_keys::discName, name},
                          {burn_keys::containsFolders, containsFolders},
                          {burn_keys::preserveDirOption, preserve ? 1 : 0}});
        EXPECT_TRUE(ended.wait(120000));
        // After a timeout this is a default result, so callers check the number of discs with
        // ASSERT before they call front().
        return ended.isEmpty() ? QVBurnJob::Result{} : ended.front().front().value<QVBurnJob::Result>();
    }

    QTemporaryDir folder;
    // The contents builder reports into these two while it walks, and the tests read them
    // afterwards. Each test gets a new fixture, so the counts start fresh.
    QVBurnCounters counters;
    QList<QVBurnLeftOut> leftOut;
};

}  // namespace

TEST_F(BurnTest, RebuiltFoldersFollowTheStoredPathsBelowTheirVolumes)
{
    struct Case {
        const char* stored;
        const char* expected;  // where the item lands; "" when it is left off
    };
    const Case cases[] = {
        {"/Volumes/Data/Photos/a.jpg", "Data/Photos/a.jpg"},
        {"/Users/ann/b.txt", "Users/ann/b.txt"},
        {"/c.txt", "c.txt"},
        {"/Volumes/Other/Data/d.txt", "Other/Data/d.txt"},
        {"/Volumes/Data/e.txt", "Data/e.txt"},
        {"/Photo/f.txt", "Photo/f.txt"},
        {"/Photos/g.txt", "Photos/g.txt"},
        {"/Volumes/Data/Photos/h.jpg", "Data/Photos/h.jpg"},
        {"/Volumes/Data", ""},
    };
    QList<QVBurnItem> items;
    QStringList expected;
    int index = 0;
    for (const Case& entry : cases) {
        const QString stored = QString::fromLatin1(entry.stored);
        // Each case gets a real file in a numbered folder of its own, for example "src0/a.jpg", so
        // equal names could not overwrite each other. Only the stored path decides where the item
        // lands.
        QVBurnItem item = fileItem(QStringLiteral("src%1/%2").arg(index++).arg(stored.section('/', -1)), "x");
        item.path = stored;
        items.append(item);
        const QString lands = QString::fromLatin1(entry.expected);
        // Adds the item and each folder above it once. "Data/Photos/a.jpg" gives itself, then
        // "Data/Photos/", then "Data/"; cutting the last part of "Data" leaves an empty string and
        // ends the loop. An item with an empty expectation adds nothing.
        for (QString part = lands; !part.isEmpty(); part = part.section('/', 0, -2))
            if (!expected.contains(part == lands ? part : part + "/"))
                expected.append(part == lands ? part : part + "/");
    }
    expected.sort();
    QVBurnDiscContents contents(counters, leftOut);
    // Has to be set before the walk, which is expected to count it down to 0.
    counters.itemsToBurnCount = int(items.size());
    const QVBurnDiscNode root = contents.createVirtualFolderWithName("Disc", items, true);
    EXPECT_EQ(layout(root), expected) << "two items of one folder share it; Photo and Photos stay apart";
    ASSERT_EQ(leftOut.size(), 1);
    EXPECT_EQ(leftOut.front().path, "/Volumes/Data");
    EXPECT_EQ(leftOut.front().reason, QVBurnLeftOut::Reason::NoFolder);
    EXPECT_EQ(counters.alreadyCheckedCount.load(), int(items.size())) << "the item left off is counted as processed";
    EXPECT_EQ(counters.itemsToBurnCount.load(), 0);
}

TEST_F(BurnTest, SizesCountAtLeastABlockAndFoldersWithTheirWholeContentWhileOddFilesAreLeftOff)
{
    QList<QVBurnItem> items{fileItem("small.txt", "0123456789")};
    writeFile(path("album/one.bin"), bytes(5000, 1));
    writeFile(path("album/inner/two.bin"), bytes(3000, 2));
    // The target is relative and inside the album. The link is expected to stay on the disc as an
    // entry of its own and to add nothing to the size.
    ASSERT_EQ(::symlink("one.bin", path("album/link").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::mkfifo(path("album/pipe").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("lonely-pipe").toLocal8Bit().constData(), 0600), 0);
    // The folder comes with size 0, so its 8000 bytes can only come from walking it: 5000 + 3000.
    // The 3000-byte file is not raised to 4096 there; the minimum shows only on the single file
    // item.
    items.append({path("album"), path("album"), true, 0});
    // One pipe lies inside a folder and one is an item itself, so both ways of meeting an odd file
    // are covered.
    items.append({path("lonely-pipe"), path("lonely-pipe"), false, 0});

    QVBurnDiscContents contents(counters, leftOut);
    const QVBurnDiscNode root = contents.createVirtualFolderWithName("Disc", items, false);
    EXPECT_EQ(layout(root), (QStringList{"album/", "album/inner/", "album/inner/two.bin", "album/link", "album/one.bin",
                                         "small.txt"}));
    EXPECT_EQ(counters.sizeToBurn.load(), 4096u + 8000u) << "10 bytes count 4096; the folder its content";
    EXPECT_EQ(counters.currSizeToBurn.load(), counters.sizeToBurn.load());
    QStringList named;
    for (const QVBurnLeftOut& item : leftOut) {
        EXPECT_EQ(item.reason, QVBurnLeftOut::Reason::NotRegular);
        named.append(QFileInfo(item.path).fileName());
    }
    named.sort();
    EXPECT_EQ(named, (QStringList{"lonely-pipe", "pipe"}));
}

TEST_F(BurnTest, AStopEndsTheWalkAtTheNextItemAndLeavesTheTreeUnbuilt)
{
    QList<QVBurnItem> items;
    for (int i = 0; i < 3; ++i) {
        QVBurnItem item = fileItem(QStringLiteral("f%1.txt").arg(i), "abc");
        item.path = QStringLiteral("/Volumes/Data/f%1.txt").arg(i);
        items.append(item);
    }
    // Set before the walk begins, so not even the "Data" folder for the first item may appear, and
    // no item may be counted as checked.
    counters.wasStopped = true;
    QVBurnDiscContents contents(counters, leftOut);
    const QVBurnDiscNode root = contents.createVirtualFolderWithName("Disc", items, true);
    EXPECT_TRUE(root.children.empty());
    EXPECT_EQ(counters.alreadyCheckedCount.load(), 0);
}

TEST_F(BurnTest, DuplicatesSideBySideGetNamesOfTheirOwn)
{
    // With folders not rebuilt, all five land side by side. The first keeps its name; later ones
    // get a number before the extension, or at the end when there is none.
    const QList<QVBurnItem> items{fileItem("a/photo.jpg", "1"), fileItem("b/photo.jpg", "2"), fileItem("c/photo.jpg", "3"),
                                  fileItem("d/README", "4"), fileItem("e/README", "5")};
    QVBurnDiscContents contents(counters, leftOut);
    const QVBurnDiscNode root = contents.createVirtualFolderWithName("Disc", items, false);
    EXPECT_EQ(layout(root), (QStringList{"README", "README 1", "photo 1.jpg", "photo 2.jpg", "photo.jpg"}));
}

TEST(BurnSplit, DiscsAreFilledFirstFitInTheOrderHandedOver)
{
    constexpr quint64 MB = 1000 * 1000;
    struct Case {
        std::vector<quint64> sizes;
        quint64 capacity;
        std::vector<std::vector<quint64>> discs;  // the sizes on each disc in turn
    };
    // First case traced: 500 goes on, 400 would make 900 and 300 would make 800, so both wait, and
    // 150 makes 650. On the next disc 400 + 300 is exactly 700, which is not below the capacity,
    // so 300 gets a third disc.
    const Case cases[] = {
        {{500 * MB, 400 * MB, 300 * MB, 150 * MB}, 700 * MB, {{500 * MB, 150 * MB}, {400 * MB}, {300 * MB}}},
        // The total must stay below the capacity: exactly full does not fit.
        {{400 * MB, 300 * MB}, 700 * MB, {{400 * MB}, {300 * MB}}},
        // A 10-byte file counts 4096: two of them do not fit below 8193 with a third.
        {{10, 10, 10}, 8193, {{10, 10}, {10}}},
    };
    for (const Case& entry : cases) {
        std::vector<quint64> waiting = entry.sizes;
        std::vector<std::vector<quint64>> discs;
        // The limit of 10 ends the loop even if a split placed nothing and the waiting list
        // stopped shrinking.
        while (!waiting.empty() && discs.size() < 10) {
            // The split holds indexes into the list passed in, so both parts must be turned back
            // into sizes before waiting is replaced.
            const QVBurnJob::DiscSplit split = QVBurnJob::setupMultipleDiscs(waiting, entry.capacity);
            std::vector<quint64> disc, rest;
            for (const int i : split.fitting)
                disc.push_back(waiting[i]);
            for (const int i : split.waiting)
                rest.push_back(waiting[i]);
            discs.push_back(disc);
            waiting = rest;
        }
        EXPECT_EQ(discs, entry.discs);
    }
}

TEST_F(BurnTest, OneDiscImageHoldsTheItemsWithTheirFoldersBytesAndModes)
{
    if (!haveXorriso())
        GTEST_SKIP() << "xorriso is not installed";
    QVBurnItem song = fileItem("music/Album/song.mp3", bytes(70000, 3));
    song.path = QStringLiteral("/Volumes/Data/Album/song.mp3");
    writeFile(path("docs/letter.txt"), "Dear Ann");
    writeFile(path("docs/old/été.txt"), bytes(2049, 4));  // a name beyond ASCII survives
    ::chmod(path("docs/letter.txt").toLocal8Bit().constData(), 0640);
    ASSERT_EQ(::mkfifo(path("docs/old/pipe").toLocal8Bit().constData(), 0600), 0);
    QVBurnItem docs{QStringLiteral("/Users/ann/docs"), path("docs"), true, 0};

    ScriptedBurnDelegate delegate;
    const QString image = path("out/Backup.iso");
    // The image's folder has to be made here, as no writeFile call creates it.
    QDir().mkpath(path("out"));
    // A medium too small is refused with its question; the larger one takes the disc.
    delegate.discs = {{image, 64 * 1000}, {image, 0}};
    QVBurnJob job(&delegate);
    // The song alone has 70000 bytes, so the first medium of 64000 must be refused.
    const QVBurnJob::Result result = run(job, {song, docs}, true, true);
    ASSERT_EQ(result.discs.size(), 1);
    EXPECT_EQ(result.discs.front().outcome, QVBurnDiscResult::Outcome::Written) << result.discs.front().failure.toStdString();
    ASSERT_EQ(delegate.refusedPrompts.size(), 1);
    EXPECT_TRUE(delegate.refusedPrompts.front().contains("64")) << delegate.refusedPrompts.front().toStdString();
    EXPECT_EQ(delegate.closed, 1) << "the sheet ends before the setup panel";
    ASSERT_EQ(delegate.reportedLeftOut.size(), 1) << "the FIFO is named at the end of the write";
    EXPECT_EQ(delegate.reportedLeftOut.front().path, path("docs/old/pipe"));
    EXPECT_EQ(delegate.reportedLeftOut.front().reason, QVBurnLeftOut::Reason::NotRegular);

    const QString extracted = extractImage(image, folder.path());
    ASSERT_FALSE(extracted.isEmpty());
    // The pipe is missing on purpose: the whole tree is compared, so an extra entry would fail as
    // surely as a lost one.
    const std::map<QString, QByteArray> expected{
        {"Data", "<dir>"}, {"Data/Album", "<dir>"}, {"Data/Album/song.mp3", bytes(70000, 3)},
        {"Users", "<dir>"}, {"Users/ann", "<dir>"}, {"Users/ann/docs", "<dir>"},
        {"Users/ann/docs/letter.txt", "Dear Ann"}, {"Users/ann/docs/old", "<dir>"},
        {QString::fromUtf8("Users/ann/docs/old/été.txt"), bytes(2049, 4)},
    };
    // Qt's permission flags are hexadecimal digits, so 0x0777 keeps the user, group and other bits
    // and drops the separate owner digit. The source file is the yardstick.
    EXPECT_EQ(treeOf(extracted), expected);
    EXPECT_EQ(QFileInfo(extracted + "/Users/ann/docs/letter.txt").permissions() & 0x0777,
              QFileInfo(path("docs/letter.txt")).permissions() & 0x0777);
}

TEST_F(BurnTest, FilesOnlySpreadOverSeveralImagesAskingOnceBeforeTheFirst)
{
    if (!haveXorriso())
        GTEST_SKIP() << "xorriso is not installed";
    // 1.5 MiB of room on each disc once its file system is kept free.
    constexpr quint64 medium = QVBurnJob::kFileSystemReserve + 1536 * 1024;
    // With 1572864 bytes of room, 900000 + 700000 is too much, 900000 + 600000 fits, and 300000
    // more does not. The second disc then takes 700000 + 300000, so the third scripted medium must
    // stay untouched.
    const QList<QVBurnItem> items{fileItem("a/big.bin", bytes(900000, 5)), fileItem("b/mid.bin", bytes(700000, 6)),
                                  fileItem("c/less.bin", bytes(600000, 7)), fileItem("d/small.bin", bytes(300000, 8))};
    ScriptedBurnDelegate delegate;
    delegate.discs = {{path("disc1.iso"), medium}, {path("disc2.iso"), medium}, {path("disc3.iso"), medium}};
    QVBurnJob job(&delegate);
    // The null name replaces the helper's default "Backup" and brings out the job's own fallback
    // name.
    const QVBurnJob::Result result = run(job, items, false, false, QString());
    ASSERT_EQ(result.discs.size(), 2);
    EXPECT_EQ(result.discs.front().discName, "Duplicate") << "a disc without a typed name";
    EXPECT_EQ(volumeIdOf(path("disc2.iso")), "DUPLICATE");
    EXPECT_EQ(delegate.questions, QStringList{burn_texts::kMultipleBurnDiscs});
    EXPECT_EQ(delegate.setups.size(), 2);
    EXPECT_EQ(delegate.setups.front().currSizeToBurn, 0u) << "the first of several discs takes any medium";
    EXPECT_FALSE(QFileInfo::exists(path("disc3.iso")));

    const QString first = extractImage(path("disc1.iso"), folder.path());
    const QString second = extractImage(path("disc2.iso"), folder.path());
    EXPECT_EQ(treeOf(first), (std::map<QString, QByteArray>{{"big.bin", bytes(900000, 5)}, {"less.bin", bytes(600000, 7)}}));
    EXPECT_EQ(treeOf(second), (std::map<QString, QByteArray>{{"mid.bin", bytes(700000, 6)}, {"small.bin", bytes(300000, 8)}}));
}

TEST_F(BurnTest, AnItemLargerThanTheDiscAsksAndCancelBurnsNothing)
{
    // 3 MiB against 1 MiB of room: no split can place this item, so a second question must follow
    // the one about several discs.
    const QList<QVBurnItem> items{fileItem("huge.bin", bytes(3 * 1024 * 1024, 9))};
    ScriptedBurnDelegate delegate;
    delegate.discs = {{path("disc1.iso"), QVBurnJob::kFileSystemReserve + 1024 * 1024}};
    delegate.answers = {1, 0};  // go on with several discs; then Cancel the larger-disc question
    QVBurnJob job(&delegate);
    const QVBurnJob::Result result = run(job, items, false);
    EXPECT_TRUE(result.discs.isEmpty());
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(delegate.beeps, 1);
    ASSERT_EQ(delegate.questions.size(), 2);
    EXPECT_EQ(delegate.questions.at(0), burn_texts::kMultipleBurnDiscs);
    EXPECT_TRUE(delegate.questions.at(1).contains(QStringLiteral("3")))
        << "the question names the waiting size: " << delegate.questions.at(1).toStdString();
    // The pattern and the Hidden flag also catch a partial file whose name contains that of the
    // image.
    EXPECT_TRUE(QDir(folder.path()).entryList({"*disc1*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(BurnTest, StopMidWriteLeavesNoHalfImage)
{
    // Large enough that the write is still running when its first progress arrives.
    const QString big = path("big.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Setting the length gives a file of 1.5 GiB without writing that much data. The enclosing
        // block closes it before the job reads it.
        ASSERT_TRUE(file.resize(qint64(1536) * 1024 * 1024));
    }
    ScriptedBurnDelegate delegate;
    QDir().mkpath(path("out"));
    delegate.discs = {{path("out/disc.iso"), 0}};
    QVBurnJob job(&delegate);
    // Set after the job exists, since the lambda refers to it. The stop therefore comes from
    // inside a progress report, with some bytes already written.
    delegate.onProgress = [&] { job.stop(); };
    const QVBurnJob::Result result = run(job, {{big, big, false, quint64(QFileInfo(big).size())}}, true);
    // A disc stopped during its write is still listed, with its own outcome, unlike a Cancel
    // before the write, which leaves the list empty.
    ASSERT_EQ(result.discs.size(), 1);
    EXPECT_EQ(result.discs.front().outcome, QVBurnDiscResult::Outcome::Stopped);
    // The image has the "out" folder to itself, apart from the source file, so any entry found
    // there would be a leftover of the write.
    EXPECT_TRUE(QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "neither the image nor its hidden part is left";
}
