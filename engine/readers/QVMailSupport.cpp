/*
 * Finds the messages of Mail's accounts on disk and describes each message file as a record of
 * mailbox name, numeric id and account name. The accounts come from the preference file, which is
 * kept after the first successful reading and handed out as copies, so the walks over the disk do
 * not hold the lock. Listing runs from mailsArray down through appendRecords; the way back, from
 * one file to its record, runs from mailboxWithPath through findHolder. Both recursions pass one
 * MailFolderWalk along, which must admit a folder before its entries are listed.
 */
#include "engine/readers/QVMailSupport.h"
#include "platform/paths.h"

#include "platform/folders.h"
#include "platform/plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <sys/stat.h>

namespace mail_paths {

QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return pl::macHomeFolder();
    if (path.startsWith(QLatin1String("~/")))
        return pl::macHomeFolder() + path.mid(1);
    return path;
}

namespace {
QString withoutTrailingSlashes(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}
}  // namespace

QString lastPathComponent(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.section(QLatin1Char('/'), -1);
}

// Gives "/a" for "/a/b/", "/" for "/a", and an empty text for "/", for a bare name and for an
// empty path, so a caller climbing upwards can stop at the empty result.
QString deletingLastPathComponent(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return trimmed.size() > 1 ? QStringLiteral("/") : QString();
    return trimmed.left(slash);
}

QString deletingPathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot is part of the name, so ".emlx" stays whole, and so does "a.b/c", where the
    // last dot belongs to a folder. Otherwise the last extension goes: "12.partial.emlx" gives
    // "12.partial", which integerValue then reads as 12.
    if (dot <= 0 || name.indexOf(QLatin1Char('/'), dot) >= 0)
        return name;
    return name.left(dot);
}

qint64 integerValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        const int digit = text[i].unicode() - '0';
        // Tested before the multiplication, since signed overflow is undefined. With value
        // 922337203685477580 a digit 7 still fits exactly, while 8 lowers the bound to
        // 922337203685477579 and the result becomes the largest number, or the smallest after a
        // minus sign.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool isMessageFileName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(name).mid(dot + 1);
    return extension == QLatin1String("emlx") || extension == QLatin1String("eml");
}

}  // namespace mail_paths

bool MailFolderWalk::enter(const QString& folder, int depth)
{
    // Refused before the folder is marked, so a folder too deep on this path can still be entered
    // if it is met at a smaller depth.
    if (depth > kMaxDepth)
        return false;
    struct stat info {};
    const QByteArray native = pl::encodeNativePath(folder);
    if (native.isEmpty() || ::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // insert reports whether the pair was new, so testing and marking are one step. A second
    // visit, for instance when folders form a loop, gives false and ends that branch.
    return visited.insert({info.st_dev, info.st_ino}).second;
}

QList<MailFolderEntry> MailFolderWalk::list(const QString& folder, QString* error)
{
    QList<MailFolderEntry> entries;
    QDir dir(folder);
    if (!dir.exists() || !QFileInfo(folder).isReadable()) {
        if (error)
            *error = QStringLiteral("The folder \u201c%1\u201d cannot be listed.").arg(folder);
        return entries;
    }
    // QDir::System lets special files and broken links into the names; the lstat below then sorts
    // them out by their own type rather than by their target's. The name order makes the walks,
    // and so the first match in findHolder, repeatable.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : names) {
        MailFolderEntry entry;
        entry.name = name;
        entry.path = prefix + name;
        struct stat info {};
        if (::lstat(pl::encodeNativePath(entry.path).constData(), &info) != 0)
            continue;  // gone since the listing
        if (S_ISDIR(info.st_mode))
            entry.isFolder = true;
        else if (!S_ISREG(info.st_mode))
            continue;  // links, sockets, devices: never part of a store
        entries.append(entry);
    }
    return entries;
}

QVMailSupport& QVMailSupport::sharedControl()
{
    static QVMailSupport& shared = *new QVMailSupport;
    return shared;
}

QString QVMailSupport::sourceMailLocationPath() const
{
    const QString path = mail_paths::expandTilde(mail_keys::mailFolder);
    return QFileInfo(path).isDir() ? path : QString();
}

void QVMailSupport::initializeMailLocationDict()
{
    std::lock_guard guard(lock);
    readPreferencesLocked();
}

// The caller must hold the lock. Everything is cleared first, so a failed rereading leaves no
// mixture of old and new values, and haveDict stays false, which makes the next mailDict or
// localAccountFName try again. A preference file without "MailDir" still counts as read, with an
// empty local name.
void QVMailSupport::readPreferencesLocked()
{
    haveDict = false;
    dict.clear();
    localFolderName.clear();
    const QString path = mail_paths::expandTilde(mail_keys::preferencesFile);
    if (!QFileInfo::exists(path))
        return;
    const auto value = pl::readPlistFile(path);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return;
    dict = value->toMap();
    haveDict = true;
    const QString mailDirectory = dict.value(mail_keys::mailDir).toString();
    if (!mailDirectory.isEmpty())
        localFolderName = mail_paths::lastPathComponent(mailDirectory);
}

QVariantMap QVMailSupport::mailDict()
{
    std::lock_guard guard(lock);
    if (!haveDict)
        readPreferencesLocked();
    return dict;
}

QString QVMailSupport::localAccountFName()
{
    std::lock_guard guard(lock);
    if (!haveDict)
        readPreferencesLocked();
    return localFolderName;
}

QVariantList QVMailSupport::mailsArray()
{
    QVariantList records;
    const QVariantList accounts = mailDict().value(mail_keys::mailAccounts).toList();
    for (const QVariant& account : accounts) {
        const QVariantMap accountDict = account.toMap();
        records += mailsArrayWithPath(accountDict.value(mail_keys::accountPath).toString(), accountDict);
    }
    return records;
}

QVariantList QVMailSupport::mailsArrayWithPath(const QString& folder, const QVariantMap& account)
{
    QVariantList records;
    // A new walk for each call: a folder that two accounts name gives records for both, but within
    // one call no folder is read twice.
    MailFolderWalk walk;
    appendRecords(mail_paths::expandTilde(folder), account, walk, 0, records);
    return records;
}

void QVMailSupport::appendRecords(const QString& folder, const QVariantMap& account, MailFolderWalk& walk,
                                  int depth, QVariantList& records)
{
    if (folder.isEmpty() || !walk.enter(folder, depth))
        return;
    const bool local = account.value(mail_keys::accountType).toString() == mail_keys::localAccount;
    const QString localName = localAccountFName();
    QString mailboxName, accountName;  // a local file outside the local folder keeps the previous names
    for (const MailFolderEntry& entry : MailFolderWalk::list(folder)) {
        if (entry.isFolder) {
            appendRecords(entry.path, account, walk, depth + 1, records);
            continue;
        }
        if (!mail_paths::isMessageFileName(entry.name))
            continue;
        if (!local) {
            mailboxName = mail_paths::lastPathComponent(folder);
            accountName = account.value(mail_keys::accountName).toString();
        } else if (const qsizetype at = localName.isEmpty() ? -1 : entry.path.indexOf(localName); at >= 0) {
            // The 1 skips the slash after the local name. With the local name "Mailboxes",
            // "/m/Mailboxes/Old/Work.mbox/Messages/12.emlx" leaves
            // "Old/Work.mbox/Messages/12.emlx", and cutting at the first ".mbox" gives "Old/Work".
            const QString rest = entry.path.mid(at + localName.size() + 1);
            const qsizetype mbox = rest.indexOf(mail_keys::mailboxSuffix);
            mailboxName = mbox >= 0 ? rest.left(mbox) : rest;
            accountName = mail_keys::localAccount;
        }
        records.append(QVariantMap{
            {mail_keys::recordMailboxName, mailboxName},
            {mail_keys::recordMailId, mail_paths::integerValue(mail_paths::deletingPathExtension(entry.name))},
            {mail_keys::recordAccountName, accountName},
        });
    }
}

QString QVMailSupport::pathIsInAccountName(const QString& name, const QString& accountPath)
{
    MailFolderWalk walk;
    return findHolder(name, mail_paths::expandTilde(accountPath), walk, 0);
}

QString QVMailSupport::findHolder(const QString& name, const QString& folder, MailFolderWalk& walk, int depth)
{
    // An empty name would make the test below succeed for the start folder itself, and a name with
    // a slash could match outside the folder being tested, so both are refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || folder.isEmpty() || !walk.enter(folder, depth))
        return QString();
    const auto holds = [&name](const QString& candidate) {
        struct stat info {};
        return ::lstat(pl::encodeNativePath(candidate + QLatin1Char('/') + name).constData(), &info) == 0;
    };
    if (holds(folder))
        return folder;
    for (const MailFolderEntry& entry : MailFolderWalk::list(folder)) {
        if (!entry.isFolder)
            continue;
        // Tested before going down, so a subfolder just past kMaxDepth is still checked although
        // enter would refuse to walk it.
        if (holds(entry.path))
            return entry.path;
        const QString found = findHolder(name, entry.path, walk, depth + 1);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// Only the last component of path is used: the accounts are tried in their order, and the first
// one with an entry of that name decides, wherever path itself points.
QVariantMap QVMailSupport::mailboxWithPath(const QString& path)
{
    const QString name = mail_paths::lastPathComponent(path);
    const qint64 mailId = mail_paths::integerValue(mail_paths::deletingPathExtension(name));
    const QString localName = localAccountFName();
    const QVariantList accounts = mailDict().value(mail_keys::mailAccounts).toList();
    for (const QVariant& account : accounts) {
        const QVariantMap accountDict = account.toMap();
        const QString folder = pathIsInAccountName(name, accountDict.value(mail_keys::accountPath).toString());
        if (folder.isEmpty())
            continue;
        QString mailboxName, accountName;
        if (accountDict.value(mail_keys::accountType).toString() != mail_keys::localAccount) {
            mailboxName = mail_paths::lastPathComponent(folder);
            accountName = accountDict.value(mail_keys::accountName).toString();
        } else {
            const qsizetype at = localName.isEmpty() ? -1 : folder.indexOf(localName);
            if (at >= 0)
                mailboxName = folder.mid(at + localName.size() + 1);
            accountName = mail_keys::localAccount;
        }
        // An empty mailbox name ends the search without trying later accounts. For a local account
        // it arises when the folder found is the local folder itself, so that nothing follows its
        // name, or when the folder's path does not contain that name.
        if (mailboxName.isEmpty())
            return {};
        return QVariantMap{
            {mail_keys::recordMailboxName, mailboxName},
            {mail_keys::recordMailId, mailId},
            {mail_keys::recordAccountName, accountName},
        };
    }
    return {};
}
