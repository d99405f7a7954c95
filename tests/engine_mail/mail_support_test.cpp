/*
 * Tests the shared mail reader: what it takes from Mail's preferences, how it walks the account
 * folders to list messages, and how it finds the mailbox and account of one file. Each test fills
 * the scratch home first and then asks the reader, which answers with maps and paths that are
 * compared whole. The walk is also tried on links, loops and very deep folders. The last test
 * checks the path helpers without the fixture.
 */
#include "engine/readers/QVMailSupport.h"
#include "platform/folders.h"
#include "tests/engine_mail/mail_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

using mail_fixtures::emlx;
using mail_fixtures::localAccount;
using mail_fixtures::message;
using mail_fixtures::popAccount;

class MailSupport : public mail_fixtures::MailHomeTest {
protected:
    // This refers to the one shared reader, not to a fresh object per test. It starts clean only
    // because the fixture's SetUp has it start afresh.
    QVMailSupport& mail = QVMailSupport::sharedControl();
};

// The identifier goes in as a 64-bit integer, the type in which the reader stores it.
QVariantMap record(const QString& mailbox, qint64 id, const QString& account)
{
    return {{mail_keys::recordMailboxName, mailbox}, {mail_keys::recordMailId, id},
            {mail_keys::recordAccountName, account}};
}

TEST_F(MailSupport, PreferencesAreReadOnceThere)
{
    // With no preference file each question gets an empty answer, not an error.
    EXPECT_TRUE(mail.mailDict().isEmpty());
    EXPECT_TRUE(mail.localAccountFName().isEmpty());
    EXPECT_TRUE(mail.mailsArray().isEmpty());
    EXPECT_TRUE(mail.sourceMailLocationPath().isEmpty());

    // Missing preferences are looked for again at the next call.
    writeStandardPreferences();
    const QVariantMap dict = mail.mailDict();
    EXPECT_EQ(dict.value(mail_keys::mailAccounts).toList().size(), 2);
    EXPECT_EQ(mail.localAccountFName(), "Mailboxes");

    QDir().mkpath(home + "/Library/Mail");
    EXPECT_EQ(mail.sourceMailLocationPath(), home + "/Library/Mail/");

    // Unreadable preferences count as missing.
    put("Library/Preferences/com.apple.mail.plist", "<plist><dict><key>broken");
    // Writing the file alone changes nothing for a reader that already holds its dictionary; this
    // call makes it read again.
    mail.initializeMailLocationDict();
    EXPECT_TRUE(mail.mailDict().isEmpty());
    EXPECT_TRUE(mail.localAccountFName().isEmpty());
}

TEST_F(MailSupport, LocalFolderNameIsTheLastComponentOfMailDir)
{
    // A slash at the end does not make the name empty. The last row leaves "MailDir" out of the
    // preferences, and the name is then empty too.
    const std::pair<const char*, const char*> cases[] = {
        {"~/Library/Mail/Mailboxes", "Mailboxes"},
        {"~/Library/Mail/Mailboxes/", "Mailboxes"},
        {"/srv/mail/Local Folders", "Local Folders"},
        {"", ""},
    };
    for (auto [mailDir, expected] : cases) {
        writePreferences(mailDir, {});
        EXPECT_EQ(mail.localAccountFName(), expected) << mailDir;
    }
}

TEST_F(MailSupport, ListsMessagesWithMailboxAndAccount)
{
    writeStandardPreferences();
    put("Library/Mail/POP-work@example.test/INBOX.mbox/Messages/123.emlx", emlx("one"));
    put("Library/Mail/POP-work@example.test/INBOX.mbox/Messages/42.emlx", emlx("two"));
    put("Library/Mail/POP-work@example.test/INBOX.mbox/Info.plist", "<plist/>");
    put("Library/Mail/Mailboxes/Archive.mbox/Messages/7.emlx", emlx("three"));
    put("Library/Mail/Mailboxes/Archive.mbox/Messages/8.eml", message(40, 1));

    const QVariantList records = mail.mailsArray();
    // The lists are compared in order. 123 comes before 42 because names are sorted as text, and
    // the local account follows the others. In the POP account the mailbox is the folder that
    // holds the file, while for local mail it is the "mbox" folder without its extension.
    // Info.plist is no message and gives no record.
    const QVariantList expected{record("Messages", 123, "Work"), record("Messages", 42, "Work"),
                                record("Archive", 7, "LocalAccount"), record("Archive", 8, "LocalAccount")};
    EXPECT_EQ(records, expected);
    // The identifier is a number.
    EXPECT_EQ(records[1].toMap().value(mail_keys::recordMailId).typeId(), QMetaType::LongLong);
}

TEST_F(MailSupport, MailboxOfOneMessageFile)
{
    writeStandardPreferences();
    const QString work = put("Library/Mail/POP-work@example.test/INBOX.mbox/Messages/123.emlx", emlx("one"));
    const QString local = put("Library/Mail/Mailboxes/Archive.mbox/Messages/7.emlx", emlx("two"));

    // The answer is the folder that holds the entry, not the entry's own path. The entry may be a
    // file or, as in the next check, a folder.
    EXPECT_EQ(mail.pathIsInAccountName("123.emlx", "~/Library/Mail/POP-work@example.test"),
              workFolder + "/INBOX.mbox/Messages");
    EXPECT_EQ(mail.pathIsInAccountName("Messages", "~/Library/Mail/POP-work@example.test"), workFolder + "/INBOX.mbox");
    EXPECT_TRUE(mail.pathIsInAccountName("999.emlx", "~/Library/Mail/POP-work@example.test").isEmpty());
    // The local mailboxes do exist beside this account, so a name with ".." would reach them if it
    // were simply joined to the path. The search has to stay within the account folder.
    EXPECT_TRUE(mail.pathIsInAccountName("../Mailboxes", "~/Library/Mail/POP-work@example.test").isEmpty());

    EXPECT_EQ(mail.mailboxWithPath(work), record("Messages", 123, "Work"));
    // For the same local file this gives the path below the local folder, where mailsArray gives
    // just "Archive".
    EXPECT_EQ(mail.mailboxWithPath(local), record("Archive.mbox/Messages", 7, "LocalAccount"));
    EXPECT_TRUE(mail.mailboxWithPath(home + "/elsewhere/5.emlx").isEmpty());
}

TEST_F(MailSupport, AccountWalkFollowsNoLinksAndEndsInLoops)
{
    writeStandardPreferences();
    put("Library/Mail/POP-work@example.test/INBOX.mbox/Messages/1.emlx", emlx("one"));
    put("outside/Stolen.mbox/Messages/99.emlx", emlx("not Mail's"));
    const QByteArray inbox = QFile::encodeName(workFolder + "/INBOX.mbox");
    // A link back to the account folder (a loop) and a link out of the store.
    ASSERT_EQ(::symlink(QFile::encodeName(workFolder).constData(), QByteArray(inbox + "/Messages/loop").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(home + "/outside").constData(), QByteArray(inbox + "/away").constData()), 0);
    // A link to a single message is left out as well; if it were followed, the same message would
    // be listed twice, as 1 and as 2.
    ASSERT_EQ(::symlink(QByteArray(inbox + "/Messages/1.emlx").constData(), QByteArray(inbox + "/Messages/2.emlx").constData()), 0);

    const QVariantList records = mail.mailsArray();
    // One record shows all three cases at once: the loop ended, and neither the outside message
    // nor the linked file was listed.
    EXPECT_EQ(records, (QVariantList{record("Messages", 1, "Work")}));
    EXPECT_TRUE(mail.pathIsInAccountName("99.emlx", "~/Library/Mail/POP-work@example.test").isEmpty());
    // The file exists, but its path lies in no account, so it has no mailbox.
    EXPECT_TRUE(mail.mailboxWithPath(home + "/outside/Stolen.mbox/Messages/99.emlx").isEmpty());
}

TEST_F(MailSupport, DeepFoldersStopAtTheDepthLimit)
{
    writePreferences({}, {popAccount("Deep", "~/deep")});
    QString relative = "deep";
    // The first message ends up five levels beyond the limit whatever its value is, so the test
    // holds if kMaxDepth is changed.
    for (int level = 0; level < MailFolderWalk::kMaxDepth + 5; ++level)
        relative += "/d";
    put(relative + "/1.emlx", emlx("too deep"));
    put("deep/d/d/2.emlx", emlx("shallow"));
    // The shallow message is still listed although the walk was cut off further down. Its mailbox
    // is "d", the folder it lies in.
    EXPECT_EQ(mail.mailsArray(), (QVariantList{record("d", 2, "Deep")}));
}

TEST(MailPaths, SmallPathOperations)
{
    pl::setMacHomeFolder("/home/quill");
    EXPECT_EQ(mail_paths::expandTilde("~"), "/home/quill");
    EXPECT_EQ(mail_paths::expandTilde("~/Library/Mail"), "/home/quill/Library/Mail");
    // A tilde is replaced only as the whole first component: one in the middle of a path, or one
    // followed by a user's name, stays as it is.
    EXPECT_EQ(mail_paths::expandTilde("/srv/~/x"), "/srv/~/x");
    EXPECT_EQ(mail_paths::expandTilde("~other/x"), "~other/x");
    // The home folder is set for the whole process and no fixture puts it back here, so the test
    // does so itself.
    pl::setMacHomeFolder(QString());

    EXPECT_EQ(mail_paths::lastPathComponent("/a/b/"), "b");
    // The slash at the end is ignored, so the parent of "/a/b/" is "/a" and not "/a/b".
    EXPECT_EQ(mail_paths::deletingLastPathComponent("/a/b/"), "/a");
    EXPECT_EQ(mail_paths::deletingLastPathComponent("/a"), "/");
    EXPECT_EQ(mail_paths::deletingPathExtension("42.emlx"), "42");
    // Only the last extension is removed. With the number rule below, a file "7.partial.emlx" thus
    // still yields the identifier 7.
    EXPECT_EQ(mail_paths::deletingPathExtension("7.partial.emlx"), "7.partial");
    EXPECT_EQ(mail_paths::integerValue("42"), 42);
    EXPECT_EQ(mail_paths::integerValue("7.partial"), 7);
    // Text without leading digits gives 0, which cannot be told from a real "0".
    EXPECT_EQ(mail_paths::integerValue("abc"), 0);
    EXPECT_TRUE(mail_paths::isMessageFileName("1.emlx"));
    EXPECT_TRUE(mail_paths::isMessageFileName("1.eml"));
    EXPECT_FALSE(mail_paths::isMessageFileName("1.emlxx"));
    // The bare word has no dot before it, so it is a name and not an extension.
    EXPECT_FALSE(mail_paths::isMessageFileName("emlx"));
}

}  // namespace
