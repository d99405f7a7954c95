// The special searches: empty and nested-empty folders, temporary items, orphan files and unused
// preference files, and the search for empty folders after a move to the Trash.
#include "engine/walk/CleanupSearches.h"
#include "platform/paths.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFilesUtilities.h"
#include "engine/search/QVSVSearchController.h"
#include "engine/tests/QVSVComparisonName.h"
#include "engine/tests/QVSVItemProcessing.h"
#include "engine/walk/EngineThread.h"
#include "engine/walk/InstalledApplications.h"
#include "platform/folders.h"
#include "platform/launchservices.h"
#include "platform/mainthread.h"
#include "platform/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <sys/stat.h>

namespace {

// Node flags and Finder information: all the empty-folder test reads.
constexpr quint32 kEmptinessFields = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoFinderInfo;
// What the walk reads for an item.
constexpr quint32 kItemFields = pl::kFSCatInfoNodeFlags | pl::kFSCatInfoNodeID | pl::kFSCatInfoVolume
                                | pl::kFSCatInfoCreateDate | pl::kFSCatInfoContentMod | pl::kFSCatInfoAttrMod | pl::kFSCatInfoPermissions
                                | pl::kFSCatInfoFinderInfo | pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes;
constexpr int16_t kLabelAfterTrashing = -1;
const QString kCustomIconMarker = QStringLiteral("icon");
const QString kPreferencesSubfolder = QStringLiteral("/Library/Preferences");
const QString kPreferenceExtension = QStringLiteral("plist");
const QString kBundleIdentifierKey = QStringLiteral("CFBundleIdentifier");
const QString kDesktopSuffix = QStringLiteral(".desktop");
constexpr uint32_t kUnknownCreator = 0x3F3F3F3F;  // '????'
constexpr qsizetype kMimeContentBytes = 4096;

QString parentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path == QLatin1String("/"))
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString cleanNative(const QString& path)
{
    return QDir::cleanPath(path);
}

}  // namespace

// ---- the desktop's applications ----

int ApplicationLookup::applicationForItem(const QString& nativePath)
{
    // By the name's bytes and the content, so that a name that is not UTF-8 is typed like its twin.
    const QByteArray bytes = pl::encodeNativePath(nativePath);
    const qsizetype slash = bytes.lastIndexOf('/');
    const QMimeDatabase database;
    const QString mimeType =
        database.mimeTypeForFileNameAndData(pl::decodeNativePath(bytes.mid(slash + 1)),
                                            file_content::headOfRegularFile(bytes, kMimeContentBytes))
            .name();
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto known = opensMimeType.constFind(mimeType);
        if (known != opensMimeType.constEnd())
            return *known ? kNoErr : kLSApplicationNotFoundErr;
    }
    const bool opens = pl::defaultApplicationForMimeType(mimeType).has_value();
    std::lock_guard<std::mutex> guard(lock);
    opensMimeType.insert(mimeType, opens);
    return opens ? kNoErr : kLSApplicationNotFoundErr;
}

QString ApplicationLookup::bundleIdentifierOfApplication(const SearchItemInfo& application)
{
    const QString path = application.ref.path();
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto known = bundleIdentifiers.constFind(path);
        if (known != bundleIdentifiers.constEnd())
            return *known;
    }
    QString identifier;
    if (path.endsWith(kDesktopSuffix)) {
        identifier = QFileInfo(path).fileName().chopped(kDesktopSuffix.size());
    } else if (const auto info = pl::applicationInfoDictionary(path)) {
        identifier = info->value(kBundleIdentifierKey).toString();
    }
    std::lock_guard<std::mutex> guard(lock);
    bundleIdentifiers.insert(path, identifier);
    return identifier;
}

int ApplicationLookup::findApplicationForInfo(uint32_t creator, const QString& bundleIdentifier,
                                              const std::vector<SearchItemInfo*>& applications)
{
    if (bundleIdentifier.isEmpty())
        return kLSApplicationNotFoundErr;
    const bool anyCreator = creator == 0 || creator == kUnknownCreator;
    for (const SearchItemInfo* application : applications) {
        if (!anyCreator && application->fInfo().fileCreator != creator)
            continue;
        if (bundleIdentifierOfApplication(*application).compare(bundleIdentifier, Qt::CaseInsensitive) == 0)
            return kNoErr;
    }
    if (!anyCreator)
        return kLSApplicationNotFoundErr;
    std::lock_guard<std::mutex> guard(lock);
    if (!desktopEntriesRead) {
        for (const pl::DesktopApplication& entry : pl::desktopApplications()) {
            QString id = entry.id;
            if (id.endsWith(kDesktopSuffix))
                id.chop(kDesktopSuffix.size());
            desktopEntryIds.insert(id.toLower());
        }
        desktopEntriesRead = true;
    }
    return desktopEntryIds.contains(bundleIdentifier.toLower()) ? kNoErr : kLSApplicationNotFoundErr;
}

QString temporaryItemsFolder(dev_t volume)
{
    const QString folder = QDir::tempPath();
    struct stat st {};
    if (::stat(pl::encodeNativePath(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != volume)
        return QString();
    return folder;
}

QString userPreferencesFolder()
{
    return pl::macHomeFolder() + kPreferencesSubfolder;
}

// ---- empty folders ----

void QVSVSearchController::addSearchRoot(const QString& nativePath)
{
    std::lock_guard<std::mutex> guard(rootsLock);
    const QString clean = cleanNative(nativePath);
    if (!searchRoots.contains(clean))
        searchRoots.append(clean);
}

bool QVSVSearchController::isSearchRoot(const QString& nativePath) const
{
    std::lock_guard<std::mutex> guard(rootsLock);
    return searchRoots.contains(cleanNative(nativePath));
}

bool QVSVSearchController::checkForEmptyFolder(const pl::FSRef& ref)
{
    pl::DirectoryReader reader;
    if (!ref.valid || reader.open(ref.nativePath) != pl::kNoErr)
        return false;
    return folderReaderIsEmpty(reader);
}

bool QVSVSearchController::folderReaderIsEmpty(pl::DirectoryReader& reader)
{
    std::vector<pl::DirectoryReader::Entry> batch;
    batch.reserve(kBatchSize);
    for (;;) {
        const int status = reader.readBulk(kBatchSize, kEmptinessFields, &batch);
        if (status != pl::kNoErr && status != pl::kNoMoreItemsErr)
            return false;
        for (const auto& entry : batch) {
            if (entry.info.isDirectory()) {
                if (!criteria.isNestedEmptied)
                    return false;
                pl::DirectoryReader sub;
                if (sub.openAt(reader, entry.name) != pl::kNoErr || !folderReaderIsEmpty(sub))
                    return false;
                continue;
            }
            if (!entry.name.isEmpty() && entry.name.at(0) == '.')
                continue;
            const bool customIcon = (entry.info.finderInfo.finderFlags & pl::kIsInvisible)
                                    && pl::decodeNativePath(entry.name).contains(kCustomIconMarker, Qt::CaseInsensitive);
            if (customIcon && !criteria.isExcludeEFCustIcon)
                continue;
            return false;
        }
        if (status == pl::kNoMoreItemsErr)
            return true;
    }
}

bool QVSVSearchController::startCheckForEmptyFolder(SearchItemInfo* item)
{
    const bool empty = checkForEmptyFolder(item->ref);
    if (!criteria.isNestedEmptied || !empty)
        return empty;
    // The climb ends at the searched location: a folder outside what the user chose is never reported.
    QString current = item->ref.path();
    QString topmost;
    while (!isSearchRoot(current)) {
        const QString parent = parentFolder(current);
        if (parent.isEmpty())
            break;
        int status = 0;
        const pl::FSRef parentRef = pl::makeFSRef(parent, &status);
        if (status != pl::kNoErr || !checkForEmptyFolder(parentRef))
            break;
        topmost = parent;
        current = parent;
    }
    if (topmost.isEmpty())
        return true;
    // The ancestor keeps the label of the location the record was met in.
    const int16_t label = item->label;
    releaseUnusedMemoryItem(item);
    pl::CatalogInfo info;
    int status = 0;
    const pl::FSRef ref = pl::makeFSRef(topmost, &status);
    if (status != pl::kNoErr || pl::getCatalogInfo(ref, kItemFields, &info) != pl::kNoErr)
        return false;
    *item = SearchItemInfo();
    item->ref = ref;
    if (!setCurrVariables(item, info, label))
        return false;
    item->originalName = QFileInfo(topmost).fileName();
    return true;
}

void QVSVSearchController::freeUnusedFoldersTreeNodes(TreeToCheck* root)
{
    // Left subtree, right subtree, then the node; without recursion, since a tree of names met in
    // walk order can be as deep as it has nodes.
    std::vector<std::pair<TreeToCheck*, bool>> stack;
    if (root)
        stack.emplace_back(root, false);
    while (!stack.empty()) {
        auto [node, childrenDone] = stack.back();
        stack.pop_back();
        if (childrenDone) {
            node->left = node->right = nullptr;
            processFoundItem(node);
            continue;
        }
        stack.emplace_back(node, true);
        if (node->right)
            stack.emplace_back(node->right, false);
        if (node->left)
            stack.emplace_back(node->left, false);
    }
}

void QVSVSearchController::doCheckEmptyFoldersAfterTrashed()
{
    isSearchSynchronize = false;
    if (delegate && !locsArray.isEmpty()) {
        const QVariantMap first = locsArray.first().toMap();
        const QVariantMap shown{{location_keys::name, first.value(location_keys::name)},
                                {location_keys::path, first.value(location_keys::path)},
                                {location_keys::isDisk, first.value(location_keys::isDisk).toBool()},
                                {location_keys::isSmartFolder, first.value(location_keys::isSmartFolder).toBool()}};
        pl::performOnMainThread(QVSVSearchDelegate::guarded(delegate, [shown](QVSVSearchDelegate* d) { d->setLocationName(shown); }));
    }
    for (const QVariant& value : locsArray) {
        if (searchIsStopped())
            break;
        const QString native = pl::nativePathFromVolumesPath(value.toMap().value(location_keys::path).toString());
        int status = pl::kFileNotFoundErr;
        const pl::FSRef ref = native.isEmpty() ? pl::FSRef() : pl::makeFSRef(native, &status);
        pl::CatalogInfo info;
        if (status != pl::kNoErr || !ref.valid || pl::getCatalogInfo(ref, kItemFields, &info) != pl::kNoErr)
            break;
        addSearchRoot(ref.path());
        SearchItemInfo item;
        item.ref = ref;
        if (setCurrVariables(&item, info, kLabelAfterTrashing)) {
            item.originalName = QFileInfo(ref.path()).fileName();
            processFolderItem(std::move(item));
        }
    }
}

// ---- temporary items ----

int QVSVSearchController::listTemporaryFolder(const pl::FSRef& disk, int16_t sorvaneLabel)
{
    pl::CatalogInfo info;
    const int status = pl::getCatalogInfo(disk, pl::kFSCatInfoVolume, &info);
    if (status != pl::kNoErr)
        return status;
    const QString folder = temporaryItemsFolder(info.volume);
    if (folder.isEmpty())
        return pl::kFileNotFoundErr;
    int refStatus = 0;
    const pl::FSRef ref = pl::makeFSRef(folder, &refStatus);
    if (refStatus != pl::kNoErr)
        return refStatus;
    currTempFolderLabel = sorvaneLabel;
    searchForRef(ref, ExcludedInfo(), sorvaneLabel);
    return pl::kNoErr;
}

// ---- orphan files and unused preference files ----

bool QVSVSearchController::isOrphanItem(SearchItemInfo* item)
{
    if (QVSVItemProcessing::isntRight(item))
        return false;
    // An orphan is a document: programs, libraries and the system's own files are never offered.
    const QByteArray path = item->ref.nativePath.toByteArray();
    if (file_content::liesInSystemFolders(path) || file_content::isProgramOrLibrary(path, item->permissions.mode))
        return false;
    return applicationLookup->applicationForItem(item->ref.path()) == ApplicationLookup::kLSApplicationNotFoundErr;
}

int QVSVSearchController::searchForUnusedPrefs()
{
    {
        std::lock_guard<std::recursive_mutex> lock(progressLock);
        checkedFilesCount = 0;
        itemsFoundCount = 0;
        itemsToCheck = uint32_t(applsForUnusedPrefs.size());
    }
    int status = 0;
    const pl::FSRef ref = pl::makeFSRef(userPreferencesFolder(), &status);
    if (status != pl::kNoErr || !ref.valid)
        return status != pl::kNoErr ? status : pl::kFileNotFoundErr;
    searchForRef(ref, ExcludedInfo(), currLabel());
    return pl::kNoErr;
}

void QVSVSearchController::searchDesktopPreferences()
{
    for (const QString& home : InstalledApplications::preferenceHomes()) {
        pl::DirectoryReader reader;
        if (reader.open(home) != pl::kNoErr)
            continue;  // a home that is missing holds no leftovers
        std::vector<pl::DirectoryReader::Entry> batch;
        for (;;) {
            const int status = reader.readBulk(kBatchSize, kItemFields, &batch);
            for (const pl::DirectoryReader::Entry& entry : batch) {
                if (searchIsStopped())
                    return;
                const QString name = pl::decodeNativePath(entry.name);
                if (InstalledApplications::belongsToDesktop(name))
                    continue;
                int refStatus = pl::kFileNotFoundErr;
                const pl::FSRef ref = pl::makeFSRef(pl::encodeNativePath(home) + '/' + entry.name, &refStatus);
                if (refStatus != pl::kNoErr || !ref.valid)
                    continue;
                SearchItemInfo item;
                item.ref = ref;
                if (!setCurrVariables(&item, entry.info, currLabel()))
                    continue;
                item.originalName = name;
                // Folders too: an application's settings folder is one item here, never walked into.
                performTestOneForItem(std::move(item));
            }
            if (status != pl::kNoErr)
                break;
        }
    }
}

bool QVSVSearchController::isUnusedPreferences(SearchItemInfo* item)
{
    if (QVSVItemProcessing::isntRight(item))
        return false;
    QVSVComparisonName(criteria, fileUtility()).nameForSearch(item->originalName, item);
    const bool inMacPreferences = item->ref.path().startsWith(userPreferencesFolder() + QLatin1Char('/'));
    if (installedApplications && !inMacPreferences) {
        // A file or folder of the desktop's homes: unused when nothing installed names it and it is not
        // in use (changed lately, open in a process).
        return installedApplications->isUnusedEntry(item->ref.nativePath.toByteArray(), item->originalName);
    }
    if (installedApplications && installedApplications->namesEntry(item->name()))
        return false;
    int status = ApplicationLookup::kNoErr;
    for (SearchItemInfo* application : applsForUnusedPrefs) {
        if (item->extension().isEmpty()) {
            if (application->fInfo().fileCreator == item->fInfo().fileCreator)
                return false;
            status = applicationLookup->applicationForItem(item->ref.path());
        } else if (item->extension() == kPreferenceExtension) {
            status = applicationLookup->findApplicationForInfo(application->fInfo().fileCreator, item->name(),
                                                               {application});
        } else {
            status = applicationLookup->applicationForItem(item->ref.path());
        }
        if (status == ApplicationLookup::kNoErr)
            return false;
    }
    return status == ApplicationLookup::kLSApplicationNotFoundErr;
}

void QVSVSearchController::startCheckEmptyFoldersAfterTrashed()
{
    {
        std::lock_guard<std::mutex> guard(walkerLock);
        if (t1Joinable) {
            pthread_join(t1Thread, nullptr);
            t1Joinable = false;
        }
        t1IsWorking = true;
        t1Joinable = engine_walk::startEngineThread(kThreadStackSize, [this] {
            doCheckEmptyFoldersAfterTrashed();
            t1IsWorking = false;
            wakeSearchThread();
        }, &t1Thread);
        if (!t1Joinable)
            t1IsWorking = false;
    }
    if (!t1Joinable)
        doCheckEmptyFoldersAfterTrashed();  // no thread: the folders are looked at here
}
