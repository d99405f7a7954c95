// sorvane-find run as a script runs it: the built program on generated trees, its output and exit status
// read, the tree hashed before and after.
#include "actions/QVSVMoveToTrash.h"
#include "actions/QVSVTrashRecord.h"
#include "app/documents/SavedResultFile.h"
#include "cli/search/FindOptions.h"
#include "platform/outsidefile.h"
#include "platform/paths.h"
#include "tests/common/refusing_volume.h"
#include "tests/common/search_run.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Group = std::set<QByteArray>;
using Groups = std::set<Group>;

// A run that crashed or had to be killed has status -1, which no normal exit gives, so a check for
// 0, 1 or 2 fails on it. out stays raw bytes because a path printed there need not be UTF-8, while
// err is decoded for the message checks.
struct FindRun {
    int status = -1;
    QByteArray out;
    QString err;
    qint64 elapsedMs = 0;
};

// Runs the built program to its end without a shell, so spaces and odd characters in an argument
// need no quoting. The output is collected in pipes, not a terminal. A run that doesn't end within
// waitMs is recorded as a failure of the calling test, but the function still returns what it
// read, so the caller's own checks go on.
FindRun sorvaneFind(const QStringList& arguments, int waitMs = 60000)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(SORVANE_FIND_PROGRAM), arguments);
    FindRun run;
    // After the kill a second wait is needed: until the process has ended, its exit status isn't
    // settled and its pipes may still hold output.
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "sorvane-find " << arguments.join(u' ').toStdString() << " did not end";
    }
    // Counts from before the start of the process, and takes in the wait for a killed one.
    run.elapsedMs = timer.elapsed();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Makes the missing parent folders, then replaces whatever the file held. The ASSERT leaves only
// this helper when the open fails: the calling test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A tree of known groups: copies by content under other names and folders, files of one name and size
// but other bytes, a name that is no UTF-8, empty files (never copies), and unique files.
class FindTree : public ::testing::Test {
protected:
    // Lays out two groups by content, each of three files: the 5000-byte beach pictures and the
    // 11-byte reports, one of which has the name that is no UTF-8. The counts in the tests below
    // (6 members, 4 trashed, 3 linked) rest on this, so a file added here may change them.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The searched tree is a subfolder of the temporary folder, so criteria sets, saved
        // results and move targets can lie beside it without being searched or entering
        // treeDigest().
        root_ = dir_.filePath(QStringLiteral("tree"));
        writeFile(root_ + "/photos/2020/beach.jpg", QByteArray(5000, 'b'));
        writeFile(root_ + "/photos/backup/beach copy.jpg", QByteArray(5000, 'b'));
        writeFile(root_ + "/old/beach.jpg", QByteArray(5000, 'b'));
        writeFile(root_ + "/docs/report.txt", "the report\n");
        writeFile(root_ + "/docs/deep/er/report (2).txt", "the report\n");
        writeFile(root_ + "/docs/notes.txt", "notes one\n");
        writeFile(root_ + "/old/notes.txt", "notes two\n");  // same name and size, other bytes
        writeFile(root_ + "/empty1", {});
        writeFile(root_ + "/docs/empty2", {});
        writeFile(root_ + "/unique.bin", QByteArray(300, 'u'));
        // Latin-1 bytes, no UTF-8: written by its bytes.
        const QByteArray odd = QFile::encodeName(root_) + "/caf\xe9.txt";
        // O_EXCL makes the open fail if the name is already there. The descriptor is written
        // directly because a QString path may not carry the byte E9 through unchanged.
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "the report\n", 11), 11);
        ::close(fd);
    }

    // Takes a UTF-8 name relative to the tree, so it can't name the Latin-1 file; tests that need
    // that one join its bytes to the encoded root.
    QString path(const char* relative) const { return root_ + u'/' + QString::fromUtf8(relative); }
    // The same path as the bytes the system uses, for comparing with the program's output.
    QByteArray bytes(const char* relative) const { return pl::encodeNativePath(path(relative)); }

    // What the engine finds with these criteria, taken over as the result window takes it.
    Groups engineGroups(const QVariantMap& criteria) const
    {
        testing_support::QuietSearchDelegate delegate;
        // Nodes may share a group number, so they are gathered by it first; a set of sets can't be
        // added to once a group is inside.
        std::map<uint32_t, Group> byNumber;
        Groups singles;
        testing_support::runSearchToEnd(criteria, {testing_support::folderLocation(root_)}, delegate,
                                        [&](const TreeToCheck& node) {
                                            const QByteArray p = node.info.ref.nativePath.toByteArray();
                                            // Number 0 marks a node without a group: each such
                                            // node becomes a group of its own with one path,
                                            // rather than all of them falling into one group 0.
                                            if (node.groupId == 0)
                                                singles.insert({p});
                                            else
                                                byNumber[node.groupId].insert(p);
                                        });
        // From here the numbers are dropped, so two results are equal when they hold the same
        // paths together, whatever the order or numbering.
        Groups groups = singles;
        for (const auto& [number, group] : byNumber)
            groups.insert(group);
        return groups;
    }

    // Every path, kind, mode and byte of the tree.
    QByteArray treeDigest() const
    {
        // Times aren't hashed, so a file put back with another modification time still gives the
        // same digest. The root folder itself isn't an entry either.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QStringList entries;
        QDirIterator it(root_, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries.append(it.next());
        // QDirIterator promises no order, so without the sort an unchanged tree could give two
        // digests.
        entries.sort();
        for (const QString& entry : entries) {
            struct stat st {};
            const QByteArray native = pl::encodeNativePath(entry);
            // lstat looks at a link itself, so a file replaced by a link to an equal file changes
            // the digest through its mode.
            EXPECT_EQ(::lstat(native.constData(), &st), 0);
            // A path can't contain a NUL, so the NULs keep name and mode from running into each
            // other.
            hash.addData(QByteArray(native + '\0' + QByteArray::number(st.st_mode) + '\0'));
            if (S_ISLNK(st.st_mode))
                hash.addData(QFile::encodeName(QFile::symLinkTarget(entry)));
            else if (S_ISREG(st.st_mode)) {
                QFile file(entry);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                hash.addData(file.readAll());
            }
        }
        return hash.result().toHex();
    }

    // Each test gets its own fixture object, and with it a fresh folder that is removed when the
    // object goes.
    QTemporaryDir dir_;
    QString root_;
};

// Reads the text form: one path a line, with an empty line between groups. "a\nb\n\nc\nd\n" gives
// {a, b} and {c, d}; the last group is closed by the empty piece that split() leaves after the
// final newline, so text without that newline would lose it. Empty output gives no groups.
Groups groupsOfText(const QByteArray& text)
{
    Groups groups;
    Group group;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty()) {
            // Skips an empty group, which two empty lines in a row or an empty output would
            // otherwise add.
            if (!group.empty())
                groups.insert(group);
            group.clear();
        } else {
            group.insert(line);
        }
    }
    return groups;
}

// Gives the groups listed and, through count, the number the program states for itself, so that a
// test can hold one against the other. JSON that can't be parsed fails the test here and comes
// back as no groups and a count of 0.
Groups groupsOfJson(const QByteArray& json, int* count)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    Groups groups;
    const QJsonArray list = document.object().value(QStringLiteral("groups")).toArray();
    *count = document.object().value(QStringLiteral("groupCount")).toInt();
    for (const QJsonValue& value : list) {
        Group group;
        for (const QJsonValue& item : value.toObject().value(QStringLiteral("items")).toArray()) {
            const QJsonObject object = item.toObject();
            // JSON text can't carry bytes that are no UTF-8, so an item with pathBase64 is read
            // from there. Both branches end in raw bytes, which compare directly with those of
            // groupsOfText().
            group.insert(object.contains(QStringLiteral("pathBase64"))
                             ? QByteArray::fromBase64(object.value(QStringLiteral("pathBase64")).toString().toLatin1())
                             : object.value(QStringLiteral("path")).toString().toUtf8());
        }
        groups.insert(group);
    }
    return groups;
}

// Each set of options is parsed in this process with the program's own parser, and the criteria it
// gives are run through the engine directly. The program's text and its JSON must then both show
// those groups, so a difference points at the program's own handling or printing, not at the
// search.
TEST_F(FindTree, TextAndJsonGiveTheGroupsOfTheWindowsSearch)
{
    // A criteria set as the search window exports one: same name, leaving folders out.
    const QString set = dir_.filePath(QStringLiteral("names.svcri"));
    writeFile(set, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>criteria</key><dict>"
                   "<key>isName</key><true/><key>nameStruct</key><dict><key>isSame</key><true/></dict>"
                   "<key>isKind</key><true/><key>kindStruct</key><dict><key>whichItem</key><integer>2</integer>"
                   "<key>whichItem2</key><integer>3</integer></dict></dict><key>version</key><integer>1</integer>"
                   "</dict></plist>\n");
    // The empty list is the search with no options, by content. The last one takes its criteria
    // from the file written above.
    const QStringList criteria[] = {{}, {QStringLiteral("--name")}, {QStringLiteral("--size")},
                                    {QStringLiteral("--name"), QStringLiteral("--size")},
                                    {QStringLiteral("--criteria"), set}};
    for (const QStringList& options : criteria) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const find_cli::ParsedLine line = find_cli::parseFindLine(options + QStringList{root_});
        ASSERT_TRUE(line.options);
        const Groups expected = engineGroups(line.options->criteria);
        // An empty expectation would agree with a program that printed nothing, so the comparison
        // needs at least one group.
        ASSERT_FALSE(expected.empty());

        const FindRun text = sorvaneFind(options + QStringList{root_});
        EXPECT_EQ(text.status, 0) << text.err.toStdString();
        EXPECT_EQ(groupsOfText(text.out), expected);
        // Piped: no progress line.
        EXPECT_TRUE(text.err.isEmpty()) << text.err.toStdString();

        const FindRun json = sorvaneFind(options + QStringList{QStringLiteral("--json"), root_});
        EXPECT_EQ(json.status, 0) << json.err.toStdString();
        int count = 0;
        EXPECT_EQ(groupsOfJson(json.out, &count), expected);
        // expected is a set, so a group printed twice would merge in the comparison above; the
        // stated count shows it.
        EXPECT_EQ(count, int(expected.size()));
    }
    // The copies by content are the ones the tree was made with: the non-UTF-8 name among them, and no
    // empty file.
    const Groups content = groupsOfText(sorvaneFind({root_}).out);
    // Equality is exact, so the two notes.txt files, equal in name and size but not in bytes, must
    // not show up either.
    EXPECT_EQ(content, (Groups{{bytes("photos/2020/beach.jpg"), bytes("photos/backup/beach copy.jpg"), bytes("old/beach.jpg")},
                               {bytes("docs/report.txt"), bytes("docs/deep/er/report (2).txt"),
                                QFile::encodeName(root_) + "/caf\xe9.txt"}}));
}

// Three searches of one unchanged tree: one without the cache, one that creates the store, and one
// that starts with the store there. Their groups must agree.
TEST_F(FindTree, ASecondSearchFindsTheSameWithTheCacheAndNoCacheKeepsNothing)
{
    // The programs keep what they read in the cache folder of the test's private home.
    const QString store = qEnvironmentVariable("XDG_CACHE_HOME") + "/sorvane/content-sums.sqlite";
    // Another test may have left a store in the same home. It has to go first, or the check that
    // --no-cache creates none would fail, and the one after the plain search would prove nothing.
    QFile::remove(store);
    const FindRun without = sorvaneFind({QStringLiteral("--no-cache"), root_});
    EXPECT_EQ(without.status, 0) << without.err.toStdString();
    EXPECT_FALSE(QFile::exists(store));
    const FindRun first = sorvaneFind({root_});
    EXPECT_TRUE(QFile::exists(store));
    const FindRun second = sorvaneFind({root_});
    EXPECT_EQ(groupsOfText(first.out), groupsOfText(without.out));
    EXPECT_EQ(groupsOfText(second.out), groupsOfText(without.out));
    // The run that starts with a store must be as quiet as one without: a complaint about the
    // cache would show here.
    EXPECT_TRUE(second.err.isEmpty()) << second.err.toStdString();
}

// photos/2020 holds a single file, so there is nothing to pair it with. Status 1 means a search
// that worked and found nothing, apart from 2 for bad input.
TEST_F(FindTree, NothingFoundExitsOne)
{
    const FindRun run = sorvaneFind({path("photos/2020")});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    int count = -1;
    const FindRun json = sorvaneFind({QStringLiteral("--json"), path("photos/2020")});
    EXPECT_EQ(json.status, 1);
    // The JSON form still prints a whole document when nothing is found; empty output would be a
    // parse error and fail inside groupsOfJson().
    EXPECT_TRUE(groupsOfJson(json.out, &count).empty());
    EXPECT_EQ(count, 0);
}

// Goes through each action with --dry-run and checks after each that the tree, the move target and
// the trash records are untouched, so a failure is reported under the action that caused it.
TEST_F(FindTree, DryRunChangesNothing)
{
    const QByteArray before = treeDigest();
    const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QStringList actions[] = {
        {QStringLiteral("--trash")},
        {QStringLiteral("--move-to"), elsewhere},
        {QStringLiteral("--link=symbolic")},
        {QStringLiteral("--link=hard")},
        {QStringLiteral("--trash"), QStringLiteral("--keep"), QStringLiteral("outside:") + path("old")},
    };
    for (const QStringList& action : actions) {
        SCOPED_TRACE(action.join(u' ').toStdString());
        const FindRun run = sorvaneFind(action + QStringList{QStringLiteral("--dry-run"), root_});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // Each group: one line a member, at least one of them kept.
        EXPECT_GE(run.out.count("keep\t"), 2) << run.out.toStdString();
        // Two groups of three members make 6 lines, and the empty line between the groups makes 7.
        EXPECT_EQ(run.out.count("\n"), 6 + 1) << run.out.toStdString();
        EXPECT_EQ(treeDigest(), before);
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        // A real trashing writes a record, as the next test shows, so none may be there after a
        // dry run.
        EXPECT_TRUE(trash_records::recordFiles().isEmpty());
    }
    // With outside: and a folder, the copies outside that folder are kept, so old/beach.jpg is the
    // beach picture marked for the trash.
    const FindRun outside = sorvaneFind({QStringLiteral("--trash"), QStringLiteral("--dry-run"), QStringLiteral("--keep"),
                                     QStringLiteral("outside:") + path("old"), root_});
    EXPECT_TRUE(outside.out.contains(QByteArray("trash\t" + bytes("old/beach.jpg") + "\n"))) << outside.out.toStdString();
}

// Trashes through the program and restores through the class in this process, so the record file
// is what links the two: what the program writes must be readable and complete for the other side.
TEST_F(FindTree, TrashThenTheRestoreWindowsRecordPutsEverythingBack)
{
    const QByteArray before = treeDigest();
    const FindRun run = sorvaneFind({QStringLiteral("--trash"), QStringLiteral("--keep"), QStringLiteral("shortest-path"), root_});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Each group keeps its shortest path; the others went, and are said.
    EXPECT_TRUE(QFile::exists(path("old/beach.jpg")));
    EXPECT_FALSE(QFile::exists(path("photos/2020/beach.jpg")));
    EXPECT_FALSE(QFile::exists(path("photos/backup/beach copy.jpg")));
    // Two groups of three with one kept in each: 2 x (3 - 1) = 4.
    EXPECT_EQ(run.out.count("trashed\t"), 4) << run.out.toStdString();
    EXPECT_NE(treeDigest(), before);
    // The copies are gone from the next search.
    EXPECT_EQ(sorvaneFind({root_}).status, 1);

    const QStringList records = trash_records::recordFiles();
    // One run writes one record for both groups. This has to be an ASSERT, since first() on an
    // empty list is not allowed.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(trash_records::readRecord(records.first()).entries.size(), 4);
    QVSVMoveToTrash restore;
    ASSERT_TRUE(restore.restoreItemsOfFileAtPath(records.first()));
    // The restore runs as a job; its result and the tree are looked at after the wait, not while
    // files are still being put back.
    restore.waitForJob();
    EXPECT_EQ(restore.lastResult().restoredCount, 4);
    EXPECT_EQ(treeDigest(), before);
    // A record whose items are all back is removed, so it can't be offered for restoring again.
    EXPECT_TRUE(trash_records::recordFiles().isEmpty());
}

// Two steps on one tree: the move takes one beach picture out of photos, and the linking then
// works on what is left. The counts of the second step depend on the first.
TEST_F(FindTree, MoveAndLinksKeepOneCopyOfEachGroup)
{
    const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere"));
    // The target must be there beforehand: --move-to with a missing folder is refused, as the test
    // of bad inputs shows.
    QDir().mkpath(elsewhere);
    const FindRun moved = sorvaneFind({QStringLiteral("--move-to"), elsewhere, QStringLiteral("--keep"), QStringLiteral("newest"),
                                   path("photos")});
    ASSERT_EQ(moved.status, 0) << moved.err.toStdString();
    EXPECT_EQ(moved.out.count("moved\t"), 1);
    // The two pictures are written moments apart, so the test doesn't say which counts as newest;
    // the sum of the two checks is 1 when exactly one is left.
    EXPECT_EQ(QFile::exists(path("photos/2020/beach.jpg")) + QFile::exists(path("photos/backup/beach copy.jpg")), 1);
    // Looks through subfolders too, so the test doesn't depend on where below the target the file
    // was put.
    QDirIterator inside(elsewhere, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(inside.hasNext());
    EXPECT_EQ(QFileInfo(inside.next()).size(), 5000);

    // Links in two groups at once: every copy that went left a link to its group's kept copy.
    const FindRun linked = sorvaneFind({QStringLiteral("--link=symbolic"), root_});
    ASSERT_EQ(linked.status, 0) << linked.err.toStdString();
    // After the move two beach pictures and three reports are left: (2 - 1) + (3 - 1) = 3.
    EXPECT_EQ(linked.out.count("trashed\t"), 3) << linked.out.toStdString();
    // Each line printed must name a path that is now a link, so a line for a kept file would fail
    // here as well.
    for (const QByteArray& line : linked.out.split('\n')) {
        if (line.isEmpty())
            continue;
        // The path is what follows the first tab; cutting there keeps a name that has a tab of its
        // own whole.
        const QByteArray copy = line.mid(line.indexOf('\t') + 1);
        struct stat st {};
        // lstat sees the link and stat follows it, so the pair of checks also catches a link whose
        // target is missing.
        EXPECT_TRUE(::lstat(copy.constData(), &st) == 0 && S_ISLNK(st.st_mode)) << copy.toStdString();
        EXPECT_TRUE(::stat(copy.constData(), &st) == 0 && S_ISREG(st.st_mode)) << copy.toStdString();
    }
    // The first by path of the report's copies stays (the name that is no UTF-8); the others lead to it.
    char target[4096] = {};
    // readlink adds no closing NUL, so the length it returns sets the size. A failure returns -1,
    // which is raised to 0 below and then compares as an empty target instead of a negative size.
    const ssize_t length = ::readlink(bytes("docs/report.txt").constData(), target, sizeof target - 1);
    EXPECT_EQ(QByteArray(target, int(std::max<ssize_t>(length, 0))), QFile::encodeName(root_) + "/caf\xe9.txt");
}

// Reads the file back with the reader in this process, so the test covers what the program wrote
// and not just its exit status.
TEST_F(FindTree, ASavedResultHoldsTheGroupsForTheWindow)
{
    const QString saved = dir_.filePath(QStringLiteral("result.svli"));
    const FindRun run = sorvaneFind({QStringLiteral("--save"), saved, root_});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    std::map<int, int> members;
    QString error;
    const auto read = saved_result::readSavedResultFile(saved, pl::kOutsideDocumentLimit,
                                                        [&](saved_result::FoundItemEntry&& entry) {
                                                            EXPECT_TRUE(entry.identity.has_value());
                                                            // entry.groupCount serves as the number of the group
                                                            // the entry belongs to, so the map ends up with the
                                                            // members of each group.
                                                            ++members[entry.groupCount];
                                                            return true;
                                                        }, &error);
    ASSERT_TRUE(read) << error.toStdString();
    // Groups are numbered from 1, and each of the two has its three files.
    EXPECT_EQ(members, (std::map<int, int>{{1, 3}, {2, 3}}));
    EXPECT_TRUE(read->window.isSameSearch);
    // One folder was given on the command line, so one location is stored.
    EXPECT_EQ(read->window.searchedLocations.size(), 1);
}

// Status 2 is for input the program refuses. Several cases carry --trash, --move-to or --link
// along with the mistake, so the refusal has to come before any file is touched.
TEST_F(FindTree, EachBadInputExitsTwoWithItsMessageAndChangesNothing)
{
    const QString damaged = dir_.filePath(QStringLiteral("damaged.svcri"));
    // Breaks off inside the criteria dictionary, so it can't be parsed; the next file parses but
    // has no criteria. Both must end in the same message.
    writeFile(damaged, "<?xml version=\"1.0\"?><plist><dict><key>criteria</key><dict><key>isName</key>");
    const QString noCriteria = dir_.filePath(QStringLiteral("nocriteria.svcri"));
    writeFile(noCriteria, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>version</key><integer>1</integer></dict></plist>");
    const QByteArray before = treeDigest();
    // Each message is a fragment that must occur in the error output, so the wording around it may
    // change. A good folder beside a bad one doesn't save a call: --trash with the tree and a
    // missing folder is refused as a whole.
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--fast"), root_}, "Unknown option 'fast'"},
        {{}, "no folder to search"},
        {{path("nowhere")}, "nowhere: no such folder"},
        {{path("unique.bin")}, "unique.bin: not a folder"},
        {{QStringLiteral("--trash"), root_, path("nowhere")}, "nowhere: no such folder"},
        {{QStringLiteral("--move-to"), path("nowhere"), root_}, "nowhere: no such folder"},
        {{QStringLiteral("--criteria"), damaged, root_}, "not a criteria set Sorvane can use"},
        {{QStringLiteral("--criteria"), noCriteria, root_}, "not a criteria set Sorvane can use"},
        {{QStringLiteral("--criteria"), path("nowhere.svcri"), root_}, "not a criteria set Sorvane can use"},
        {{QStringLiteral("--trash"), QStringLiteral("--link=hard"), root_}, "replaces each copy in place"},
        {{QStringLiteral("--link=hard"), QStringLiteral("--name"), root_}, "the criteria compare no content"},
        {{QStringLiteral("--trash"), QStringLiteral("--keep"), QStringLiteral("smallest"), root_}, "no such rule: smallest"},
        {{QStringLiteral("--keep"), QStringLiteral("first"), root_}, "give --trash, --move-to or --link too"},
        {{QStringLiteral("--trash"), QStringLiteral("--move-to"), root_, root_}, "give one of them"},
        {{QStringLiteral("--timeout"), QStringLiteral("soon"), root_}, "not a number of seconds"},
        {{QStringLiteral("--kind"), QStringLiteral("picture"), root_}, "no such kind: picture"},
        {{QStringLiteral("--look-alike=fuzzy"), root_}, "no such tolerance: fuzzy"},
        {{QStringLiteral("--look-alike"), QStringLiteral("--link=symbolic"), root_}, "never linked"},
        {{QStringLiteral("--trash"), QStringLiteral("--dry-run"), QStringLiteral("--save"), dir_.filePath(QStringLiteral("r.svli")), root_},
         "a dry run writes nothing"},
        {{QStringLiteral("--folders"), QStringLiteral("--trash"), root_}, "--folders only prints"},
        {{QStringLiteral("--folders"), QStringLiteral("--name"), root_}, "give no other criterion"},
        {{QStringLiteral("--any-names"), root_}, "give --folders too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const FindRun run = sorvaneFind(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("sorvane-find: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        // Refused input leaves standard output empty, so a script reading it gets no half result.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        // Compared after each case, so the trace names the arguments that changed something.
        EXPECT_EQ(treeDigest(), before);
    }
}

// A photo folder copied whole, copied with one picture changed, with an extra empty folder, and with a
// picture renamed; and one copy holding a link.
TEST(SorvaneFindFolders, PrintsTheTopmostFoldersThatAreCopiesOneAGroup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("tree"));
    // Writes one photo folder with the same names and bytes each time, so the copies differ just
    // by what is done to them below.
    const auto photos = [&](const QString& name) {
        writeFile(root + '/' + name + "/2019/beach.jpg", QByteArray(3000, 'b'));
        writeFile(root + '/' + name + "/2019/dunes.jpg", QByteArray(3000, 'd'));
        writeFile(root + '/' + name + "/2020/snow.jpg", QByteArray(5000, 's'));
        writeFile(root + '/' + name + "/cover.jpg", QByteArray(700, 'c'));
    };
    for (const char* name : {"photos", "whole", "changed", "extra", "renamed", "linked"})
        photos(QString::fromLatin1(name));
    // Still 5000 bytes, 4999 and one other, so size can't tell it apart: only the content does.
    writeFile(root + "/changed/2020/snow.jpg", QByteArray(4999, 's') + 'X');
    // The empty 2021 folder keeps extra from being a copy of photos, while its 2019 and 2020 still
    // are copies.
    ASSERT_TRUE(QDir().mkpath(root + "/extra/2021"));
    ASSERT_TRUE(QFile::rename(root + "/renamed/cover.jpg", root + "/renamed/front.jpg"));
    // A relative link inside the folder. It keeps linked out of the group of photos and whole, and
    // brings the note checked on standard error below.
    ASSERT_EQ(::symlink("cover.jpg", QFile::encodeName(root + "/linked/link.jpg").constData()), 0);
    const QByteArray r = QFile::encodeName(root);

    // Folders inside a printed copy aren't listed: photos/2019 and whole/2019 are missing because
    // photos and whole stand for them. By default renamed differs in a file name, so its 2019 and
    // 2020 are listed; with --any-names it joins photos and whole and its subfolders drop out.
    // changed/2020 is in no group because its picture differs.
    const struct {
        QStringList options;
        QByteArray expected;
    } cases[] = {
        {{},
         r + "/changed/2019\n" + r + "/extra/2019\n" + r + "/linked/2019\n" + r + "/renamed/2019\n\n" + r + "/extra/2020\n"
             + r + "/linked/2020\n" + r + "/renamed/2020\n\n" + r + "/photos\n" + r + "/whole\n"},
        {{QStringLiteral("--any-names")},
         r + "/changed/2019\n" + r + "/extra/2019\n" + r + "/linked/2019\n\n" + r + "/extra/2020\n" + r + "/linked/2020\n\n"
             + r + "/photos\n" + r + "/renamed\n" + r + "/whole\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const FindRun run = sorvaneFind(QStringList{QStringLiteral("--folders")} + c.options + QStringList{root});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // Compared byte for byte, so the order of groups and members and the empty lines between
        // them count too, unlike the sets used for files.
        EXPECT_EQ(run.out, c.expected);
        EXPECT_TRUE(run.err.contains(QStringLiteral("a folder holds a symbolic link"))) << run.err.toStdString();
    }
    // Within changed alone, 2019 and 2020 hold different pictures, so there is no pair.
    const FindRun none = sorvaneFind({QStringLiteral("--folders"), root + "/changed"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.isEmpty()) << none.out.toStdString();
}

// A volume that stops answering could block a file call for good, so this checks that --timeout
// ends the program and that a --trash cut off this way leaves both files and writes no record.
TEST(SorvaneFindVolumes, AVolumeThatStopsAnsweringEndsWithinTheBound)
{
    RefusingVolume volume(QString{});
    // Not every machine can mount such a volume; there the test is skipped with the reason, not
    // failed.
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    writeFile(volume.filePath(QStringLiteral("a")), "copy\n");
    writeFile(volume.filePath(QStringLiteral("b")), "copy\n");
    // Shows first that the search works while the volume answers, so the failure further down
    // comes from the silence.
    ASSERT_EQ(sorvaneFind({volume.path()}).status, 0);

    ASSERT_TRUE(volume.stopAnswering());
    const FindRun run = sorvaneFind({QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--trash"), volume.path()});
    // Comes before the checks, so the volume is answering again even if one of them fails.
    volume.answerAgain();
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("did not answer within 2 seconds"))) << run.err.toStdString();
    // Well above the 2 seconds asked for, to leave room for a slow machine, and far below the 60
    // seconds after which sorvaneFind() would kill the program.
    EXPECT_LT(run.elapsedMs, 15000);
    // Looks at the files behind the volume, so the check doesn't go through the mount that was
    // just silent.
    EXPECT_TRUE(QFile::exists(volume.backingPath(QStringLiteral("a"))));
    EXPECT_TRUE(QFile::exists(volume.backingPath(QStringLiteral("b"))));
    EXPECT_TRUE(trash_records::recordFiles().isEmpty());
}

}  // namespace
