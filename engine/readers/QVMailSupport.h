#pragma once
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>
#include <set>
#include <sys/types.h>
#include <utility>

// Names and keys of Mail's preference file and message store, and of the message records.
namespace mail_keys {
inline const QString preferencesFile = QStringLiteral("~/Library/Preferences/com.apple.mail.plist");
inline const QString mailFolder = QStringLiteral("~/Library/Mail/");
inline const QString mailDir = QStringLiteral("MailDir");
inline const QString mailAccounts = QStringLiteral("MailAccounts");
inline const QString accountPath = QStringLiteral("AccountPath");
inline const QString accountType = QStringLiteral("AccountType");
inline const QString accountName = QStringLiteral("AccountName");
inline const QString localAccount = QStringLiteral("LocalAccount");
inline const QString mailboxSuffix = QStringLiteral(".mbox");
// A message record.
inline const QString recordMailboxName = QStringLiteral("mailboxName");
inline const QString recordMailId = QStringLiteral("mailId");
inline const QString recordAccountName = QStringLiteral("accountName");
}  // namespace mail_keys

namespace mail_paths {
// A path with a leading "~" taken from the folder other applications' data is looked for in.
QString expandTilde(const QString& path);
// The last component of a path, trailing "/" ignored.
QString lastPathComponent(const QString& path);
// The path without its last component, trailing "/" ignored.
QString deletingLastPathComponent(const QString& path);
// The name without its last extension.
QString deletingPathExtension(const QString& name);
// The number a text starts with (blanks, a sign, digits); 0 when it starts with none.
qint64 integerValue(const QString& text);
// Whether a name ends in a message file's extension ("emlx" or "eml").
bool isMessageFileName(const QString& name);
}  // namespace mail_paths

// One entry of a store folder: symbolic links and other special items are left out, so a walk that
// goes through these entries never leaves the folders it was given.
struct MailFolderEntry {
    QString name;
    QString path;  // folder + "/" + name
    bool isFolder = false;
};

// Guards a walk of folders named by another application's file: each folder is entered once (by its
// device and inode), never through a symbolic link, and never deeper than kMaxDepth below the start.
class MailFolderWalk {
public:
    static constexpr int kMaxDepth = 48;

    // True when the folder may be walked at this depth (0 for the start); it is then marked as met.
    bool enter(const QString& folder, int depth);
    // The entries of a folder in name order; an empty list and *error when it cannot be listed.
    static QList<MailFolderEntry> list(const QString& folder, QString* error = nullptr);

private:
    std::set<std::pair<dev_t, ino_t>> visited;
};

// Where Mail keeps its messages: the accounts and the local-mailboxes folder of Mail's preferences,
// whether the store exists, and the message files of the accounts. Mail's files are only read.
// One shared reader; safe to use from any thread.
class QVMailSupport {
public:
    static QVMailSupport& sharedControl();

    // "~/Library/Mail/" (expanded) when that folder exists, else "".
    QString sourceMailLocationPath() const;
    // Reads (again) Mail's preference file into mailDict and localAccountFName.
    void initializeMailLocationDict();
    // Mail's preferences, read on first use; empty while the file is missing or unreadable (it is then
    // read again at the next call).
    QVariantMap mailDict();
    // The last component of "MailDir", "" when not known.
    QString localAccountFName();

    // The message records {"mailboxName", "mailId" (number), "accountName"} of all accounts.
    QVariantList mailsArray();
    // The records of one folder and its subfolders, for an account dictionary.
    QVariantList mailsArrayWithPath(const QString& folder, const QVariantMap& account);
    // The folder at or below folder that holds a file of that name, depth first; "" when none.
    QString pathIsInAccountName(const QString& name, const QString& accountPath);
    // The record of one message file; empty when no account holds it.
    QVariantMap mailboxWithPath(const QString& path);

    QVMailSupport(const QVMailSupport&) = delete;
    QVMailSupport& operator=(const QVMailSupport&) = delete;

private:
    QVMailSupport() = default;
    void readPreferencesLocked();
    void appendRecords(const QString& folder, const QVariantMap& account, MailFolderWalk& walk, int depth,
                       QVariantList& records);
    QString findHolder(const QString& name, const QString& folder, MailFolderWalk& walk, int depth);

    std::recursive_mutex lock;
    bool haveDict = false;
    QVariantMap dict;
    QString localFolderName;
};
