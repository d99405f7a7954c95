// Native paths: the bytes of every form, the last component, equality, order and hashing, and copies
// passed between threads.
#include "platform/fileref.h"
#include "platform/nativepath.h"
#include "platform/paths.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pl {
void PrintTo(const NativePath& path, std::ostream* out)
{
    *out << '"' << path.toByteArray().toPercentEncoding("/").constData() << '"';
}
}  // namespace pl

namespace {

using pl::NativePath;

// Bytes of a literal, NULs included.
template <size_t N>
QByteArray bytesOf(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

// The bytes of a folder's entry as the walk used to build them in one buffer.
QByteArray entryBytes(const QByteArray& folder, const QByteArray& name)
{
    return folder + (folder.endsWith('/') ? "" : "/") + name;
}

// The bytes after the last separator, as the name restoring code used to find them.
QByteArray lastComponentOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The bytes before it, the separator included: what opening the entry relative to its folder needs.
QByteArray folderPartOf(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

const QByteArray kLongFolder = "/" + QByteArray(300, 'd') + "/sub";

const std::vector<QByteArray> kFolders = {
    "/", "/a", "/a/", "", "/a/b/c", "relative/dir", "/caf\xe9/\xff\xfe", kLongFolder, "/ends//",
};

const std::vector<QByteArray> kNames = {
    "f0066637.bin",
    QByteArray(NativePath::kInlineName - 1, 'n'),
    QByteArray(NativePath::kInlineName, 'n'),
    QByteArray(NativePath::kInlineName + 1, 'n'),
    QByteArray(200, 'x'),
    "x",
    "bad\x80\xfe",
    "caf\xc3\xa9 \xf0\x9f\x98\x80",  // 12 bytes of UTF-8
    "",
    bytesOf("with\0nul"),
};

TEST(NativePath, EntryOfAFolderHoldsTheBytesOfTheOldConstruction)
{
    for (const QByteArray& folderBytes : kFolders) {
        // Built from the folder's bytes, from its path in either form, the folder gives the same entries.
        const NativePath wholeFolder(folderBytes);
        const NativePath sharedFolder = folderBytes.contains('/') && !folderBytes.endsWith('/')
                                            ? NativePath(NativePath::Folder(folderBytes.left(folderBytes.lastIndexOf('/'))),
                                                         lastComponentOf(folderBytes))
                                            : wholeFolder;
        ASSERT_EQ(sharedFolder.toByteArray(), folderBytes);
        const std::vector<NativePath::Folder> folders = {
            NativePath::Folder(folderBytes), NativePath::Folder(wholeFolder), NativePath::Folder(sharedFolder)};
        for (const NativePath::Folder& folder : folders) {
            for (const QByteArray& name : kNames) {
                const QByteArray expected = entryBytes(folderBytes, name);
                const std::string label = expected.toPercentEncoding("/").toStdString();
                const NativePath path(folder, name);
                EXPECT_EQ(path.toByteArray(), expected) << label;
                EXPECT_EQ(path.size(), expected.size()) << label;
                EXPECT_FALSE(path.isEmpty()) << label;
                EXPECT_EQ(path.lastComponent(), lastComponentOf(expected)) << label;
                EXPECT_EQ(path.folderPart(), folderPartOf(expected)) << label;
                EXPECT_EQ(path.sharesFolder(), name.size() <= NativePath::kInlineName) << label;
                // Equal to the same bytes held whole, in every direction, with the same hash.
                const NativePath whole(expected);
                EXPECT_FALSE(whole.sharesFolder());
                EXPECT_EQ(path, whole) << label;
                EXPECT_EQ(whole, path) << label;
                EXPECT_TRUE(path == QByteArrayView(expected)) << label;
                EXPECT_EQ(NativePath::compare(path, whole), 0) << label;
                EXPECT_EQ(qHash(path), qHash(whole)) << label;
                EXPECT_EQ(qHash(path, 7), qHash(whole, 7)) << label;
            }
        }
    }
}

TEST(NativePath, WholeBytesRoundTrip)
{
    const std::vector<QByteArray> cases = {
        "", "/", "/a/", "a", "/a/b", "/a/b/", "//", "/\xff/\xc3(", bytesOf("/n/with\0nul"), kLongFolder,
        "/a/" + QByteArray(NativePath::kInlineName, 'n'),
    };
    for (const QByteArray& bytes : cases) {
        const std::string label = bytes.toPercentEncoding("/").toStdString();
        const NativePath path(bytes);
        EXPECT_EQ(path.toByteArray(), bytes) << label;
        EXPECT_EQ(path.size(), bytes.size()) << label;
        EXPECT_EQ(path.isEmpty(), bytes.isEmpty()) << label;
        EXPECT_EQ(path.lastComponent(), lastComponentOf(bytes)) << label;
        EXPECT_EQ(path.folderPart(), folderPartOf(bytes)) << label;
        EXPECT_EQ(path, NativePath(bytes)) << label;
        // Copies and moves keep the bytes; a moved-from path is empty.
        NativePath copy = path;
        EXPECT_EQ(copy, path) << label;
        NativePath moved = std::move(copy);
        EXPECT_EQ(moved.toByteArray(), bytes) << label;
        EXPECT_TRUE(copy.isEmpty()) << label;  // NOLINT(bugprone-use-after-move): emptied on purpose
        const NativePath& same = moved;
        moved = same;
        EXPECT_EQ(moved.toByteArray(), bytes) << label;
    }
    EXPECT_EQ(NativePath(), NativePath(QByteArray()));
    const NativePath none;
    EXPECT_TRUE(none.lastComponent().isEmpty());
}

TEST(NativePath, DifferentBytesAreNeverEqualWhateverTheirForm)
{
    const NativePath::Folder a("/a");
    const NativePath::Folder ab("/a/b");
    const std::vector<NativePath> paths = {
        NativePath(a, "b"),         NativePath(a, "bc"),          NativePath(a, "c"),
        NativePath("/a/bc/"),       NativePath(ab, "c"),          NativePath(ab, QByteArray(20, 'c')),
        NativePath(ab, QByteArray(19, 'c')), NativePath("/a"),    NativePath("/a/"),
        NativePath(a, "\xff"),      NativePath(a, "\x01"),        NativePath(bytesOf("/a/b\0")),
        NativePath(),               NativePath(NativePath::Folder("/"), "a"),
        NativePath(a, "\xc3\xa9"),  NativePath(a, "\xc3\xa9t\xc3\xa9"), NativePath(a, "\xf0\x9f\x98\x80"),
        NativePath("/a/\xef\xbf\xbd"), NativePath(a, "\xc3"),
    };
    std::vector<QByteArray> bytes;
    for (const NativePath& path : paths)
        bytes.push_back(path.toByteArray());
    for (size_t i = 0; i < paths.size(); ++i) {
        for (size_t j = 0; j < paths.size(); ++j) {
            const std::string label = QByteArray(bytes[i] + " | " + bytes[j]).toPercentEncoding("/| ").toStdString();
            EXPECT_EQ(paths[i] == paths[j], bytes[i] == bytes[j]) << label;
            EXPECT_EQ(paths[i] == NativePath(bytes[j]), bytes[i] == bytes[j]) << label;
            // The order of the bytes as unsigned values, a prefix first.
            const int expected = bytes[i] == bytes[j] ? 0 : (bytes[i] < bytes[j] ? -1 : 1);
            EXPECT_EQ(NativePath::compare(paths[i], paths[j]), expected) << label;
            // The order of the texts, as the byte strings give it.
            const auto sign = [](int r) { return (r > 0) - (r < 0); };
            EXPECT_EQ(sign(NativePath::compareAsText(paths[i], paths[j])),
                      sign(pl::compareNativePaths(bytes[i], bytes[j]))) << label;
        }
    }
    // Two entries of one folder with one name are equal without their own bytes.
    EXPECT_EQ(NativePath(a, "name"), NativePath(a, "name"));
    EXPECT_EQ(NativePath(a, "name"), NativePath(NativePath::Folder("/a/"), "name"));
}

// References made from whole bytes are refused with a NUL as before; the bytes themselves stay.
TEST(NativePath, PathsHoldingNulAreRefusedByTheFileServices)
{
    int status = pl::kNoErr;
    const pl::FSRef ref = pl::makeFSRef(bytesOf("/tmp\0/x"), &status);
    EXPECT_EQ(status, pl::kBadNameErr);
    EXPECT_FALSE(ref.isValid());
    pl::FSRef made;
    made.nativePath = NativePath(NativePath::Folder("/"), bytesOf("tmp\0"));
    made.valid = true;
    EXPECT_EQ(made.nativePath.size(), 5);
    EXPECT_FALSE(pl::stillSameItem(made));
    made.nativePath = NativePath(NativePath::Folder("/"), "tmp");
    const pl::FSRef real = pl::makeFSRef(QByteArray("/tmp"));
    made.device = real.device;
    made.inode = real.inode;
    EXPECT_TRUE(pl::stillSameItem(made));
}

// Paths of one folder made, copied and dropped on several threads at once, each copy handed to another
// thread: the shared records count every reference (run under ThreadSanitizer and AddressSanitizer).
TEST(NativePath, CopiesPassBetweenThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    const QByteArray folderBytes = "/shared/folder";
    std::vector<NativePath::Folder> folders = {NativePath::Folder(folderBytes), NativePath::Folder("/other")};
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::pair<NativePath, QByteArray>> handed;
    std::atomic<int> wrong{0};
    std::atomic<int> producing{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                QByteArray name = QByteArray::number(t * kPerThread + i) + (i % 3 == 0 ? ".bin" : "");
                if (i % 7 == 0)
                    name += QByteArray(20, 'L');  // too long to keep inline
                const bool first = i % 2 == 0;
                NativePath path(folders[first ? 0 : 1], name);
                NativePath copy = path;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    handed.emplace_back(std::move(copy), (first ? folderBytes : QByteArray("/other")) + '/' + name);
                }
                ready.notify_one();
            }
            --producing;
            ready.notify_all();
        });
    }
    std::vector<std::pair<NativePath, QByteArray>> kept;
    std::thread consumer([&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            ready.wait(guard, [&] { return !handed.empty() || producing == 0; });
            if (handed.empty() && producing == 0)
                return;
            auto [path, expected] = std::move(handed.front());
            handed.pop_front();
            guard.unlock();
            if (path.toByteArray() != expected)
                ++wrong;
            if (kept.size() < 1000)
                kept.emplace_back(path, expected);
            guard.lock();
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    consumer.join();
    EXPECT_EQ(wrong.load(), 0);
    folders.clear();  // the kept paths hold the records now
    ASSERT_EQ(kept.size(), 1000u);
    for (const auto& [path, expected] : kept)
        EXPECT_EQ(path.toByteArray(), expected);
}

}  // namespace
