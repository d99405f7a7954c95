// The saved-result document: what is written, what a reader accepts from a file of any origin, and
// the found items turned back into the engine's records.
#include "app/documents/SavedResultFile.h"
#include "app/documents/SavedResultItems.h"
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/catalog.h"
#include "platform/outsidefile.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <set>
#include <thread>

using namespace saved_result;

namespace {

// The check is EXPECT, not ASSERT, because ASSERT needs a function that returns void; after a
// failed write the path is still returned and the calling test goes on.
QString makeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(testing_support::writeFile(path, bytes));
    return path;
}

// The alias and the identity are taken from the file as it is at this moment, so the file must
// exist at the call. The tests rely on that order: they make entries first, then delete, rewrite
// or replace the files, and so get entries that describe an earlier state.
FoundItemEntry entryFor(const QString& path, int32_t group = 0, uint16_t inGroup = 0)
{
    const pl::FSRef ref = pl::makeFSRef(path);
    FoundItemEntry entry;
    entry.alias = pl::makeAliasRecord(ref);
    entry.identity = identityOf(ref);
    entry.groupCount = group;
    entry.itemsInGroup = inGroup;
    return entry;
}

// Sets nothing in the window settings but isSameSearch, so the converter sees the defaults for the
// size and content flags. With sameSearch false the result is one of unique items, whose group
// numbers must not lead to counters.
SavedResult fileOf(std::vector<FoundItemEntry> items, bool sameSearch = true)
{
    SavedResult file;
    file.items = std::move(items);
    file.window.isSameSearch = sameSearch;
    return file;
}

// The file's entries through the converter, in file order, as the restore hands them over.
std::optional<ConvertedItems> convertFileItems(const SavedResult& file, QVSVSearchController& engine,
                                               const std::atomic<bool>& stop, std::atomic<int>* processed)
{
    // The converter keeps references to the engine, the stop flag and the progress counter for the
    // whole loop, so all three must outlive it.
    SavedItemsConverter converter(engine, stop, processed);
    // Each entry is copied, since add takes it by move and the file is const. When add returns
    // false the loop ends, but finish is still called: it is finish that returns no value after a
    // stop.
    for (FoundItemEntry entry : file.items)
        if (!converter.add(std::move(entry)))
            break;
    return converter.finish(file.window.isSameSearch, file.window.isSizeCompared, file.window.comparedContent != 0,
                            file.rejectedEntries);
}

// The pointers are borrowed from the converted list and end with releaseResultList. Counters are
// held in a set, so its size is the number of different counters, however many nodes share one.
struct Nodes {
    std::vector<const TreeToCheck*> nodes;
    std::set<const GroupCounter*> counters;
};

// Follows the cells in list order, which the test of sorted names depends on. Nodes without a
// counter are listed too but add nothing to the set.
Nodes nodesOf(const ConvertedItems& items)
{
    Nodes result;
    for (ArrayCStyle* cell = items.list; cell; cell = cell->next) {
        result.nodes.push_back(cell->node);
        if (cell->node->groupCount)
            result.counters.insert(cell->node->groupCount);
    }
    return result;
}

}  // namespace

// Takes the same entries through both writers, the one that builds a map of the whole document and
// the one that goes entry by entry, and reads both results with the same reader.
TEST(SavedResultFile, WrittenEntriesReadBackAndMailHandlesAreNeverKept)
{
    FoundItemEntry song;
    song.alias = QByteArray("alias-bytes");
    // The seventh value says that the change time is known and the eighth is that time. The last
    // member, kindKnown, is left at its default here and set for the folder further down.
    song.identity = FileIdentity{7, 99, 1234, 1700000000, 5, false, true, 1700000100, 9};
    song.groupCount = 3;
    song.itemsInGroup = 2;
    song.sorvaneLabel = 4;
    song.userFlag = true;
    song.isSyncSong = true;
    song.isiTunesItem = true;
    song.trackID = qint64(4411);
    FoundItemEntry mail;
    mail.alias = QByteArray("mail-alias");
    mail.isMailItem = true;
    mail.trackID = qint64(0x7fff12345678);  // a handle of the saving run
    FoundItemEntry plain;
    plain.alias = QByteArray("plain");

    WindowSettings window;
    window.windowName = QStringLiteral("Duplicates 2");
    window.searchedLocations = {QVariantMap{{"path", "/Volumes/Disk/a"}}};
    // False is chosen because a missing key reads as true: if the writer or the reader dropped
    // this setting, the checks below would see true and fail.
    window.isSizeCompared = false;
    window.isLookAlike = true;
    BasketsSettings baskets;
    baskets.itemsCheckedCount = 12;
    baskets.descr = QStringLiteral("Same size");
    baskets.basketsInfo = {QVariantMap{{"basketKindID", 1}, {"ID", 1000000}}};
    const QByteArray data = documentData(rootDictionary({entryToMap(song), entryToMap(mail), entryToMap(plain)},
                                                        basketsSettingsToMap(baskets), windowSettingsToMap(window)));
    ASSERT_FALSE(data.isEmpty());

    const QVariantMap root = pl::readPlist(data)->toMap();
    // Compares the whole set of root keys, so an additional top-level key fails the test just as a
    // missing one does.
    EXPECT_EQ(QSet<QString>(root.keyBegin(), root.keyEnd()),
              (QSet<QString>{"foundItems", "basketsSettings", "windowSettings"}));
    const QVariantList items = root.value("foundItems").toList();
    EXPECT_FALSE(items.at(1).toMap().contains("trackID")) << "a Mail handle is never written";
    EXPECT_FALSE(items.at(2).toMap().contains("trackID")) << "no identifier, no key";
    // A criteria value that was never set is left out of the dictionary, not written as an empty
    // one, so a reader can tell the two apart.
    EXPECT_FALSE(root.value("windowSettings").toMap().contains("strategyBasketCriteria"));

    const std::optional<SavedResult> read = readSavedResult(data);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->items.size(), 3u);
    const FoundItemEntry& back = read->items.front();
    EXPECT_EQ(back.alias, song.alias);
    EXPECT_EQ(back.identity, song.identity);
    EXPECT_EQ(back.groupCount, 3);
    EXPECT_EQ(back.itemsInGroup, 2);
    EXPECT_EQ(back.sorvaneLabel, 4);
    EXPECT_TRUE(back.userFlag && back.isSyncSong && back.isiTunesItem);
    EXPECT_EQ(back.trackID.toLongLong(), 4411);
    // The handle was set on the entry before saving, so an invalid value here shows that it was
    // lost on the way through the document, not that it was never there.
    EXPECT_FALSE(read->items.at(1).trackID.isValid());
    EXPECT_EQ(read->window.windowName, window.windowName);
    EXPECT_EQ(read->window.searchedLocations, window.searchedLocations);
    EXPECT_FALSE(read->window.isSizeCompared);
    EXPECT_TRUE(read->window.isLookAlike) << "its groups stay pictures that only look alike: never linked";
    // A document of an older save says nothing of it: its groups are read as those of a size search.
    QVariantMap olderWindow = windowSettingsToMap(window);
    olderWindow.remove("isSizeCompared");
    EXPECT_TRUE(windowSettingsFromMap(olderWindow).isSizeCompared);
    EXPECT_EQ(read->baskets.itemsCheckedCount, 12u);
    EXPECT_EQ(read->baskets.descr, baskets.descr);
    EXPECT_EQ(read->baskets.basketsInfo.size(), 1);

    // Written entry by entry, the document reads back the same; a stop writes nothing.
    FoundItemEntry named = plain;
    // The angle brackets and the ampersand must be escaped in the XML. The entry-by-entry writer
    // is tested with them because text copied unescaped would break the document or change the
    // identifier.
    named.trackID = QStringLiteral("<id> & more");
    named.identity = FileIdentity{7, 100, 10, 1700000000, 6, false};  // of an older save: no change time
    FoundItemEntry dictionary = plain;
    // An identifier may be a number, a string or a dictionary; this one makes the writer nest a
    // dictionary, with an ampersand inside it, in an entry.
    dictionary.trackID = QVariantMap{{"ImageId", 5}, {"Library", "A & B"}};
    FoundItemEntry folder = plain;
    folder.identity = FileIdentity{7, 101, 4096, 1700000000, 7, true, true, 1700000001, 2, true};  // its kind saved
    const std::vector<FoundItemEntry> all = {song, mail, plain, named, dictionary, folder};
    // The null pointer stands for no stop flag: the writer then runs to the end of the entries.
    const QByteArray streamed =
        documentData(all, basketsSettingsToMap(baskets), windowSettingsToMap(window), nullptr);
    const std::optional<SavedResult> again = readSavedResult(streamed);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->items.size(), all.size());
    // Entries are compared in their map form, not directly, because the Mail entry in the list
    // still holds its handle while the one read back has none. entryToMap drops the handle on both
    // sides, so the two maps agree.
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(entryToMap(again->items[i]), entryToMap(all[i])) << i;
    }
    // Index 3 is the entry whose identity was given six values. Its change time must come back as
    // unknown and not as a known time of zero, which would be compared with the real file.
    EXPECT_FALSE(again->items[3].identity->changeKnown);
    EXPECT_FALSE(again->items[3].identity->kindKnown) << "an older save says nothing of the kind";
    EXPECT_EQ(again->items[5].identity, folder.identity);
    EXPECT_EQ(again->window.windowName, window.windowName);
    EXPECT_FALSE(again->window.isSizeCompared);
    EXPECT_EQ(again->baskets.basketsInfo, read->baskets.basketsInfo);
    // The flag is already set when writing begins. The result is an empty array, not a document
    // holding part of the entries, so a caller can tell a stop from a finished save.
    const std::atomic<bool> stopped{true};
    EXPECT_TRUE(documentData(all, {}, {}, &stopped).isEmpty());

    // A Mail entry's stored identifier is not taken, even when a file carries one.
    QVariantMap forged = entryToMap(mail);
    // The key has to be added by hand because entryToMap leaves it out for Mail items. This shows
    // that the reader has a check of its own and does not depend on the writer's.
    forged.insert("trackID", qint64(0x7fff12345678));
    EXPECT_FALSE(entryFromMap(forged)->trackID.isValid());
}

TEST(SavedResultFile, DamagedAndWrongTypedDocumentsAreRefusedOrSkippedNeverTrusted)
{
    // The smallest document that is accepted: one entry with nothing but an alias, and empty
    // settings. Half of it serves as the truncated case below.
    const QByteArray good = documentData(rootDictionary({entryToMap(FoundItemEntry{QByteArray("a")})}, {}, {}));
    struct Case {
        const char* what;
        QByteArray data;
        bool readable;
    };
    // Faults of the document as a whole: those at the root or in the type of foundItems refuse it.
    // Faults inside a single entry or setting are tested further down, where the document stays
    // readable.
    const Case cases[] = {
        {"empty", QByteArray(), false},
        {"truncated", good.left(good.size() / 2), false},
        {"not a property list", QByteArray("hello"), false},
        {"root is a list", pl::writePlist(QVariantList{1, 2}), false},
        {"foundItems is a string", pl::writePlist(QVariantMap{{"foundItems", "x"}}), false},
        {"good", good, true},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<SavedResult> read = readSavedResult(c.data, &error);
        EXPECT_EQ(read.has_value(), c.readable) << c.what;
        // A refusal must come with a message, since the caller has nothing else to tell the user
        // why the document did not open.
        if (!c.readable)
            EXPECT_FALSE(error.isEmpty()) << c.what;
    }

    // Entries of the wrong form are counted and left out; values of the wrong type read as defaults.
    const QVariantList entries = {
        QString("not a dictionary"),
        QVariantMap{{"alias", "a string, not data"}},
        QVariantMap{{"groupCount", 2}},
        QVariantMap{{"alias", QByteArray("ok")}, {"groupCount", "seven"}, {"userFlag", 1}, {"sorvaneLabel", qint64(1) << 40},
                    {"itemsInGroup", qint64(-5)}, {"trackID", QVariantList{1}}, {"identity", "none"}},
    };
    // The settings are wrong as well: a list where a dictionary belongs, a number for a name, a
    // string for a flag. None of this refuses the document; the values fall back to their
    // defaults.
    const QVariantMap root{{"foundItems", entries},
                           {"basketsSettings", QVariantList{}},
                           {"windowSettings", QVariantMap{{"windowName", 5}, {"isSameSearch", "no"},
                                                          {"searchedLocations", QVariantList{"x", QVariantMap{}}},
                                                          {"strategyBasketCriteria", QString("x")}}}};
    const std::optional<SavedResult> read = readSavedResult(pl::writePlist(root));
    ASSERT_TRUE(read);
    // The three are the string, the entry whose alias is text and the entry with no alias. The
    // fourth has a proper alias, which is enough to keep it although its other values are all of
    // the wrong type or out of range.
    EXPECT_EQ(read->rejectedEntries, 3);
    ASSERT_EQ(read->items.size(), 1u);
    const FoundItemEntry& entry = read->items.front();
    EXPECT_EQ(entry.groupCount, 0);
    // The document holds the integer 1, which is not taken for a boolean, so the flag keeps its
    // default of false.
    EXPECT_FALSE(entry.userFlag);
    // The stored number is 1 shifted by 40, or 1099511627776. Cutting it to its low 16 bits would
    // give 0, so 32767 shows that the value was limited and not cut.
    EXPECT_EQ(entry.sorvaneLabel, INT16_MAX) << "16-bit values are clamped";
    // For the unsigned field -5 becomes 0; a plain conversion to 16 bits would have given 65531
    // members.
    EXPECT_EQ(entry.itemsInGroup, 0);
    EXPECT_FALSE(entry.trackID.isValid());
    EXPECT_FALSE(entry.identity);
    EXPECT_TRUE(read->window.windowName.isEmpty());
    // The string "no" is not read as false: the flag keeps its default, which is true.
    EXPECT_TRUE(read->window.isSameSearch);
    // Of the two locations the string is dropped and the empty dictionary kept, so one bad element
    // does not cost the whole list.
    EXPECT_EQ(read->window.searchedLocations.size(), 1);
    EXPECT_FALSE(read->window.strategyBasketCriteria);
}

// A folder's record of what it held when found is written by both writers and read back; a record of
// another length or type, or a huge one, is read as damaged (its folder was a copy), never as no record.
TEST(SavedResultFile, AFoldersRecordOfWhatItHeldReadsBackAndAnyOtherIsDamaged)
{
    FoundItemEntry folder{QByteArray("folder")};
    folder.groupCount = 1;
    // Exactly the required length, and filled with a byte that is not zero, so that a record
    // cleared or cut on the way would not compare equal.
    folder.heldContent = QByteArray(kHeldContentLength, '\x5a');
    // The same entry in three forms: XML from the map writer, XML from the entry-by-entry writer,
    // and a binary list. The record must be the same data in each.
    for (const QByteArray& data : {documentData(rootDictionary({entryToMap(folder)}, {}, {})),
                                   documentData({folder}, {}, {}, nullptr),
                                   pl::writePlist(rootDictionary({entryToMap(folder)}, {}, {}), pl::PlistFormat::Binary)}) {
        const std::optional<SavedResult> read = readSavedResult(data);
        ASSERT_TRUE(read && read->items.size() == 1u);
        EXPECT_EQ(read->items.front().heldContent, folder.heldContent);
        EXPECT_FALSE(read->items.front().heldContentDamaged);
    }

    // The cases separate a key that is absent, which is no damage, from a key that is there with
    // an unusable value. In both the record comes back empty, so heldContentDamaged alone tells
    // them apart.
    const struct {
        const char* what;
        QVariant record;  // invalid: none
        bool damaged;
    } cases[] = {
        {"none", QVariant(), false},
        {"one byte short", QByteArray(kHeldContentLength - 1, 'a'), true},
        {"empty", QByteArray(), true},
        {"a text", QStringLiteral("digest"), true},
        {"a number", 32, true},
        {"a list", QVariantList{QByteArray(kHeldContentLength, 'a')}, true},
        {"huge", QByteArray(64 * 1024 * 1024, 'h'), true},
    };
    for (const auto& c : cases) {
        // The value is put into the map by hand, because the cases include types that the entry's
        // own field cannot hold.
        QVariantMap map = entryToMap(FoundItemEntry{QByteArray("folder")});
        // An invalid QVariant means that no key is written. One that holds an empty QByteArray is
        // valid, so the "empty" case does write its key and must be reported as damaged.
        if (c.record.isValid())
            map.insert(keys::heldContent, c.record);
        const QByteArray data = documentData(rootDictionary({map}, {}, {}));
        QElapsedTimer reading;
        reading.start();
        QString error;
        const std::optional<SavedResult> read = readSavedResult(data, &error);
        // The bound is meant for the huge case, 64 MiB of data in one value: ten seconds is wide
        // enough for a slow machine but catches a reader whose time grows much faster than its
        // input.
        EXPECT_LT(reading.elapsed(), 10000) << c.what;
        ASSERT_TRUE(read) << c.what << ": " << error.toStdString();
        ASSERT_EQ(read->items.size(), 1u) << c.what << ": the entry is kept, with its item";
        EXPECT_TRUE(read->items.front().heldContent.isEmpty()) << c.what;
        EXPECT_EQ(read->items.front().heldContentDamaged, c.damaged) << c.what;
    }
}

// Read from its file a piece at a time, a document gives what its bytes give, to the message; the
// limit is the bytes read, and a binary list is read too.
TEST(SavedResultFile, AFileReadsAsItsBytesReadWithinTheLimitItCounts)
{
    // The two kinds of entry differ in length and in their keys, so that piece boundaries fall at
    // varying places inside them when they alternate below.
    FoundItemEntry first{QByteArray("first")};
    first.identity = FileIdentity{7, 99, 1234, 1700000000, 5, false};
    first.groupCount = 2;
    FoundItemEntry second{QByteArray("second")};
    second.trackID = QVariantMap{{"ImageId", 5}, {"Library", "A & B"}};
    std::vector<FoundItemEntry> many;
    for (int i = 0; i < 20000; ++i)  // a few MiB: more than one piece
        many.push_back(i % 2 ? first : second);
    WindowSettings window;
    window.windowName = QStringLiteral("Duplicates & more");
    const QByteArray streamed = documentData(many, basketsSettingsToMap({}), windowSettingsToMap(window), nullptr);
    // Guards the premise of the test: if the entries became shorter in the document, it might fit
    // into one piece and the reading across pieces would no longer be tried.
    ASSERT_GT(streamed.size(), 2 * 1024 * 1024);
    const QVariantMap root = rootDictionary({entryToMap(first), entryToMap(second)}, {}, windowSettingsToMap(window));
    const QByteArray xml = documentData(root);
    QVariantList manyMaps;
    for (size_t i = 0; i < 2000; ++i)
        manyMaps.append(entryToMap(many[i]));
    const QByteArray largeBinary =
        pl::writePlist(rootDictionary(manyMaps, {}, windowSettingsToMap(window)), pl::PlistFormat::Binary);
    ASSERT_GT(largeBinary.size(), 64 * 1024) << "larger than the first piece: its trailer is looked at first";
    // The list does not say which documents are valid. readSavedResult on the bytes decides, and
    // the file reader must agree with it. It mixes whole documents, ones that have lost their end,
    // ones with something after the end, a binary header followed by zeros, and an empty file.
    const QByteArray documents[] = {
        streamed,
        xml,
        pl::writePlist(root, pl::PlistFormat::Binary),
        largeBinary,
        QByteArray("bplist00") + QByteArray(70000, '\0'),
        largeBinary.left(largeBinary.size() - 1),
        streamed.left(streamed.size() - 20),
        xml + "<!-- more -->",
        xml + "trailing",
        QByteArray("hello"),
        QByteArray(),
        pl::writePlist(QVariantMap{{"foundItems", "x"}}),
    };
    const QString folder = testing_support::makeScratchFolder("saved-files");
    int n = 0;
    for (const QByteArray& data : documents) {
        // The trace takes the number before n is raised on the next line, so a failure names the
        // document by the number in its file name.
        SCOPED_TRACE(n);
        const QString path = makeFile(folder, QStringLiteral("%1.svli").arg(n++), data);
        QString wantedError;
        const std::optional<SavedResult> wanted = readSavedResult(data, &wantedError);
        std::vector<FoundItemEntry> entries;
        QString error;
        // The entries are handed over one by one as they are read, and the returned value holds
        // the settings and the count of rejected entries. Returning true asks for the next entry.
        const std::optional<SavedResult> read = readSavedResultFile(path, pl::kOutsideDocumentLimit, [&](FoundItemEntry&& e) {
            entries.push_back(std::move(e));
            return true;
        }, &error);
        ASSERT_EQ(read.has_value(), wanted.has_value()) << error.toStdString();
        EXPECT_EQ(error.toStdString(), wantedError.toStdString());
        // The assertion above has shown that both readers gave a result or both gave none, so from
        // here on read can be used whenever wanted can.
        if (!wanted)
            continue;
        ASSERT_EQ(entries.size(), wanted->items.size());
        for (size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(entryToMap(entries[i]), entryToMap(wanted->items[i])) << i;
        EXPECT_EQ(read->window.windowName, wanted->window.windowName);
        EXPECT_EQ(read->rejectedEntries, wanted->rejectedEntries);
    }

    // One byte over the limit is refused; so is a file that says it is empty and reads on (as a file of
    // /proc does): the limit is counted in the bytes read.
    const QString path = makeFile(folder, QStringLiteral("large.svli"), streamed);
    QString error;
    // The limit is inclusive: with a limit of one byte less than the file the reading fails, and
    // with exactly its size it succeeds two lines below.
    EXPECT_FALSE(readSavedResultFile(path, streamed.size() - 1, [](FoundItemEntry&&) { return true; }, &error));
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
    EXPECT_TRUE(readSavedResultFile(path, streamed.size(), [](FoundItemEntry&&) { return true; }, &error));
    // States what the next check needs: the system reports a size of 0 for this file, so a look at
    // the size beforehand would let it pass and the limit of 100 bytes can be noticed only while
    // reading. The message says "more than" because the full size is not known then.
    ASSERT_EQ(QFileInfo("/proc/self/maps").size(), 0);
    EXPECT_FALSE(readSavedResultFile("/proc/self/maps", 100, [](FoundItemEntry&&) { return true; }, &error));
    EXPECT_TRUE(error.contains("too large") && error.contains("more than")) << error.toStdString();
}

// Eight entries cover the outcomes: groups 3 and 5 come back whole, group 6 loses one of its two
// members, one file is replaced by another of the same name and size, and one item had been taken
// off the list.
TEST(SavedResultItems, DuplicatesShareOneCounterAndMissingOrChangedFilesAreCounted)
{
    const QString root = testing_support::makeScratchFolder("saved-items");
    const QString a = makeFile(root, "a.txt", "same");
    const QString b = makeFile(root, "b.txt", "same");
    const QString c = makeFile(root, "c.txt", "other");
    const QString d = makeFile(root, "d.txt", "other");
    const QString gone = makeFile(root, "gone.txt", "x");
    const QString changed = makeFile(root, "changed.txt", "before");
    const QString replaced = makeFile(root, "replaced.txt", "before");
    const QString removed = makeFile(root, "removed.txt", "x");
    FoundItemEntry flaggedEntry = entryFor(a, 3, 2);
    flaggedEntry.userFlag = true;
    // A group number of -1 marks an item taken off the list before the save. Its file still
    // exists, so it is left out without being counted as not found.
    FoundItemEntry removedEntry = entryFor(removed, -1);
    std::vector<FoundItemEntry> entries = {flaggedEntry,          entryFor(b, 3, 2),         entryFor(c, 5, 9),
                                           entryFor(d, 5, 9),     entryFor(gone, 6, 2),      entryFor(changed, 6, 2),
                                           entryFor(replaced, 0), removedEntry};
    QFile::remove(gone);
    ASSERT_TRUE(testing_support::writeFile(changed, "after, and longer"));
    // Another file under the old name, with the same size (made while the old one still existed).
    ASSERT_TRUE(testing_support::writeFile(replaced + ".new", "before"));
    // QFile::rename does not overwrite, so the old file must go first. The new one was made before
    // that, which keeps the file system from giving it the number just freed and making it look
    // like the saved file.
    QFile::remove(replaced);
    ASSERT_TRUE(QFile::rename(replaced + ".new", replaced));

    QVSVSearchController engine;
    std::atomic<bool> stop{false};
    std::atomic<int> processed{0};
    // The count is shared by all engines in the process, so the test compares with its value at
    // the start and not with zero.
    const int64_t liveBefore = QVSVSearchController::liveNodeCount();
    std::optional<ConvertedItems> items = convertFileItems(fileOf(entries), engine, stop, &processed);
    ASSERT_TRUE(items);
    // Each entry counts as processed, whether it was found or not: 8 entries are 2 not found, 1
    // taken off the list and 5 in the result.
    EXPECT_EQ(processed.load(), 8);
    EXPECT_EQ(items->notFound, 2u) << "gone and replaced";
    EXPECT_EQ(items->count, 5u) << "the item taken off the list before the save stays off";
    EXPECT_EQ(items->groups, 2u);
    const Nodes nodes = nodesOf(*items);
    ASSERT_EQ(nodes.nodes.size(), 5u);
    EXPECT_EQ(nodes.counters.size(), 2u);
    // The first node of a group records its counter and later nodes are compared with it. Equal
    // group numbers with different counters would mean that the members are not linked.
    std::map<uint32_t, const GroupCounter*> counterOfGroup;
    for (const TreeToCheck* node : nodes.nodes) {
        if (QString(node->info.originalName.get()) == "changed.txt") {
            // Still the file that was saved, with its size of now; its group lost its other member.
            EXPECT_FALSE(node->groupCount);
            EXPECT_EQ(node->info.dataSize, 17u);
            continue;
        }
        ASSERT_TRUE(node->groupCount);
        if (counterOfGroup.count(node->groupId))
            EXPECT_EQ(counterOfGroup[node->groupId], node->groupCount) << "one counter per group";
        counterOfGroup[node->groupId] = node->groupCount;
        EXPECT_EQ(node->groupCount->members, 2u) << "the members that came back, not the file's 9";
        // Group 3 holds files with "same", 4 bytes, and group 5 files with "other", 5 bytes.
        EXPECT_EQ(node->info.dataSize, 4u + (node->groupId == 5 ? 1u : 0u));
    }
    EXPECT_EQ(items->flagged.size(), 1u);
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), liveBefore + 5);
    // The nodes belong to the list until this call; the return of the live count to its starting
    // value shows that none was left behind.
    releaseResultList(items->list, engine);
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), liveBefore);
}

TEST(SavedResultItems, AUniqueResultKeepsEveryItemAndAFolderIsMeasuredAgain)
{
    const QString root = testing_support::makeScratchFolder("saved-unique");
    const QString one = makeFile(root, "Beta.txt", "1");
    const QString two = makeFile(root, "alpha.txt", "22");
    ASSERT_TRUE(QDir(root).mkpath("folder"));
    const QString folder = root + "/folder";
    std::vector<FoundItemEntry> entries = {entryFor(one, 1), entryFor(two, 2), entryFor(folder, 0)};
    // Written after the entries were made, so the folder no longer matches its saved state. It
    // must still be found, and its size must be that of now: 300 bytes.
    makeFile(folder, "inside.bin", QByteArray(300, 'z'));  // the folder changed since the save

    QVSVSearchController engine;
    std::atomic<bool> stop{false};
    std::optional<ConvertedItems> items = convertFileItems(fileOf(entries, false), engine, stop, nullptr);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->notFound, 0u);
    EXPECT_EQ(items->groups, 0u);
    QStringList names;
    for (const TreeToCheck* node : nodesOf(*items).nodes) {
        EXPECT_FALSE(node->groupCount);
        names.append(node->info.originalName.get());
        if (node->info.isDirectory) {
            EXPECT_EQ(node->info.dataSize, 300u);
        }
    }
    // An order by character code would put "Beta.txt" first, since a capital B comes before a
    // small a.
    EXPECT_EQ(names, (QStringList{"alpha.txt", "Beta.txt", "folder"})) << "by name, without regard to case";
    releaseResultList(items->list, engine);
}

// A library song comes back with the tags its file holds, and one whose file holds none with a cleared
// record: either way it still knows it came from a library.
TEST(SavedResultItems, ALibrarySongComesBackWithItsFilesTags)
{
    const QString root = testing_support::makeScratchFolder("saved-song");
    // Gives a field of exactly the wanted size: shorter text is filled with zero bytes and longer
    // text would be cut. The tag has fixed positions, so one field of a wrong length would shift
    // those after it.
    auto field = [](const QByteArray& text, int size) { return text.leftJustified(size, '\0', true); };
    // An ID3v1 tag: 3 bytes of mark, title, artist and album of 30 each, 4 for the year, 30 for
    // the comment and 1 for the genre, 128 in all. It must be the last 128 bytes of the file,
    // which is why it follows the filler.
    const QByteArray tag = "TAG" + field("Blue Train", 30) + field("Coltrane", 30) + field("Blue Train", 30)
                           + "1957" + field("", 30) + QByteArray(1, char(8));
    const QString tagged = makeFile(root, "blue.mp3", QByteArray(2048, '\x55') + tag);
    const QString bare = makeFile(root, "bare.mp3", QByteArray(2048, '\x55'));
    std::vector<FoundItemEntry> entries = {entryFor(tagged, 1, 2), entryFor(bare, 1, 2)};
    for (FoundItemEntry& entry : entries) {
        entry.isSyncSong = true;
        entry.isiTunesItem = true;
        entry.trackID = qint64(77);
    }

    QVSVSearchController engine;
    std::atomic<bool> stop{false};
    std::optional<ConvertedItems> items = convertFileItems(fileOf(entries), engine, stop, nullptr);
    ASSERT_TRUE(items);
    // The records belong to the nodes, so every check on them comes before the list is released.
    std::map<QString, const SongInfo*> songs;
    for (const TreeToCheck* node : nodesOf(*items).nodes)
        songs[node->info.originalName.get()] = node->info.songInfo();
    // Looking up a missing name in the map adds a null pointer, so this one assertion covers both
    // a song that did not come back and one that came back without a record.
    ASSERT_TRUE(songs["blue.mp3"] && songs["bare.mp3"]);
    EXPECT_EQ(songs["blue.mp3"]->songName, "Blue Train");
    EXPECT_EQ(songs["blue.mp3"]->artist, "Coltrane");
    EXPECT_EQ(songs["blue.mp3"]->year, "1957");
    EXPECT_TRUE(songs["bare.mp3"]->songName.isEmpty());
    for (const auto& [name, song] : songs) {
        EXPECT_EQ(song->isSyncSong, 1) << name.toStdString();
        EXPECT_EQ(song->isiTunesTrackID, 1) << name.toStdString();
        EXPECT_EQ(song->trackID, QVariant(qint64(77))) << name.toStdString();
    }
    releaseResultList(items->list, engine);
}

TEST(SavedResultItems, AStopDropsWhatWasBuiltAndNothingFoundGivesAnEmptyList)
{
    const QString root = testing_support::makeScratchFolder("saved-stop");
    std::vector<FoundItemEntry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back(entryFor(makeFile(root, QString("f%1").arg(i), "x"), 1, 20));
    QVSVSearchController engine;
    const int64_t liveBefore = QVSVSearchController::liveNodeCount();
    // Set before the first entry, so the conversion ends early and finish gives no value. The live
    // count then shows that nothing built so far is left.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(convertFileItems(fileOf(entries), engine, stop, nullptr));
    EXPECT_EQ(QVSVSearchController::liveNodeCount(), liveBefore);

    // The entries were made while the files existed, so they keep full aliases and identities that
    // now lead nowhere.
    for (int i = 0; i < 20; ++i)
        QFile::remove(root + QString("/f%1").arg(i));
    stop = false;
    std::optional<ConvertedItems> none = convertFileItems(fileOf(entries), engine, stop, nullptr);
    ASSERT_TRUE(none);
    // A result with a null list is still a result: it differs from a stop, which gives no value at
    // all. There is nothing to release.
    EXPECT_EQ(none->list, nullptr);
    EXPECT_EQ(none->notFound, 20u);
}
