// The order in which a duplicate group's members are kept: each rule of the best-copy order against the
// one after it, and the names that mark a backup, archive, copy or Trash.
#include "smart_baskets/SmartBasketKeepOrder.h"

#include <gtest/gtest.h>

using keep_order::Member;
using keep_order::Order;

namespace {

// Sets just the path and the id; a case adds the one or two fields its rule needs through `with`,
// and leaves the rest as Member makes them.
Member member(const char* path, uint64_t id)
{
    Member m;
    m.path = pl::NativePath(QByteArrayView(path));
    m.id = id;
    return m;
}

}  // namespace

// In the first eight cases the member that must lose has the lower id, and in several also the
// older date or the earlier path. A comparison that skipped the rule under test would fall through
// to those later rules and pick the wrong member.
TEST(KeepOrder, EachRuleOfTheBestCopyOrderWinsOverTheOnesAfterIt)
{
    struct Case {
        const char* why;
        Member kept;
        Member other;
    };
    // Takes the member by value, so `original` and `archived` stay unchanged and can be used again
    // in the path order check at the end.
    const auto with = [](Member m, auto&& change) {
        change(m);
        return m;
    };
    // "Archive" sorts before "Documents" and the archived member has the lower id, so both path
    // and id speak against the one that must be kept.
    const Member original = member("/home/u/Documents/Reports/Q3-report.txt", 2);
    const Member archived = member("/home/u/Archive/Reports/Q3-report.txt", 1);
    const Case cases[] = {
        {"a found link's target, even inside a backup and newer",
         with(member("/home/u/Backup/notes.md", 2), [](Member& m) { m.isLinkTarget = true; m.modified = 9; }),
         with(member("/home/u/Desk/notes.md", 1), [](Member& m) { m.modified = 1; })},
        {"outside an archive folder, though the archive comes first by path and is older",
         with(original, [](Member& m) { m.modified = 9; }), with(archived, [](Member& m) { m.modified = 1; })},
        {"lossless before a higher bit rate",
         with(member("/m/Album/noon.flac", 2), [](Member& m) { m.isLossless = true; m.bitRate = 900; }),
         with(member("/m/Album/noon.mp3", 1), [](Member& m) { m.bitRate = 1411; })},
        {"the higher bit rate before the older date",
         with(member("/m/b/noon.mp3", 2), [](Member& m) { m.bitRate = 192; m.modified = 9; }),
         with(member("/m/a/noon.mp3", 1), [](Member& m) { m.bitRate = 128; m.modified = 1; })},
        {"the larger picture before the older date",
         with(member("/p/b/beach.jpg", 2), [](Member& m) { m.pixels = 800 * 600; m.modified = 9; }),
         with(member("/p/a/beach.jpg", 1), [](Member& m) { m.pixels = 400 * 300; m.modified = 1; })},
        {"the older date before the shorter path",
         with(member("/p/deep/er/beach.jpg", 2), [](Member& m) { m.modified = 1; }),
         with(member("/p/beach.jpg", 1), [](Member& m) { m.modified = 9; })},
        {"the shorter path", member("/p/z/beach.jpg", 2), member("/p/a/b/beach.jpg", 1)},
        {"then the order of the paths", member("/p/a/beach.jpg", 2), member("/p/b/beach.jpg", 1)},
        {"then the id", member("/p/a/beach.jpg", 1), member("/p/a/beach.jpg", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Asked in both directions: a comparison that answers true both ways is no strict order
        // and could not be used for sorting.
        EXPECT_TRUE(keep_order::keepsBefore(c.kept, c.other, Order::BestCopyFirst));
        EXPECT_FALSE(keep_order::keepsBefore(c.other, c.kept, Order::BestCopyFirst));
    }
    // The order of the paths alone, whatever else is known.
    EXPECT_TRUE(keep_order::keepsBefore(archived, with(original, [](Member& m) { m.isLinkTarget = true; }), Order::PathOrder));
}

TEST(KeepOrder, FoldersAndNamesThatSayACopyAreTold)
{
    // The false rows mark the limits. A word must stand on its own, so "Oldies", "Backupplan" and
    // "copywriting" do not count, and "old" counts as a folder but not as the file name old.txt.
    const struct {
        const char* path;
        bool spare;
    } cases[] = {
        {"/home/u/Backup/Q3.txt", true},          {"/home/u/backups/2021/Q3.txt", true},
        {"/home/u/Archive/Q3.txt", true},         {"/home/u/old/Q3.txt", true},
        {"/home/u/Copy of Reports/Q3.txt", true}, {"/home/u/Reports copy/Q3.txt", true},
        {"/home/u/Reports/Copy of Q3.txt", true}, {"/home/u/Reports/Q3 copy 2.txt", true},
        {"/home/u/Reports/Q3 (1).txt", true},     {"/home/u/Reports/Q3.txt.bak", true},
        {"/media/u/STICK/.Trash-1000/files/Q3.txt", true},
        {"/home/u/Reports/Q3.txt", false},        {"/home/u/Reports/old.txt", false},
        {"/home/u/Oldies/Q3.txt", false},         {"/home/u/Backupplan.txt", false},
        {"/home/u/Reports/copywriting.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keep_order::isInCopyPlace(QByteArrayView(c.path)), c.spare) << c.path;
    // The upper-case extension shows that the case of the letters does not matter.
    EXPECT_TRUE(keep_order::isLosslessSound("/m/noon.FLAC"));
    EXPECT_FALSE(keep_order::isLosslessSound("/m/noon.mp3"));
    EXPECT_TRUE(keep_order::isSound("/m/noon.mp3"));
    EXPECT_FALSE(keep_order::isSound("/m/noon.txt"));
}
