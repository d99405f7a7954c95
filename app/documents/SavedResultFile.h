#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <cstdint>
#include <optional>
#include <vector>

// The saved-result document (".svli"): an XML property list of the found items as alias records with
// their group, label, flag and library values, the basket column's state and the search's settings.
// Documents come from anywhere: every value read is checked for its type, and none is ever taken as
// an address.
namespace saved_result {

inline const QString kExtension = QStringLiteral("svli");

namespace keys {
inline const QString foundItems = QStringLiteral("foundItems");
inline const QString basketsSettings = QStringLiteral("basketsSettings");
inline const QString windowSettings = QStringLiteral("windowSettings");
// An entry of "foundItems".
inline const QString alias = QStringLiteral("alias");
inline const QString groupCount = QStringLiteral("groupCount");
inline const QString itemsInGroup = QStringLiteral("itemsInGroup");
inline const QString sorvaneLabel = QStringLiteral("sorvaneLabel");
inline const QString userFlag = QStringLiteral("userFlag");
inline const QString isMailItem = QStringLiteral("isMailItem");
inline const QString isApertureItem = QStringLiteral("isApertureItem");
inline const QString isPhotoItem = QStringLiteral("isPhotoItem");
inline const QString isiTunesItem = QStringLiteral("isiTunesItem");
inline const QString isSyncSong = QStringLiteral("isSyncSong");
inline const QString trackID = QStringLiteral("trackID");
// What the file was when saved, so that a file replaced or changed since is not taken for it.
inline const QString identity = QStringLiteral("identity");
inline const QString device = QStringLiteral("device");
inline const QString inode = QStringLiteral("inode");
inline const QString size = QStringLiteral("size");
inline const QString modSeconds = QStringLiteral("modSeconds");
inline const QString modNanoseconds = QStringLiteral("modNanoseconds");
inline const QString changeSeconds = QStringLiteral("changeSeconds");
inline const QString changeNanoseconds = QStringLiteral("changeNanoseconds");
inline const QString isFolder = QStringLiteral("isFolder");
// A folder found as a copy of another: what it held at every depth when found, as one digest.
inline const QString heldContent = QStringLiteral("heldContent");
// "basketsSettings".
inline const QString itemsCheckedCount = QStringLiteral("itemsCheckedCount");
inline const QString descrStruct = QStringLiteral("descrStruct");
inline const QString info = QStringLiteral("info");
inline const QString descr = QStringLiteral("descr");
inline const QString basketsInfo = QStringLiteral("basketsInfo");
inline const QString theAreManualBaskets = QStringLiteral("theAreManualBaskets");
// "windowSettings".
inline const QString windowName = QStringLiteral("windowName");
inline const QString searchedLocations = QStringLiteral("searchedLocations");
inline const QString strategyBasketCriteria = QStringLiteral("strategyBasketCriteria");
inline const QString isSameSearch = QStringLiteral("isSameSearch");
// Whether the search compared sizes (or contents): only then are a group's members all of one size.
inline const QString isSizeCompared = QStringLiteral("isSizeCompared");
// What it compared of their bytes: 1 data forks, 2 resource forks, added.
inline const QString comparedContent = QStringLiteral("comparedContent");
// Its groups are pictures that look alike, not the same bytes.
inline const QString isLookAlike = QStringLiteral("isLookAlike");
inline const QString excludeFolder = QStringLiteral("excludeFolder");
inline const QString isSearchSong = QStringLiteral("isSearchSong");
inline const QString isSearchExif = QStringLiteral("isSearchExif");
inline const QString currSorvaneLabel = QStringLiteral("currSorvaneLabel");
inline const QString isiPhoto = QStringLiteral("isiPhoto");
inline const QString isAperture = QStringLiteral("isAperture");
inline const QString isMasterImages = QStringLiteral("isMasterImages");
inline const QString isMail = QStringLiteral("isMail");
inline const QString isiTunes = QStringLiteral("isiTunes");
inline const QString isiPod = QStringLiteral("isiPod");
}  // namespace keys

// The identity of a file when it was saved.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    quint64 size = 0;
    qint64 modSeconds = 0;
    quint32 modNanoseconds = 0;
    bool isDirectory = false;
    // The inode's change time, which any write moves (also one that puts the modification time back);
    // documents of older saves do not hold it.
    bool changeKnown = false;
    qint64 changeSeconds = 0;
    quint32 changeNanoseconds = 0;
    // Whether isDirectory was saved (documents of older saves do not say): an inode number freed by a
    // file is soon a folder's.
    bool kindKnown = false;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The length of a folder's record of what it held (a SHA-256 digest); a record of another length or type is
// damaged.
inline constexpr qsizetype kHeldContentLength = 32;

struct FoundItemEntry {
    QByteArray alias;
    std::optional<FileIdentity> identity;  // absent in files that do not record it
    // What a folder found as a copy held when found (empty for any other item, and in documents that do not
    // record it); heldContentDamaged when the document holds a record that is not one.
    QByteArray heldContent;
    bool heldContentDamaged = false;
    int32_t groupCount = 0;                // 0: no group, -1: taken off the list
    uint16_t itemsInGroup = 0;
    int16_t sorvaneLabel = 0;
    bool userFlag = false;
    bool isMailItem = false;
    bool isApertureItem = false;
    bool isPhotoItem = false;
    bool isiTunesItem = false;
    bool isSyncSong = false;
    QVariant trackID;  // a number, a text or a dictionary; null when none
};

struct WindowSettings {
    QString windowName;
    QVariantList searchedLocations;  // dictionaries only
    std::optional<QVariantMap> strategyBasketCriteria;
    bool isSameSearch = true;
    bool isSizeCompared = true;  // documents that do not say are read as if sizes were compared
    int comparedContent = 3;     // and as if both forks' bytes were compared
    bool isLookAlike = false;
    bool excludeFolder = false;
    bool isSearchSong = false;
    bool isSearchExif = false;
    int16_t currSorvaneLabel = 0;
    bool isiPhoto = false;
    bool isAperture = false;
    bool isMasterImages = false;
    bool isMail = false;
    bool isiTunes = false;
    bool isiPod = false;
};

struct BasketsSettings {
    uint32_t itemsCheckedCount = 0;
    QString descr;       // the all-items basket's criteria text
    QVariant descrInfo;  // its paragraph information, as stored (a list or nothing)
    QVariantList basketsInfo;  // basket records; each is checked by the basket column's reader
    bool theAreManualBaskets = false;
};

struct SavedResult {
    std::vector<FoundItemEntry> items;
    int rejectedEntries = 0;  // entries of the wrong form: counted with the items not found
    BasketsSettings baskets;
    WindowSettings window;
};

// ---- writing ----
QVariantMap entryToMap(const FoundItemEntry& entry);
QVariantMap windowSettingsToMap(const WindowSettings& settings);
QVariantMap basketsSettingsToMap(const BasketsSettings& settings);
QVariantMap rootDictionary(QVariantList foundItems, const QVariantMap& basketsSettings, const QVariantMap& windowSettings);
// The document's bytes (XML property list); empty with *error on failure.
QByteArray documentData(const QVariantMap& root, QString* error = nullptr);
// The same document written entry by entry, without a tree of values for the found items: what a save
// of a large result uses. stop is asked between entries; empty when stopped or on failure.
QByteArray documentData(const std::vector<FoundItemEntry>& entries, const QVariantMap& basketsSettings,
                        const QVariantMap& windowSettings, const std::atomic<bool>* stop, QString* error = nullptr);

// ---- reading ----
// A document holding more found items than this is refused: no search result comes near it, and the
// reading stays bounded in time and memory.
inline constexpr qint64 kMostFoundItems = 1000000;

// nullopt (with a message) for data that is no property list, or whose root is not a dictionary with
// a "foundItems" array, or one of more than kMostFoundItems entries. Entries of the wrong form are
// counted and left out; settings of the wrong type read as their defaults.
std::optional<SavedResult> readSavedResult(const QByteArray& data, QString* error = nullptr);
// The same reading, each entry handed to takeEntry as soon as it is read instead of being kept in
// the answer's items (which stays empty); takeEntry answers false to stop the reading (the answer is
// then nullopt with an empty message).
using EntryTaker = std::function<bool(FoundItemEntry&&)>;
std::optional<SavedResult> readSavedResult(const QByteArray& data, const EntryTaker& takeEntry,
                                           QString* error = nullptr);
// The same reading from the document at path, read a piece at a time as its entries are handed out:
// no more than maxBytes of it are ever read (counted as they are read), a document that is no property
// list is refused on its first piece, and memory holds the entry being read, not the document. Only a
// regular file is read.
std::optional<SavedResult> readSavedResultFile(const QString& path, qint64 maxBytes, const EntryTaker& takeEntry,
                                               QString* error = nullptr);
std::optional<FoundItemEntry> entryFromMap(const QVariantMap& map);
WindowSettings windowSettingsFromMap(const QVariantMap& map);
BasketsSettings basketsSettingsFromMap(const QVariantMap& map);

// Typed reads of one value of a dictionary: nullopt when absent or of another type.
std::optional<bool> boolValue(const QVariantMap& map, const QString& key);
std::optional<QString> stringValue(const QVariantMap& map, const QString& key);
std::optional<QByteArray> dataValue(const QVariantMap& map, const QString& key);
std::optional<QVariantMap> mapValue(const QVariantMap& map, const QString& key);
std::optional<QVariantList> listValue(const QVariantMap& map, const QString& key);

}  // namespace saved_result
