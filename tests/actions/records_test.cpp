// Trash records: only files of the exact name form are records, every entry is checked before anything
// moves, a record is rewritten with what was not put back and kept when it cannot be read.
#include "safety_harness.h"

#include "tests/common/test_support.h"
#include "platform/paths.h"
#include "platform/trash.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace actions_test;
using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

// Tests start with no records in the Trash and no logs, so a record seen later was made by the
// test itself. As the engine holds a pointer to questions, that member has to stay declared before
// it.
class Records : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTrashAndLogs();
        root = makeScratchFolder(QStringLiteral("records"));
        QVSVMoveSettings settings;
        settings.securityTrash = 0;
        settings.writeLog = false;
        engine.setSettings(settings);
        engine.setQuestions(&questions);
        // Goes by what recordFiles finds, so a file that only looks like a record is not removed
        // here.
        for (const QString& record : trash_records::recordFiles())
            ::unlink(pl::encodeNativePath(record).constData());
    }
    // The hook is set through the class and not through the engine, so one set by a test would
    // outlive the fixture and reach the next test. It is cleared even when an assertion has
    // failed.
    void TearDown() override { actions::FileOps::setFaultHook({}); }

    // Trashes the files and answers the record.
    QString trashed(const QStringList& paths)
    {
        // Ids count up from 1 in the order of the paths. A test below relies on the entries of the
        // record keeping that order when it takes the third entry for the third file.
        QVSVMoveRequest request;
        request.isTrash = true;
        quint64 id = 1;
        for (const QString& path : paths)
            request.items.append(itemFor(path, id++));
        return run(engine, request).recordPath;
    }

    QString root;
    ScriptedQuestions questions;
    QVSVMoveToTrash engine;
};

}  // namespace

// The form is the prefix with its leading dot, then digits, then at most one dot followed by
// digits. So .Sorvane_1 passes, while .Sorvane_1.2.3 has a dot too many, .Sorvane_1.new has
// letters after it and .Sorvane_-1 has a sign.
TEST(RecordNames, OnlyTheExactFormIsARecord)
{
    const struct {
        const char* name;
        bool isRecord;
    } cases[] = {
        {".Sorvane_787654321.123", true}, {".Sorvane_1", true},      {"Sorvane_1", false},
        {".Sorvane_", false},             {".Sorvane_1x", false},    {"a.Sorvane_1", false},
        {".Sorvane_1.2.3", false},        {".Sorvane_1.new", false}, {".Sorvane_-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trash_records::isRecordFileName(QString::fromLatin1(c.name)), c.isRecord) << c.name;
}

// Each case breaks one rule and is right otherwise, with an identity that matches the file in
// every case but the last. A refusal therefore comes from the rule under test and not from a
// mismatch elsewhere.
TEST_F(Records, EntriesThatDoNotNameATrashedItemMoveNothing)
{
    const QString victim = root + QStringLiteral("/victim.txt");
    ASSERT_TRUE(writeFile(victim, "the user's file"));
    const QString unrelated = homeTrash() + QStringLiteral("/files/unrelated.txt");
    ASSERT_TRUE(writeFile(unrelated, "trashed by someone else"));
    // With its .trashinfo beside it, unrelated is a complete item of the Trash. Being in the Trash
    // must not be enough for a record to move it.
    ASSERT_TRUE(writeFile(homeTrash() + QStringLiteral("/info/unrelated.txt.trashinfo"), "[Trash Info]\nPath=/elsewhere/unrelated.txt\n"));
    struct stat st {};
    ASSERT_EQ(::lstat(pl::encodeNativePath(victim).constData(), &st), 0);
    const actions::ItemIdentity victimId = actions::ItemIdentity::fromStat(st);
    ASSERT_EQ(::lstat(pl::encodeNativePath(unrelated).constData(), &st), 0);
    const actions::ItemIdentity unrelatedId = actions::ItemIdentity::fromStat(st);
    // Differs from the real identity in the inode alone, as when the recorded item was deleted and
    // another now stands under its name.
    actions::ItemIdentity stale = unrelatedId;
    stale.inode += 1;

    const struct {
        const char* what;
        QString newPath;
        QString oldPath;
        actions::ItemIdentity identity;
    } cases[] = {
        {"newPath outside a Trash", victim, root + QStringLiteral("/elsewhere.txt"), victimId},
        {"oldPath with ..", unrelated, root + QStringLiteral("/../escape.txt"), unrelatedId},
        {"relative oldPath", unrelated, QStringLiteral("relative.txt"), unrelatedId},
        {"stale: another item under the recorded name", unrelated, root + QStringLiteral("/stale.txt"), stale},
    };
    // Both the user's folder and the files folder of the Trash are watched, since a wrong restore
    // could take something from either. The snapshot has to come before the first restore to be of
    // use.
    SafetyHarness harness({root, homeTrash() + QStringLiteral("/files")}, QString());
    harness.snapshot();
    for (const auto& c : cases) {
        // The record is made by the real writer, so it is well formed and readable, and only the
        // entry itself can be refused.
        QVSVTrashRecordWriter writer;
        TrashRecordEntry entry;
        entry.newPath = pl::EncodedPath(c.newPath);
        entry.oldPath = pl::EncodedPath(c.oldPath);
        entry.identity = c.identity;
        ASSERT_EQ(writer.append(entry), 0);
        // The path is taken while the writer is still open; the record is closed before it is
        // restored, so all of it is on disk when it is read.
        const QString path = writer.path();
        ASSERT_EQ(writer.close(), 0);
        const QVSVMoveResult result = restore(engine, path);
        EXPECT_EQ(result.restoredCount, 0) << c.what;
        EXPECT_FALSE(exists(path)) << c.what << ": a record with nothing in the Trash is done";
    }
    EXPECT_EQ(readAll(victim), QByteArray("the user's file"));
    EXPECT_EQ(readAll(unrelated), QByteArray("trashed by someone else"));
    EXPECT_FALSE(exists(root + QStringLiteral("/stale.txt")));
    EXPECT_TRUE(harness.nothingLost());

    // A file that merely has a record-like name is not a record.
    const QString lookalike = homeTrash() + QStringLiteral("/.Sorvane_12.x");
    ASSERT_TRUE(writeFile(lookalike, "not a record"));
    EXPECT_FALSE(trash_records::recordFiles().contains(lookalike));
}

TEST_F(Records, AnUnreadableRecordIsKeptAndATornJournalGivesBackItsWholeEntries)
{
    // The name has the exact form, so the contents alone make this record unreadable.
    const QString garbage = homeTrash() + QStringLiteral("/.Sorvane_100.5");
    ASSERT_TRUE(writeFile(garbage, "\x01\x02 not a property list"));
    const QVSVMoveResult unreadable = restore(engine, garbage);
    // Unlike a readable record whose entries are all refused, which is removed, this one may still
    // name items in the Trash. It is kept, byte for byte.
    EXPECT_TRUE(unreadable.recordKept);
    EXPECT_EQ(readAll(garbage), QByteArray("\x01\x02 not a property list"));

    const QString a = root + QStringLiteral("/a.txt");
    const QString b = root + QStringLiteral("/b.txt");
    ASSERT_TRUE(writeFile(a, "a"));
    ASSERT_TRUE(writeFile(b, "b"));
    const QString record = trashed({a, b});
    // The job was cut short in the middle of an entry: its end is missing and the last entry is torn.
    QByteArray text = readAll(record);
    // Takes away the 18 bytes that close the list, 9 for each line. What is added then begins a
    // third entry and breaks off inside a tag, so the text is no longer valid XML.
    text.chop(QByteArray("</array>\n</plist>\n").size());
    text += "<dict>\n\t<key>newPath</key>\n\t<str";
    ASSERT_TRUE(writeFile(record, text));
    const trash_records::ReadResult read = trash_records::readRecord(record);
    ASSERT_TRUE(read.readable);
    // The two whole entries are read and the torn third is dropped; the missing end does not make
    // the record unreadable.
    EXPECT_EQ(read.entries.size(), 2);
    const QVSVMoveResult result = restore(engine, record);
    EXPECT_EQ(result.restoredCount, 2);
    EXPECT_EQ(readAll(a), QByteArray("a"));
    // Both files are back, so nothing remains for the record to describe and it goes too.
    EXPECT_FALSE(exists(record));
}

// One restore with three outcomes: a goes back, b finds its place taken, and c is no longer in the
// Trash.
TEST_F(Records, ARecordIsRewrittenWithTheEntriesNotPutBack)
{
    const QString a = root + QStringLiteral("/a.txt");
    const QString b = root + QStringLiteral("/b.txt");
    const QString c = root + QStringLiteral("/c.txt");
    // Each file holds its own path as text, so at the end the trashed b can be told from the new
    // one, which holds "new b".
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(writeFile(path, path.toUtf8()));
    const QString record = trashed({a, b, c});
    // The user made a new b, and emptied c from the Trash by hand.
    ASSERT_TRUE(writeFile(b, "new b"));
    // The record is the way to learn where c lies in the Trash; index 2 is c because the entries
    // keep the order of trashing.
    const trash_records::ReadResult before = trash_records::readRecord(record);
    ::unlink(before.entries.at(2).newPath.constData());

    // Taken after the new b is written, so that file counts among those that must not be lost.
    SafetyHarness harness({root}, QString());
    harness.snapshot();
    const QVSVMoveResult result = restore(engine, record);
    // Only a counts as restored and only b as a failure. The vanished c is counted in neither, as
    // there is nothing left to put back.
    EXPECT_EQ(result.restoredCount, 1);
    EXPECT_EQ(result.count(QVSVFailureKind::NotRestored), 1);
    EXPECT_TRUE(result.recordKept);
    EXPECT_EQ(readAll(b), QByteArray("new b"));  // never overwritten
    const trash_records::ReadResult after = trash_records::readRecord(record);
    // Of three entries one remains. The entry for a is done and the one for c names nothing in the
    // Trash, so keeping either would leave the record in place for good.
    ASSERT_EQ(after.entries.size(), 1);
    EXPECT_EQ(after.entries.first().oldPath.text(), b);
    EXPECT_TRUE(trash_records::entryIsInTrash(after.entries.first()));
    EXPECT_TRUE(harness.nothingLost());

    // Once b's place is free the last entry goes back and the record is gone.
    ::unlink(pl::encodeNativePath(b).constData());
    // The rewritten record works like a fresh one: its one entry is restored and, with none left,
    // the file is removed.
    EXPECT_EQ(restore(engine, record).restoredCount, 1);
    EXPECT_EQ(readAll(b), b.toUtf8());
    EXPECT_FALSE(exists(record));
}

TEST_F(Records, RestoreRemakesAMissingFolderAndMergesIntoAFolderStandingThere)
{
    const QString folder = root + QStringLiteral("/photos");
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/deep/one.jpg"), "1"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/two.jpg"), "2"));
    // The file lies two folders down, so the restore has to remake a missing parent before it can
    // put the file back.
    const QString lone = root + QStringLiteral("/gone/parent/lone.txt");
    ASSERT_TRUE(writeFile(lone, "lone"));
    const QString record = trashed({folder, lone});
    // rmdir removes only an empty folder, so its success also shows that lone.txt has left. The
    // folder gone stays; only parent has to be remade.
    ASSERT_EQ(::rmdir(pl::encodeNativePath(root + QStringLiteral("/gone/parent")).constData()), 0);
    // A new photos folder with one new file and one name taken.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/new.jpg"), "new"));
    // This name is also inside the trashed folder, so the merge meets one conflict. The file
    // deep/one.jpg has no counterpart and can go back.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/two.jpg"), "other two"));

    SafetyHarness harness({root}, QString());
    harness.snapshot();
    const QVSVMoveResult result = restore(engine, record);
    EXPECT_EQ(readAll(lone), QByteArray("lone"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/deep/one.jpg")), QByteArray("1"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/two.jpg")), QByteArray("other two"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/new.jpg")), QByteArray("new"));
    // The trashed two.jpg could not be merged: the folder stays in the Trash with its entry.
    EXPECT_EQ(result.restoredCount, 1);
    EXPECT_EQ(result.count(QVSVFailureKind::NotRestored), 1);
    const trash_records::ReadResult after = trash_records::readRecord(record);
    ASSERT_EQ(after.entries.size(), 1);
    // The entry still leads to the folder in the Trash, where the trashed two.jpg keeps its own
    // contents and can be restored later.
    EXPECT_EQ(readAll(after.entries.first().newPath.text() + QStringLiteral("/two.jpg")), QByteArray("2"));
    EXPECT_TRUE(harness.nothingLost());
}

// Each entry keeps the .trashinfo as its job wrote it; a record an earlier version wrote, without it,
// reads as it always did and is put back by device and inode.
TEST_F(Records, AnEntryKeepsItsTrashInfoAndARecordWrittenWithoutItReadsAsBefore)
{
    const QString a = root + QStringLiteral("/a.txt");
    ASSERT_TRUE(writeFile(a, "a"));
    const QString record = trashed({a});
    const trash_records::ReadResult read = trash_records::readRecord(record);
    ASSERT_EQ(read.entries.size(), 1);
    const TrashRecordEntry& entry = read.entries.first();
    // The recorded bytes are compared with the .trashinfo file itself, so the entry must hold an
    // exact copy and not a text built anew.
    EXPECT_EQ(entry.trashInfo, readAll(trash_records::trashInfoPathOf(entry).text()));
    // The path is read back out of the recorded bytes and must equal the native bytes of the
    // original path, so whatever encoding the .trashinfo uses is undone without loss.
    EXPECT_EQ(pl::trashInfoPathBytes(entry.trashInfo), pl::encodeNativePath(a));
    EXPECT_FALSE(pl::trashInfoDeletionDate(entry.trashInfo).isEmpty());
    EXPECT_TRUE(readAll(record).contains("<key>trashInfoBytes</key>"));

    // The same entry as an earlier version wrote it.
    const QString b = root + QStringLiteral("/b.txt");
    ASSERT_TRUE(writeFile(b, "bb"));
    pl::TrashedItem trashedB;
    // Trashed through the platform call and not through the engine, so the only record of b is the
    // one written by hand below, with the identity the call reported.
    ASSERT_EQ(pl::moveToTrash(b, &trashedB), pl::kNoErr);
    // The text has no trashInfoBytes key. Numbers are written in decimal, device and inode as
    // signed 64-bit values, and must read back to the same identity.
    const QByteArray older = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n<dict>\n")
        + "\t<key>newPath</key><string>" + trashedB.trashedPathBytes + "</string>\n"
        + "\t<key>oldPath</key><string>" + pl::encodeNativePath(b) + "</string>\n"
        + "\t<key>wasCreatedAlias</key><false/>\n"
        + "\t<key>device</key><integer>" + QByteArray::number(qint64(trashedB.device)) + "</integer>\n"
        + "\t<key>inode</key><integer>" + QByteArray::number(qint64(trashedB.inode)) + "</integer>\n"
        + "\t<key>size</key><integer>" + QByteArray::number(trashedB.size) + "</integer>\n"
        + "\t<key>modificationSeconds</key><integer>" + QByteArray::number(trashedB.modificationSeconds) + "</integer>\n"
        + "\t<key>modificationNanoseconds</key><integer>" + QByteArray::number(trashedB.modificationNanoseconds)
        + "</integer>\n"
        + "\t<key>isFolder</key><false/>\n</dict>\n</array>\n</plist>\n";
    const QString olderRecord = homeTrash() + QStringLiteral("/.Sorvane_100.25");
    ASSERT_TRUE(writeFile(olderRecord, older));
    const trash_records::ReadResult olderRead = trash_records::readRecord(olderRecord);
    ASSERT_EQ(olderRead.entries.size(), 1);
    // A missing key reads as empty bytes and not as an error, so the entry stays usable.
    EXPECT_TRUE(olderRead.entries.first().trashInfo.isEmpty());
    EXPECT_EQ(olderRead.entries.first().identity.inode, trashedB.inode);
    // With no .trashinfo to compare, the item is still recognised under its recorded name, which
    // the restore below depends on.
    EXPECT_TRUE(trash_records::entryIsInTrash(olderRead.entries.first()));
    const QVSVMoveResult result = restore(engine, olderRecord);
    EXPECT_EQ(result.restoredCount, 1);
    EXPECT_EQ(readAll(b), QByteArray("bb"));
    EXPECT_FALSE(exists(olderRecord));
}
