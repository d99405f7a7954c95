// The Aperture library as a source of a search: master images or versions, of all projects or of the
// chosen ones, resolved by two workers and handed to the engine through a small shared queue.
#include "engine/search/QVSVSearchController.h"

#include "core/files/QVFileReferences.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/walk/EngineThread.h"
#include "platform/catalog.h"
#include "platform/mainthread.h"
#include "platform/plist.h"
#include "platform/system.h"
#include "platform/trash.h"

#include <QDir>
#include <QFileInfo>

#include <new>

namespace {

// Keys of a worker's order.
const QString kArrayKey = QStringLiteral("array");
const QString kLabelKey = QStringLiteral("tLabel");
const QString kIsMasterImagesKey = QStringLiteral("isMasterImages");
const QString kIsAllProjectsKey = QStringLiteral("isAllProjects");
const QString kProjectsPathsKey = QStringLiteral("prPaths");
const QString kKeyListKey = QStringLiteral("keyList");
// Keys of a chosen project and of the volume-name cache.
const QString kProjectPathKey = QStringLiteral("path");
const QString kCacheNameKey = QStringLiteral("name");
const QString kCacheCheckedKey = QStringLiteral("alreadyChecked");
// The files of an older library's master folder.
const QString kMasterFileExtension = QStringLiteral("apfile");
const QString kVersionFileExtension = QStringLiteral("apversion");
const QString kFileAliasDataKey = QStringLiteral("fileAliasData");
const QString kMasterNameKey = QStringLiteral("name");
const QString kVersionUuidKey = QStringLiteral("uuid");
// The alias record of a master begins after this header.
constexpr int kAliasDataOffset = 120;
const QString kTrashComponent = QStringLiteral(".Trash");
// Questions and log lines.
const QString kInTrashQuestion = QStringLiteral("Aperture_items_InTrash");
const QString kInTrashMessage = QStringLiteral("Aperture_items_InTrash_Mess");
const QString kOfflineQuestion = QStringLiteral("Aperture_items_Offline");
const QString kGatheringApertureKey = QStringLiteral("gathering_Aperture");
const QString kScanningKey = QStringLiteral("scanning");
const QString kThirdNotFoundLog = QStringLiteral("doProcessAperture 3 - item at path %1 received the third fnfErr error");
const QString kAliasErrorLog = QStringLiteral("Aperture FSResolveAliasWithMountFlags error: %1");

// From this version on, masters come from the SQL database; below it, they are found through the
// files of their folder.
constexpr int32_t kLibraryWithDatabase = 300;
constexpr quint32 kNodeIdField = pl::kFSCatInfoNodeID;

QString joinedPath(const QString& folder, const QString& path)
{
    if (path.startsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('/')))
        return folder + path;
    return folder + QLatin1Char('/') + path;
}

// Catalog node identifiers of the engine's trees are 32-bit.
struct NodeId {
    uint64_t volume = 0;
    uint64_t node = 0;
};

NodeId nodeIdOf(const pl::FSRef& ref, int* status)
{
    pl::CatalogInfo info;
    *status = pl::getCatalogInfo(ref, kNodeIdField | pl::kFSCatInfoVolume, &info);
    return {uint64_t(info.volume), uint64_t(info.nodeID)};
}

// The plain text test also catches folders such as ".Trashes"; only after it is the system asked
// for the item's trash folder. The slash added to that folder keeps a sibling out: with "/x/Bin",
// "/x/Binary/a.jpg" does not match.
bool isInTrash(const QString& nativePath)
{
    if (nativePath.contains(kTrashComponent, Qt::CaseInsensitive))
        return true;
    pl::TrashFolder trash;
    return pl::trashFolderForItem(nativePath, false, &trash) == pl::kNoErr && !trash.path.isEmpty()
           && nativePath.startsWith(trash.path + QLatin1Char('/'));
}

}  // namespace

// A negative apertureVersion means not known yet. processApertureLocation calls this before it
// starts the workers, which then read the field directly.
int32_t QVSVSearchController::currentApertureVersion()
{
    if (apertureVersion < 0)
        apertureVersion = QVApertureSupport::sharedControl().apertureVersionWithPath(QString());
    return apertureVersion;
}

void QVSVSearchController::processApertureLocation(const QString& path, int16_t sorvaneLabel, bool masterImage,
                                                   bool allProjects, const QVariantList& projectsPaths,
                                                   const QVariantList& keyList)
{
    QVApertureSupport& reader = QVApertureSupport::sharedControl();
    QVariantList records;
    const int32_t version = currentApertureVersion();
    // Versions, and the masters of an older library, are read through path; the masters of a newer
    // one come from the database. The two kinds of record use different keys, which
    // doProcessAperture picks by the same condition, so the two tests must change together.
    if (!masterImage || version < kLibraryWithDatabase) {
        records = reader.apertureDataWithPath(path);
    } else {
        setMainInfoName(kGatheringApertureKey);
        records = reader.arrayDataFromSQLDatabase();
        setMainInfoName(kScanningKey);
    }
    if (records.isEmpty())
        return;
    // A library of a single record is searched too: that record goes to one worker.
    const qsizetype half = records.size() / 2;
    // half rounds down and the second list gets the rest: 5 records give 2 and 3, while 1 record
    // gives half 0 and an empty second list, for which no worker is started.
    const QVariantList first = half == 0 ? records : records.mid(0, half);
    const QVariantList second = half == 0 ? QVariantList() : records.mid(half);

    errorAlreadyAsked = false;
    freeUnusedFSCArray();
    // Has to exist before the first worker starts: processApertureRefs returns at once without it,
    // and the workers lock it without a test.
    apertureLock = std::make_unique<std::recursive_mutex>();
    processApertureLocations(first, second, sorvaneLabel, masterImage, allProjects, projectsPaths, keyList);
}

// Counts the workers in, waits for the count to fall to zero, joins them, deals with cells still
// queued and drops the lock last.
void QVSVSearchController::processApertureLocations(const QVariantList& firstArray, const QVariantList& secondArray,
                                                    int16_t sorvaneLabel, bool masterImage, bool allProjects,
                                                    const QVariantList& projectsPaths, const QVariantList& keyList)
{
    auto workOrder = [&](const QVariantList& records) {
        QVariantMap order{{kArrayKey, records},
                          {kLabelKey, int(sorvaneLabel)},
                          {kIsMasterImagesKey, masterImage},
                          {kIsAllProjectsKey, allProjects}};
        if (!allProjects)
            order.insert(kProjectsPathsKey, projectsPaths);
        if (!keyList.isEmpty())
            order.insert(kKeyListKey, keyList);
        return order;
    };
    pthread_t workers[2]{};
    bool started[2]{false, false};
    const QVariantList* halves[2]{&firstArray, &secondArray};
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && secondArray.isEmpty())
            break;
        const QVariantMap order = workOrder(*halves[i]);
        {
            // Counted before the thread starts, or the wait below could see zero before the worker
            // had begun. A failed start is taken back, since that worker can't count itself out
            // and the wait would not end.
            std::lock_guard<std::recursive_mutex> lock(*apertureLock);
            ++apertureIsWorking;
        }
        started[i] = engine_walk::startEngineThread(kThreadStackSize, [this, order] { doProcessAperture(order); },
                                                    &workers[i]);
        if (!started[i]) {
            std::lock_guard<std::recursive_mutex> lock(*apertureLock);
            --apertureIsWorking;
        }
    }

    const bool excluding = criteria.excludeApertureItems;
    // With excluding set, files go to the tree of excluded references and no items are queued, so
    // waitForWorkers leaves out the second pass.
    waitForWorkers([this] { return apertureIsWorking.load() > 0; }, excluding);
    // A worker lowers the count while it still holds apertureLock, so zero does not mean that it
    // has let go; without the join, the reset below could destroy a locked mutex. A pthread_t
    // whose start failed names no thread and is passed over.
    for (int i = 0; i < 2; ++i) {
        if (started[i])
            pthread_join(workers[i], nullptr);
    }

    if (fsCArray) {
        if (searchIsStopped())
            freeUnusedFSCArray();
        else
            processApertureRefs();
    }
    // Items from the drain just above came after the last pass inside waitForWorkers, so they need
    // one more.
    if (!excluding)
        secondTestProcess();
    apertureLock.reset();
}

// Body of one worker: each record is tested against the chosen projects, resolved to a file
// reference and queued, and the worker then drains the queue itself. The loop is left by break,
// not return, so that the count at the end is still lowered.
void QVSVSearchController::doProcessAperture(const QVariantMap& workOrder)
{
    const int32_t version = apertureVersion;
    const bool masters = workOrder.value(kIsMasterImagesKey).toBool();
    const bool allProjects = workOrder.value(kIsAllProjectsKey).toBool();
    const QVariantList projects = workOrder.value(kProjectsPathsKey).toList();
    const QVariantList keyList =
        version >= kLibraryWithDatabase && !masters ? workOrder.value(kKeyListKey).toList() : QVariantList();
    const int32_t label = workOrder.value(kLabelKey).toInt();
    const bool fromDataFile = version < kLibraryWithDatabase || !masters;
    const QString& pathKey = fromDataFile ? QVApertureSupport::kDataImagePathKey : QVApertureSupport::kImagePathKey;
    const QString& idKey = fromDataFile ? QVApertureSupport::kTrackIdKey : QVApertureSupport::kUuidKey;

    QVFileReferences files;
    QVariantMap volumes;
    QString mastersFolder;
    bool mastersFolderAsked = false;

    for (const QVariant& value : workOrder.value(kArrayKey).toList()) {
        const QVariantMap record = value.toMap();
        const QString path = record.value(pathKey).toString();
        QString identifier = record.value(idKey).toString();
        if (searchIsStopped())
            break;
        if (path.isEmpty())
            continue;

        // Added to the label below: with label 2 and a match on the third chosen project (index
        // 2), the cell gets 4. For all projects it stays 0.
        int32_t projectIndex = 0;
        if (!allProjects) {
            const bool chosen =
                fromDataFile ? isPathInChosenProjects(path, &projectIndex, projects, keyList)
                             : isProjectUuid(record.value(QVApertureSupport::kProjectUuidKey).toString(),
                                             &projectIndex, projects);
            if (!chosen)
                continue;
        }

        pl::FSRef ref;
        qint32 status = pl::kFileNotFoundErr;
        // Up to three tries, the later ones overwriting ref and status: the path as it stands; for
        // a master that was not found, the path under the name of its volume; and, if an error of
        // whatever kind remains, the path inside the masters folder.
        if (!masters || version >= kLibraryWithDatabase) {
            ref = files.fsRefFromPath(path, &status);
            if (status == pl::kFileNotFoundErr && masters) {
                const QString volume =
                    volumeNameWithVolumeUuid(record.value(QVApertureSupport::kFileVolumeUuidKey).toString(), &volumes);
                if (!volume.isEmpty())
                    ref = files.fsRefFromPath(joinedPath(volume, path), &status);
            }
            if (status != pl::kNoErr) {
                if (!mastersFolderAsked) {
                    mastersFolder = QVApertureSupport::sharedControl().apertureMasterFolderPath();
                    mastersFolderAsked = true;
                }
                if (!mastersFolder.isEmpty())
                    ref = files.fsRefFromPath(joinedPath(mastersFolder, path), &status);
            }
        } else {
            status = masterImagePath(path, &identifier, &ref);
        }
        // Other errors get no line here, among them the one for a master folder already taken in
        // this search.
        if (status == pl::kFileNotFoundErr)
            pl::systemLog(kThirdNotFoundLog.arg(path));
        if (status != pl::kNoErr || !ref.valid)
            continue;

        auto* cell = new (std::nothrow) FSRefArrayCStyle;
        if (!cell)
            break;
        cell->ref = ref;
        cell->label = label + projectIndex;
        cell->imageInfo = identifier;
        {
            std::lock_guard<std::recursive_mutex> lock(*apertureLock);
            cell->next = fsCArray;
            fsCArray = cell;
        }
        processApertureRefs();
    }

    // waitForWorkers ends on this count, so work for the run has to come before it.
    std::lock_guard<std::recursive_mutex> lock(*apertureLock);
    --apertureIsWorking;
}

// Pops one cell at a time under the lock, copies and deletes it, and handles the file with the
// lock released, so that the two workers can go on side by side. One worker may finish a cell the
// other has queued.
void QVSVSearchController::processApertureRefs()
{
    if (!apertureLock || searchIsStopped())
        return;
    const bool excluding = criteria.excludeApertureItems;
    std::unique_lock<std::recursive_mutex> lock(*apertureLock);
    while (fsCArray) {
        FSRefArrayCStyle* cell = fsCArray;
        fsCArray = cell->next;
        const pl::FSRef ref = cell->ref;
        const int16_t label = int16_t(cell->label);
        const QString identifier = cell->imageInfo;
        delete cell;
        lock.unlock();
        if (searchIsStopped())
            return;
        // apertureLock is passed because both workers insert into one tree. A record label of -2
        // means that the source label counts.
        if (excluding) {
            processLibraryRecordRef(ref, 0, -2, true, apertureLock.get());
        } else {
            int status = pl::kNoErr;
            // idAlreadyExist tests and records the pair in one step, so when both workers hold the
            // same file, one of them gets 0. A file whose catalog data can't be read makes no
            // item.
            const NodeId nodeId = nodeIdOf(ref, &status);
            // Several versions of one master name the same file: it becomes one item.
            if (status == pl::kNoErr && idAlreadyExist(nodeId.node, nodeId.volume) == 0) {
                SearchItemInfo info;
                setApertureImagesInfo(identifier, &info);
                // Takes over the AppSuppInfo and deletes it on the paths that make no item. False
                // comes back only for a stopped search, and the lock is already released at this
                // return.
                if (!processLibraryRecordRef(ref, label, -2, false, nullptr, nullptr, info.appSuppInfo()))
                    return;
            }
        }
        lock.lock();
    }
}

// The index of the first match becomes the label offset; without a match increaseLabel is left
// alone.
bool QVSVSearchController::isProjectUuid(const QString& projectUuid, int32_t* increaseLabel,
                                         const QVariantList& inProjects) const
{
    for (qsizetype i = 0; i < inProjects.size(); ++i) {
        if (inProjects.at(i).toMap().value(QVApertureSupport::kProjectUuidKey).toString() == projectUuid) {
            *increaseLabel = int32_t(i);
            return true;
        }
    }
    return false;
}

// The first matching project wins. A newer library compares the name of the folder that holds the
// image, "K7" for "/L/K7/a.jpg", with the keys of each project; an older one looks for the
// project's path within the image path.
bool QVSVSearchController::isPathInChosenProjects(const QString& imagePath, int32_t* increaseLabel,
                                                  const QVariantList& projectsPaths, const QVariantList& keyList) const
{
    const bool byKeys = apertureVersion >= kLibraryWithDatabase;
    const QString folderName = QFileInfo(QFileInfo(imagePath).path()).fileName();
    for (qsizetype i = 0; i < projectsPaths.size(); ++i) {
        bool match = false;
        if (byKeys) {
            // Entry i of keyList holds the keys of project i; a project past its end matches
            // nothing.
            if (i < keyList.size()) {
                for (const QVariant& key : keyList.at(i).toList()) {
                    if (key.toString() == folderName) {
                        match = true;
                        break;
                    }
                }
            }
        } else {
            const QString projectPath = projectsPaths.at(i).toMap().value(kProjectPathKey).toString();
            // An empty string is contained in every string, so without the first test a project
            // with no path would claim each image.
            match = !projectPath.isEmpty() && imagePath.contains(projectPath, Qt::CaseInsensitive);
        }
        if (match) {
            *increaseLabel = int32_t(i);
            return true;
        }
    }
    return false;
}

// Finds the master of an image in an older library through the plist files in the folder two
// levels up. imageFSRef counts only when kNoErr is returned.
int32_t QVSVSearchController::masterImagePath(const QString& imagePath, QString* imageId, pl::FSRef* imageFSRef)
{
    int32_t status = pl::kFileNotFoundErr;
    QString folder = imagePath;
    // "/L/M/T/a.jpg" becomes "/L/M/T", then "/L/M"; "/T/a.jpg" runs out of folders and is reported
    // as not found.
    for (int i = 0; i < 2; ++i) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash <= 0 ? QString() : folder.left(slash);
    }
    if (folder.isEmpty())
        return status;
    QVFileReferences files;
    qint32 found = 0;
    const pl::FSRef folderRef = files.fsRefFromPath(folder, &found);
    if (found != pl::kNoErr)
        return found;
    int catalogStatus = pl::kNoErr;
    const NodeId folderId = nodeIdOf(folderRef, &catalogStatus);
    if (catalogStatus == pl::kNoErr) {
        // A master folder already taken in this search (another version of the same master).
        status = idAlreadyExist(folderId.node, folderId.volume);
        // The folder is recorded before its files are read, so further versions from it stop here
        // even when the first one failed to resolve.
        if (status != pl::kNoErr)
            return status;
    }

    QString masterFile;
    QString versionFile;
    const QStringList names = QDir(folderRef.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (searchIsStopped())
            break;
        const QString extension = QFileInfo(name).suffix();
        if (extension == kMasterFileExtension)
            masterFile = name;
        else if (extension == kVersionFileExtension)
            versionFile = name;
        if (!masterFile.isEmpty() && !versionFile.isEmpty())
            break;
    }

    const auto master =
        masterFile.isEmpty() ? std::nullopt : pl::readPlistFile(joinedPath(folderRef.path(), masterFile));
    // A missing master file, an unreadable one and one that is not a dictionary all end as not
    // found.
    if (!master || master->typeId() != QMetaType::QVariantMap) {
        status = pl::kFileNotFoundErr;
    } else {
        const QVariantMap info = master->toMap();
        if (info.contains(kFileAliasDataKey)) {
            *imageFSRef = fsRefFromData(info.value(kFileAliasDataKey).toByteArray(), &status);
        } else {
            const QString name = info.value(kMasterNameKey).toString();
            // A master's name is one name inside its folder.
            if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".."))
                status = pl::kFileNotFoundErr;
            else
                *imageFSRef = files.fsRefFromPath(joinedPath(folderRef.path(), name), &status);
        }
    }
    // The caller's identifier stays as it is unless the version file gives a non-empty uuid.
    if (status == pl::kNoErr && !versionFile.isEmpty()) {
        const auto version = pl::readPlistFile(joinedPath(folderRef.path(), versionFile));
        if (version && version->typeId() == QMetaType::QVariantMap) {
            const QString uuid = version->toMap().value(kVersionUuidKey).toString();
            if (!uuid.isEmpty())
                *imageId = uuid;
        }
    }
    return status;
}

// Resolves the alias record behind the header: 500 bytes of data leave a record of 380. The
// returned reference can be filled although osError reports a failure, as for a master in the
// Trash, so callers must go by the status.
pl::FSRef QVSVSearchController::fsRefFromData(const QByteArray& aliasData, int32_t* osError)
{
    namespace k = library_question_keys;
    auto ask = [this](const QVariantMap& question) {
        pl::performOnMainThreadAndWait([this, question] { askToContinueWithDictionary(question); });
    };
    // The lock covers the flag alone and is released on return: held during the question, it would
    // block the other worker until the user answers.
    auto firstToAsk = [this](bool& asked) {
        std::unique_lock<std::recursive_mutex> lock;
        if (apertureLock)
            lock = std::unique_lock<std::recursive_mutex>(*apertureLock);
        if (asked)
            return false;
        asked = true;  // before asking, so that the other worker does not ask too
        return true;
    };

    // Data of 120 bytes or less does not reach the resolver and keeps this error, which is logged
    // and returned.
    int status = pl::kParamErr;
    pl::FSRef ref;
    if (aliasData.size() > kAliasDataOffset)
        ref = pl::resolveAliasRecord(aliasData.mid(kAliasDataOffset), &status);
    bool inTrash = false;
    if (status == pl::kNoErr) {
        pl::CatalogInfo info;
        status = pl::getCatalogInfo(ref, pl::kFSCatInfoVolume, &info);
        if (status == pl::kNoErr && isInTrash(ref.path())) {
            if (firstToAsk(isInTrashErrorAlreadyAsked))
                ask({{k::string, kInTrashQuestion}, {k::message, kInTrashMessage}});
            inTrash = true;
            // Turns a resolved file into a failure, so that the caller skips it.
            status = pl::kNoSuchVolumeErr;
        }
    }
    // A master in the Trash was asked about already; the offline question is for disks not connected.
    if (status == pl::kNoSuchVolumeErr && !inTrash) {
        if (firstToAsk(errorAlreadyAsked))
            ask({{k::string, kOfflineQuestion}});
    } else if (status != pl::kNoErr && status != pl::kNoSuchVolumeErr) {
        pl::systemLog(kAliasErrorLog.arg(status));
    }
    if (osError)
        *osError = status;
    return ref;
}

// A name once found is kept in the caller's map. Each worker has its own map, so no lock is
// needed. An empty result makes doProcessAperture pass over the try with the volume.
QString QVSVSearchController::volumeNameWithVolumeUuid(const QString& volumeUuid, QVariantMap* volumes) const
{
    if (volumeUuid.isEmpty())
        return QStringLiteral("");
    const QVariantMap entry = volumes->value(volumeUuid).toMap();
    if (entry.contains(kCacheNameKey))
        return entry.value(kCacheNameKey).toString();
    const QString name = QVApertureSupport::sharedControl().volumeNameWithVolumeUUID(volumeUuid);
    if (!name.isEmpty()) {
        volumes->insert(volumeUuid, QVariantMap{{kCacheNameKey, name}});
        return name;
    }
    volumes->insert(volumeUuid, QVariantMap{{kCacheCheckedKey, true}});
    return QStringLiteral("");
}

void QVSVSearchController::setApertureImagesInfo(const QString& identifier, SearchItemInfo* item) const
{
    if (!item)
        return;
    // The pointer is cleared along with the delete, so that the early returns below leave none to
    // freed memory. A null identifier ends there; an empty one that is not null is still stored.
    delete item->appSuppInfo();
    item->setAppSuppInfo(nullptr);
    if (identifier.isNull())
        return;
    auto* info = new (std::nothrow) AppSuppInfo;
    if (!info)
        return;
    info->isAperture = 1;
    info->info = identifier;
    item->setAppSuppInfo(info);
}
