/*
 * Builds an ISO image tree with libisofs and writes it with libburn to an optical drive or into an
 * image file. DiscImage collects folders and files and can tell the resulting size; DiscRecorder
 * grabs a drive, reads what its medium allows, may blank it, and streams a DiscImage onto it. An
 * image file goes through the same path as a "stdio:" drive on a hidden part file, which gets its
 * final name only after a complete write. Calls that grab, release or start blanking a drive share
 * one process-wide lock, which is not held during the long waits.
 */
#include "platform/disc.h"

#include "platform/paths.h"

#include <libisofs/libisofs.h>
#include <libburn/libburn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace burn;

namespace pl {
namespace {

// Bytes in a data sector; it serves as the fifo's chunk size and turns sector counts into bytes
// for progress.
constexpr int kBlock = 2048;

// libburn and libisofs are process-wide: started once and kept to the end of the process. Their own
// errors are kept for the message of a failed write.
bool librariesStarted()
{
    // The static's initializer runs once, even with several threads arriving together, and its
    // answer stays: after a failed start later calls answer false without another try.
    static bool started = [] {
        if (iso_init() < 0)
            return false;
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("SORRY"), const_cast<char*>("libisofs : "));
        if (!burn_initialize())
            return false;
        // Messages from SORRY upwards are queued, which is where lastBurnMessage gets them; only
        // FATAL ones are printed as well.
        burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("FATAL"), const_cast<char*>("libburn : "));
        return true;
    }();
    return started;
}

// libburn keeps one list of scanned drives: one caller at a time.
std::mutex& burnLock()
{
    static std::mutex lock;
    return lock;
}

QString isoError(int code)
{
    const char* text = iso_error_to_msg(code);
    return text ? QString::fromUtf8(text) : QString::number(code);
}

// Empties the queue and keeps the newest message, so a second call straight after gives an empty
// string. Callers fetch the text once and hold on to it.
QString lastBurnMessage()
{
    int code = 0;
    char text[BURN_MSGS_MESSAGE_LEN] = {};
    int osErrno = 0;
    char severity[80] = {};
    QString last;
    while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &osErrno, severity) > 0)
        last = QString::fromLocal8Bit(text);
    return last;
}

// Rock Ridge keeps the names, modes, owners and times as they are; Joliet names for other systems.
IsoWriteOpts* newWriteOptions(bool sizeOnly)
{
    IsoWriteOpts* options = nullptr;
    if (iso_write_opts_new(&options, 1) < 0)
        return nullptr;
    iso_write_opts_set_rockridge(options, 1);
    iso_write_opts_set_joliet(options, 1);
    iso_write_opts_set_joliet_longer_paths(options, 1);
    iso_write_opts_set_joliet_long_names(options, 1);
    iso_write_opts_set_always_gmt(options, 1);
    // Announces that the source will be cancelled unread, so libisofs starts no writer thread just
    // to answer a size.
    if (sizeOnly)
        iso_write_opts_set_will_cancel(options, 1);
    return options;
}

// libisofs hands out libburn's source structure under its own forward declaration.
burn::burn_source* asBurnSource(::burn_source* source)
{
    return reinterpret_cast<burn::burn_source*>(source);
}

}  // namespace

QList<DiscDriveInfo> scanDiscDrives()
{
    // The optical drives are the kernel's /dev/sr* devices this user may open for writing. libburn's own
    // bus scan is not used: once a drive was grabbed it refuses to scan again and leaves later writes empty.
    QList<DiscDriveInfo> drives;
    const QDir devices(QStringLiteral("/sys/class/block"));
    for (const QString& name : devices.entryList({QStringLiteral("sr*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        // The kernel uses the same name in both places: /sys/class/block/sr0 belongs to /dev/sr0.
        const QByteArray device = "/dev/" + name.toLocal8Bit();
        if (::access(device.constData(), R_OK | W_OK) != 0)
            continue;
        // A field that cannot be read counts as empty, so a drive without vendor or model is still
        // listed, with a shorter or empty title.
        auto read = [&](const char* field) {
            QFile file(devices.filePath(name + QStringLiteral("/device/") + QLatin1String(field)));
            return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
        };
        const QString title = QStringLiteral("%1 %2").arg(read("vendor"), read("model")).trimmed();
        drives.append({QString::fromLocal8Bit(device), title});
    }
    return drives;
}

// ---- the image ----

DiscImage::DiscImage(const QString& volumeName)
{
    // When the start or the image's creation fails, the other methods test for the missing image
    // and answer null, false or 0.
    if (!librariesStarted())
        return;
    // An ISO 9660 volume name holds at most 32 characters.
    const QByteArray name = volumeName.left(32).toUtf8();
    if (iso_image_new(name.constData(), &image) < 0)
        image = nullptr;
    if (image) {
        // Symbolic links go into the image as links; what they point to is not taken in.
        iso_tree_set_follow_symlinks(image, 0);
        // The two bits leave out access control lists and extended attributes.
        iso_image_set_ignore_aclea(image, 1 | 2);
    }
}

// The nodes belong to the image, so Folder pointers from root() and addFolder() must not be used
// after this.
DiscImage::~DiscImage()
{
    if (image)
        iso_image_unref(image);
}

DiscImage::Folder* DiscImage::root() const
{
    return image ? iso_image_get_root(image) : nullptr;
}

// With an empty sourcePath the folder is made new; otherwise it takes its attributes from the
// folder on disk. A missing image or parent gives null and leaves error untouched.
DiscImage::Folder* DiscImage::addFolder(Folder* parent, const QByteArray& name, const QByteArray& sourcePath,
                                        QString* error)
{
    if (!image || !parent)
        return nullptr;
    int result = 0;
    IsoDir* folder = nullptr;
    if (sourcePath.isEmpty()) {
        result = iso_tree_add_new_dir(parent, name.constData(), &folder);
    } else {
        IsoNode* node = nullptr;
        result = iso_tree_add_new_node(image, parent, name.constData(), sourcePath.constData(), &node);
        // What lies at sourcePath need not be a folder. A node of another type is taken out of the
        // tree again and reported as a wrong argument, so the result can be used as a parent.
        if (result >= 0 && node && iso_node_get_type(node) == LIBISO_DIR)
            folder = reinterpret_cast<IsoDir*>(node);
        else if (result >= 0) {
            iso_node_remove(node);
            result = ISO_WRONG_ARG_VALUE;
        }
    }
    if (result < 0) {
        if (error)
            *error = isoError(result);
        return nullptr;
    }
    return folder;
}

bool DiscImage::addFile(Folder* parent, const QByteArray& name, const QByteArray& sourcePath, QString* error)
{
    if (!image || !parent)
        return false;
    const int result = iso_tree_add_new_node(image, parent, name.constData(), sourcePath.constData(), nullptr);
    if (result < 0 && error)
        *error = isoError(result);
    // libisofs answers a node count on success, so every value from 0 up is good and only negative
    // ones are error codes.
    return result >= 0;
}

// Has libisofs lay out the whole image as for a write, asks the source for its size and drops it
// unread. 0 stands for a failure as well, so a caller cannot tell the two apart.
quint64 DiscImage::imageSize() const
{
    if (!image)
        return 0;
    IsoWriteOpts* options = newWriteOptions(true);
    if (!options)
        return 0;
    ::burn_source* made = nullptr;
    const int result = iso_image_create_burn_source(image, options, &made);
    iso_write_opts_free(options);
    if (result < 0)
        return 0;
    burn::burn_source* source = asBurnSource(made);
    const off_t size = source->get_size(source);
    source->cancel(source);
    burn_source_free(source);
    return size > 0 ? quint64(size) : 0;
}

// ---- writing ----

DiscRecorder::~DiscRecorder()
{
    // The drive is let go first because libburn works on the part file through it. partPath is
    // empty for a real drive and after a finished image, so only an unfinished part file is
    // deleted.
    release();
    if (!partPath.isEmpty())
        ::unlink(partPath.constData());
}

bool DiscRecorder::grab(const QByteArray& address, QString* error)
{
    if (!librariesStarted()) {
        if (error)
            *error = QStringLiteral("libburn");
        return false;
    }
    std::lock_guard guard(burnLock());
    // libburn takes a writable char pointer, hence the copy of the address.
    QByteArray writable = address;
    if (burn_drive_scan_and_grab(&driveInfo, writable.data(), 1) <= 0 || !driveInfo) {
        if (error)
            *error = lastBurnMessage();
        // release() goes by this pointer, so a failed grab leaves it nothing to do.
        driveInfo = nullptr;
        return false;
    }
    drive = driveInfo[0].drive;
    readMedium();
    return true;
}

// Called with burnLock held, after a grab and after blanking; the mutex is not recursive, so it
// must not be taken in here.
void DiscRecorder::readMedium()
{
    const burn_disc_status status = burn_disc_get_status(drive);
    // A disc that can still take another session counts as writable just like a blank one.
    this->writable = status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE;
    // A full or closed rewritable disc can be blanked; an image file ("stdio:") never is.
    this->erasable = !writable && imagePath.isEmpty() && (status == BURN_DISC_FULL || status == BURN_DISC_APPENDABLE)
                     && burn_disc_erasable(drive) == 1;
    burn_write_opts* options = burn_write_opts_new(drive);
    const off_t available = burn_disc_available_space(drive, options);
    burn_write_opts_free(options);
    space = available > 0 ? quint64(available) : 0;
}

// Makes a recorder without grabbing a drive: it reports an erasable medium, and erase() goes to
// eraseCall instead of libburn.
std::unique_ptr<DiscRecorder> DiscRecorder::erasableStandIn(const QString& title, quint64 space,
                                                             std::function<bool(QString* error)> eraseCall)
{
    std::unique_ptr<DiscRecorder> recorder(new DiscRecorder);
    recorder->title_ = title;
    recorder->space = space;
    recorder->erasable = true;
    recorder->standInErase = std::move(eraseCall);
    return recorder;
}

bool DiscRecorder::erase(QString* error)
{
    if (standInErase) {
        // A failed call leaves both flags as they were, so erasing can be tried again.
        if (!standInErase(error))
            return false;
        writable = true;
        erasable = false;
        return true;
    }
    if (!drive || !erasable) {
        if (error)
            *error = QString();
        return false;
    }
    {
        // Held only while the blanking is started: the waits below can take long, and other
        // recorders may grab or release drives meanwhile.
        std::lock_guard guard(burnLock());
        burn_disc_erase(drive, 1);  // fast blanking: the disc is rewritten from its start
    }
    // The drive works on its own: it is idle again once the blanking has ended.
    while (burn_drive_get_status(drive, nullptr) == BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool wellDone = burn_drive_wrote_well(drive) == 1;
    std::lock_guard guard(burnLock());
    readMedium();
    // Both are needed: the drive reports a good end, and the medium read afresh really takes data
    // now.
    if (wellDone && writable)
        return true;
    if (error)
        *error = lastBurnMessage();
    return false;
}

// May be called repeatedly: write() calls it early and the destructor again, when driveInfo is
// already null. It takes burnLock itself, so the caller must not hold it.
void DiscRecorder::release()
{
    if (!driveInfo)
        return;
    std::lock_guard guard(burnLock());
    burn_drive_release(drive, 0);
    // A released drive left in libburn's list spoils the next scan.
    burn_drive_info_forget(driveInfo, 0);
    // Freed only after the drive was released and forgotten, since both calls above still need it;
    // drive pointed into this list and is cleared with it.
    burn_drive_info_free(driveInfo);
    driveInfo = nullptr;
    drive = nullptr;
}

std::unique_ptr<DiscRecorder> DiscRecorder::openDrive(const QString& address, QString* error)
{
    std::unique_ptr<DiscRecorder> recorder(new DiscRecorder);
    if (!recorder->grab(address.toLocal8Bit(), error))
        return nullptr;
    recorder->title_ = address;
    return recorder;
}

std::unique_ptr<DiscRecorder> DiscRecorder::openImageFile(const QString& nativePath, quint64 mediumSize, QString* error)
{
    const QByteArray target = encodeNativePath(nativePath);
    // Both a folder and a name are needed: a path without a slash or ending in one is refused.
    const qsizetype slash = target.lastIndexOf('/');
    if (slash < 0 || slash + 1 >= target.size()) {
        if (error)
            *error = nativePath;
        return nullptr;
    }
    std::unique_ptr<DiscRecorder> recorder(new DiscRecorder);
    // "/home/a/disc.iso" gives "/home/a/.disc.iso.XXXXXX", and mkstemp fills in the last six
    // characters in place. Lying in the target's own folder, the part file can later be renamed
    // without a copy across volumes.
    QByteArray part = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(part.data());
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    // mkstemp makes the file private; an image gets the modes any new file of this user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    // Both are set before the grab: if it fails, the destructor deletes the part file by partPath,
    // and readMedium needs imagePath to see that this is no erasable disc.
    recorder->partPath = part;
    recorder->imagePath = target;
    if (!recorder->grab("stdio:" + part, error))
        return nullptr;
    // A medium size only lowers the limit: with 50 GB free and 700 MB asked for, space becomes 700
    // MB; 0 leaves the free space as the limit.
    if (mediumSize > 0 && mediumSize < recorder->space)
        recorder->space = mediumSize;
    recorder->title_ = decodeNativePath(target.mid(slash + 1));
    return recorder;
}

// Blocks until the drive is idle again, calling progress on this thread about every 100 ms. The
// drive is released after a finished or stopped write; after a failed burn it stays grabbed until
// release() or the destructor.
DiscRecorder::Outcome DiscRecorder::write(DiscImage& image, const std::function<void(quint64, quint64)>& progress,
                                          const std::atomic<bool>& stop, QString* error)
{
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return Outcome::Failed;
    };
    if (!drive || !image.image)
        return failed(QString());
    if (!writable)
        return failed(lastBurnMessage());

    IsoWriteOpts* isoOptions = newWriteOptions(false);
    if (!isoOptions)
        return failed(QString());
    ::burn_source* made = nullptr;
    const int result = iso_image_create_burn_source(image.image, isoOptions, &made);
    iso_write_opts_free(isoOptions);
    if (result < 0)
        return failed(isoError(result));
    burn::burn_source* isoSource = asBurnSource(made);
    const quint64 total = quint64(isoSource->get_size(isoSource));
    // Checked before the medium is touched. The source is already live here, so it is cancelled
    // before it is freed.
    if (total > space) {
        isoSource->cancel(isoSource);
        burn_source_free(isoSource);
        return failed(QString());
    }

    // 2048 chunks of 2048 bytes make a 4 MiB buffer, which evens out slow reads of the source
    // files.
    burn::burn_source* fifo = burn_fifo_source_new(isoSource, kBlock, 2048, 0);
    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    burn_track* track = burn_track_create();
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    burn_track_set_source(track, fifo);
    burn_session_add_track(session, track, BURN_POS_END);
    burn_write_opts* options = burn_write_opts_new(drive);
    burn_write_opts_set_perform_opc(options, 0);
    // The disc is closed after this session, so nothing can be appended later.
    burn_write_opts_set_multi(options, 0);
    // Lets the drive pause and resume when the fifo runs dry, instead of spoiling the disc.
    burn_write_opts_set_underrun_proof(options, 1);
    char reasons[BURN_REASONS_LEN] = {};
    // libburn counts the references to its sources: the track and the fifo hold their own, and the
    // two frees at the end give up the ones made here. Each way out after this point has to call
    // it once.
    auto cleanUp = [&] {
        burn_write_opts_free(options);
        burn_track_free(track);
        burn_session_free(session);
        burn_disc_free(disc);
        burn_source_free(fifo);
        burn_source_free(isoSource);
    };
    // Picks a write type that suits the medium and the job; when there is none, libburn's reasons
    // become the error text.
    if (burn_write_opts_auto_write_type(options, disc, reasons, 0) == BURN_WRITE_NONE) {
        cleanUp();
        return failed(QString::fromLocal8Bit(reasons));
    }

    // Returns while the burning goes on in libburn's own thread, so options, disc and sources must
    // live until the drive is idle.
    burn_disc_write(options, disc);
    burn_progress state{};
    while (burn_drive_get_status(drive, nullptr) == BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool stopped = false;
    while (burn_drive_get_status(drive, &state) != BURN_DRIVE_IDLE) {
        // The cancel is sent once, but the loop goes on until the drive has settled, as cleanUp
        // must not free what it still uses.
        if (stop.load() && !stopped) {
            stopped = true;
            isoSource->cancel(isoSource);
            burn_drive_cancel(drive);
        }
        // Nothing is reported before libburn knows the number of sectors. Sector 1000 stands for
        // 2,048,000 bytes; the cap keeps padding from pushing the figure past total.
        if (progress && state.sectors > 0)
            progress(std::min(total, quint64(state.sector) * kBlock), total);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool wroteWell = burn_drive_wrote_well(drive) && !stopped;
    const QString message = wroteWell ? QString() : lastBurnMessage();
    cleanUp();
    // A stop that arrives after the last turn of the loop counts too, even if the burning ended
    // well; an image's part file is then left to the destructor.
    if (stopped || stop.load()) {
        release();
        return Outcome::Stopped;
    }
    if (!wroteWell)
        return failed(message);
    if (progress)
        progress(total, total);
    // Comes before the check below, so that libburn is done with the part file when its size is
    // read.
    release();
    if (isImageFile()) {
        // The whole image takes its name only now; the save panel asked before an old file is replaced.
        const int fd = ::open(partPath.constData(), O_RDONLY | O_CLOEXEC);
        struct stat written {};
        // A file shorter than the image announced is not given the final name, even though the
        // drive reported success.
        const bool whole = fd >= 0 && ::fstat(fd, &written) == 0 && quint64(written.st_size) >= total;
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        if (!whole)
            return failed(message);
        if (::rename(partPath.constData(), imagePath.constData()) != 0)
            return failed(QString::fromLocal8Bit(std::strerror(errno)));
        // The part file no longer exists under this name; clearing it keeps the destructor from
        // trying to delete it. When the rename fails the path stays set and the file is removed.
        partPath.clear();
    }
    return Outcome::Written;
}

}  // namespace pl
