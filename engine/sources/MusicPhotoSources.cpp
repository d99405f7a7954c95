// The iTunes library, the iPod and the iPhoto library as sources of a search.
#include "engine/search/QVSVSearchController.h"

#include "engine/readers/MediaLibraryFiles.h"
#include "engine/readers/QVSNBFilesUtilities.h"
#include "engine/readers/QVSVSongTagController.h"
#include "engine/readers/QViPhotoSupport.h"
#include "engine/tests/QVSVComparisonName.h"
#include "platform/catalog.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/volumes.h"

#include <QFileInfo>

#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const QString kITunesApplicationName = QStringLiteral("iTunes");
const QString kIPhotoApplicationName = QStringLiteral("iPhoto");
const QString kItemsKey = QStringLiteral("items");
const QString kSorvaneLabelKey = QStringLiteral("sorvaneLabel");

// Gives the record's own label, or -2 when it has none. Validity is tested rather than the value,
// so a stored label of 0 is kept apart from a missing one.
int16_t recordLabel(const QVariantMap& record, const QString& key)
{
    const QVariant label = record.value(key);
    return label.isValid() ? int16_t(label.toInt()) : int16_t(-2);
}

// The reference of a file named by a stored path ("/Volumes/<name>/..." or native); invalid when it
// names nothing.
pl::FSRef referenceOfStoredPath(const QString& path)
{
    // An empty path gives a default reference, which callers see as invalid, just like a file that
    // is gone.
    if (path.isEmpty())
        return {};
    if (pl::holdsNul(path)) {
        // The system would read the path only up to the NUL, which names another file.
        pl::systemLog(QStringLiteral("A library names a file by a path holding a NUL character; refused: ")
                      + pl::displayPath(QString(path).replace(QChar(u'\0'), QStringLiteral("\\0"))));
        return {};
    }
    // Stored "/Volumes/..." paths are mapped to native ones before the system is asked for the
    // file.
    return pl::makeFSRef(pl::nativePathFromVolumesPath(path));
}

// A record to be handed on: its file's reference and name, with the library data still to attach.
SearchItemInfo probeFor(const pl::FSRef& ref)
{
    SearchItemInfo probe;
    probe.ref = ref;
    probe.originalName = QFileInfo(ref.path()).fileName();
    return probe;
}

}  // namespace

// Reads one music library: whichDB 1 is the iTunes library, 0 an iPod. Both feed the same
// per-record lambda, which either reports a missing file or hands the file on with its song data.
void QVSVSearchController::processiTunesLocation(const QString& path, char whichDB, int16_t sorvaneLabel,
                                                 const QVariantList& containers)
{
    namespace k = track_keys;
    // Each library has its own exclusion: leaving the iTunes library out never empties an iPod location.
    const bool excluding = whichDB ? criteria.excludeiTunesItems : criteria.excludeiPodItems;
    QVSNBFilesUtilities& reader = QVSNBFilesUtilities::sharedControl();

    // One record at a time; false stops the reading.
    const auto processRecord = [&](const QVariantMap& record) {
        // In the iTunes library, records of another track type than a file are passed over;
        // returning true means "go on with the next one".
        if (whichDB && record.value(k::trackType).toString() != QVSNBFilesUtilities::kFileTrackType)
            return true;
        const QString location = record.value(k::location).toString();
        if (location.isEmpty())
            return true;
        // iTunes stores a file URL as text, while the iPod reader already gives a path.
        const pl::FSRef ref = referenceOfStoredPath(whichDB ? media_library::localPathOfFileURLText(location)
                                                            : location);
        // A stop request ends the whole reading here, not just this record.
        if (searchIsStopped())
            return false;
        if (!ref.valid) {
            // A missing file is reported only when this library is searched; under exclusion there
            // is nothing to report or to leave out.
            if (!excluding) {
                QVariantMap dead = record;
                dead.insert(dead_record_keys::isiTunes, whichDB == 1);
                addMissingRecord(dead, kITunesApplicationName);
            }
        } else if (!criteria.isOnlyDead) {
            // A file that several records name, or that another library named already, is one item.
            if (!excluding && idAlreadyExist(uint64_t(ref.inode), uint64_t(ref.device)) != 0)
                return true;
            // Stays null under exclusion, or when no memory could be had for the song.
            SongInfo* song = nullptr;
            if (!excluding) {
                // The probe is just a carrier: setiTunesSongInfo needs its reference and name and
                // hangs the song on it, and then the song pointer alone is passed on.
                SearchItemInfo probe = probeFor(ref);
                setiTunesSongInfo(record, whichDB, &probe);
                song = probe.songInfo();
            }
            // Takes both the location's label and the record's own one, -2 when the record has
            // none. A false result ends the reading.
            if (!processLibraryRecordRef(ref, sorvaneLabel, recordLabel(record, k::tLabel), excluding, nullptr, song))
                return false;
        }
        // In a search for dead records, files that do exist are counted here too, so progress
        // follows the records read. Records skipped above for their type or empty location are not
        // counted.
        if (criteria.isOnlyDead)
            updatecountsForOnlyDeads();
        return true;
    };

    // The iPod records come as one list, and the containers play no part for them.
    if (whichDB == 0) {
        const QVariantList records = reader.getiPodDataWithPath(path);
        for (const QVariant& value : records) {
            if (!processRecord(value.toMap()))
                return;
        }
        return;
    }
    // The iTunes library is read as a stream: no list of its records is ever made.
    IdsTree* tree = containers.isEmpty() ? nullptr : idListTreeWithArray(containers, &sorvaneLabel);
    reader.forEachiTunesRecord(path, tree, processRecord);
    // The tree must live until the reading has ended, because the reader filters by it.
    freeIDsTreeNodes(tree);
}

// Copies the library's tags into a new SongInfo and attaches it to the item. If the allocation
// fails, the item simply stays without a song.
void QVSVSearchController::setiTunesSongInfo(const QVariantMap& record, char whichDB, SearchItemInfo* info)
{
    namespace k = track_keys;
    auto* song = new (std::nothrow) SongInfo;
    if (!song)
        return;
    QVSVSongTagController* tags = QVSVSongTagController::sharedControl();
    // The defaults come first, so that fields absent from the record keep them.
    tags->initializeSongInfo(song);
    song->songName = record.value(k::name).toString();
    song->artist = record.value(k::artist).toString();
    song->album = record.value(k::album).toString();
    song->genre = record.value(k::genre).toString();
    const QVariant year = record.value(k::year);
    // A year may be stored as text or as a number: "1999" is taken as it is, and 1999 becomes
    // "1999". Without a year the default stays.
    if (year.typeId() == QMetaType::QString)
        song->year = year.toString();
    else if (year.isValid())
        song->year = QString::number(int16_t(year.toLongLong()));
    if (record.contains(k::trackID)) {
        song->trackID = record.value(k::trackID);
        // Kept beside the track id to tell whether the id belongs to the iTunes library or to an
        // iPod.
        song->isiTunesTrackID = whichDB;
    }
    // The file is opened for its duration only when the criteria ask for it. The probe has no
    // Finder data yet, so the file type is read and stored before isAACFile looks at the item.
    if (criteria.isDuration()) {
        pl::FinderInfo finderInfo;
        if (pl::readFinderInfo(info->ref.path(), &finderInfo) == pl::kNoErr) {
            FileInfo fileInfo = info->fInfo();
            fileInfo.fileType = finderInfo.fileType;
            info->setFInfo(fileInfo);
        }
        if (isAACFile(info))
            tags->songDurationWithFSRef(info->ref, song, QVSVComparisonName::pathExtension(info->originalName));
    }
    song->isSyncSong = 1;
    info->setSongInfo(song);
}

// Reads the iPhoto records into one list, splits it between at most two workers and returns when
// both are done.
void QVSVSearchController::processiPhotoLocation(const QString& path, int16_t sorvaneLabel,
                                                 const QVariantList& containers)
{
    const bool excluding = criteria.excludeiPhotoItems;
    iPhotoIsWorking = 0;
    IdsTree* tree = containers.isEmpty() ? nullptr : idListTreeWithArray(containers, &sorvaneLabel);
    const QVariantList records = QViPhotoSupport::sharedControl().iPhotoDataWithPath(path, tree);
    // The records are complete by now, so the tree is no longer needed.
    freeIDsTreeNodes(tree);
    // Returns before the lock and the worker count are set up, so nothing has to be undone.
    if (records.isEmpty())
        return;

    // Two halves on two workers; a library of one image goes whole to one worker, so it is searched too.
    const qsizetype count = records.size();
    // Five records are split into 2 and 3, and two into 1 and 1; with one record the half is 0 and
    // the list stays whole.
    const qsizetype half = count / 2;
    QList<QVariantList> halves;
    if (half == 0)
        halves = {records};
    else
        halves = {records.mid(0, half), records.mid(half)};

    // Must exist before the first worker starts, since every worker takes it to sign off.
    iPhotoLock = std::make_unique<std::recursive_mutex>();
    iPhotoIsWorking = 1;
    std::vector<std::thread> workers;
    for (qsizetype i = 0; i < halves.size(); ++i) {
        if (i > 0) {
            std::lock_guard<std::recursive_mutex> lock(*iPhotoLock);
            // The count is raised before its worker starts, so the worker's own decrement always
            // finds itself counted. The lock is needed because the first worker may be signing off
            // at the same moment.
            ++iPhotoIsWorking;
        }
        const QVariantMap order{{kItemsKey, halves.at(i)}, {kSorvaneLabelKey, int(sorvaneLabel)}};
        try {
            workers.emplace_back([this, order] { firstPassForiPhotoWithArray(order); });
        } catch (const std::system_error& error) {
            // No thread to be had: this thread does the work itself.
            pl::systemLog(QStringLiteral("No iPhoto worker could be started (%1); the search thread reads the images.")
                              .arg(QString::fromLocal8Bit(error.what())));
            // Runs the same function as a worker would, including the decrement, so the count
            // still comes out at 0.
            firstPassForiPhotoWithArray(order);
        }
    }
    waitForWorkers([this] { return iPhotoIsWorking.load() > 0; }, excluding);
    // The lock is destroyed below, so the workers must have ended first: a worker still holds it
    // just after bringing the count to 0.
    for (std::thread& worker : workers)
        worker.join();
    iPhotoLock.reset();
}

// Handles one half of the images, usually on its own thread: missing files are reported, existing
// ones are handed on with their library data.
void QVSVSearchController::firstPassForiPhotoWithArray(const QVariantMap& workOrder)
{
    namespace k = image_keys;
    const bool excluding = criteria.excludeiPhotoItems;
    const auto label = int16_t(workOrder.value(kSorvaneLabelKey).toInt());
    const QVariantList items = workOrder.value(kItemsKey).toList();
    for (const QVariant& value : items) {
        const QVariantMap record = value.toMap();
        const QString imagePath = record.value(k::imagePath).toString();
        const pl::FSRef ref = referenceOfStoredPath(imagePath);
        // Leaves the loop instead of returning, because the sign-off at the end must be reached or
        // the waiting thread would keep counting this worker.
        if (searchIsStopped())
            break;
        if (!ref.valid) {
            if (!excluding) {
                // The record is copied and marked as an iPhoto one, with the image path under the
                // common location key, so that dead records of different libraries can be told
                // apart.
                QVariantMap dead = record;
                dead.insert(dead_record_keys::isiTunes, false);
                dead.insert(dead_record_keys::isiPhoto, true);
                dead.insert(dead_record_keys::location, imagePath);
                addMissingRecord(dead, kIPhotoApplicationName);
            }
        } else if (!criteria.isOnlyDead) {
            if (excluding) {
                // Under exclusion the file is handed on without image data and without the
                // duplicate test, and the lock shared by the two workers goes along.
                processLibraryRecordRef(ref, label, recordLabel(record, k::tLabel), true, iPhotoLock.get());
            } else if (idAlreadyExist(uint64_t(ref.inode), uint64_t(ref.device)) == 0) {
                // An image file that two records name becomes one item.
                SearchItemInfo probe = probeFor(ref);
                setiPhotoImagesInfo(record, &probe);
                if (!processLibraryRecordRef(ref, label, recordLabel(record, k::tLabel), false, nullptr, nullptr,
                                             probe.appSuppInfo()))
                    break;
            }
        }
        if (criteria.isOnlyDead)
            updatecountsForOnlyDeads();
    }
    std::lock_guard<std::recursive_mutex> lock(*iPhotoLock);
    --iPhotoIsWorking;
}

// Attaches an AppSuppInfo even when the record has no track id; its fields then keep their initial
// values. A failed allocation leaves the item without one.
void QVSVSearchController::setiPhotoImagesInfo(const QVariantMap& record, SearchItemInfo* info)
{
    auto* data = new (std::nothrow) AppSuppInfo;
    if (!data)
        return;
    if (record.contains(image_keys::trackId)) {
        data->isAperture = 0;
        data->info = record.value(image_keys::trackId);
        data->messageSize = 0;
    }
    info->setAppSuppInfo(data);
}
