/*
 * Builds, for each media or mail library, a list of containers with the found items inside them,
 * and keeps the ticks on such lists. The playlist and album builders match track IDs, brought to
 * decimal text, against the IDs a container names; the Mail builder walks the account folders and
 * matches message file names against recorded mail IDs. The builders wrap their entries in one
 * root map, which the tick functions open with entriesOf and rewrite with setEntries. Those
 * functions expect the library entry at index 0.
 */
#include "smart_baskets/SmartBasketLibraryLists.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/readers/QVMailSupport.h"
#include "platform/strings.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"

#include <QSet>

using namespace sbcriteria;

namespace library_lists {

namespace {

const QString kFolderKey = QStringLiteral("folder");
const QString kRootValue = QStringLiteral("Root");

QString countText(qint64 n)
{
    return QVNumberUtilities::sharedControl().numberToFormatString(double(n));
}

QString entryName(const QString& format, const QString& name, qint64 found, qint64 held)
{
    return FillPlaceholders(format, {name, countText(found), countText(held)});
}

// A library entry starts ticked and a container unticked, so a fresh list selects the whole
// library.
QVariantMap entry(const QString& name, bool isLibrary, const QVSVFoundItemList& items, const QVariant& id)
{
    QVariantMap e{{kLibEntryNameKey, name},
                  {kLibEntryCheckKey, isLibrary ? 1 : 0},
                  {kLibEntryIsFolderKey, false},
                  {kLibEntryChildKey, QVariant::fromValue(items)},
                  {kLibEntryIsMainLibraryKey, isLibrary}};
    // The key is left out altogether when there is no id, as for the Mail library entry, so a
    // lookup gives an invalid value that chooseAppItems can tell from a real id.
    if (id.isValid())
        e.insert(kLibEntryIdKey, id);
    return e;
}

QVariantList rootList(const QVariantList& entries)
{
    // The list has a single element; the entries hang below it, which is why the other functions
    // go through first().
    return {QVariantMap{{kFolderKey, kRootValue}, {kLibEntryCheckKey, 0}, {kLibEntryIsFolderKey, true},
                        {kLibEntryChildKey, entries}}};
}

qint64 integerOf(const QVariant& value)
{
    // Library data may hold a number as text or as a number: " 12 " and 12 both give 12. Text that
    // is not a number gives 0, as does a missing value.
    return value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong() : value.toLongLong();
}

// Albums of iPhoto and Aperture: which entries count, read by the two libraries' own rules.
struct AlbumRules {
    // Asked before isOrdinary, so an album that meets both rules becomes the library entry.
    std::function<bool(const QVariantMap&)> isLibrary;
    std::function<bool(const QVariantMap&)> isOrdinary;
    // Must give plain decimal text, the form in which the album's own keys are put into the set.
    std::function<QString(const QVSVFoundItemPtr&)> keyOf;
};

// Shared by the iPhoto and Aperture lists, which differ only in the rules they pass in. Entries
// keep the order of the albums in the source.
std::optional<QVariantList> albumsList(const std::optional<QVariantList>& albums, const QVSVFoundItemList& found,
                                       const EntryTexts& texts, const StopRequested& stop, const AlbumRules& rules)
{
    if (!albums || found.empty())
        return std::nullopt;
    QVariantList entries;
    for (const QVariant& value : *albums) {
        if (stop())
            return std::nullopt;
        const QVariantMap album = value.toMap();
        const QVariantList keyList = album.value(QStringLiteral("KeyList")).toList();
        const QString name = album.value(QStringLiteral("AlbumName")).toString();
        const QVariant id = album.value(QStringLiteral("AlbumId"));
        if (rules.isLibrary(album)) {
            // The library entry takes all found items without matching keys; its name shows their
            // number and the number of keys the album lists.
            entries.append(entry(entryName(texts.allFormat, name, qint64(found.size()), keyList.size()), true, found, id));
            continue;
        }
        if (!rules.isOrdinary(album))
            continue;
        // A set makes the test of each found item independent of the album's size, and normalising
        // the keys lets text and numeric forms meet.
        QSet<QString> keys;
        for (const QVariant& key : keyList)
            keys.insert(QString::number(integerOf(key)));
        QVSVFoundItemList inside;
        for (const QVSVFoundItemPtr& item : found) {
            // Asked for each item as well as each album, since one album may be tested against a
            // long result list.
            if (stop())
                return std::nullopt;
            if (keys.contains(rules.keyOf(item)))
                inside.push_back(item);
        }
        // An album without a found item gets no entry. Three found items in an album of forty keys
        // give the counts 3 and 40.
        if (!inside.empty())
            entries.append(entry(entryName(texts.partialFormat, name, qint64(inside.size()), keyList.size()), false,
                                 inside, id));
    }
    return rootList(entries);
}

QString trackKey(const QVSVFoundItemPtr& item)
{
    return QString::number(integerOf(item->trackID()));
}

// One account folder and its sub-folders: their entries are appended after those of the sub-folders.
struct MailScan {
    // The first three members are references, so a scan must not outlive the arguments it was
    // built from.
    const QVSVFoundItemList& found;
    const EntryTexts& texts;
    const StopRequested& stop;
    QString localFolderName;
    QVariantList entries;
    MailFolderWalk walk;

    // Returns the number of message files in the folder and everything below it, for the library
    // entry's total. The folder's own entry counts only the messages directly inside: with 5 here
    // and 7 below, the entry shows 5 and the result is 12.
    qint64 scan(const QString& folder, const QVariantMap& account, int depth)
    {
        // A folder the walk refuses adds neither messages nor an entry.
        if (!walk.enter(folder, depth))
            return 0;
        qint64 own = 0, total = 0;
        QSet<QString> names;
        QString firstMessage;
        for (const MailFolderEntry& e : MailFolderWalk::list(folder)) {
            // Leaves with a partial count, which is harmless because mailMailboxesList asks again
            // and drops the result. This relies on the callback still answering true once a stop
            // was requested.
            if (stop())
                break;
            if (e.isFolder) {
                total += scan(e.path, account, depth + 1);
            } else if (mail_paths::isMessageFileName(e.name)) {
                ++own;
                // The name without its extension is the key that is compared with the recorded
                // mail IDs below.
                names.insert(mail_paths::deletingPathExtension(e.name));
                // One message path is enough for the label, as the messages counted here share the
                // folder.
                if (firstMessage.isEmpty())
                    firstMessage = e.path;
            }
        }
        // Skips the pass over the found items for folders that hold only sub-folders, and after a
        // stop.
        if (own > 0 && !stop()) {
            QVSVFoundItemList inside;
            for (const QVSVFoundItemPtr& item : found) {
                const QVariant id = item->mailDict().value(mail_keys::recordMailId);
                // Items without a recorded mail ID are passed over; otherwise integerOf would turn
                // the missing value into 0 and could match a file named "0".
                if (id.isValid() && names.contains(QString::number(integerOf(id))))
                    inside.push_back(item);
            }
            // The folder path serves as the entry's id, so a saved choice can be found again as
            // long as the path is unchanged.
            if (!inside.empty())
                entries.append(entry(entryName(texts.partialFormat, label(firstMessage, folder, account),
                                               qint64(inside.size()), own),
                                     false, inside, folder));
        }
        return own + total;
    }

    // "account -> mailbox"; a nested mailbox is named by its outermost mailbox.
    QString label(const QString& messagePath, const QString& folder, const QVariantMap& account) const
    {
        QString mailbox;
        QString accountLabel;
        if (account.value(mail_keys::accountType).toString() == mail_keys::localAccount) {
            accountLabel = mail_keys::localAccount;
            // The slash is part of the marker, so the mailbox name starts right after it.
            const QString marker = (localFolderName.isEmpty() ? QStringLiteral("Mailboxes") : localFolderName) + u'/';
            const qsizetype at = messagePath.indexOf(marker);
            // Without the marker in the path the mailbox part of the label stays empty.
            if (at >= 0) {
                mailbox = messagePath.mid(at + marker.size());
                // Cutting at the first suffix keeps the outermost mailbox and drops nested ones
                // and the message's own file name.
                const qsizetype cut = mailbox.indexOf(mail_keys::mailboxSuffix);
                if (cut >= 0)
                    mailbox = mailbox.left(cut);
            }
        } else {
            accountLabel = account.value(mail_keys::accountName).toString();
            // The whole folder path stands in when no component ends with the mailbox suffix.
            mailbox = folder;
            // Components are tried from the left, so the first hit is the outermost mailbox.
            for (const QString& component : folder.split(u'/', Qt::SkipEmptyParts)) {
                if (component.endsWith(mail_keys::mailboxSuffix)) {
                    mailbox = component.chopped(mail_keys::mailboxSuffix.size());
                    break;
                }
            }
        }
        return FillPlaceholders(QStringLiteral("%@ -> %@"), {accountLabel, mailbox});
    }
};

}  // namespace

EntryTexts EntryTexts::standard()
{
    return {pl::localizedString(QStringLiteral("allAppSuppFoundItems")),
            pl::localizedString(QStringLiteral("partialAppSuppFoundItems")),
            pl::localizedString(QStringLiteral("mailMessages"))};
}

std::optional<QVariantList> iTunesPlaylistsList(const std::optional<QVariantList>& playlists,
                                                const QVSVFoundItemList& found, const EntryTexts& texts,
                                                const StopRequested& stop)
{
    if (!playlists || found.empty())
        return std::nullopt;
    QVariantList entries;
    for (const QVariant& value : *playlists) {
        if (stop())
            return std::nullopt;
        const QVariantMap playlist = value.toMap();
        const QVariantList tracks = playlist.value(QStringLiteral("Playlist Items")).toList();
        const QString name = playlist.value(QStringLiteral("Name")).toString();
        const QVariant id = playlist.value(QStringLiteral("Playlist ID"));
        const QVariant kind = playlist.value(QStringLiteral("Distinguished Kind"));
        // Kind 4 is taken as the whole library, so all found items go in without a look at the
        // track list.
        if (kind.isValid() && integerOf(kind) == 4) {
            entries.append(entry(entryName(texts.allFormat, name, qint64(found.size()), tracks.size()), true, found, id));
            continue;
        }
        // Other playlists with a distinguished kind, smart playlists and the master list are left
        // out; what remains is matched track by track.
        if (kind.isValid() || playlist.contains(QStringLiteral("Smart Info")) || playlist.contains(QStringLiteral("Master")))
            continue;
        QSet<QString> ids;
        for (const QVariant& track : tracks)
            ids.insert(QString::number(integerOf(track.toMap().value(QStringLiteral("Track ID")))));
        QVSVFoundItemList inside;
        for (const QVSVFoundItemPtr& item : found) {
            if (stop())
                return std::nullopt;
            // An item without a track ID would get the key "0" and could match a playlist row
            // whose ID is missing, so validity is tested first.
            if (item->trackID().isValid() && ids.contains(trackKey(item)))
                inside.push_back(item);
        }
        if (!inside.empty())
            entries.append(entry(entryName(texts.partialFormat, name, qint64(inside.size()), tracks.size()), false,
                                 inside, id));
    }
    return rootList(entries);
}

std::optional<QVariantList> iPhotoAlbumsList(const std::optional<QVariantList>& albums, const QVSVFoundItemList& found,
                                             const EntryTexts& texts, const StopRequested& stop)
{
    // The album flagged "Master" is the library entry, and of the others only those of type
    // "Regular" are listed.
    return albumsList(albums, found, texts, stop,
                      {[](const QVariantMap& a) { return a.value(QStringLiteral("Master")).toBool(); },
                       [](const QVariantMap& a) { return a.value(QStringLiteral("Album Type")).toString() == "Regular"; },
                       trackKey});
}

std::optional<QVariantList> apertureAlbumsList(const std::optional<QVariantList>& albums,
                                               const QVSVFoundItemList& found, const EntryTexts& texts,
                                               const StopRequested& stop)
{
    // The library entry needs both id 5 and type "3"; otherwise only ids from 11 up are listed, so
    // album 7 is skipped and album 11 is matched.
    return albumsList(albums, found, texts, stop,
                      {[](const QVariantMap& a) {
                           return integerOf(a.value(QStringLiteral("AlbumId"))) == 5
                               && a.value(QStringLiteral("Album Type")).toString() == "3";
                       },
                       [](const QVariantMap& a) { return integerOf(a.value(QStringLiteral("AlbumId"))) >= 11; },
                       trackKey});
}

std::optional<QVariantList> mailMailboxesList(const QVariantList& accounts, const QString& localFolderName,
                                              const QVSVFoundItemList& found, const EntryTexts& texts,
                                              const StopRequested& stop)
{
    if (found.empty())
        return std::nullopt;
    // One scan object serves all accounts, so its entries gather in a single list and its walk
    // state carries over from account to account.
    MailScan scan{found, texts, stop, localFolderName, {}, {}};
    qint64 messages = 0;
    for (const QVariant& value : accounts) {
        if (stop())
            break;
        const QVariantMap account = value.toMap();
        const QString path = mail_paths::expandTilde(account.value(mail_keys::accountPath).toString());
        // An account without a path is skipped and adds nothing to the message total.
        if (!path.isEmpty())
            messages += scan.scan(path, account, 0);
    }
    if (stop())
        return std::nullopt;
    // Built after the walk because its name needs the total message count, yet placed first, where
    // the tick functions look for it.
    QVariantList entries{entry(entryName(texts.allFormat, texts.mailMessages, qint64(found.size()), messages), true,
                               found, {})};
    // Appending a list adds its elements one by one, so the mailboxes become siblings of the
    // library entry.
    entries.append(scan.entries);
    return rootList(entries);
}

QVariantList entriesOf(const QVariantList& list)
{
    return list.isEmpty() ? QVariantList() : list.first().toMap().value(kLibEntryChildKey).toList();
}

void setEntries(QVariantList& list, const QVariantList& entries)
{
    if (list.isEmpty())
        return;
    // toMap gives a copy, so the changed root has to be stored back into the list.
    QVariantMap root = list.first().toMap();
    root.insert(kLibEntryChildKey, entries);
    list[0] = root;
}

// An index outside the entries leaves the list untouched. Turning the library entry off changes no
// other entry, and ticking one container leaves the other containers as they were.
void toggleEntry(QVariantList& list, int index)
{
    QVariantList entries = entriesOf(list);
    if (index < 0 || index >= entries.size())
        return;
    QVariantMap chosen = entries[index].toMap();
    const int check = chosen.value(kLibEntryCheckKey).toInt() == 0 ? 1 : 0;
    chosen.insert(kLibEntryCheckKey, check);
    entries[index] = chosen;
    const bool isLibrary = chosen.value(kLibEntryIsMainLibraryKey).toBool();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i == index)
            continue;
        QVariantMap other = entries[i].toMap();
        // Ticking the library entry unticks the containers; any container change unticks the library entry.
        if ((isLibrary && check == 1) || (!isLibrary && i == 0)) {
            other.insert(kLibEntryCheckKey, 0);
            entries[i] = other;
        }
    }
    setEntries(list, entries);
}

// Matches saved choices by id, not by name, since the names contain counts that change with the
// results. Names are used only to report what could not be found.
QStringList chooseAppItems(QVariantList& list, const QVariantList& savedEntries)
{
    QVariantList entries = entriesOf(list);
    QStringList missing;
    // With no entries to tick, each saved choice is reported as missing.
    if (entries.isEmpty()) {
        for (const QVariant& saved : savedEntries)
            missing.append(saved.toMap().value(kLibEntryNameKey).toString());
        return missing;
    }
    // A library choice saved on its own is recognised by its flag, because the entry may carry no
    // id.
    if (savedEntries.size() == 1 && savedEntries.first().toMap().value(kLibEntryIsMainLibraryKey).toBool()) {
        QVariantMap first = entries[0].toMap();
        first.insert(kLibEntryCheckKey, 1);
        entries[0] = first;
        setEntries(list, entries);
        return missing;
    }
    // Clears the ticks first, including the one the library entry starts with, so that only saved
    // containers end up ticked.
    for (QVariant& value : entries) {
        QVariantMap e = value.toMap();
        e.insert(kLibEntryCheckKey, 0);
        value = e;
    }
    for (const QVariant& saved : savedEntries) {
        const QVariant id = saved.toMap().value(kLibEntryIdKey);
        bool found = false;
        for (qsizetype i = 1; i < entries.size() && !found; ++i) {
            QVariantMap e = entries[i].toMap();
            // Two entries without ids would compare equal as invalid values, so the saved id must
            // be valid.
            if (id.isValid() && e.value(kLibEntryIdKey) == id) {
                e.insert(kLibEntryCheckKey, 1);
                entries[i] = e;
                found = true;
            }
        }
        if (!found)
            missing.append(saved.toMap().value(kLibEntryNameKey).toString());
    }
    // The entries were changed in a copy; without this call the new ticks would be lost.
    setEntries(list, entries);
    return missing;
}

}  // namespace library_lists
