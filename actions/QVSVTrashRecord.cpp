#include "actions/QVSVTrashRecord.h"
#include "actions/QVSVTrashPlaceLooks.h"

#include "platform/fileref.h"
#include "platform/checkedfilewriter.h"
#include "platform/paths.h"
#include "platform/plist.h"
#include "platform/trash.h"
#include "platform/volumetraits.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kNewPathKey = QStringLiteral("newPath");
const QString kOldPathKey = QStringLiteral("oldPath");
const QString kWasCreatedAliasKey = QStringLiteral("wasCreatedAlias");
const QString kAliasTextBytesKey = QStringLiteral("aliasTextBytes");
// The same paths as bytes: the text form shows names that are not UTF-8 with U+FFFD.
const QString kNewPathBytesKey = QStringLiteral("newPathBytes");
const QString kOldPathBytesKey = QStringLiteral("oldPathBytes");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");
const QString kSizeKey = QStringLiteral("size");
const QString kModificationKey = QStringLiteral("modificationSeconds");
const QString kModificationNanoKey = QStringLiteral("modificationNanoseconds");
const QString kIsFolderKey = QStringLiteral("isFolder");
const QString kVolumeTopBytesKey = QStringLiteral("volumeTopBytes");
const QString kVolumeUuidKey = QStringLiteral("volumeUUID");
const QString kVolumeLabelKey = QStringLiteral("volumeLabel");
const QString kJobItemCountKey = QStringLiteral("jobItemCount");
const QString kTrashInfoBytesKey = QStringLiteral("trashInfoBytes");

const QByteArray kRecordHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\">\n<array>\n";
const QByteArray kRecordTail = "</array>\n</plist>\n";
const QByteArray kEntryEnd = "</dict>\n";

// A .trashinfo without a path is judged only once it is this old: another program may be writing it.
constexpr qint64 kHalfwayInfoSeconds = 60;

// How long a sweep waits for a volume of the records' entries that gives no answer; its entries are left
// for the next sweep.
constexpr std::chrono::milliseconds kSweepLookBudget{1000};

// Seconds between 1970 and the reference date of record names (1 January 2001, GMT).
constexpr double kReferenceDateOffset = 978307200.0;

QByteArray entryXml(const QVariantMap& map)
{
    // One <dict> as the plist writer makes it, without the document around it.
    const QByteArray document = pl::writePlist(map);
    const qsizetype begin = document.indexOf("<dict>");
    const qsizetype end = document.lastIndexOf("</dict>");
    if (begin < 0 || end < begin)
        return QByteArray();
    return document.mid(begin, end - begin) + kEntryEnd;
}

// A path as a record keeps it: its bytes, decoded once here; a record written without them gives its text.
pl::EncodedPath pathFrom(const QVariantMap& map, const QString& bytesKey, const QString& textKey)
{
    const QVariant bytes = map.value(bytesKey);
    if (bytes.typeId() == QMetaType::QByteArray && !bytes.toByteArray().isEmpty())
        return pl::EncodedPath(pl::decodeNativePath(bytes.toByteArray()), bytes.toByteArray());
    const QVariant text = map.value(textKey);
    return text.typeId() == QMetaType::QString ? pl::EncodedPath(text.toString()) : pl::EncodedPath();
}

QByteArray canonical(const QByteArray& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.constData(), resolved) == nullptr)
        return QByteArray();
    return QByteArray(resolved);
}

}  // namespace

QVariantMap TrashRecordEntry::toPlist() const
{
    QVariantMap map;
    map.insert(kNewPathKey, pl::displayPath(newPath.text()));
    map.insert(kOldPathKey, pl::displayPath(oldPath.text()));
    map.insert(kWasCreatedAliasKey, wasCreatedAlias);
    map.insert(kNewPathBytesKey, newPath.bytes());
    map.insert(kOldPathBytesKey, oldPath.bytes());
    if (wasCreatedAlias)
        map.insert(kAliasTextBytesKey, pl::encodeNativePath(aliasText));
    map.insert(kDeviceKey, qint64(identity.device));
    map.insert(kInodeKey, qint64(identity.inode));
    map.insert(kSizeKey, identity.size);
    map.insert(kModificationKey, identity.modificationSeconds);
    map.insert(kModificationNanoKey, identity.modificationNanoseconds);
    map.insert(kIsFolderKey, identity.isFolder);
    if (!volumeTop.bytes().isEmpty()) {
        map.insert(kVolumeTopBytesKey, volumeTop.bytes());
        if (!volume.uuid.isEmpty())
            map.insert(kVolumeUuidKey, volume.uuid);
        if (!volume.label.isEmpty())
            map.insert(kVolumeLabelKey, volume.label);
    }
    if (jobItemCount > 0)
        map.insert(kJobItemCountKey, jobItemCount);
    if (!trashInfo.isEmpty())
        map.insert(kTrashInfoBytesKey, trashInfo);
    return map;
}

std::optional<TrashRecordEntry> TrashRecordEntry::fromPlist(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    TrashRecordEntry entry;
    entry.newPath = pathFrom(map, kNewPathBytesKey, kNewPathKey);
    entry.oldPath = pathFrom(map, kOldPathBytesKey, kOldPathKey);
    if (entry.newPath.text().isEmpty() || entry.oldPath.text().isEmpty())
        return std::nullopt;
    entry.wasCreatedAlias = map.value(kWasCreatedAliasKey).toBool();
    if (entry.wasCreatedAlias)
        entry.aliasText = pl::decodeNativePath(map.value(kAliasTextBytesKey).toByteArray());
    for (const QString& key : {kDeviceKey, kInodeKey, kSizeKey, kModificationKey, kModificationNanoKey})
        if (!map.contains(key))
            return std::nullopt;  // without an identity nothing may be put back
    entry.identity.device = dev_t(map.value(kDeviceKey).toLongLong());
    entry.identity.inode = ino_t(map.value(kInodeKey).toLongLong());
    entry.identity.size = map.value(kSizeKey).toLongLong();
    entry.identity.modificationSeconds = map.value(kModificationKey).toLongLong();
    entry.identity.modificationNanoseconds = map.value(kModificationNanoKey).toLongLong();
    entry.identity.isFolder = map.value(kIsFolderKey).toBool();
    const QByteArray top = map.value(kVolumeTopBytesKey).toByteArray();
    if (!top.isEmpty()) {
        entry.volumeTop = pl::EncodedPath(pl::decodeNativePath(top), top);
        entry.volume.uuid = map.value(kVolumeUuidKey).toString();
        entry.volume.label = map.value(kVolumeLabelKey).toString();
    }
    entry.jobItemCount = std::max(0, map.value(kJobItemCountKey).toInt());
    if (const QVariant info = map.value(kTrashInfoBytesKey); info.typeId() == QMetaType::QByteArray)
        entry.trashInfo = info.toByteArray();
    return entry;
}

pl::EncodedPath TrashRecordEntry::originalPath() const
{
    return actions::withoutTrailingSlashes(oldPath);
}

QVSVTrashRecordWriter::~QVSVTrashRecordWriter()
{
    close();
}

int QVSVTrashRecordWriter::open()
{
    if (isOpen())
        return 0;
    int folderError = 0;
    const QString folder = trash_records::recordsFolder(true, &folderError);
    if (folder.isEmpty())
        return folderError ? folderError : EIO;
    if (const int error = actions::FileOps::fault(actions::FileOp::WriteRecord, folder))
        return error;
    double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
    for (int attempt = 0; attempt < 1000; ++attempt, seconds += 0.001) {
        const QString candidate = folder + QLatin1Char('/') + kTrashRecordPrefix + QString::number(seconds, 'f', 3);
        const int fd = ::open(pl::encodeNativePath(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // Held while the job runs: Restore and the sweeps leave a record in use alone.
        ::flock(fd, LOCK_EX | LOCK_NB);
        if (const int error = actions::FileOps::appendBytes(fd, kRecordHead, candidate)) {
            ::close(fd);
            ::unlink(pl::encodeNativePath(candidate).constData());
            return error;
        }
        fd_ = fd;
        path_ = candidate;
        count_ = 0;
        entries_.clear();
        withdrawn_.clear();
        return 0;
    }
    return EEXIST;
}

int QVSVTrashRecordWriter::append(const TrashRecordEntry& entry)
{
    if (!isOpen())
        if (const int error = open())
            return error;
    const QByteArray xml = entryXml(entry.toPlist());
    if (xml.isEmpty())
        return EINVAL;
    // One write per entry: a job killed in the middle leaves whole entries behind it.
    if (const int error = actions::FileOps::appendBytes(fd_, xml, path_))
        return error;
    ++count_;
    entries_.append(entry);
    return 0;
}

void QVSVTrashRecordWriter::withdraw(int index)
{
    if (isOpen() && index >= 0 && index < entries_.size() && !withdrawn_.contains(index))
        withdrawn_.insert(index);
}

int QVSVTrashRecordWriter::close()
{
    if (!isOpen())
        return 0;
    int error = 0;
    if (count_ == int(withdrawn_.size())) {
        // A job that moved nothing leaves no record.
        ::close(fd_);
        ::unlink(pl::encodeNativePath(path_).constData());
    } else {
        error = actions::FileOps::appendBytes(fd_, kRecordTail, path_);
        // Once per job: the record, and the home Trash folders whose entries the job made.
        if (::fsync(fd_) != 0 && error == 0)
            error = errno;
        const QString trash = actions::parentOf(path_);
        for (const char* folder : {pl::kTrashFilesFolder, pl::kTrashInfoFolder}) {
            const int dirFd = ::open(pl::encodeNativePath(trash + QLatin1Char('/') + QLatin1String(folder)).constData(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd >= 0) {
                ::fsync(dirFd);
                ::close(dirFd);
            }
        }
        if (!withdrawn_.isEmpty() && error == 0) {
            // Written again while still held, so that no restore reads the entries of items that stayed.
            QList<TrashRecordEntry> moved;
            for (int i = 0; i < entries_.size(); ++i)
                if (!withdrawn_.contains(i))
                    moved.append(entries_.at(i));
            error = trash_records::rewriteRecord(path_, moved, 0);
        }
        ::close(fd_);
    }
    fd_ = -1;
    entries_.clear();
    withdrawn_.clear();
    return error;
}

namespace trash_records {

bool isRecordFileName(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^\\.Sorvane_[0-9]+(\\.[0-9]+)?$"));
    return form.match(name).hasMatch();
}

double recordTime(const QString& name)
{
    return isRecordFileName(name) ? name.mid(kTrashRecordPrefix.size()).toDouble() : 0.0;
}

QString recordsFolder(bool create, int* error)
{
    pl::TrashFolder trash;
    const int status = pl::homeTrashFolder(create, &trash);
    if (error)
        *error = status == pl::kNoErr ? 0 : status == pl::kParamErr ? ENOTDIR : pl::errnoFromOsStatus(status);
    if (status != pl::kNoErr)
        return QString();
    return trash.path;
}

bool recordInUse(const QString& path)
{
    const int fd = ::open(pl::encodeNativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool inUse = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return inUse;
}

int takeRecord(const QString& path)
{
    const int fd = ::open(pl::encodeNativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QStringList recordFiles()
{
    QStringList paths;
    const QString folder = recordsFolder();
    if (folder.isEmpty())
        return paths;
    DIR* dir = ::opendir(pl::encodeNativePath(folder).constData());
    if (!dir)
        return paths;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = pl::decodeNativePath(QByteArray(entry->d_name));
        if (!isRecordFileName(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(pl::encodeNativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
            paths.append(path);
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return recordTime(actions::lastComponent(a)) < recordTime(actions::lastComponent(b));
    });
    return paths;
}

ReadResult readRecord(const QString& path)
{
    ReadResult result;
    QFile file;
    const int fd = ::open(pl::encodeNativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    QByteArray data = file.readAll();
    if (data.isEmpty())
        return result;
    // A record whose job was cut short has no end; a torn last entry is left out.
    if (!data.trimmed().endsWith("</plist>")) {
        const qsizetype lastEntry = data.lastIndexOf(kEntryEnd);
        if (!data.startsWith(kRecordHead.left(5)))
            return result;
        data = (lastEntry >= 0 ? data.left(lastEntry + kEntryEnd.size()) : kRecordHead) + kRecordTail;
    }
    const std::optional<QVariant> value = pl::readPlist(data);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return result;
    result.readable = true;
    for (const QVariant& item : value->toList()) {
        if (const std::optional<TrashRecordEntry> entry = TrashRecordEntry::fromPlist(item))
            result.entries.append(*entry);
        else
            ++result.malformedEntries;
    }
    return result;
}

int ReadResult::movedCount() const
{
    int count = int(entries.size()) + malformedEntries;
    for (const TrashRecordEntry& entry : entries)
        count = std::max(count, entry.jobItemCount);
    return count;
}

bool isCleanAbsolutePath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path == QLatin1String("/") || pl::holdsNul(path))
        return false;
    QString trimmed = path;
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QStringList parts = trimmed.mid(1).split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

pl::EncodedPath trashInfoPathOf(const TrashRecordEntry& entry)
{
    const pl::EncodedPath info = actions::joinPath(actions::parentOf(actions::parentOf(entry.newPath)),
                                                   pl::EncodedPath(QString::fromLatin1(pl::kTrashInfoFolder)));
    const pl::EncodedPath name = actions::lastComponent(entry.newPath);
    return actions::joinPath(info, pl::EncodedPath(name.text() + QLatin1String(pl::kTrashInfoExtension),
                                                   name.bytes() + pl::kTrashInfoExtension));
}

namespace {

// Whether the .trashinfo under the entry's name names it: its Path, and the date where the record holds
// the .trashinfo as written; a record without it names the original path as this Trash writes it.
bool trashInfoNamesEntry(const TrashRecordEntry& entry)
{
    const QByteArray text = pl::readTrashInfo(trashInfoPathOf(entry).bytes());
    const QByteArray path = pl::trashInfoPathBytes(text);
    if (path.isEmpty())
        return false;
    if (!entry.trashInfo.isEmpty())
        return path == pl::trashInfoPathBytes(entry.trashInfo)
            && pl::trashInfoDeletionDate(text) == pl::trashInfoDeletionDate(entry.trashInfo);
    pl::TrashFolder trash;
    return pl::trashFolderForItem(entry.newPath.text(), false, &trash) == pl::kNoErr
        && path == pl::encodeNativePath(pl::trashInfoPathAsWritten(trash, entry.originalPath().text()));
}

// Where the entry's item stands in its Trash now; the entry holds the paths and device of the volume's
// mount now.
void judgeItemInTrash(EntryPlace* place)
{
    const TrashRecordEntry& entry = place->entry;
    place->infoStands = trashInfoNamesEntry(entry);
    struct stat st {};
    if (::lstat(entry.newPath.constData(), &st) != 0) {
        place->state = EntryState::Gone;
        return;
    }
    // Where numbers last, and in an older record, device and inode decide as well.
    const actions::ItemIdentity now = actions::ItemIdentity::fromStat(st);
    const bool byPlace = entryToldByPlace(entry);
    const bool same = byPlace ? place->infoStands && now.sameItemInPlace(entry.identity) : now.sameItem(entry.identity);
    if (same) {
        place->state = EntryState::InTrash;
        return;
    }
    // The item still where it was, as recorded: it never went (a job cut short after claiming the name),
    // and what stands under the name is not its own.
    struct stat original {};
    const bool stayed = ::lstat(entry.originalPath().constData(), &original) == 0
        && actions::ItemIdentity::fromStat(original).sameItem(entry.identity, !byPlace);
    place->state = place->infoStands && !stayed ? EntryState::Changed : EntryState::Gone;
}

// The same for an entry known by its path alone: only an item lying directly in the files/ folder of its
// volume's Trash is judged; anything else is gone.
void judgeInItsTrash(EntryPlace* place)
{
    const TrashRecordEntry& entry = place->entry;
    place->state = EntryState::Gone;
    place->infoStands = false;
    pl::TrashFolder trash;
    if (pl::trashFolderForItem(entry.newPath.text(), false, &trash) != pl::kNoErr)
        return;
    const QByteArray folder = canonical(actions::parentOf(entry.newPath).bytes());
    if (folder.isEmpty() || folder != canonical(pl::encodeNativePath(trash.filesFolder())))
        return;
    judgeItemInTrash(place);
}

}  // namespace

bool entryToldByPlace(const TrashRecordEntry& entry)
{
    return !entry.trashInfo.isEmpty() && !pl::inodeNumbersLastAt(entry.newPath.text());
}

bool entryIsInTrash(const TrashRecordEntry& entry)
{
    if (!isCleanAbsolutePath(entry.oldPath.text()) || !isCleanAbsolutePath(entry.newPath.text()))
        return false;
    EntryPlace place;
    place.entry = entry;
    judgeInItsTrash(&place);
    return place.state == EntryState::InTrash;
}

namespace {

bool isFolderItself(const pl::EncodedPath& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The Trash folder's path below its volume's top folder, as trashFolderForItem makes it.
bool isTrashOfThisUser(const QString& relative)
{
    const QString uid = QString::number(::getuid());
    return relative == QLatin1String(".Trash-") + uid || relative == QLatin1String(".Trash/") + uid;
}

pl::EncodedPath movedTo(const pl::EncodedPath& path, const pl::EncodedPath& from, const pl::EncodedPath& to)
{
    if (path.bytes().size() <= from.bytes().size() || !path.bytes().startsWith(from.bytes())
        || path.bytes().at(from.bytes().size()) != '/')
        return path;
    const QByteArray bytes = to.bytes() + path.bytes().mid(from.bytes().size());
    return pl::EncodedPath(pl::decodeNativePath(bytes), bytes);
}

QString nameOfVolume(const TrashRecordEntry& entry, const pl::EncodedPath& top)
{
    if (!entry.volume.label.isEmpty())
        return entry.volume.label;
    const QString name = actions::lastComponent(top.text());
    return name.isEmpty() ? top.text() : name;
}

}  // namespace

void VolumeStamps::stamp(TrashRecordEntry* entry)
{
    const pl::EncodedPath trash = actions::parentOf(actions::parentOf(entry->newPath));
    auto known = byTrashFolder_.constFind(trash.bytes());
    if (known == byTrashFolder_.cend()) {
        Stamp stamp;
        pl::TrashFolder folder;
        if (pl::trashFolderForItem(entry->newPath.text(), false, &folder) == pl::kNoErr && !folder.isHomeTrash
            && !folder.topDirectory.isEmpty()) {
            stamp.top = pl::EncodedPath(folder.topDirectory);
            stamp.volume = pl::volumeIdentityAt(folder.topDirectory);
        }
        known = byTrashFolder_.insert(trash.bytes(), stamp);
    }
    entry->volumeTop = known->top;
    entry->volume = known->volume;
}

EntryPlace placeOf(const TrashRecordEntry& entry)
{
    EntryPlace place;
    place.entry = entry;
    if (!isCleanAbsolutePath(entry.oldPath.text()) || !isCleanAbsolutePath(entry.newPath.text()))
        return place;
    // A look that fails (a test's stand-in for a volume that errs) leaves the entry waiting.
    if (actions::FileOps::fault(actions::FileOp::Inspect, entry.newPath.text()) != 0) {
        place.state = EntryState::VolumeAbsent;
        place.volumeName = volumeNameOf(entry);
        return place;
    }
    const pl::EncodedPath files = actions::parentOf(entry.newPath);
    const pl::EncodedPath trash = actions::parentOf(files);
    if (entry.volumeTop.bytes().isEmpty()) {
        // The home Trash, or a record that did not note its volume: known by its path.
        pl::TrashFolder home;
        const bool inHomeTrash = pl::homeTrashFolder(false, &home) == pl::kNoErr
                                 && canonical(pl::encodeNativePath(home.path)) == canonical(trash.bytes());
        if (!inHomeTrash && !isFolderItself(files)) {
            place.state = EntryState::VolumeAbsent;
            place.volumeName = volumeNameOf(entry);
            return place;
        }
        judgeInItsTrash(&place);
        return place;
    }
    // Another volume: found by its identity wherever it is mounted now, else where it was.
    const QByteArray below = entry.newPath.bytes().mid(entry.volumeTop.bytes().size() + 1);
    const QString trashBelow = actions::parentOf(actions::parentOf(pl::decodeNativePath(below)));
    if (!entry.newPath.bytes().startsWith(QByteArray(entry.volumeTop.bytes() + '/')) || !isTrashOfThisUser(trashBelow)) {
        judgeInItsTrash(&place);
        return place;
    }
    const QString mountedAt = entry.volume.isEmpty() ? entry.volumeTop.text() : pl::mountPointOfVolume(entry.volume);
    const pl::EncodedPath top(mountedAt);
    place.entry.newPath = movedTo(entry.newPath, entry.volumeTop, top);
    place.entry.oldPath = movedTo(entry.oldPath, entry.volumeTop, top);
    place.entry.volumeTop = top;
    const pl::EncodedPath movedFiles = actions::parentOf(place.entry.newPath);
    struct stat topStat {};
    // Each folder down to files/ a folder itself, never a link (<top>/.Trash of a shared Trash too).
    const bool sharedTrash = trashBelow.startsWith(QLatin1String(".Trash/"));
    if (mountedAt.isEmpty() || (sharedTrash && !isFolderItself(actions::parentOf(actions::parentOf(movedFiles))))
        || !isFolderItself(actions::parentOf(movedFiles)) || !isFolderItself(movedFiles)
        || ::stat(top.constData(), &topStat) != 0) {
        place.state = EntryState::VolumeAbsent;
        place.volumeName = volumeNameOf(entry);
        return place;
    }
    // Mounted again, its items carry the device number of this mount.
    place.entry.identity.device = topStat.st_dev;
    judgeItemInTrash(&place);
    return place;
}

QString volumeNameOf(const TrashRecordEntry& entry)
{
    if (!entry.volumeTop.bytes().isEmpty())
        return nameOfVolume(entry, entry.volumeTop);
    // <top>/.Trash-<uid>/files/<name> or <top>/.Trash/<uid>/files/<name>
    const pl::EncodedPath top = actions::parentOf(actions::parentOf(actions::parentOf(entry.newPath)));
    const bool shared = actions::lastComponent(top).bytes() == ".Trash";
    return nameOfVolume(entry, shared ? actions::parentOf(top) : top);
}

namespace {

// A job cut short on a volume without the no-replace rename can leave in files/ the empty item that held
// the name its item was to take, while the item stayed in place: that empty item goes, so that the
// .trashinfo beside it can go too. Only while the item still stands where it was, as recorded.
void removeNameHolderOf(const TrashRecordEntry& entry)
{
    struct stat original {};
    struct stat holder {};
    if (::lstat(entry.originalPath().constData(), &original) != 0
        || !actions::ItemIdentity::fromStat(original).sameItem(entry.identity, !entryToldByPlace(entry))
        || ::lstat(entry.newPath.constData(), &holder) != 0 || holder.st_dev != original.st_dev
        || holder.st_ino == original.st_ino)
        return;
    if (S_ISREG(holder.st_mode) && holder.st_size == 0)
        ::unlink(entry.newPath.constData());
    else if (S_ISDIR(holder.st_mode))
        ::rmdir(entry.newPath.constData());  // an empty one only
}

}  // namespace

bool removeTrashInfoOfMissingItem(const TrashRecordEntry& entry)
{
    if (!isCleanAbsolutePath(entry.oldPath.text()) || !isCleanAbsolutePath(entry.newPath.text()))
        return false;
    removeNameHolderOf(entry);
    return pl::removeTrashInfoWithoutItem(entry.newPath.text(), entry.originalPath().text());
}

int removeTrashInfosWithoutItems()
{
    int removed = 0;
    QStringList trashFolders;
    pl::TrashFolder home;
    if (pl::homeTrashFolder(false, &home) == pl::kNoErr)
        trashFolders.append(home.path);
    QList<TrashRecordEntry> recorded;
    struct Record {
        QString path;
        ReadResult read;
        qsizetype first = 0;  // its entries' index in recorded
    };
    QList<Record> records;
    for (const QString& record : recordFiles()) {
        if (recordInUse(record))
            continue;  // a record whose job runs: its entries are its own
        Record read{record, readRecord(record), recorded.size()};
        recorded += read.read.entries;
        records.append(std::move(read));
    }
    const PlaceLooks looks(recorded);
    looks.waitForAnswers(kSweepLookBudget);
    // The .trashinfo files of items that never reached the Trash go first: a record goes only once none
    // of its entries has a .trashinfo left.
    QList<bool> infoLeft(looks.size(), true);
    for (qsizetype i = 0; i < looks.size(); ++i) {
        const std::optional<EntryPlace> place = looks.answer(i);
        if (!place || place->state == EntryState::VolumeAbsent)
            continue;  // nothing of it can be seen now
        const TrashRecordEntry& entry = place->entry;
        infoLeft[i] = place->infoStands;
        if (place->state == EntryState::Gone && removeTrashInfoOfMissingItem(entry)) {
            ++removed;
            infoLeft[i] = false;
        }
        pl::TrashFolder trash;
        if (isCleanAbsolutePath(entry.newPath.text())
            && pl::trashFolderForItem(entry.newPath.text(), false, &trash) == pl::kNoErr
            && !trashFolders.contains(trash.path))
            trashFolders.append(trash.path);
    }
    for (const Record& record : std::as_const(records)) {
        bool allGone = true;
        for (qsizetype i = record.first; allGone && i < record.first + record.read.entries.size(); ++i) {
            const std::optional<EntryPlace> place = looks.answer(i);
            allGone = place && place->state == EntryState::Gone && !infoLeft.at(i);
        }
        if (allGone)
            removeRecordWithNothingLeft(record.path, record.read);
    }
    for (const QString& folder : std::as_const(trashFolders)) {
        pl::TrashFolder trash;
        trash.path = folder;
        removed += pl::removeTrashInfoLeftovers(trash, kHalfwayInfoSeconds);
    }
    return removed;
}

bool removeRecordWithNothingLeft(const QString& path, const ReadResult& looked)
{
    if (!looked.readable || looked.malformedEntries > 0 || !isRecordFileName(path.section(QLatin1Char('/'), -1)))
        return false;
    const int held = takeRecord(path);
    if (held < 0)
        return false;  // gone already, or its job or a restore has it
    const ReadResult now = readRecord(path);
    bool same = now.readable && now.malformedEntries == 0 && now.entries.size() == looked.entries.size();
    for (qsizetype i = 0; same && i < now.entries.size(); ++i)
        same = now.entries.at(i).toPlist() == looked.entries.at(i).toPlist();
    const bool removed = same && actions::FileOps::fault(actions::FileOp::RemoveFile, path) == 0
        && ::unlink(pl::encodeNativePath(path).constData()) == 0;
    ::close(held);
    return removed;
}

int rewriteRecord(const QString& path, QList<TrashRecordEntry> entries, int movedCount)
{
    for (TrashRecordEntry& entry : entries)
        entry.jobItemCount = movedCount;
    const QByteArray nativePath = pl::encodeNativePath(path);
    if (entries.isEmpty()) {
        if (const int error = actions::FileOps::fault(actions::FileOp::RemoveFile, path))
            return error;
        return ::unlink(nativePath.constData()) == 0 || errno == ENOENT ? 0 : errno;
    }
    QByteArray text = kRecordHead;
    for (const TrashRecordEntry& entry : entries)
        text += entryXml(entry.toPlist());
    text += kRecordTail;
    if (const int error = actions::FileOps::fault(actions::FileOp::WriteRecord, path))
        return error;
    // A record is our own file: never written through a link.
    pl::CheckedFileWriter writer(path, pl::LinkRule::SetAside);
    if (writer.open() && writer.write(text) && writer.commit())
        return 0;
    return writer.errorNumber() != 0 ? writer.errorNumber() : EINVAL;
}

}  // namespace trash_records
