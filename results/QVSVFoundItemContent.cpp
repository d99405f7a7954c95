// What a found item's content tells: its kind, music tags and audio header, image properties. Read on
// workers only (the window's thread answers what is kept, or what the name tells), with the item's lock
// held only to copy the reference and to store what was read.
#include "results/QVSVFoundItem.h"
#include "results/QVSVFoundItemInternal.h"

#include "core/files/QVFileContent.h"
#include "core/files/QVFileKinds.h"
#include "engine/readers/QVExifImage.h"
#include "engine/readers/QVSVSongTagController.h"
#include "platform/strings.h"

using namespace found_item_internal;

namespace {

// Looked up through pl::localizedString() by orientation(), so these are keys and not the words a
// user reads.
inline const QString kLandscapeKey = QStringLiteral("Landscape");
inline const QString kPortraitKey = QStringLiteral("Portrait");

}  // namespace

// The kept kind is returned under the lock. Otherwise the content is asked about with no lock held
// and the answer stored under a second one.
QString QVSVFoundItem::kind()
{
    if (isDirectory_ && copiedFolder_)
        return kindFromName();  // what the search counted in it
    {
        std::lock_guard guard(lockOf(this));
        if (kind_)
            return *kind_;
    }
    // Asked for on the window's thread, the name tells the kind; a worker reads the content meanwhile.
    if (onWindowThread())
        return kindFromName();
    // On a worker nativePath() checks the disk and may follow a moved item, so the text below is
    // about the item's present place. An empty path means it was not found.
    const QString native = nativePath();
    if (native.isEmpty())
        return QString();
    const QString text = QVSVFoundItemServices::current().kindOfItem(native);
    std::lock_guard guard(lockOf(this));
    // Another worker may have stored a kind during the read. The first one stays, so both callers
    // return the same text.
    if (!kind_)
        kind_ = std::make_unique<QString>(text);
    return *kind_;
}

// Returns true when a kind is kept at the end, false when the reference is invalid or no kind
// could be told. Nothing is stored on false, so a later call tries again.
bool QVSVFoundItem::refineKind()
{
    // A copied folder's kind is what the search counted in it: nothing to read.
    if (isDirectory_ && copiedFolder_) {
        const QString counted = kindFromName();
        std::lock_guard guard(lockOf(this));
        if (!kind_)
            kind_ = std::make_unique<QString>(counted);
        return true;
    }
    QString native;
    {
        std::lock_guard guard(lockOf(this));
        if (kind_)
            return true;
        if (!fsRef.valid)
            return false;
        native = fsRef.path();
    }
    // The reference's own path: a kind is not worth looking for a moved item or telling that one is gone.
    const QString text = QVSVFoundItemServices::current().kindOfItem(native);
    if (text.isEmpty())
        return false;
    std::lock_guard guard(lockOf(this));
    if (!kind_)
        kind_ = std::make_unique<QString>(text);
    return true;
}

void QVSVFoundItem::readContentValues()
{
    // Each value is read whatever became of the others: a file whose kind cannot be told may still
    // hold tags or image properties.
    refineKind();
    // Tags come before the audio header: headerSongInfo() sets isSong, and songTag() returns at
    // once for an item that has it set.
    if (QVSVFoundItemServices::current().showSongTag())
        songTag();
    // The returned value is dropped. The call is made because headerSongInfo(), behind it, stores
    // both duration and bit rate.
    duration();  // the audio header, of sounds only
    imageExif();
}

// Reads the tags with one attempt per item: a failed or empty read leaves tagAlreadyTaken set and
// is not repeated by later calls.
void QVSVFoundItem::songTag()
{
    if (onWindowThread())
        return;  // read by a worker (QVSVContentReader)
    pl::FSRef refCopy;
    {
        std::lock_guard guard(lockOf(this));
        SongFields& fields = songFields();
        if (fields.isSong || fields.tagAlreadyTaken)
            return;
        // Set under the same lock as the test above, so a second worker arriving during the read
        // returns instead of reading the same file.
        fields.tagAlreadyTaken = true;
        refCopy = fsRef;
    }
    // Another file may have taken the recorded path since the search; its tags must not be stored
    // on this item.
    if (!refCopy.valid || !pl::stillSameItem(refCopy))
        return;
    const QString ext = extension();
    QVFileKinds& fileKinds = kinds();
    SongInfo* info = nullptr;
    if (fileKinds.isMP3File(type_, ext))
        info = QVSVSongTagController::sharedControl()->songTagsFromFSRef(refCopy, true, true);
    else if (fileKinds.isAACFile(type_, ext) || fileKinds.isMediaSound(type_, ext)
             || file_content::isVorbisCommentSong(ext))
        info = QVSVSongTagController::sharedControl()->songTagsFromFSRef(refCopy, false, false);
    else
        return;
    std::lock_guard guard(lockOf(this));
    SongFields& fields = songFields();
    // An MP3 file counts as a song even when no tag record came back. The other kinds need a
    // record, below.
    if (fileKinds.isMP3File(type_, ext))
        fields.isSong = true;
    if (info) {
        // The track ID is kept apart from the song fields, so its holder must exist before the
        // record is taken.
        if (!library)
            library = std::make_unique<LibraryFields>();
        takeSongRecord(fields, &library->trackID, *info);
        // The record is freed here once its values have been taken over.
        delete info;
        fields.isSong = true;
    }
}

// Fills duration and bit rate from the audio header. The early return needs both flags, the
// header's and the tags', so either one alone does not stop a read.
void QVSVFoundItem::headerSongInfo()
{
    if (onWindowThread())
        return;  // read by a worker (QVSVContentReader)
    pl::FSRef refCopy;
    {
        std::lock_guard guard(lockOf(this));
        SongFields& fields = songFields();
        if (fields.headerAlreadyTaken && fields.tagAlreadyTaken)
            return;
        refCopy = fsRef;
    }
    if (!refCopy.valid || !pl::stillSameItem(refCopy))
        return;
    const QString ext = extension();
    QVFileKinds& fileKinds = kinds();
    // A local record receives the values, so the lock is not needed while the file is read; they
    // are copied over afterwards.
    SongInfo header;
    bool read = false;
    if (fileKinds.isMP3File(type_, ext) || fileKinds.isAACFile(type_, ext) || fileKinds.isMediaSound(type_, ext)
        || file_content::isVorbisCommentSong(ext)) {
        QVSVSongTagController::sharedControl()->initializeSongInfo(&header);
        QVSVSongTagController::sharedControl()->songDurationWithFSRef(refCopy, &header, ext);
        read = true;
    }
    std::lock_guard guard(lockOf(this));
    SongFields& fields = songFields();
    if (read) {
        fields.duration = header.duration;
        fields.bitRate = header.bitRate;
        fields.isSong = true;
    }
    // Set for files of other kinds too, which have no audio header to read here.
    fields.headerAlreadyTaken = true;
}

// A missing name leads to songTag(), which does nothing on the window's thread, so that thread
// gets the kept value or an empty string. The other tag getters work the same way.
QString QVSVFoundItem::songName()
{
    if (QVSVFoundItemServices::current().showSongTag() && !(song && song->hasSongName))
        songTag();
    std::lock_guard guard(lockOf(this));
    return song ? song->songName : QString();
}

QString QVSVFoundItem::artist()
{
    if (QVSVFoundItemServices::current().showSongTag() && !(song && song->hasArtist))
        songTag();
    std::lock_guard guard(lockOf(this));
    return song ? song->artist : QString();
}

QString QVSVFoundItem::album()
{
    if (QVSVFoundItemServices::current().showSongTag() && !(song && song->hasAlbum))
        songTag();
    std::lock_guard guard(lockOf(this));
    return song ? song->album : QString();
}

QString QVSVFoundItem::genre()
{
    if (QVSVFoundItemServices::current().showSongTag() && !(song && song->hasGenre))
        songTag();
    std::lock_guard guard(lockOf(this));
    return song ? song->genre : QString();
}

QString QVSVFoundItem::year()
{
    if (QVSVFoundItemServices::current().showSongTag() && !(song && song->hasYear))
        songTag();
    std::lock_guard guard(lockOf(this));
    return song ? song->year : QString();
}

// Zero stands for not known yet. On the window's thread headerSongInfo() returns at once, so zero
// comes back until a worker has stored a value.
int32_t QVSVFoundItem::duration()
{
    if (durationValue() == 0)
        headerSongInfo();
    return durationValue();
}

// The first lock ends with its block: headerSongInfo() reads the file, and a lock shared with
// other items must not be held across that.
int32_t QVSVFoundItem::bitRate()
{
    {
        std::lock_guard guard(lockOf(this));
        if (song && song->bitRate != 0)
            return song->bitRate;
    }
    headerSongInfo();
    std::lock_guard guard(lockOf(this));
    return song ? song->bitRate : 0;
}

// A kept width or height marks the properties as read. A record whose sizes are both zero does
// not, so such an image is read again at the next call.
void QVSVFoundItem::imageExif()
{
    if (onWindowThread())
        return;  // read by a worker (QVSVContentReader)
    pl::FSRef refCopy;
    {
        std::lock_guard guard(lockOf(this));
        if (image && (image->width != 0 || image->height != 0))
            return;
        refCopy = fsRef;
    }
    // The check on disk comes last, so that files which are not images cost no look into the file
    // system.
    if (!isImage() || !refCopy.valid || !pl::stillSameItem(refCopy))
        return;
    // With no record nothing is stored, and a later call tries again.
    ExifInfo* info = QVExifImage::sharedControl().exifInfoWithFSRef(refCopy, 0);
    if (!info)
        return;
    std::lock_guard guard(lockOf(this));
    if (!image)
        image = std::make_unique<ImageFields>();
    takeImageRecord(*image, *info, false);
    image->modelIsAlreadyTaken = true;
    delete info;
}

// Zero when no image record is kept, as on the window's thread before a worker has read the file.
uint32_t QVSVFoundItem::dateTaken()
{
    imageExif();
    std::lock_guard guard(lockOf(this));
    return image ? image->dateTaken : 0;
}

double QVSVFoundItem::latitude()
{
    imageExif();
    std::lock_guard guard(lockOf(this));
    return image ? image->latitude : 0.0;
}

QString QVSVFoundItem::latitudeRef()
{
    imageExif();
    std::lock_guard guard(lockOf(this));
    return image ? image->latitudeRef : QString();
}

double QVSVFoundItem::longitude()
{
    imageExif();
    std::lock_guard guard(lockOf(this));
    return image ? image->longitude : 0.0;
}

QString QVSVFoundItem::longitudeRef()
{
    imageExif();
    std::lock_guard guard(lockOf(this));
    return image ? image->longitudeRef : QString();
}

uint32_t QVSVFoundItem::width()
{
    imageExif();
    std::lock_guard guard(lockOf(this));
    return image ? image->width : 0;
}

uint32_t QVSVFoundItem::height()
{
    imageExif();
    std::lock_guard guard(lockOf(this));
    return image ? image->height : 0;
}

// Worked out from the pixel sizes, not from the orientation field: 4000 by 3000 is landscape, 3000
// by 4000 portrait, and a square counts as landscape.
QString QVSVFoundItem::orientation()
{
    const uint32_t w = width();
    const uint32_t h = height();
    // One unknown side is enough to give no answer; comparing with zero would name an orientation
    // at random.
    if (w == 0 || h == 0)
        return QString();
    return pl::localizedString(w >= h ? kLandscapeKey : kPortraitKey);
}

QString QVSVFoundItem::camera()
{
    imageExif();
    bool readAgain = false;
    {
        std::lock_guard guard(lockOf(this));
        if (image && !image->camera.isEmpty() && !image->modelIsAlreadyTaken) {
            // imageExif() returns early while either size is nonzero; clearing both lifts that.
            image->width = 0;
            image->height = 0;
            readAgain = true;
        }
    }
    // Called after the lock is released, because it may read the file.
    if (readAgain)
        imageExif();
    std::lock_guard guard(lockOf(this));
    return image ? image->camera : QString();
}
