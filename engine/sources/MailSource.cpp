// Mail's message store as a source of a search: one worker walks the accounts' folders and hands every
// message file to the per-item processing with a small dictionary that names its mailbox and account.
#include "engine/search/QVSVSearchController.h"

#include "core/files/QVFileReferences.h"
#include "engine/readers/EmlxMessage.h"
#include "engine/readers/QVMailSupport.h"
#include "platform/catalog.h"
#include "platform/system.h"

#include <QFileInfo>

#include <new>
#include <system_error>
#include <thread>

namespace {

constexpr int kFirstV2SystemVersion = 0x1070;
const QString kV2FolderName = QStringLiteral("V2");
// The local mailboxes' folder when Mail's preferences do not name it.
const QString kDefaultLocalFolderName = QStringLiteral("Mailboxes");
// The fields asked of the catalog for a message file in one call; processMailFilePath checks the
// file kind on the answer and passes it on to setCurrVariables.
constexpr quint32 kItemFields = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoNodeID | pl::kFSCatInfoVolume
                                | pl::kFSCatInfoCreateDate | pl::kFSCatInfoContentMod | pl::kFSCatInfoAttrMod | pl::kFSCatInfoPermissions
                                | pl::kFSCatInfoFinderInfo | pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes;

// From 10.7 on, Mail keeps the accounts in a "V2" folder beside the folder its preferences name.
QString accountFolderFor(const QString& accountPath)
{
    // The path is returned as stored here, a leading tilde included; mailsWithPath expands it on
    // these systems.
    if (pl::systemVersion() < kFirstV2SystemVersion)
        return accountPath;
    const QString name = mail_paths::lastPathComponent(accountPath);
    QString parent = mail_paths::deletingLastPathComponent(mail_paths::expandTilde(accountPath));
    // The alias is followed on the parent folder. canonicalFilePath() is empty when the target
    // does not exist, and then the unresolved parent is kept.
    if (QVFileReferences().itemIsAlias(parent)) {
        const QString resolved = QFileInfo(parent).canonicalFilePath();
        if (!resolved.isEmpty())
            parent = resolved;
    }
    // With an existing parent, "~/Library/Mail/IMAP-a" becomes "<home>/Library/Mail/V2/IMAP-a";
    // otherwise the V2 step is left out.
    if (QFileInfo::exists(parent))
        return parent + QLatin1Char('/') + kV2FolderName + QLatin1Char('/') + name;
    return parent + QLatin1Char('/') + name;
}

// The mailbox an account's folder belongs to: the name of its first ".mbox" folder, or the whole
// folder path when it lies in none.
QString mailboxOfFolder(const QString& folder)
{
    // For ".../Mail/Work.mbox/Messages" the text before the suffix is ".../Mail/Work", and what
    // follows its last slash is "Work".
    const qsizetype mbox = folder.indexOf(mail_keys::mailboxSuffix);
    if (mbox < 0)
        return folder;
    const QString upToMailbox = folder.left(mbox);
    return upToMailbox.mid(upToMailbox.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

// Runs the Mail search on one worker and returns after it has ended. The path is not used:
// doProcessMail takes the folders from Mail's account list.
void QVSVSearchController::processMailLocations(const QString& /*path*/, int16_t sorvaneLabel)
{
    // Set before the thread starts. If it were set afterwards, a quick worker could already have
    // cleared it, and the wait below would see work that never ends.
    mailIsWorking = true;
    std::thread worker;
    try {
        // The worker uses this object directly, which holds because the function joins it before
        // returning.
        worker = std::thread([this, sorvaneLabel] { doProcessMail(sorvaneLabel); });
    } catch (const std::system_error& error) {
        pl::systemLog(QStringLiteral("processMailLocations: no worker thread: ") + QString::fromLocal8Bit(error.what()));
        // No worker will clear the flag, so it is cleared here.
        mailIsWorking = false;
        return;
    }
    waitForWorkers([this] { return mailIsWorking.load(); }, criteria.excludeMailsItems);
    // The worker clears the flag before it notifies, so it can still be running when the wait
    // ends; join lets it finish.
    worker.join();
}

// Body of the worker: walks the folder of each account in turn until the search is stopped.
void QVSVSearchController::doProcessMail(int16_t sorvaneLabel)
{
    const QVariantList accounts = QVMailSupport::sharedControl().mailDict().value(mail_keys::mailAccounts).toList();
    for (const QVariant& account : accounts) {
        // Leaves the loop rather than the function, so that the flag is still cleared and the
        // waiting thread woken.
        if (searchIsStopped())
            break;
        const QVariantMap accountDict = account.toMap();
        const QString folder = accountDict.value(mail_keys::accountPath).toString();
        if (folder.isEmpty())
            continue;
        mailsWithPath(accountFolderFor(folder), accountDict, sorvaneLabel);
    }
    // Cleared before the notification, because the waiting side tests this flag when it wakes.
    mailIsWorking = false;
    wakeCondition.notify_all();
}

// Starts a new walk for an account; the recursion below shares that one object, so the folders
// already entered are remembered across all levels.
void QVSVSearchController::mailsWithPath(const QString& folder, const QVariantMap& mailbox, int16_t sorvaneLabel)
{
    MailFolderWalk walk;
    mailsWithPath(folder, mailbox, sorvaneLabel, walk, 0);
}

// Handles one folder: subfolders by recursion, message files by processMailFilePath. A folder that
// cannot be listed is logged and left out, while the rest of the walk goes on.
void QVSVSearchController::mailsWithPath(const QString& folder, const QVariantMap& mailbox, int16_t sorvaneLabel,
                                         MailFolderWalk& walk, int depth)
{
    if (searchIsStopped())
        return;
    // On newer systems accountFolderFor has already expanded the tilde.
    const QString path = pl::systemVersion() < kFirstV2SystemVersion ? mail_paths::expandTilde(folder) : folder;
    // The folders come from another application's file: each is walked once, never through a link.
    if (!walk.enter(path, depth))
        return;
    QString error;
    const QList<MailFolderEntry> entries = MailFolderWalk::list(path, &error);
    if (!error.isEmpty()) {
        pl::systemLog(QStringLiteral("mailsWithPath: %1").arg(error));
        return;
    }

    const bool local = mailbox.value(mail_keys::accountType).toString() == mail_keys::localAccount;
    // The names are worked out at the first message file and reused for the others in this folder;
    // while they stay unknown, the next file tries again.
    bool namesKnown = false;
    QString mailboxName, accountName;
    for (const MailFolderEntry& entry : entries) {
        if (searchIsStopped())
            return;
        if (entry.isFolder) {
            mailsWithPath(entry.path, mailbox, sorvaneLabel, walk, depth + 1);
            continue;
        }
        if (!mail_paths::isMessageFileName(entry.name))
            continue;
        if (!namesKnown) {
            if (!local) {
                mailboxName = mailboxOfFolder(path);
                const QVariant name = mailbox.value(mail_keys::accountName);
                accountName = name.toString();
                // An account without a name entry leaves the names unknown, so its messages are
                // skipped. An entry that is present but empty still counts as known.
                namesKnown = name.isValid();
            } else {
                QString key = QVMailSupport::sharedControl().localAccountFName();
                if (key.isEmpty())
                    key = kDefaultLocalFolderName;
                if (const qsizetype at = entry.path.indexOf(key); at >= 0) {
                    // The extra one steps over the slash. With the key "Mailboxes",
                    // ".../Mailboxes/Home/Old.mbox/Messages/12.emlx" leaves
                    // "Home/Old.mbox/Messages/12.emlx", and the mailbox name becomes "Home/Old".
                    const QString rest = entry.path.mid(at + key.size() + 1);
                    const qsizetype mbox = rest.indexOf(mail_keys::mailboxSuffix);
                    mailboxName = mbox >= 0 ? rest.left(mbox) : rest;
                    accountName = mail_keys::localAccount;
                    namesKnown = true;
                }
            }
        }
        if (!namesKnown)
            continue;  // a file whose mailbox cannot be told is skipped
        // The mail id is the file name without its extension: "12.emlx" gives "12".
        const QVariantMap mailInfo{
            {mail_keys::recordMailboxName, mailboxName},
            {mail_keys::recordMailId, mail_paths::deletingPathExtension(entry.name)},
            {mail_keys::recordAccountName, accountName},
        };
        processMailFilePath(entry.path, mailInfo, sorvaneLabel);
    }
}

// Turns one message file into either an entry of the left-out files or a search item. A file that
// has vanished or is not a regular file is dropped without a report.
void QVSVSearchController::processMailFilePath(const QString& path, const QVariantMap& mailInfo, int16_t sorvaneLabel)
{
    int status = pl::kFileNotFoundErr;
    const pl::FSRef ref = pl::makeFSRef(path, &status);
    if (status != pl::kNoErr || !ref.valid)
        return;
    if (searchIsStopped())
        return;
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(ref, kItemFields, &info) != pl::kNoErr || !info.isRegularFile())
        return;
    const QString name = QFileInfo(path).fileName();

    // With Mail excluded, no item is made: the file goes into the tree of library files that other
    // parts of the search consult.
    if (criteria.excludeMailsItems) {
        auto* node = new (std::nothrow) FSRefTree;
        if (!node)
            return;
        node->ref = ref;
        node->name = name;
        // The tree is shared between threads, so the node is filled first and the lock is held
        // just for the insertion.
        std::lock_guard<std::recursive_mutex> lock(nodeIdLock);
        addNodeAppRefToTree(node, &appRefsTree);
        return;
    }

    SearchItemInfo item;
    item.ref = ref;
    // A false answer drops the message before any mail data is allocated for it.
    if (!setCurrVariables(&item, info, sorvaneLabel))
        return;
    item.originalName = name;
    // Comes after setCurrVariables because it may read the item's data size.
    setMailFileInfo(mailInfo, &item);
    item.isMail = 1;
    processFileItem(std::move(item));
}

// Attaches the mailbox data and the size used for comparing: the message proper when contents are
// compared, otherwise the data size of the file cut to 32 bits.
void QVSVSearchController::setMailFileInfo(const QVariantMap& info, SearchItemInfo* item)
{
    auto* appInfo = new AppSuppInfo;
    appInfo->isAperture = 0;
    appInfo->info = info;
    appInfo->messageCharsCount = 0;
    if (criteria.isCompareContent)
        appInfo->messageSize = mailMessageSizeWithoutXML(item->ref, &appInfo->messageCharsCount);
    else
        appInfo->messageSize = uint32_t(item->dataSize);
    item->setAppSuppInfo(appInfo);
}

uint32_t QVSVSearchController::mailMessageSizeWithoutXML(const pl::FSRef& ref, uint16_t* charCount)
{
    // The comparison reads exactly the message proper: from the first byte after the count line, the
    // count's bytes, the property list after it left out. A file without a sound count line is
    // compared whole.
    *charCount = 0;
    const EmlxMessage message = emlx::readMessageLayout(ref.path());
    if (message.isValid()) {
        *charCount = message.countLineLength;
        return message.size;
    }
    // An unreadable file reports size 0, unlike a readable one without a sound count line, which
    // reports its whole size and a character count of 0.
    if (message.error == EmlxError::Unreadable)
        return 0;
    return uint32_t(QFileInfo(ref.path()).size());
}

// Counts the decimal digits of a size: 1234 is divided down to 123, 12 and 1, which gives 4. Zero
// has one digit.
uint16_t QVSVSearchController::mailCharCountWithSize(uint32_t size)
{
    uint16_t digits = 1;
    for (uint32_t rest = size; rest >= 10; rest /= 10)
        ++digits;
    return digits;
}
