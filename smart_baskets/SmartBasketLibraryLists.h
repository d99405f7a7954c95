#pragma once
#include "results/QVSVFoundItem.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The lists of a result window's library containers (iTunes playlists, iPhoto and Aperture albums,
// Mail mailboxes) that hold at least one of its found items, headed by one entry for the whole
// library. A list is [{"folder": "Root", "check": 0, "isFolder": YES, "child": entries}]; an entry is
// {"name", "check", "isFolder", "child" (found items, as QVariant), "id", "isMainLibrary"}.
namespace library_lists {

// The list keys: the tags of the membership rows.
enum class Library { iTunes = 8, iPod = 10, iPhoto = 12, Aperture = 14, Mail = 16 };

using StopRequested = std::function<bool()>;
// The two texts an entry's name is made with ("allAppSuppFoundItems", "partialAppSuppFoundItems", each
// with a name and two counts), and "mailMessages" for the Mail library entry.
struct EntryTexts {
    QString allFormat, partialFormat, mailMessages;
    static EntryTexts standard();
};

// nullopt when the library answers nothing, there is no found item of it, or a stop was asked.
std::optional<QVariantList> iTunesPlaylistsList(const std::optional<QVariantList>& playlists,
                                                const QVSVFoundItemList& found, const EntryTexts& texts,
                                                const StopRequested& stop);
std::optional<QVariantList> iPhotoAlbumsList(const std::optional<QVariantList>& albums, const QVSVFoundItemList& found,
                                             const EntryTexts& texts, const StopRequested& stop);
std::optional<QVariantList> apertureAlbumsList(const std::optional<QVariantList>& albums,
                                               const QVSVFoundItemList& found, const EntryTexts& texts,
                                               const StopRequested& stop);
// accounts: Mail's "MailAccounts"; localFolderName: the local mailboxes' folder ("Mailboxes" when empty).
std::optional<QVariantList> mailMailboxesList(const QVariantList& accounts, const QString& localFolderName,
                                              const QVSVFoundItemList& found, const EntryTexts& texts,
                                              const StopRequested& stop);

// The entries of a list (the root's "child").
QVariantList entriesOf(const QVariantList& list);
void setEntries(QVariantList& list, const QVariantList& entries);
// The tick column: the entry turns over; ticking the library entry unticks every other one, any other
// change unticks the library entry.
void toggleEntry(QVariantList& list, int index);
// The saved choices ticked again: a saved library entry ticks the library entry alone; otherwise the
// entries with the saved ids (the library entry left out of the search). Answers the names of the saved
// entries that the list no longer holds.
QStringList chooseAppItems(QVariantList& list, const QVariantList& savedEntries);
}  // namespace library_lists
