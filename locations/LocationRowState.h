#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// What one folder, disk or smart-folder row knows, without its views: its paths, its check state, the
// items excluded inside it and its record (`LocationRecord`).
class LocationRowState {
public:
    // Keys of the row input and of `LocationRecord`.
    static inline const QString kPathKey = QStringLiteral("path");
    static inline const QString kNameKey = QStringLiteral("name");
    static inline const QString kIsLockedKey = QStringLiteral("isLocked");
    static inline const QString kTotSizeKey = QStringLiteral("totSize");
    static inline const QString kFreeSizeKey = QStringLiteral("freeSize");
    static inline const QString kIsAppSupportKey = QStringLiteral("isAppSupport");
    static inline const QString kExcludedKey = QStringLiteral("excluded");
    static inline const QString kIsDiskKey = QStringLiteral("isDisk");
    static inline const QString kIsSmartFolderKey = QStringLiteral("isSmartFolder");
    static inline const QString kFilesCountKey = QStringLiteral("filesCount");
    static inline const QString kFoldersCountKey = QStringLiteral("foldersCount");
    static inline const QString kSmartFolderExtension = QStringLiteral("savedSearch");
    // The folder whose presence at the top of a location marks a system volume.
    static inline const QString kSystemFolderName = QStringLiteral("System");
    // Whether the location holds system items, when the row's input was looked up on a worker: a look at
    // a name inside a folder waits for as long as any look into that folder does on a volume that stops
    // answering, so the window's thread takes this answer instead of asking.
    static inline const QString kHasSystemItemsKey = QStringLiteral("hasSystemItems");
    // The system items found inside it by the same look (native paths), which "exclude system items" takes.
    static inline const QString kSystemItemsKey = QStringLiteral("systemItems");
    // A row made from a name alone while its look runs on a worker: no system items until `takeLook`.
    static inline const QString kLookPendingKey = QStringLiteral("lookPending");
    // The record's excluded items were kept only where they exist, by a worker.
    static inline const QString kExcludedCheckedKey = QStringLiteral("excludedChecked");

    // Whether an item (or a link) is at nativePath (off the window's thread).
    static bool itemExists(const QString& nativePath);
    // Looks inside the folder at nativePath (off the window's thread).
    static bool rootHasSystemItems(const QString& nativePath);
    // Adds kHasSystemItemsKey and kSystemItemsKey to a folder, disk or smart-folder record (off the
    // window's thread: every name is looked up inside the location).
    static void lookInto(QVariantMap& record);

    // False (and nothing kept) without a "path". A record that carries neither a look's answer nor
    // kLookPendingKey is looked into here, on the caller's thread.
    bool initWithDict(const QVariantMap& dict);
    // The worker's answer for a row made pending: its system items, and an exclusion asked for meanwhile.
    void takeLook(const QVariantMap& looked);
    bool isLookPending() const { return lookPending_; }

    const QString& path() const { return path_; }            // the stored form
    const QString& falsePath() const { return falsePath_; }  // the native path of the location itself
    const QString& name() const { return name_; }
    bool isDisk() const { return isDisk_; }
    bool isLocked() const { return isLocked_; }
    bool isSmartFolder() const { return isSmartFolder_; }
    quint64 totSize() const { return totSize_; }
    quint64 totFreeSize() const { return totFreeSize_; }

    // The location holds system items that can be excluded.
    bool hasSystemItems() const { return hasSystemItems_; }
    bool excludeSystemItems() const { return excludeSystem_; }

    int checkState() const { return checkState_; }
    // State 0 also forgets every exclusion and the exclude-system-items choice.
    void setLocationCheckValue(int state);

    // The record, or an empty map while the row is not checked.
    QVariantMap locationToSearch() const;
    // A saved record: the row is checked and takes its exclusions (see the restore rules).
    void setLocation(const QVariantMap& record, bool excludeSystem);

    const QStringList& excludedItems() const { return excludedItems_; }
    // The exclude-system-items choice: on adds the system items that exist, off takes them out.
    void addSystemItems(bool add);
    void setExcludeSysItems();
    void excludeItem(const QString& nativeItemPath);
    // Gives back one excluded path, or all of them with an empty path; the exclude-system-items choice
    // goes off. The location itself is never given back.
    void restoreExcluded(const QString& excludedPath);
    void restoreAllExcluded();
    // True when the stored form of a path is the location itself.
    bool isTheLocation(const QString& path) const;

    // The exclusions menu: the paths sorted case-insensitively, invisible ones left out unless shown.
    struct MenuEntry {
        QString path;
        bool isInvisible = false;
        bool enabled = true;
    };
    QList<MenuEntry> exclusionMenuEntries(bool showInvisibles);

    // The system item names of a volume root (empty for a location without them).
    static QStringList invisibleSystemItemNames();
    static QStringList visibleSystemItemNames();

private:
    QString path_;
    QString falsePath_;
    QString name_;
    bool isDisk_ = false;
    bool isLocked_ = false;
    bool isSmartFolder_ = false;
    quint32 filesCount_ = 0;
    quint32 foldersCount_ = 0;
    quint64 totSize_ = 0;
    quint64 totFreeSize_ = 0;
    bool hasSystemItems_ = false;
    QStringList systemItems_;
    bool lookPending_ = false;
    bool excludeSystemWhenLooked_ = false;
    bool excludeSystem_ = false;
    int checkState_ = 0;
    QStringList excludedItems_;
};
