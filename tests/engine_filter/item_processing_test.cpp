// The road of an item through the per-item test: entry points, counters, comparison name, the
// files of excluded libraries, and the hand-over to the queue, on files made in a scratch folder.
#include "engine/tests/QVSVComparisonName.h"
#include "engine/tests/QVSVItemProcessing.h"
#include "platform/fileref.h"
#include "platform/launchservices.h"
#include "tests/common/finder_info.h"
#include "tests/common/test_support.h"
#include "tests/engine_filter/fake_item_host.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <thread>

namespace {

using pl::fourCharCode;

// A record for an item on disk, as the walk fills it.
SearchItemInfo recordForPath(const QString& path)
{
    // Fields not set below keep their defaults, among them the Finder info, so the type code stays
    // 0.
    SearchItemInfo item;
    const QFileInfo info(path);
    item.ref = pl::makeFSRef(path);
    // The name is turned back into file system bytes first, so the decoding in originalName is
    // exercised too.
    item.originalName = QVSVItemProcessing::originalName(QFile::encodeName(info.fileName()));
    item.isDirectory = info.isDir() ? 1 : 0;
    item.dataSize = info.isDir() ? 0 : static_cast<uint64_t>(info.size());
    item.permissions.userID = info.ownerId();
    item.permissions.mode = static_cast<uint16_t>(QFileInfo(path).permissions() & 0777);
    return item;
}

// Every test gets its own fixture object, so counters, queue and criteria start fresh and nothing
// carries over from one test to the next.
class ItemProcessing : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing_support::makeScratchFolder(QStringLiteral("items"));
        ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Sub")));
        for (const char* name : {"Report 2.doc", "caf\u00c3\u00a9.txt", "README", "photo.JPG", "archive.tar.gz"})
            ASSERT_TRUE(testing_support::writeFile(folder + QLatin1Char('/') + QString::fromUtf8(name), "data"));
    }
    SearchItemInfo record(const QString& name) { return recordForPath(folder + QLatin1Char('/') + name); }

    QString folder;
    FakeItemHost host;
};

}  // namespace

TEST_F(ItemProcessing, FoldersAreDroppedBeforeTheFilterWhenExcluded)
{
    host.criteria.excludeFolder = true;
    QVSVItemProcessing processing(host);
    processing.processFolderItem(record(QStringLiteral("Sub")));
    EXPECT_TRUE(host.queue.empty());
    // Both counts are unsigned, so a sum of 0 shows in one check that neither was raised.
    EXPECT_EQ(host.itemsToCheck + host.checkedFilesCount, 0u) << "a dropped folder counts nowhere";

    // The same processing object is used again, so this also needs the criteria to be read at each
    // call and not once at construction.
    host.criteria.excludeFolder = false;
    processing.processFolderItem(record(QStringLiteral("Sub")));
    ASSERT_EQ(host.queue.size(), 1u);
    EXPECT_EQ(host.queue[0].originalName, QStringLiteral("Sub"));
}

TEST_F(ItemProcessing, FilesAreDroppedInEmptyFolderSearches)
{
    // Pointers to members let one body run for both flags; either of them alone must be enough to
    // drop a file.
    for (bool QVSVSearchCriteria::*flag : {&QVSVSearchCriteria::isFolderEmpty, &QVSVSearchCriteria::isFolderNotEmpty}) {
        // A new host for each round keeps the first flag from still being set when the second is
        // tried.
        FakeItemHost h;
        h.criteria.*flag = true;
        QVSVItemProcessing(h).processFileItem(record(QStringLiteral("README")));
        EXPECT_TRUE(h.queue.empty());
        EXPECT_EQ(h.itemsToCheck, 0u);
    }
}

TEST_F(ItemProcessing, CountersOfCustomSameAndUniqueSearches)
{
    // Feeds one item that passes and one that fails to whichever kind of search the host stands
    // for. Only the kind differs between the three runs, so differing numbers come from it.
    auto runTwo = [this](FakeItemHost& h) {
        h.criteria.excludeFolder = h.criteria.isExtensionIs = true;
        h.criteria.extensions = {QStringLiteral("doc")};
        QVSVItemProcessing p(h);
        p.processFileItem(record(QStringLiteral("Report 2.doc")));  // passes
        p.processFileItem(record(QStringLiteral("photo.JPG")));     // rejected
    };
    FakeItemHost custom;
    runTwo(custom);
    // With neither isSame nor isUnique set this is a custom search. Both items raise itemsToCheck,
    // giving reports 1 and 2, but only the rejected one is already checked. The one that passed
    // waits in the queue, hence checkedFilesCount 1 and a single release.
    EXPECT_EQ(custom.itemsToCheck, 2u);
    EXPECT_EQ(custom.checkedFilesCount, 1u);
    EXPECT_EQ(custom.toCheckReports, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(custom.checkedReports, (std::vector<uint32_t>{1}));
    EXPECT_TRUE(custom.foundReports.empty());
    EXPECT_EQ(custom.queue.size(), 1u);
    EXPECT_EQ(custom.released, 1);

    FakeItemHost same;
    // The total is again 2, but this kind of search leaves notDupesCount alone, even for the
    // rejected item.
    same.isSame = true;
    runTwo(same);
    EXPECT_EQ(same.itemsToCheck, 2u) << "once per item, after the filter";
    EXPECT_EQ(same.notDupesCount, 0u);

    FakeItemHost unique;
    unique.isUnique = true;
    runTwo(unique);
    EXPECT_EQ(unique.itemsToCheck, 2u);
    EXPECT_EQ(unique.checkedFilesCount, 1u);
    // A rejected item is settled as having no duplicate, so it raises notDupesCount along with
    // checkedFilesCount. It also brings one found report with the unchanged count 0, where the
    // custom search sent none.
    EXPECT_EQ(unique.notDupesCount, 1u);
    EXPECT_EQ(unique.itemsFoundCount, 0u);
    EXPECT_EQ(unique.foundReports, (std::vector<uint32_t>{0}));
}

TEST_F(ItemProcessing, ComparisonNameIsNfkdAndComputedOnce)
{
    host.criteria.isNameContains = true;
    // The wanted name has to be decomposed like the item's name. A precomposed U+00E9 would not be
    // found in text that holds e followed by U+0301.
    host.criteria.name = QStringLiteral("caf\u00e9").normalized(QString::NormalizationForm_KD);
    QVSVItemProcessing processing(host);
    SearchItemInfo item = record(QStringLiteral("caf\u00e9.txt"));
    EXPECT_EQ(item.originalName, QStringLiteral("caf\u00e9.txt")) << "the file name is decoded from UTF-8";
    processing.processFileItem(item);
    ASSERT_EQ(host.queue.size(), 1u);
    // One character became two: the 8 characters of the original name give a comparison name of 9.
    EXPECT_EQ(host.queue[0].name(), QStringLiteral("cafe\u0301.txt"));
    EXPECT_EQ(host.queue[0].originalName, QStringLiteral("caf\u00e9.txt")) << "the shown name is kept as it is";

    // The copy already carries a comparison name, so nameForSearch returns true and ignores the
    // different name passed to it.
    SearchItemInfo again = host.queue[0];
    EXPECT_TRUE(processing.nameForSearch(QStringLiteral("other.rtf"), &again));
    EXPECT_EQ(again.name(), host.queue[0].name()) << "a second call changes nothing";
}

TEST_F(ItemProcessing, ExtensionsAndTheFilesThatLoseTheirName)
{
    // One row for each run: the file, the two switches, whether it should reach the queue, and the
    // comparison name and extension it should then carry. For a dropped file the last two are not
    // looked at.
    struct Case {
        const char* file;
        bool extensionNot;
        bool noExtensionCompare;
        bool queued;
        const char* name;
        const char* extension;
    };
    // Only the last extension counts: archive.tar.gz gives gz, and with noExtensionCompare the
    // name keeps archive.tar. README has no extension, so its fate depends on which extension test
    // is on.
    const Case cases[] = {
        {"archive.tar.gz", false, false, true, "archive.tar.gz", "gz"},
        {"archive.tar.gz", false, true, true, "archive.tar", "gz"},
        {"photo.JPG", false, false, true, "photo.JPG", "JPG"},
        // An extension is needed and none is there: the item passes the type test but is dropped.
        {"README", false, false, false, "", ""},
        // An extension-is-not test keeps files without extension.
        {"README", true, false, true, "README", ""},
    };
    for (const Case& c : cases) {
        FakeItemHost h;
        h.criteria.excludeFolder = true;
        // In the rows with isTypeIs the matching type 0 lets the item through, since its extension
        // is not in the list. That separates passing the filter from being dropped later for want
        // of an extension.
        h.criteria.types = {0};  // the walk's files have no type code
        h.criteria.typesCount = 1;
        h.criteria.isTypeIs = !c.extensionNot;
        (c.extensionNot ? h.criteria.isExtensionNot : h.criteria.isExtensionIs) = true;
        // No file here has this extension, so an extension-is test never matches and an
        // extension-is-not test never rejects.
        h.criteria.extensions = {QStringLiteral("none")};
        h.criteria.noExtensionCompare = c.noExtensionCompare;
        QVSVItemProcessing(h).processFileItem(record(QString::fromUtf8(c.file)));
        // A fatal check, because queue[0] is read further down and would be out of bounds on an
        // empty queue.
        ASSERT_EQ(h.queue.size(), c.queued ? 1u : 0u) << c.file;
        if (!c.queued) {
            // A file dropped after it passed the type test is still released, exactly once, like
            // one that the filter rejects.
            EXPECT_EQ(h.released, 1) << c.file;
            EXPECT_EQ(h.itemsToCheck, 1u) << "custom search: counted once before the filter";
            continue;
        }
        EXPECT_EQ(h.queue[0].name(), QString::fromUtf8(c.name)) << c.file;
        EXPECT_EQ(h.queue[0].extension(), QString::fromUtf8(c.extension)) << c.file;
    }
}

TEST_F(ItemProcessing, LibraryFilesAreDroppedAfterTheFilter)
{
    // The tree stays empty. It only has to exist so that libraryOwnedFiles() returns something
    // other than null; the hook below decides which item belongs to a library.
    FSRefTree tree;
    host.isSame = true;
    host.criteria.excludeiTunesItems = true;
    host.libraryFiles = &tree;
    host.isLibraryFile = [](const SearchItemInfo& i) { return i.originalName == QStringLiteral("README"); };
    QVSVItemProcessing processing(host);
    processing.processFileItem(record(QStringLiteral("README")));
    EXPECT_TRUE(host.queue.empty());
    // The drop comes before a same search counts the item, so README leaves no trace in the total.
    EXPECT_EQ(host.itemsToCheck, 0u) << "a same search counts it nowhere";
    processing.processFileItem(record(QStringLiteral("photo.JPG")));
    EXPECT_EQ(host.queue.size(), 1u);

    // Once the durations are read, a duration search no longer looks the files up.
    host.criteria.isDurationIs = true;
    // README is still a library file and the exclusion is still on, yet it now joins photo.JPG in
    // the queue, making 2. Both the duration criterion and timeGot are set for this.
    host.timeGot = true;
    processing.processFileItem(record(QStringLiteral("README")));
    EXPECT_EQ(host.queue.size(), 2u);
}

// Two threads share one processing object and one host. An update made without the lock could get
// lost and leave a total below 4000.
TEST_F(ItemProcessing, ConcurrentProducersKeepCountersExact)
{
    host.criteria.isNameIs = true;
    // The items are named x, so each one is rejected and raises both counters. Two threads with
    // 2000 items each make 4000.
    host.criteria.name = QStringLiteral("nothing");
    QVSVItemProcessing processing(host);
    auto produce = [&] {
        for (int i = 0; i < 2000; ++i) {
            // Built in memory without a file, so the loop spends its time on the counters and not
            // on the disk.
            SearchItemInfo item;
            item.originalName = QStringLiteral("x");
            processing.processFileItem(item);
        }
    };
    std::thread a(produce), b(produce);
    // Both threads must have ended before the counters are read, since the checks below take no
    // lock.
    a.join();
    b.join();
    EXPECT_EQ(host.itemsToCheck, 4000u);
    EXPECT_EQ(host.checkedFilesCount, 4000u);
}

TEST(StringExpression, CutsTheTrailingCopyMarker)
{
    FakeItemHost host;
    // A marker is a separator followed by text that begins with one of the differences, here the
    // ten digits.
    host.criteria.separators = {QStringLiteral(" "), QStringLiteral("-")};
    for (int d = 0; d <= 9; ++d)
        host.criteria.differences << QString::number(d);
    QVSVItemProcessing processing(host);
    // The cut starts at the last separator and keeps the extension: My Report 3 becomes My Report,
    // and 2b goes as a whole. The name stays as it is when no digit follows the separator, when
    // nothing follows it, or when the cut would leave nothing before the extension, as with a
    // leading space and 2.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Report 2.doc"), QStringLiteral("Report.doc")},
        {QStringLiteral("Report-12.doc"), QStringLiteral("Report.doc")},
        {QStringLiteral("Report 2b.doc"), QStringLiteral("Report.doc")},
        {QStringLiteral("Report final.doc"), QStringLiteral("Report final.doc")},
        {QStringLiteral("Report .doc"), QStringLiteral("Report .doc")},
        {QStringLiteral(" 2.doc"), QStringLiteral(" 2.doc")},
        {QStringLiteral("My Report 3"), QStringLiteral("My Report")},
        {QStringLiteral(""), QStringLiteral("")},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(processing.stringExpression(name), expected) << name.toStdString();

    // Without separators only one trailing difference character is cut, so Photo12 becomes Photo1
    // and not Photo.
    host.criteria.separators.clear();
    EXPECT_EQ(processing.stringExpression(QStringLiteral("Photo12.jpg")), QStringLiteral("Photo1.jpg"));

    host.criteria.separators = {QStringLiteral(" ")};
    // With this switch on, nameForSearch passes the name through the same cut before storing it.
    host.criteria.isExcludeExpression = true;
    host.criteria.isNameIs = true;
    SearchItemInfo item;
    EXPECT_TRUE(processing.nameForSearch(QStringLiteral("Report 2.doc"), &item));
    EXPECT_EQ(item.name(), QStringLiteral("Report.doc"));
    // A fresh record is needed, because one that already has a comparison name returns true
    // without looking at the argument. An empty name gives false.
    SearchItemInfo unnamed;
    EXPECT_FALSE(processing.nameForSearch(QString(), &unnamed));
}

TEST(IsntRight, SystemAndApplicationFiles)
{
    // The defaults mean no creator, no flags and not an application, so each record below differs
    // from a plain one only in what it names.
    auto typed = [](pl::OSType type, pl::OSType creator = 0, uint16_t flags = 0, char isApp = 0) {
        SearchItemInfo item;
        item.setFInfo(testing_support::finderInfo(type, creator, flags));
        item.isApplication = isApp;
        return item;
    };
    // One sign is enough: the type code, the creator, the flag bit or isApplication. The TEXT
    // records show this, because TEXT alone is in the list of ordinary files below.
    const SearchItemInfo yes[] = {typed(fourCharCode("APPL")), typed(fourCharCode("fs  ")), typed(fourCharCode("utbl")),
                                  typed(fourCharCode("????")), typed(fourCharCode("TEXT"), fourCharCode("MACS")),
                                  typed(fourCharCode("TEXT"), 0, 0x8000), typed(0, 0, 0, 1)};
    for (const SearchItemInfo& item : yes)
        EXPECT_TRUE(QVSVItemProcessing::isntRight(&item)) << pl::typeCodeText(item.fInfo().fileType).toStdString();
    // Type 0 is ordinary here, while the last record above has the same type and counts only
    // through isApplication.
    const SearchItemInfo no[] = {typed(fourCharCode("TEXT")), typed(0)};
    for (const SearchItemInfo& item : no)
        EXPECT_FALSE(QVSVItemProcessing::isntRight(&item)) << pl::typeCodeText(item.fInfo().fileType).toStdString();
    EXPECT_EQ(QVSVItemProcessing::originalName(QByteArray()), QStringLiteral(""));
    // Checked apart from the line before, because Qt treats a null string and an empty one as
    // equal in a comparison.
    EXPECT_FALSE(QVSVItemProcessing::originalName(QByteArray()).isNull());
}
