// The block checksum comparison on real files: values, block boundaries, forks, caches and failures.
#include "engine/compare/QVCrc32.h"
#include "tests/common/test_support.h"
#include "tests/engine_compare/compare_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

using namespace compare_support;

namespace {

pl::FSRef refTo(const QString& path)
{
    pl::FSRef ref;
    ref.setPath(path);
    ref.valid = true;
    return ref;
}

// The comparison as the block-by-block rule states it, over whole byte arrays, with the table step.
int16_t referenceAnswer(const QVCrc32& crc, const QByteArray& one, const QByteArray& two)
{
    if (one.size() != two.size())
        return -2;
    // Rounds up to whole blocks: 5000 bytes give 2, 4096 give 1. An empty array counts as one
    // block of no bytes, whose checksum is 0, so two empty arrays come out equal.
    const qsizetype blocks = one.isEmpty() ? 1 : (one.size() + 4095) / 4096;
    uint32_t sumOne = 0, sumTwo = 0;
    for (qsizetype k = 0; k < blocks; ++k) {
        const qsizetype start = k * 4096, n = std::min<qsizetype>(4096, one.size() - start);
        // calculate_buffer_crc takes and returns the raw register, so the complement turns it into
        // the usual CRC-32 value. The sums wrap around at 32 bits by design of unsigned
        // arithmetic.
        sumOne += ~crc.calculate_buffer_crc(n, 0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(one.constData() + start));
        sumTwo += ~crc.calculate_buffer_crc(n, 0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(two.constData() + start));
        // The order is decided by the sums at the first differing block. Adding later blocks could
        // turn the order round, so the loop must not go on.
        if (sumOne != sumTwo)
            break;
    }
    if (sumOne == sumTwo)
        return 0;
    // Equality was answered above, so this is a strict order here: 1 when the first sum is the
    // smaller, -1 when it is the larger.
    return sumOne <= sumTwo ? 1 : -1;
}

// Owns the two block caches that a comparison fills through their addresses. A cache may be held
// in the pointer itself after holdInline, so it has to be given back through releaseCRCsMemory and
// not by a plain delete. Copying a Caches would release the same memory twice.
struct Caches {
    uint32_t* one = nullptr;
    uint32_t* two = nullptr;
    ~Caches()
    {
        releaseCRCsMemory(&one);
        releaseCRCsMemory(&two);
    }
};

// The four zeros stand where the mail message tests pass message lengths and positions, so here
// whole files are compared. No known file lengths are passed either. The caches stay with the
// caller, who can reuse them for the same two files.
int16_t compareFiles(QVCrc32& crc, const QString& a, const QString& b, Caches& caches, bool data = true,
                     bool resource = false)
{
    return crc.compareContentOfFile(refTo(a), refTo(b), data, resource, 0, 0, 0, 0, &caches.one, &caches.two);
}

// Flag 0 lets setxattr create the attribute or replace an existing one. On false, errno still
// tells why, and the callers look at it to skip the test where the file system offers no such
// attributes.
bool setResourceFork(const QString& path, const QByteArray& bytes)
{
    return ::setxattr(QFile::encodeName(path).constData(), QVCrc32::kResourceForkAttribute, bytes.constData(),
                      size_t(bytes.size()), 0)
           == 0;
}

}  // namespace

TEST(Crc32, TableAndZlibGiveTheSameValues)
{
    uint32_t table[256];
    ASSERT_TRUE(QVCrc32::buildTableCrc32(table));
    EXPECT_FALSE(QVCrc32::buildTableCrc32(nullptr));
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    // Follows from the bitwise step: 128 shifts right seven times to 1, and the eighth step shifts
    // that bit out and leaves just the reflected polynomial.
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);

    QVCrc32 crc;
    const QByteArray check("123456789");
    const auto* bytes = reinterpret_cast<const unsigned char*>(check.constData());
    // The well-known check value of CRC-32 for the text 123456789.
    EXPECT_EQ(~crc.calculate_buffer_crc(9, 0xFFFFFFFFu, bytes), 0xCBF43926u);
    EXPECT_EQ(QVCrc32::blockCrc(bytes, 9), 0xCBF43926u);
    // No bytes leave the register as it was, whatever its start value.
    EXPECT_EQ(crc.calculate_buffer_crc(0, 0x1234u, bytes), 0x1234u);
    EXPECT_EQ(QVCrc32::blockCrc(bytes, 0), 0u);  // an empty block
    // Sizes around one block and just over two. The lengths above 4096 show that blockCrc itself
    // does not stop at a block's end; cutting into blocks is the caller's work.
    for (int size : {1, 4095, 4096, 4097, 8193}) {
        const QByteArray data = patternBytes(size, uint32_t(size));
        const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
        EXPECT_EQ(QVCrc32::blockCrc(p, size_t(size)), ~crc.calculate_buffer_crc(size, 0xFFFFFFFFu, p)) << size;
        EXPECT_EQ(QVCrc32::blockCrc(p, size_t(size)), uint32_t(::crc32(0, p, uInt(size)))) << size;
    }
}

TEST(Crc32, BlockBoundaries)
{
    struct Case {
        qsizetype size;
        qsizetype changedByte;  // -1: the two files are equal
    };
    // The changed bytes sit on the edges: 4095 is the last byte of the first block, 4096 the first
    // byte of the second, and 8192 the only byte of the third. The large sizes take 74 and 611
    // blocks, so the comparison has to go on far beyond one block before it meets the change.
    const Case cases[] = {
        {0, -1},      {1, -1},       {1, 0},        {4095, -1},   {4095, 4094},  {4096, -1},
        {4096, 4095}, {4097, -1},    {4097, 4096},  {4097, 0},    {8193, -1},    {8193, 8192},
        {8193, 4096}, {10000, 9999}, {10000, -1},   {300000, 299999}, {300000, 4096}, {2500000, 2499999},
    };
    const QString folder = testing_support::makeScratchFolder();
    QVCrc32 crc;
    int index = 0;
    for (const Case& c : cases) {
        const QByteArray one = patternBytes(c.size, 7);
        QByteArray two = one;
        // XOR with a value other than zero is sure to change the byte. A CRC-32 catches every
        // change confined to one byte, so the checksum of that block differs while all blocks
        // before it agree, and the running sums must part there.
        if (c.changedByte >= 0)
            two[c.changedByte] = char(two[c.changedByte] ^ 0x5A);
        const QString a = makeFile(folder, QStringLiteral("a%1").arg(index), one);
        const QString b = makeFile(folder, QStringLiteral("b%1").arg(index++), two);
        Caches caches;
        const int16_t answer = compareFiles(crc, a, b, caches);
        EXPECT_EQ(answer, referenceAnswer(crc, one, two)) << c.size << " " << c.changedByte;
        if (c.changedByte < 0)
            EXPECT_EQ(answer, 0) << c.size;
        else
            EXPECT_NE(answer, 0) << c.size << " " << c.changedByte;
        // The same pair the other way round meets the same first differing block.
        Caches swapped;
        // Needs caches of its own: those of the first call describe a and b in the other order,
        // and each slot must stay with its file.
        EXPECT_EQ(compareFiles(crc, b, a, swapped), referenceAnswer(crc, two, one)) << c.size;
    }
}

TEST(Crc32, ReadsStopAtTheFirstDifferingBlockAndCachesServeLaterComparisons)
{
    const QString folder = testing_support::makeScratchFolder();
    // 163,940 bytes: 40 full blocks and a last one of 100 bytes, 41 in all.
    const qsizetype size = 40 * 4096 + 100;
    const QByteArray base = patternBytes(size, 3);
    QByteArray early = base, block5 = base;
    early[10] = char(early[10] ^ 1);
    // Byte 16,391 lies in the fifth block, so four equal blocks have to be summed before the files
    // part.
    block5[4 * 4096 + 7] = char(block5[4 * 4096 + 7] ^ 1);
    const QString tree = makeFile(folder, QStringLiteral("tree"), base);
    const QString earlyFile = makeFile(folder, QStringLiteral("early"), early);
    const QString block5File = makeFile(folder, QStringLiteral("block5"), block5);
    const QString equalFile = makeFile(folder, QStringLiteral("equal"), base);

    QVCrc32 crc;
    uint32_t* treeCache = nullptr;
    uint32_t* newcomer = nullptr;
    // Files that differ in their first block cost one block each.
    EXPECT_NE(crc.compareContentOfFile(refTo(tree), refTo(earlyFile), true, false, 0, 0, 0, 0, &treeCache, &newcomer), 0);
    EXPECT_EQ(crc.bytesRead(), 2u * 4096);
    // The newcomer's slot is emptied before another file takes it, while treeCache is kept from
    // one comparison to the next, as for an item that stays in the tree and meets one newcomer
    // after another.
    releaseCRCsMemory(&newcomer);

    EXPECT_EQ(crc.compareContentOfFile(refTo(tree), refTo(block5File), true, false, 0, 0, 0, 0, &treeCache, &newcomer),
              referenceAnswer(crc, base, block5));
    ASSERT_NE(treeCache, nullptr);
    // Entry 0 counts the blocks known. Five are needed to reach the difference, but the test
    // leaves room for a comparison that reads further than it must.
    EXPECT_GE(treeCache[0], 5u);
    // The cache holds the running sums of the blocks known.
    uint32_t sum = 0;
    // Sums start at entry 1, so entry k covers blocks 1 to k. Block k starts at byte (k - 1) *
    // 4096, and the minimum shortens block 41 to its 100 bytes.
    for (uint32_t k = 1; k <= treeCache[0]; ++k) {
        sum += QVCrc32::blockCrc(reinterpret_cast<const unsigned char*>(base.constData()) + (k - 1) * 4096,
                                 size_t(std::min<qsizetype>(4096, size - (k - 1) * 4096)));
        EXPECT_EQ(treeCache[k], sum) << k;
    }
    releaseCRCsMemory(&newcomer);

    // The equal newcomer is read whole; the tree node only from where its cache ends.
    const uint64_t before = crc.bytesRead();
    // The minimum matters once all blocks are known: 41 * 4096 is 167,936, more than the file
    // holds. With 5 blocks known it is 20,480, which leaves 143,460 bytes of the tree file to read
    // besides the 163,940 of the newcomer.
    const uint64_t treeKnown = std::min<uint64_t>(uint64_t(treeCache[0]) * 4096, uint64_t(size));
    EXPECT_EQ(crc.compareContentOfFile(refTo(tree), refTo(equalFile), true, false, 0, 0, 0, 0, &treeCache, &newcomer), 0);
    EXPECT_EQ(crc.bytesRead() - before, uint64_t(size) + (uint64_t(size) - treeKnown));
    // Both files are now known whole: a further comparison reads nothing.
    const uint64_t afterWhole = crc.bytesRead();
    EXPECT_EQ(crc.compareContentOfFile(refTo(tree), refTo(equalFile), true, false, 0, 0, 0, 0, &treeCache, &newcomer), 0);
    EXPECT_EQ(crc.bytesRead(), afterWhole);
    releaseCRCsMemory(&treeCache);
    releaseCRCsMemory(&newcomer);
    // Releasing also clears the caller's pointer, which is what lets these tests use one variable
    // for several files in turn.
    EXPECT_EQ(treeCache, nullptr);
    releaseCRCsMemory(nullptr);  // null is fine
}

TEST(Crc32, ResourceForks)
{
    const QString folder = testing_support::makeScratchFolder();
    const QByteArray data = patternBytes(5000, 11);
    const QString a = makeFile(folder, QStringLiteral("a"), data);
    const QString b = makeFile(folder, QStringLiteral("b"), data);
    // a and c get the same fork bytes below and b gets others of the same length, while the data
    // of all three is equal. Any difference found must therefore come from the forks.
    const QString c = makeFile(folder, QStringLiteral("c"), data);
    if (!setResourceFork(a, patternBytes(3000, 1)) && (errno == ENOTSUP || errno == EPERM))
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_TRUE(setResourceFork(b, patternBytes(3000, 2)));
    ASSERT_TRUE(setResourceFork(c, patternBytes(3000, 1)));
    QVCrc32 crc;
    {
        Caches caches;  // equal data, different resource forks, both compared: 1
        EXPECT_EQ(compareFiles(crc, a, b, caches, true, true), 1);
    }
    {
        Caches caches;
        // Still 1 with the files swapped: when both forks are compared and only the resource forks
        // differ, the answer says unequal but gives no order. The resource forks compared alone,
        // further down, do give opposite signs.
        EXPECT_EQ(compareFiles(crc, b, a, caches, true, true), 1);
    }
    {
        Caches caches;  // the data forks alone are equal
        EXPECT_EQ(compareFiles(crc, a, b, caches, true, false), 0);
    }
    {
        Caches caches;  // the resource forks alone differ, in one direction or the other
        const int16_t ab = compareFiles(crc, a, b, caches, false, true);
        Caches other;
        const int16_t ba = compareFiles(crc, b, a, other, false, true);
        EXPECT_NE(ab, 0);
        EXPECT_EQ(ab, -ba);
    }
    {
        Caches caches;
        EXPECT_EQ(compareFiles(crc, a, c, caches, true, true), 0);
    }
    {
        Caches caches;  // a file without a resource fork against one with: lengths differ
        const QString plain = makeFile(folder, QStringLiteral("plain"), data);
        EXPECT_EQ(compareFiles(crc, a, plain, caches, false, true), -2);
    }
    {
        Caches caches;  // neither fork chosen: equal
        EXPECT_EQ(compareFiles(crc, a, b, caches, false, false), 0);
    }
}

// Items of one block whose sums the tree already holds (compact or in the pointer) are answered from
// those sums: the same answer and order as the first comparison, which read them, and nothing read again.
// A resource fork that is not known to be empty is still read.
TEST(Crc32, OneBlockItemsWithKnownSumsAnswerAsTheirReadsDid)
{
    const QString folder = testing_support::makeScratchFolder();
    const QByteArray base = patternBytes(300, 5);
    QByteArray lastByte = base;
    lastByte[299] = char(lastByte[299] ^ 0x5a);
    const struct {
        const char* name;
        QByteArray one, two;
    } pairs[] = {
        {"same bytes", base, base},
        {"last byte differs", base, lastByte},
        {"last byte differs, other way", lastByte, base},
        {"shorter", base.left(299), base},
        {"longer", base, base.left(299)},
        {"a full block", patternBytes(4096, 3), patternBytes(4096, 3)},
        {"empty", QByteArray(), QByteArray()},
    };
    QVCrc32 crc;
    int index = 0;
    for (const auto& pair : pairs)
    for (const bool held : {false, true})
    for (const bool resource : {false, true}) {
        const QString tag = QString::number(index++);
        const QString one = makeFile(folder, u"one" + tag, pair.one);
        const QString two = makeFile(folder, u"two" + tag, pair.two);
        const auto compare = [&](Caches& caches) {
            // The lengths are passed as already known, and the two closing flags say that neither
            // file has a resource fork to read. That is why asking for the resource fork as well
            // costs no read on the second call.
            return crc.compareContentOfFile(refTo(one), refTo(two), true, resource, 0, 0, 0, 0, &caches.one, &caches.two,
                                            uint64_t(pair.one.size()), uint64_t(pair.two.size()), true, true);
        };
        Caches caches;
        // The first call starts with empty caches and has to read the files; its answer is the one
        // the later call must repeat.
        const int16_t read = compare(caches);
        // With the lengths passed in, files of different length are ordered by length and not
        // answered with -2 as in referenceAnswer: 299 bytes against 300 give 1, the other way
        // round -1.
        if (pair.one.size() == pair.two.size())
            EXPECT_EQ(read, referenceAnswer(crc, pair.one, pair.two)) << pair.name;
        else
            EXPECT_EQ(read, pair.one.size() < pair.two.size() ? 1 : -1) << pair.name;
        // Moves both sums into the pointers, so that the second comparison is tried with each way
        // of holding a cache.
        if (held) {
            QVCrc32::holdInline(&caches.one);
            QVCrc32::holdInline(&caches.two);
        }
        // Taken after the first comparison, because bytesRead is a running total over the life of
        // crc.
        const uint64_t before = crc.bytesRead();
        EXPECT_EQ(compare(caches), read) << pair.name << " held " << held << " resource " << resource;
        EXPECT_EQ(crc.bytesRead(), before) << pair.name;
    }

    // The same bytes, a resource fork on one side that the walk did not rule out: read, and not equal.
    const QString plain = makeFile(folder, QStringLiteral("plain"), base);
    const QString forked = makeFile(folder, QStringLiteral("forked"), base);
    if (!setResourceFork(forked, patternBytes(200, 8)) && (errno == ENOTSUP || errno == EPERM))
        GTEST_SKIP() << "no user extended attributes here";
    for (const bool held : {false, true}) {
        Caches caches;
        // Compares the data alone, which is equal, and leaves both caches filled. The next call
        // then has known data sums on both sides and can find the difference only in the resource
        // fork.
        ASSERT_EQ(compareFiles(crc, plain, forked, caches), 0);
        if (held) {
            QVCrc32::holdInline(&caches.one);
            QVCrc32::holdInline(&caches.two);
        }
        // The last flag is false for the forked file: its resource fork is not known to be empty.
        // Answering from the data sums alone would wrongly call the two files equal.
        EXPECT_NE(crc.compareContentOfFile(refTo(plain), refTo(forked), true, true, 0, 0, 0, 0, &caches.one, &caches.two,
                                           uint64_t(base.size()), uint64_t(base.size()), true, false),
                  0)
            << held;
    }
}

TEST(Crc32, UnreadableFilesAreNeverEqual)
{
    const QString folder = testing_support::makeScratchFolder();
    const QString missingOne = folder + QStringLiteral("/gone1");
    const QString missingTwo = folder + QStringLiteral("/gone2");
    const QString fifoOne = folder + QStringLiteral("/fifo1");
    const QString fifoTwo = folder + QStringLiteral("/fifo2");
    // Opening a FIFO for reading in the plain way waits for a writer, and there is none here. The
    // test would hang if the comparison did so.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoOne).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoTwo).constData(), 0600), 0);
    const QString dirOne = testing_support::makeScratchFolder(QStringLiteral("dirone"));
    const QString dirTwo = testing_support::makeScratchFolder(QStringLiteral("dirtwo"));
    // An empty file, so that a missing file or a FIFO taken for zero bytes of content would look
    // equal to it.
    const QString file = makeFile(folder, QStringLiteral("file"), QByteArray());

    QVCrc32 crc;
    const std::pair<QString, QString> pairs[] = {
        {missingOne, missingTwo}, {fifoOne, fifoTwo}, {dirOne, dirTwo}, {file, missingOne}, {missingOne, file},
        {fifoOne, file},
    };
    // The item that fails is named: a first item (of the tree) orders before the newcomer, a
    // newcomer that fails is set apart.
    for (const auto& [a, b] : pairs) {
        Caches caches;
        // The pair that starts with the readable file is the one where the second item fails,
        // giving -2. In the others the first fails, and where both would fail the first is the one
        // named.
        const bool firstFails = a != file;
        EXPECT_EQ(compareFiles(crc, a, b, caches), firstFails ? -1 : -2) << qPrintable(a) << " " << qPrintable(b);
        EXPECT_EQ(crc.lastFailure(), firstFails ? QVCrc32::Failure::First : QVCrc32::Failure::Second);
    }
}

TEST(Crc32, ShortReadsAreNotComparable)
{
    // Two messages whose byte-count lines promise more than the files hold: the reads come up short.
    const QString folder = testing_support::makeScratchFolder();
    const QString a = makeFile(folder, QStringLiteral("1.emlx"), "9000\nshort");
    const QString b = makeFile(folder, QStringLiteral("2.emlx"), "9000\nshort");
    QVCrc32 crc;
    uint32_t* one = nullptr;
    uint32_t* two = nullptr;
    // Each file holds 5 bytes after its count line where 9000 are promised. Both hold the same 5
    // bytes, so comparing only what could be read would call them equal.
    EXPECT_EQ(crc.compareContentOfFile(refTo(a), refTo(b), true, false, 9000, 9000, 4, 4, &one, &two), -1);
    EXPECT_EQ(crc.lastFailure(), QVCrc32::Failure::First);
    releaseCRCsMemory(&one);
    releaseCRCsMemory(&two);

    // Kernel attribute files claim a whole page and hand out a few bytes.
    const QString claimsMore = QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled");
    struct stat info {};
    // Runs only where the attribute exists and claims exactly one page of 4096 bytes. The same
    // path stands on both sides, so a short read accepted as content would give 0 instead of -1.
    if (::stat(QFile::encodeName(claimsMore).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 4096) {
        EXPECT_EQ(crc.compareContentOfFile(refTo(claimsMore), refTo(claimsMore), true, false, 0, 0, 0, 0, &one, &two), -1);
        releaseCRCsMemory(&one);
        releaseCRCsMemory(&two);
    }

    // A file that lost its tail since the first comparison: its next read comes up short.
    const QByteArray bytes = patternBytes(600000, 5);
    const QString tree = makeFile(folder, QStringLiteral("tree"), bytes);
    // Only the first byte is replaced, so the comparison below ends at the first block and leaves
    // the tree file's cache far short of the 147 blocks that 600,000 bytes make.
    const QString early = makeFile(folder, QStringLiteral("early"), QByteArray(bytes).replace(0, 1, "\x01"));
    EXPECT_NE(crc.compareContentOfFile(refTo(tree), refTo(early), true, false, 0, 0, 0, 0, &one, &two), 0);
    releaseCRCsMemory(&two);
    const QString copy = makeFile(folder, QStringLiteral("copy"), bytes);
    QFile treeFile(tree);
    ASSERT_TRUE(treeFile.open(QIODevice::ReadWrite));
    // The file loses its tail after its first block was read; the length compared is the one known before.
    treeFile.resize(4096);
    treeFile.close();
    // The old length is passed on purpose. The first block is still there, but the blocks after it
    // are gone, and the item must be reported as failing although the sums known so far agree with
    // the copy.
    EXPECT_EQ(crc.compareContentOfFile(refTo(tree), refTo(copy), true, false, 600000, 600000, 0, 0, &one, &two), -1);
    EXPECT_EQ(crc.lastFailure(), QVCrc32::Failure::First);
    releaseCRCsMemory(&one);
    releaseCRCsMemory(&two);

    // Root can read files whatever their mode, so the locked files would compare as equal there
    // and the expectation would not hold.
    if (::geteuid() != 0) {
        const QString lockedOne = makeFile(folder, QStringLiteral("locked1"), "same");
        const QString lockedTwo = makeFile(folder, QStringLiteral("locked2"), "same");
        ::chmod(QFile::encodeName(lockedOne).constData(), 0);
        ::chmod(QFile::encodeName(lockedTwo).constData(), 0);
        EXPECT_EQ(crc.compareContentOfFile(refTo(lockedOne), refTo(lockedTwo), true, false, 0, 0, 0, 0, &one, &two), -1);
        releaseCRCsMemory(&one);
        releaseCRCsMemory(&two);
    }
}

TEST(Crc32, MailMessagesCompareTheWholeMessageProper)
{
    // "5\n" then the message proper, then a trailing property list that is not compared.
    const QString folder = testing_support::makeScratchFolder();
    const QString a = makeFile(folder, QStringLiteral("1.emlx"), "5\nHELLO<plist one/>");
    const QString b = makeFile(folder, QStringLiteral("2.emlx"), "5\nHELLX<plist one/>");
    const QString c = makeFile(folder, QStringLiteral("3.emlx"), "5\nHELLO<plist other and longer/>");
    QVCrc32 crc;
    uint32_t* one = nullptr;
    uint32_t* two = nullptr;
    // The message length is 5 and 1 is the position of the line break, so the message starts at
    // byte 2. Starting at byte 1 would compare the line break and HELL on both sides and miss the
    // differing last letter.
    EXPECT_NE(crc.compareContentOfFile(refTo(a), refTo(b), true, false, 5, 5, 1, 1, &one, &two), 0);
    releaseCRCsMemory(&two);
    // Also with the tree node's cache already there.
    EXPECT_EQ(crc.compareContentOfFile(refTo(a), refTo(c), true, false, 5, 5, 1, 1, &one, &two), 0);
    releaseCRCsMemory(&one);
    releaseCRCsMemory(&two);
}

TEST(Crc32, PackagesCompareByTheirContents)
{
    const QString root = testing_support::makeScratchFolder();
    // The first two packages get the same files with the same bytes; the third differs only in the
    // file run.
    for (const QString& name : {QStringLiteral("one.app"), QStringLiteral("two.app"), QStringLiteral("three.app")}) {
        ASSERT_TRUE(testing_support::writeFile(root + u'/' + name + QStringLiteral("/Contents/Info.plist"), "<plist/>"));
        ASSERT_TRUE(testing_support::writeFile(root + u'/' + name + QStringLiteral("/Contents/MacOS/run"),
                                               name == QStringLiteral("three.app") ? "other" : "exec"));
    }
    EXPECT_TRUE(contentsEqualAtPath(root + QStringLiteral("/one.app"), root + QStringLiteral("/two.app")));
    EXPECT_FALSE(contentsEqualAtPath(root + QStringLiteral("/one.app"), root + QStringLiteral("/three.app")));
    // The added file is empty, so no content byte differs. The packages must be unequal because of
    // the extra entry alone.
    ASSERT_TRUE(testing_support::writeFile(root + QStringLiteral("/two.app/Contents/extra"), ""));
    EXPECT_FALSE(contentsEqualAtPath(root + QStringLiteral("/one.app"), root + QStringLiteral("/two.app")));
    EXPECT_FALSE(contentsEqualAtPath(root + QStringLiteral("/one.app"), root + QStringLiteral("/missing.app")));
}

namespace {

// The running sums of the blocks of bytes, as a cache holds them.
std::vector<uint32_t> runningSums(const QByteArray& bytes)
{
    std::vector<uint32_t> sums;
    uint32_t sum = 0;
    // Empty bytes give one sum of 0 and not an empty list, just as a cache for an empty file
    // counts one block. 4097 bytes give two sums.
    const qsizetype blocks = bytes.isEmpty() ? 1 : (bytes.size() + 4095) / 4096;
    for (qsizetype k = 0; k < blocks; ++k) {
        const qsizetype start = k * 4096;
        sum += QVCrc32::blockCrc(reinterpret_cast<const unsigned char*>(bytes.constData()) + start,
                                 size_t(std::min<qsizetype>(4096, bytes.size() - start)));
        sums.push_back(sum);
    }
    return sums;
}

// Entry 0 is the count and the sums follow it. This reads through the pointer, so it must not be
// given a cache after holdInline, when the pointer may hold the sums itself. A null cache gives an
// empty list.
std::vector<uint32_t> sumsIn(const uint32_t* cache)
{
    return cache ? std::vector<uint32_t>(cache + 1, cache + 1 + cache[0]) : std::vector<uint32_t>();
}

}  // namespace

TEST(Crc32, CachesOfEveryLengthKeepWhatLaterComparisonsCheck)
{
    // Both sides of one block, then 17 blocks with a last one of 5 bytes, and 70 full blocks.
    // Together with held this covers caches of one sum up to long ones.
    const qsizetype lengths[] = {0, 1, 4095, 4096, 4097, 16 * 4096 + 5, 70 * 4096};
    const QString folder = testing_support::makeScratchFolder();
    QVCrc32 crc;
    QVCrc32::ChunkBuffer buffer;
    int index = 0;
    // Also with the tree item's sums held in its pointer, as a node of the duplicate tree keeps them.
    for (const bool held : {false, true})
    for (const qsizetype length : lengths) {
        const auto hold = [held](uint32_t** cache) {
            if (held)
                QVCrc32::holdInline(cache);
        };
        const QString tag = QString::number(index++);
        const QByteArray bytes = patternBytes(length, 21);
        const QString tree = makeFile(folder, u"tree" + tag, bytes);
        const QString copy = makeFile(folder, u"copy" + tag, bytes);
        const QString longer = makeFile(folder, u"longer" + tag, bytes + 'x');
        // Only the last byte is changed, so all blocks before the last one agree with the tree
        // file. For length 0 there is nothing to change and near stays equal to it.
        QByteArray changed = bytes;
        if (length > 0)
            changed[length - 1] = char(changed[length - 1] ^ 0x33);
        const QString near = makeFile(folder, u"near" + tag, changed);
        const std::vector<uint32_t> expected = runningSums(bytes);

        uint32_t* treeCache = nullptr;
        Caches newcomer;
        ASSERT_EQ(crc.compareContentOfFile(refTo(tree), refTo(copy), true, false, 0, 0, 0, 0, &treeCache, &newcomer.one,
                                           uint64_t(length), uint64_t(length)), 0) << length;
        // Has to be checked before hold, since sumsIn needs a cache that is plain memory.
        EXPECT_EQ(sumsIn(treeCache), expected) << length;
        EXPECT_EQ(sumsIn(newcomer.one), expected) << length;
        hold(&treeCache);

        // Served from the cache: only the newcomer is read, a newcomer of another length not at all.
        uint64_t before = crc.bytesRead();
        // Without this the newcomer would be served from its own cache and the count below would
        // be 0 instead of length.
        releaseCRCsMemory(&newcomer.one);
        EXPECT_EQ(crc.compareContentOfFile(refTo(tree), refTo(copy), true, false, 0, 0, 0, 0, &treeCache, &newcomer.one,
                                           uint64_t(length), uint64_t(length)), 0) << length;
        EXPECT_EQ(crc.bytesRead() - before, uint64_t(length)) << length;
        releaseCRCsMemory(&newcomer.one);
        before = crc.bytesRead();
        // The known lengths alone decide: the tree file is one byte shorter and orders with 1.
        // This holds for length 0 against 1 as well, and no file is read for it.
        EXPECT_EQ(crc.compareContentOfFile(refTo(tree), refTo(longer), true, false, 0, 0, 0, 0, &treeCache, &newcomer.one,
                                           uint64_t(length), uint64_t(length) + 1), 1) << length;
        EXPECT_EQ(crc.bytesRead(), before) << length;
        releaseCRCsMemory(&newcomer.one);
        if (length > 0) {
            EXPECT_EQ(crc.compareContentOfFile(refTo(tree), refTo(near), true, false, 0, 0, 0, 0, &treeCache, &newcomer.one,
                                               uint64_t(length), uint64_t(length)), referenceAnswer(crc, bytes, changed)) << length;
            releaseCRCsMemory(&newcomer.one);
        }

        // A cache read ahead on another thread's terms describes the same bytes.
        uint32_t* ahead = nullptr;
        ASSERT_TRUE(QVCrc32::readBlocksAhead(QFile::encodeName(copy), uint64_t(length), UINT32_MAX, &ahead, buffer.data)) << length;
        EXPECT_EQ(sumsIn(ahead), expected) << length;
        before = crc.bytesRead();
        // The roles are changed here: copy is the first item and is served from the sums read
        // ahead, while tree is the newcomer and the only file read. The resource fork is asked for
        // too, but these files have none, so it adds no bytes.
        EXPECT_EQ(crc.compareContentOfFile(refTo(copy), refTo(tree), true, true, 0, 0, 0, 0, &ahead, &newcomer.one,
                                           uint64_t(length), uint64_t(length)), 0) << length;
        EXPECT_EQ(crc.bytesRead() - before, uint64_t(length)) << length;
        releaseCRCsMemory(&newcomer.one);

        // A cache made for other bytes starts over: the same slot read ahead for the next length's file.
        const QByteArray other = patternBytes(index % 2 ? length + 3 * 4096 + 7 : std::max<qsizetype>(7, length - 4089), 5);
        const QString otherFile = makeFile(folder, u"other" + tag, other);
        ASSERT_TRUE(QVCrc32::readBlocksAhead(QFile::encodeName(otherFile), uint64_t(other.size()), UINT32_MAX, &ahead, buffer.data)) << length;
        EXPECT_EQ(sumsIn(ahead), runningSums(other)) << length;
        releaseCRCsMemory(&ahead);

        // The tree item becomes unreadable: one whose blocks are all known is not opened again, any
        // other orders before every newcomer from then on, and stays so.
        uint32_t* partial = nullptr;
        if (length > 0) {
            // Changing the first byte makes the comparison end at block one, which leaves partial
            // with just that block's sum however long the file is.
            const QByteArray first = QByteArray(bytes).replace(0, 1, QByteArray(1, char(bytes[0] ^ 1)));
            const QString firstDiffers = makeFile(folder, u"first" + tag, first);
            EXPECT_NE(crc.compareContentOfFile(refTo(copy), refTo(firstDiffers), true, false, 0, 0, 0, 0, &partial,
                                               &newcomer.one, uint64_t(length), uint64_t(length)), 0) << length;
            releaseCRCsMemory(&newcomer.one);
            // Read before hold for the same reason as above: afterwards the pointer may no longer
            // point to a count.
            ASSERT_EQ(partial[0], 1u) << length;
            hold(&partial);
        }
        ASSERT_TRUE(QFile::remove(tree));
        ASSERT_TRUE(QFile::remove(copy));
        // The tree file is gone, yet its cache holds all blocks, so the answer is the same as when
        // it could be read. Only near is still opened.
        EXPECT_EQ(crc.compareContentOfFile(refTo(tree), refTo(near), true, false, 0, 0, 0, 0, &treeCache, &newcomer.one,
                                           uint64_t(length), uint64_t(length)), referenceAnswer(crc, bytes, changed)) << length;
        releaseCRCsMemory(&newcomer.one);
        // The second turn shows that the failure stays with the item and does not depend on its
        // first discovery. Length 0 is left out because partial was not filled for it.
        for (int again = 0; length > 0 && again < 2; ++again) {
            const int16_t answer = crc.compareContentOfFile(refTo(copy), refTo(near), true, false, 0, 0, 0, 0, &partial,
                                                            &newcomer.one, uint64_t(length), uint64_t(length));
            // With one block the cache of one sum is already complete and no file is needed. From
            // 4097 bytes on, the change in near lies beyond the known block, so the missing file
            // would have to be read and the item fails with -1.
            if (expected.size() == 1) {
                EXPECT_EQ(answer, referenceAnswer(crc, bytes, changed)) << length;
            } else {
                EXPECT_EQ(answer, -1) << length << " " << again;
                EXPECT_EQ(crc.lastFailure(), QVCrc32::Failure::First) << length << " " << again;
            }
            releaseCRCsMemory(&newcomer.one);
        }
        releaseCRCsMemory(&partial);
        releaseCRCsMemory(&treeCache);
    }
}

TEST(Crc32, CachedLinksAndMessagesKeepTheirKind)
{
    const QString folder = testing_support::makeScratchFolder();
    QVCrc32 crc;
    for (const bool held : {false, true})
    for (const qsizetype length : {qsizetype(1), qsizetype(100), qsizetype(4095)}) {
        // A zero byte would end the string given to symlink early and leave a target shorter than
        // length.
        const QByteArray target = patternBytes(length, 9).replace('\0', 'z').replace('/', 'y');
        // The letter h keeps the names of the second pass apart from those of the first; symlink
        // fails on a name that exists.
        const QString tag = QString::number(length) + (held ? u"h" : u"");
        const QString linkOne = folder + u"/link1-" + tag;
        const QString linkTwo = folder + u"/link2-" + tag;
        // The links point to nothing that was made here. They can still be equal because the text
        // of the target is what gets compared, not a file behind it.
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(linkOne).constData()), 0);
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(linkTwo).constData()), 0);
        const QString file = makeFile(folder, u"file" + tag, target);
        uint32_t* linkCache = nullptr;
        Caches newcomer;
        EXPECT_EQ(crc.compareContentOfFile(refTo(linkOne), refTo(linkTwo), true, false, 0, 0, 0, 0, &linkCache, &newcomer.one,
                                           uint64_t(length), uint64_t(length)), 0) << length;
        releaseCRCsMemory(&newcomer.one);
        if (held)
            QVCrc32::holdInline(&linkCache);
        // From its cache the link is still a link: never equal to a file of the same bytes.
        EXPECT_EQ(crc.compareContentOfFile(refTo(linkOne), refTo(file), true, false, 0, 0, 0, 0, &linkCache, &newcomer.one,
                                           uint64_t(length), uint64_t(length)), -1) << length;
        releaseCRCsMemory(&newcomer.one);
        releaseCRCsMemory(&linkCache);
    }

    // Caches made for a whole file start over for the message inside it, and the other way round.
    const QString a = makeFile(folder, QStringLiteral("1.emlx"), "5\nHELLO<plist one/>");
    const QString c = makeFile(folder, QStringLiteral("3.emlx"), "5\nHELLO<plist other/>");
    for (const bool held : {false, true}) {
        Caches caches;
        // The second round starts with caches left by the message comparison, so both changes are
        // tried: whole file to message, and message back to whole file. A cache reused across the
        // change would mix sums of different byte ranges. The whole files differ in their property
        // lists, while the messages are both HELLO.
        for (int round = 0; round < 2; ++round) {
            EXPECT_NE(crc.compareContentOfFile(refTo(a), refTo(c), true, false, 0, 0, 0, 0, &caches.one, &caches.two), 0);
            if (held)
                QVCrc32::holdInline(&caches.one);
            EXPECT_EQ(crc.compareContentOfFile(refTo(a), refTo(c), true, false, 5, 5, 1, 1, &caches.one, &caches.two), 0);
            if (held)
                QVCrc32::holdInline(&caches.one);
        }
    }
}
