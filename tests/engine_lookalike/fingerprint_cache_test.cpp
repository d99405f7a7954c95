// Fingerprints kept between searches: a later search decodes only the pictures that changed since, and
// one whose file changed while it was read is neither used nor kept.
#include "engine/cache/FingerprintCache.h"
#include "engine/lookalike/CachedFingerprints.h"
#include "engine/records/SearchItemInfo.h"
#include "lookalike_fixtures.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace lookalike;

namespace {

// An item as the walk gives it: where the file is, its size and its dates now.
std::unique_ptr<SearchItemInfo> walked(const QString& path)
{
    auto item = std::make_unique<SearchItemInfo>();
    item->ref = pl::makeFSRef(path);
    struct stat status {};
    // An EXPECT, as an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    item->dataSize = uint64_t(status.st_size);
    item->dateMod = uint32_t(status.st_mtim.tv_sec);
    // Seconds and nanoseconds joined into one number: 2 s and 5 ns give 2000000005. The cast comes
    // before the multiplication so that it is done in 64 bits. This is finer than dateMod, which
    // holds whole seconds.
    item->changeTime = int64_t(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return item;
}

// The real hashing child behind a stand-in that notes every request it is given.
class NotedHasher {
public:
    explicit NotedHasher(const QString& folder) : log_(folder + QStringLiteral("/requests")), program_(folder + QStringLiteral("/hasher"))
    {
        // tee appends what the pool writes to the log and passes it on unchanged to the real
        // child, whose answers go straight back to the pool.
        EXPECT_TRUE(testing_support::writeFile(
            program_, QStringLiteral("#!/bin/sh\ntee -a '%1' | exec '%2'\n").arg(log_, hasherProgramPath()).toUtf8()));
        // The owner needs both rights: one to start the script, the other because the shell has to
        // read it.
        QFile::setPermissions(program_, QFile::ReadOwner | QFile::ExeOwner);
    }
    PoolBounds bounds() const { return PoolBounds{kWaitMsPerPicture, 2, program_}; }
    // The requests given since the last look, which it then forgets.
    QByteArray takeRequests()
    {
        QFile file(log_);
        // With no log there were no requests, and the result is empty. The tests rely on this to
        // show that a search decoded nothing.
        const QByteArray requests = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QFile::remove(log_);
        return requests;
    }

private:
    QString log_;
    QString program_;
};

struct Tree {
    QStringList paths;
    std::vector<std::unique_ptr<SearchItemInfo>> items;
    // These pointers belong to `items`, so walk() makes earlier lists invalid. Their order is that
    // of `paths`, which lets a test use one index for both path and result.
    std::vector<SearchItemInfo*> list() const
    {
        std::vector<SearchItemInfo*> l;
        for (const auto& item : items)
            l.push_back(item.get());
        return l;
    }
    // Reads size and dates again. It must be called after a file is changed, or the items still
    // describe the old one.
    void walk()
    {
        items.clear();
        for (const QString& path : paths)
            items.push_back(walked(path));
    }
};

content_cache::Settings settingsIn(const QString& folder)
{
    content_cache::Settings settings;
    settings.enabled = true;
    settings.storePath = folder + QStringLiteral("/cache/content-sums.sqlite");
    return settings;
}

std::vector<PictureFingerprint> search(const Tree& tree, const content_cache::Settings& settings, const NotedHasher& hasher,
                                       const StillAsWalked& stillAsWalked = [](SearchItemInfo&) { return true; })
{
    // Opened for this one search and closed on return, so a later search can know only what was
    // kept in the store on disk.
    content_cache::FingerprintCache cache(settings);
    return fingerprintItems(tree.list(), &cache, hasher.bounds(), {}, stillAsWalked);
}

// Compares what the search found out about the picture, so a kept fingerprint has to match a
// decoded one in every part used here.
bool same(const PictureFingerprint& a, const PictureFingerprint& b)
{
    return a.outcome == b.outcome && a.pixelSize == b.pixelSize && a.format == b.format && a.hashes == b.hashes && a.fine == b.fine
           && a.thumbnail == b.thumbnail;
}

}  // namespace

TEST(FingerprintCache, ASecondSearchDecodesOnlyWhatChanged)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("kept"));
    NotedHasher hasher(folder);
    const content_cache::Settings settings = settingsIn(folder);
    Tree tree;
    for (int i = 0; i < 3; ++i) {
        tree.paths << folder + QStringLiteral("/picture%1.jpg").arg(i);
        ASSERT_TRUE(lookalike_fixtures::scene(uint32_t(60 + i), 240, 180).save(tree.paths.back(), "JPEG", 90));
    }
    // Added last, so it has index 3 in the paths and in the results.
    ASSERT_TRUE(testing_support::writeFile(folder + QStringLiteral("/damaged.jpg"), QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(3000, '\x11')));
    tree.paths << folder + QStringLiteral("/damaged.jpg");
    tree.walk();

    // The store is still empty, so all four files must be asked for.
    const auto first = search(tree, settings, hasher);
    QByteArray asked = hasher.takeRequests();
    for (const QString& path : tree.paths)
        EXPECT_TRUE(asked.contains(QFile::encodeName(path))) << path.toStdString();
    EXPECT_EQ(first[0].outcome, Outcome::fingerprinted);
    EXPECT_EQ(first[3].outcome, Outcome::damaged);

    // Nothing changed: nothing is decoded but the damaged picture, which a later reader might read, and
    // every fingerprint is what it was.
    const auto second = search(tree, settings, hasher);
    asked = hasher.takeRequests();
    EXPECT_TRUE(asked.contains(QFile::encodeName(tree.paths[3])));
    for (int i : {0, 1, 2})
        EXPECT_FALSE(asked.contains(QFile::encodeName(tree.paths[i]))) << i;
    // Runs over the damaged picture as well: it is read again, but its outcome must be the same.
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_TRUE(same(second[i], first[i])) << i;

    // One picture drawn anew in place: only it is decoded again, and it is the new picture.
    ASSERT_TRUE(lookalike_fixtures::scene(99, 240, 180).save(tree.paths[1], "JPEG", 90));
    // The new size and dates must be in the items before the search, as they are what shows that
    // the kept fingerprint is out of date.
    tree.walk();
    const auto third = search(tree, settings, hasher);
    asked = hasher.takeRequests();
    EXPECT_TRUE(asked.contains(QFile::encodeName(tree.paths[1])));
    for (int i : {0, 2})
        EXPECT_FALSE(asked.contains(QFile::encodeName(tree.paths[i]))) << i;
    EXPECT_NE(third[1].hashes, first[1].hashes);
    EXPECT_TRUE(same(third[0], first[0]));
}

TEST(FingerprintCache, APictureChangedSinceTheWalkIsNeitherUsedNorKept)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("changed"));
    NotedHasher hasher(folder);
    const content_cache::Settings settings = settingsIn(folder);
    Tree tree;
    tree.paths << folder + QStringLiteral("/a.png") << folder + QStringLiteral("/b.png");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(lookalike_fixtures::scene(uint32_t(70 + i), 200, 150).save(tree.paths[i], "PNG"));
    tree.walk();
    const QByteArray changed = QFile::encodeName(tree.paths[1]);
    // Answers for b.png as if it had changed during the search, though the file itself is never
    // touched. The result is that a picture which can be read is reported as unreadable.
    const auto during = search(tree, settings, hasher,
                               [&](SearchItemInfo& item) { return item.ref.nativePath.toByteArray() != changed; });
    EXPECT_EQ(during[0].outcome, Outcome::fingerprinted);
    EXPECT_EQ(during[1].outcome, Outcome::unreadable);
    // Drops the requests of the first search, so that the next look shows only those of the
    // second.
    hasher.takeRequests();
    const auto after = search(tree, settings, hasher);
    const QByteArray asked = hasher.takeRequests();
    // b.png is asked for again, so nothing was kept for it, while a.png comes from the store. One
    // doubtful picture does not cost the others their place.
    EXPECT_TRUE(asked.contains(changed));
    EXPECT_FALSE(asked.contains(QFile::encodeName(tree.paths[0])));
    EXPECT_EQ(after[1].outcome, Outcome::fingerprinted);
}

// A store that is not one, or is damaged, is made anew: the search decodes and keeps as without it.
TEST(FingerprintCache, AStoreThatIsNotOneIsMadeAnew)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("not-a-store"));
    NotedHasher hasher(folder);
    const content_cache::Settings settings = settingsIn(folder);
    // Puts 5000 bytes that are no database where the fingerprints are kept, before the first
    // search opens the store.
    ASSERT_TRUE(testing_support::writeFile(content_cache::FingerprintCache::storePathFor(settings), QByteArray(5000, 'x')));
    Tree tree;
    tree.paths << folder + QStringLiteral("/a.jpg");
    ASSERT_TRUE(lookalike_fixtures::scene(80, 200, 150).save(tree.paths[0], "JPEG", 90));
    tree.walk();
    EXPECT_EQ(search(tree, settings, hasher)[0].outcome, Outcome::fingerprinted);
    EXPECT_FALSE(hasher.takeRequests().isEmpty());
    EXPECT_EQ(search(tree, settings, hasher)[0].outcome, Outcome::fingerprinted);
    // No request at all in the second search shows that the first one replaced the bad file with a
    // store that works.
    EXPECT_TRUE(hasher.takeRequests().isEmpty());
    QString error;
    // The store's path is worked out from the settings and is not settings.storePath itself, so it
    // is asked for in the same way here as above.
    EXPECT_TRUE(content_cache::FingerprintCache::clear(content_cache::FingerprintCache::storePathFor(settings), &error))
        << error.toStdString();
    // Once cleared, the store knows nothing of the picture, and it is decoded again although the
    // file is the same.
    search(tree, settings, hasher);
    EXPECT_FALSE(hasher.takeRequests().isEmpty());
}
