/*
 * Runs whole searches over a scratch mail store and checks which messages are found, how they are
 * grouped and which mailbox and account they carry. A test writes preferences and message files,
 * builds a request from criteria and locations, and passes both to runSearch, which copies the
 * engine's result into an Outcome. The last test drives the engine directly, to see how it stops.
 */
#include "engine/readers/QVMailSupport.h"
#include "engine/search/QVSVSearchController.h"
#include "engine/search/ResultRelease.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "platform/volumes.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"
#include "tests/engine_mail/mail_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <unistd.h>

namespace {

using mail_fixtures::emlx;
using testing_support::folderLocation;
using testing_support::QuietSearchDelegate;
using testing_support::runSearchToEnd;
using mail_fixtures::localAccount;
using mail_fixtures::message;
using mail_fixtures::popAccount;

struct Found {
    QString path;
    unsigned groupId = 0;
    bool isMail = false;
    QVariantMap mailInfo;
};

// Holds plain copies of what the search handed over, so the checks can run after the search has
// ended.
struct Outcome {
    bool received = false;
    std::vector<Found> items;
    // The groups of more than one item, each sorted, as file names.
    std::vector<QStringList> duplicateGroups() const
    {
        std::vector<QStringList> groups;
        // The group is taken by value because its paths are cut down to file names and sorted
        // here.
        for (QStringList group : testing_support::groupsOfFoundItems(items)) {
            if (group.size() < 2)
                continue;
            for (QString& path : group)
                path = QFileInfo(path).fileName();
            group.sort();
            groups.push_back(group);
        }
        // Sorting the names and then the groups makes the comparison independent of the order in
        // which the search reports them.
        std::sort(groups.begin(), groups.end());
        return groups;
    }
    // Answers the first item with that file name, or null, so tests assert the pointer before they
    // use it. The pointer leads into items and holds only while that vector is unchanged.
    const Found* find(const QString& name) const
    {
        for (const Found& f : items)
            if (QFileInfo(f.path).fileName() == name)
                return &f;
        return nullptr;
    }
};

// Only the size criterion changes with `unique`: true asks for items without an equal, false for
// items that share size and content. The tests with a single message to find pass true, since a
// lone message forms no group of duplicates.
QVariantMap sizeAndContent(bool unique)
{
    return {{"isSize", true},
            {"sizeStruct", QVariantMap{{"isSame", !unique}, {"isUnique", unique}, {"isSameData", true},
                                       {"isSameResource", true}}},
            {"isContent", true},
            {"contentStruct", QVariantMap{{"isData", true}, {"isRes", true}, {"skipData", true}}}};
}

QVariantMap mailLocation()
{
    return {{location_keys::isAppSupport, true}, {location_keys::isMail, true},
            {location_keys::mailName, QStringLiteral("Mail")}, {location_keys::mailIconPath, QString()},
            {location_keys::mailPath, QStringLiteral("~/Library/Mail")}};
}

// The request is taken by value, as the mail flag is added to it. mailSearch tells a search of the
// mail store from a plain folder search over the same files.
Outcome runSearch(QVariantMap request, const QVariantList& locations, bool mailSearch)
{
    QuietSearchDelegate delegate;
    Outcome outcome;
    request.insert(scan_list_keys::isMail, mailSearch);
    outcome.received = runSearchToEnd(request, locations, delegate, [&](const TreeToCheck& node) {
                           Found found{node.info.ref.path(), node.groupId, node.info.isMail == 1, {}};
                           // An item without this record keeps an empty mailInfo.
                           if (node.info.appSuppInfo())
                               found.mailInfo = node.info.appSuppInfo()->info.toMap();
                           outcome.items.push_back(found);
                       }).received;
    return outcome;
}

// The identifier is text in the search's records, while the mail reader's own list gives it as a
// number.
QVariantMap info(const QString& mailbox, const QString& id, const QString& account)
{
    return {{mail_keys::recordMailboxName, mailbox}, {mail_keys::recordMailId, id},
            {mail_keys::recordAccountName, account}};
}

class MailSource : public mail_fixtures::MailHomeTest {};

TEST_F(MailSource, MessagesAreComparedByExactlyTheirOwnBytes)
{
    writeStandardPreferences();
    const QString inbox = "Library/Mail/POP-work@example.test/INBOX.mbox/Messages/";
    const QString archive = "Library/Mail/Mailboxes/Archive.mbox/Messages/";
    const QByteArray shared = message(900, 1);
    // The same message with other flags in the list after it, and as a plain "eml" file.
    put(inbox + "1.emlx", emlx(shared, 0));
    // The lists differ in content and length (flags 0 and 12), so comparing the files whole would
    // keep these two apart.
    put(archive + "7.emlx", emlx(shared, 12));
    put(archive + "4.eml", shared);
    // Pairs that differ only in their last byte: within one block and after several blocks.
    put(inbox + "2.emlx", emlx(message(100, 2, 'x')));
    // Both messages have 100 bytes and share the first 99, so size cannot tell them apart and the
    // comparison has to reach the last byte.
    put(inbox + "3.emlx", emlx(message(100, 2, 'y')));
    put(inbox + "10.emlx", emlx(message(9000, 3, 'x')));
    put(archive + "11.emlx", emlx(message(9000, 3, 'y')));
    // Equal bodies, one with two more trailing line feeds in the message.
    put(inbox + "20.emlx", emlx(message(300, 4) + "\n"));
    // The sizes are 301 and 303: the line feeds count as message, so the two are no duplicates
    // though their text is the same.
    put(inbox + "21.emlx", emlx(message(300, 4) + "\n\n\n"));
    // Damaged files are compared whole, never read past their end.
    put(inbox + "30.emlx", "garbage without a count");
    put(archive + "31.emlx", "garbage without a count");
    put(inbox + "32.emlx", "99999999\nshort");
    // The count is far beyond the file, so all 14 bytes are compared. Only the last letter differs
    // from 32.emlx, which is enough to keep them apart.
    put(archive + "33.emlx", "99999999\nshorT");
    // Other files of the store are not messages; a loop in the account folder ends.
    put(inbox + "notes.txt", shared);
    // The link is made after the files, because symlink does not create the folder it is placed
    // in. It leads from the inbox back to the account folder that holds it.
    ASSERT_EQ(::symlink(QFile::encodeName(workFolder).constData(),
                        QFile::encodeName(home + "/" + inbox + "loop").constData()),
              0);

    const Outcome outcome = runSearch(sizeAndContent(false), {mailLocation()}, true);
    ASSERT_TRUE(outcome.received);
    // The full list of groups is compared, so a wrong match between the near-equal pairs, or
    // notes.txt joining the first group, would fail here.
    EXPECT_EQ(outcome.duplicateGroups(),
              (std::vector<QStringList>{{"1.emlx", "4.eml", "7.emlx"}, {"30.emlx", "31.emlx"}}));
    for (const Found& f : outcome.items) {
        EXPECT_TRUE(f.isMail) << f.path.toStdString();
        EXPECT_FALSE(f.path.contains("/loop/")) << f.path.toStdString();
    }
    ASSERT_TRUE(outcome.find("1.emlx"));
    // The mailbox is named after the "mbox" folder without its extension, not after the "Messages"
    // folder the file lies in.
    EXPECT_EQ(outcome.find("1.emlx")->mailInfo, info("INBOX", "1", "Work"));
    ASSERT_TRUE(outcome.find("7.emlx"));
    EXPECT_EQ(outcome.find("7.emlx")->mailInfo, info("Archive", "7", "LocalAccount"));
}

TEST_F(MailSource, StoreWithOneMessageIsSearched)
{
    // No "MailDir": the local mailboxes are looked for in "Mailboxes".
    writePreferences({}, {localAccount("~/Library/Mail/Mailboxes")});
    put("Library/Mail/Mailboxes/Archive.mbox/Messages/7.emlx", emlx(message(64, 5)));

    const Outcome outcome = runSearch(sizeAndContent(true), {mailLocation()}, true);
    ASSERT_TRUE(outcome.received);
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].mailInfo, info("Archive", "7", "LocalAccount"));
}

TEST_F(MailSource, AccountsMovedIntoV2FromLion)
{
    // The preferences name the same path for both versions. Only the system version decides
    // whether the account is looked for there or below "V2".
    writePreferences({}, {popAccount("Work", "~/Library/Mail/POP-work@example.test")});
    put("Library/Mail/V2/POP-work@example.test/INBOX.mbox/Messages/5.emlx", emlx(message(80, 6)));
    put("Library/Mail/POP-work@example.test/INBOX.mbox/Messages/6.emlx", emlx(message(80, 7)));

    // The change lies above 0x1068 and no later than 0x1070, and each version must find just the
    // one message in its own place.
    const struct {
        int version;
        const char* found;
    } cases[] = {{0x1070, "5.emlx"}, {0x1068, "6.emlx"}};
    for (const auto& c : cases) {
        pl::setSystemVersion(c.version);
        const Outcome outcome = runSearch(sizeAndContent(true), {mailLocation()}, true);
        // The version is set for the whole process, so it is put back before the assertions. An
        // ASSERT that fails leaves the test at once and would carry the version into later tests.
        pl::setSystemVersion(pl::kDefaultSystemVersion);
        ASSERT_EQ(outcome.items.size(), 1u) << c.version;
        EXPECT_EQ(QFileInfo(outcome.items[0].path).fileName(), c.found);
        EXPECT_EQ(outcome.items[0].mailInfo.value(mail_keys::recordMailboxName), "INBOX");
    }
}

TEST_F(MailSource, ExcludedMessagesAreLeftOutOfFolderSearches)
{
    writeStandardPreferences();
    const QByteArray file = emlx(message(500, 8));
    put("Library/Mail/POP-work@example.test/INBOX.mbox/Messages/1.emlx", file);
    put("Library/Mail/Mailboxes/Archive.mbox/Messages/2.emlx", file);
    put("Library/Mail/Stray/copy.emlx", file);

    const QVariantList locations{folderLocation(home + "/Library/Mail")};
    // This first search shows that the three copies do form a group, so the empty result further
    // down can only come from the exclusion.
    EXPECT_EQ(runSearch(sizeAndContent(false), locations, false).duplicateGroups(),
              (std::vector<QStringList>{{"1.emlx", "2.emlx", "copy.emlx"}}));

    QVariantMap excluding = sizeAndContent(false);
    excluding.insert("ExcludedApps", QVariantList{QVariantMap{{"tag", 5},
                                                              {excluded_app_keys::name, "Mail"},
                                                              {excluded_app_keys::path, QString()},
                                                              {excluded_app_keys::libraryPath, "~/Library/Mail"}}});
    const Outcome outcome = runSearch(excluding, locations, false);
    ASSERT_TRUE(outcome.received);
    // This asks that no two copies remain together. A single copy left over would still pass, as
    // duplicateGroups skips groups of one.
    EXPECT_TRUE(outcome.duplicateGroups().empty());
}

TEST_F(MailSource, StoppedSearchTakesNoMessageAndJoinsItsWorker)
{
    writeStandardPreferences();
    for (int i = 0; i < 50; ++i)
        put(QString("Library/Mail/POP-work@example.test/INBOX.mbox/Messages/%1.emlx").arg(i), emlx(message(50, 9)));
    QuietSearchDelegate delegate;
    // The stop is set before the engine starts, so the worker finds it from its first look on.
    delegate.stop = true;
    // The window and the delegate are declared before the engine, so they are destroyed after it
    // and its pointers stay valid for its whole life.
    QObject window;
    QVSVSearchController engine(&window, &delegate);
    engine.processMailLocations(QString(), -1);  // returns with its worker ended
    // The counters can be read without a lock because the worker has ended by now. With 50
    // messages waiting, zero means that not one was taken.
    EXPECT_EQ(engine.itemsToCheck, 0u);
    EXPECT_EQ(engine.checkedFilesCount, 0u);
}

}  // namespace
