/*
 * Builds messages and "emlx" files in memory and lays out a scratch Mac home with Mail's
 * preferences and message files. The mail reader is one shared object that outlives each test, so
 * the fixture points the home folder at the scratch folder first and then has the reader start
 * afresh. It does the same after each change of preferences made through writePreferences, and
 * again when the test ends.
 */
#include "tests/engine_mail/mail_fixtures.h"

#include "engine/readers/QVMailSupport.h"
#include "platform/folders.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <QVariantMap>

namespace mail_fixtures {

// The headers take 93 bytes, so a shorter message is just their beginning and the seed has no
// effect on it. From byte 93 on the seed picks the letters: with seed 1 the first is (93 * 7 + 1)
// % 26 = 2, a "c".
QByteArray message(int size, char seed, char lastByte)
{
    QByteArray bytes = QByteArray("From: Ada Quill <ada@example.test>\nTo: Bo Marsh <bo@example.test>\n"
                                  "Subject: Lantern festival\n\n")
                           .left(size);
    for (int i = int(bytes.size()); i < size; ++i)
        bytes.append(char('a' + (i * 7 + seed) % 26));
    // The size is checked because an empty message has no last byte to replace.
    if (lastByte && size > 0)
        bytes[size - 1] = lastByte;
    return bytes;
}

// The list follows the message with no separator, so only the count tells where the message ends:
// "hello" becomes "5\nhello<?xml ...".
QByteArray emlx(const QByteArray& message, int flags)
{
    return QByteArray::number(message.size()) + '\n' + message
           + QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        "\t<key>flags</key>\n\t<integer>")
           + QByteArray::number(flags) + "</integer>\n</dict>\n</plist>\n";
}

QVariantMap popAccount(const QString& name, const QString& path)
{
    return {{mail_keys::accountPath, path}, {mail_keys::accountType, QStringLiteral("POPAccount")},
            {mail_keys::accountName, name}};
}

QVariantMap localAccount(const QString& path)
{
    return {{mail_keys::accountPath, path}, {mail_keys::accountType, mail_keys::localAccount},
            {mail_keys::accountName, QStringLiteral("On My Computer")}};
}

void MailHomeTest::SetUp()
{
    home = testing_support::makeScratchFolder(QStringLiteral("machome"));
    pl::setMacHomeFolder(home);
    workFolder = home + QStringLiteral("/Library/Mail/POP-work@example.test");
    localFolder = home + QStringLiteral("/Library/Mail/Mailboxes");
    QVMailSupport::sharedControl().initializeMailLocationDict();
}

void MailHomeTest::TearDown()
{
    // The home folder is reset before the reader, or the reader would go on with the scratch home
    // in the next test.
    pl::setMacHomeFolder(QString());
    QVMailSupport::sharedControl().initializeMailLocationDict();
}

void MailHomeTest::writePreferences(const QString& mailDir, const QVariantList& accounts)
{
    QVariantMap preferences{{mail_keys::mailAccounts, accounts}};
    if (!mailDir.isEmpty())
        preferences.insert(mail_keys::mailDir, mailDir);
    // A failed assertion leaves only this function. The test that called it goes on, with a reader
    // that was not started afresh.
    ASSERT_TRUE(pl::writePlistFile(home + QStringLiteral("/Library/Preferences/com.apple.mail.plist"), preferences));
    QVMailSupport::sharedControl().initializeMailLocationDict();
}

void MailHomeTest::writeStandardPreferences()
{
    writePreferences(QStringLiteral("~/Library/Mail/Mailboxes"),
                     {popAccount(QStringLiteral("Work"), QStringLiteral("~/Library/Mail/POP-work@example.test")),
                      localAccount(QStringLiteral("~/Library/Mail/Mailboxes"))});
}

QString MailHomeTest::put(const QString& relativePath, const QByteArray& bytes)
{
    const QString path = home + QLatin1Char('/') + relativePath;
    // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(testing_support::writeFile(path, bytes)) << path.toStdString();
    return path;
}

}  // namespace mail_fixtures
