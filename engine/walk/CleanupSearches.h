#pragma once
#include "engine/records/SearchItemInfo.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <mutex>
#include <sys/types.h>
#include <vector>

// What the special searches ask of the desktop in place of the Mac's application lookups: whether any
// application opens a file (by its MIME type and the desktop entries), and whether an application with
// a creator code and a bundle identifier exists. One lookup serves one search; the desktop entries are
// read once per MIME type, since every lookup of the platform reads them all. Safe on every thread.
class ApplicationLookup {
public:
    static constexpr int kNoErr = 0;
    static constexpr int kLSApplicationNotFoundErr = -10814;

    // kNoErr when an application opens the file, kLSApplicationNotFoundErr when none does.
    int applicationForItem(const QString& nativePath);
    // kNoErr when one of the applications has that bundle identifier (case ignored) and, unless the
    // creator is 0 or '????', that creator code; failing that, with no creator, when a desktop entry
    // is named after the identifier. kLSApplicationNotFoundErr otherwise.
    int findApplicationForInfo(uint32_t creator, const QString& bundleIdentifier,
                               const std::vector<SearchItemInfo*>& applications);
    // The bundle identifier of an application item: CFBundleIdentifier of its information dictionary,
    // or a desktop entry's file name without ".desktop"; empty when there is none.
    QString bundleIdentifierOfApplication(const SearchItemInfo& application);

private:
    std::mutex lock;
    QHash<QString, bool> opensMimeType;        // MIME type name -> an application opens it
    QHash<QString, QString> bundleIdentifiers;  // application path -> its identifier
    QSet<QString> desktopEntryIds;              // lower-case ids without ".desktop"
    bool desktopEntriesRead = false;
};

// The temporary-items folder of a volume: the system's temporary folder when it lies on that volume;
// empty when the volume has none (it is never created).
QString temporaryItemsFolder(dev_t volume);

// The folder of the user's preference files.
QString userPreferencesFolder();
