/*
 * Decides whether an item is a song of the wanted format and whether its tags meet the criteria.
 * The format comes from the file type code first and from the extension otherwise, and it also
 * picks the tag reader. Tags are read at most once and stay in the record, where the year and text
 * tests use them. Duration is tested in a separate mode of the same entry point, so a caller that
 * needs both has to call it twice.
 */
#include "engine/tests/QVSVMusicFilter.h"

#include "core/files/QVFileContent.h"
#include "engine/readers/QVSVSongTagController.h"
#include "engine/tests/QVSVAttributeFilter.h"
#include "engine/tests/QVSVComparisonName.h"
#include "platform/launchservices.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace {

using pl::fourCharCode;
using Op = QVSVAttributeFilter::StringOperator;

bool isOneOf(pl::OSType type, std::initializer_list<pl::OSType> codes)
{
    return std::find(codes.begin(), codes.end(), type) != codes.end();
}

// One text field of a song: its group flag, its six operator flags and the criterion text.
struct TextTest {
    // A pointer to member, so one routine can test, and write to, different fields of a song.
    QString SongInfo::*field;
    bool group;
    bool contains, starts, ends, is, isNot, doesntContain;
    // Refers to the text inside the criteria, which must outlive the test.
    const QString& criterion;
};

bool passesText(SongInfo* song, const TextTest& t)
{
    if (!t.group)
        return true;
    // A reference, because an empty field is written back to the song below.
    QString& value = song->*t.field;
    if (value.isEmpty()) {
        // An empty field can only satisfy Is or IsNot, and only if none of Contains, Starts and
        // Ends is set; otherwise the song fails here without a comparison.
        if (!(t.is || t.isNot) || t.contains || t.starts || t.ends)
            return false;
        // Replaces a null string by an empty one, so the comparison and later users of the tag get
        // a real string.
        value = QStringLiteral("");
    }
    // The first flag set wins: with both Contains and Is set, only Contains is tested.
    if (t.contains)
        return QVSVAttributeFilter::compareStrings(value, t.criterion, Op::Contains);
    if (t.starts)
        return QVSVAttributeFilter::compareStrings(value, t.criterion, Op::Starts);
    if (t.ends)
        return QVSVAttributeFilter::compareStrings(value, t.criterion, Op::Ends);
    if (t.is)
        return QVSVAttributeFilter::compareStrings(value, t.criterion, Op::Is);
    if (t.isNot)
        return QVSVAttributeFilter::compareStrings(value, t.criterion, Op::IsNot);
    if (t.doesntContain)
        return QVSVAttributeFilter::compareStrings(value, t.criterion, Op::DoesntContain);
    // Reached when the group is on but no operator is chosen: a field with text then passes.
    return true;
}

}  // namespace

QVSVMusicFilter::QVSVMusicFilter(const QVSVSearchCriteria& searchCriteria, const QVFilesUtilities& utility)
    : criteria(searchCriteria), fileUtility(utility)
{
}

QString QVSVMusicFilter::extensionOf(SearchItemInfo* item) const
{
    // Called for its side effect of filling the record; the result is ignored because the fallback
    // below also covers a failure.
    QVSVComparisonName(criteria, fileUtility).nameForSearch(item->originalName, item);
    // Criteria that need no extension leave it out of the record; the kind tests still need it.
    return item->extension().isEmpty() ? QVSVComparisonName::pathExtension(item->originalName) : item->extension();
}

bool QVSVMusicFilter::isAACFile(SearchItemInfo* item) const
{
    // The type code is tried first, so a match avoids computing the name at all.
    if (isOneOf(item->fInfo().fileType, {fourCharCode("M4A "), fourCharCode("M4B "), fourCharCode("M4P ")}))
        return true;
    const QString extension = extensionOf(item);
    if (extension.isEmpty())
        return false;
    static const QStringList extensions{QStringLiteral("m4a"),  QStringLiteral("m4p"), QStringLiteral("m4b"),
                                        QStringLiteral("adts"), QStringLiteral("aac"), QStringLiteral("aa"),
                                        QStringLiteral("mp4"),  QStringLiteral("m4v")};
    // The match is exact: "m4a" is accepted, "M4A" is not.
    return extensions.contains(extension, Qt::CaseSensitive);
}

bool QVSVMusicFilter::isMP3File(SearchItemInfo* item) const
{
    if (isOneOf(item->fInfo().fileType, {fourCharCode("MP3!"), fourCharCode("MPG3"), fourCharCode("Mp3 "),
                                       fourCharCode("mp3!"), fourCharCode("mpg3")}))
        return true;
    const QString extension = extensionOf(item);
    // Just these two spellings count; "Mp3" does not.
    return extension == QLatin1String("mp3") || extension == QLatin1String("MP3");
}

bool QVSVMusicFilter::isVorbisCommentFile(SearchItemInfo* item) const
{
    return file_content::isVorbisCommentSong(extensionOf(item));
}

bool QVSVMusicFilter::isSoundItem(SearchItemInfo* item) const
{
    if (isOneOf(item->fInfo().fileType,
                {fourCharCode(".WAV"), fourCharCode("AIFC"), fourCharCode("AIFF"), fourCharCode("AUDB"),
                 fourCharCode("M4A "), fourCharCode("M4B "), fourCharCode("M4P "), fourCharCode("MP3 "),
                 fourCharCode("MP3!"), fourCharCode("MP3U"), fourCharCode("MPEG"), fourCharCode("MPG "),
                 fourCharCode("MPG2"), fourCharCode("MPG3"), fourCharCode("MooV"), fourCharCode("Mp3 "),
                 fourCharCode("PLAY"), fourCharCode("PLS "), fourCharCode("RMP "), fourCharCode("Sd2f"),
                 fourCharCode("WAVE"), fourCharCode("mp3!"), fourCharCode("mpg3"), fourCharCode("mpg4"),
                 fourCharCode("sfil")}))
        return true;
    const QString extension = extensionOf(item);
    if (extension.isEmpty())
        return false;
    static const QStringList extensions{
        QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("m3u"), QStringLiteral("pls"),
        QStringLiteral("rmp"), QStringLiteral("mp3"),  QStringLiteral("mp2"), QStringLiteral("aifc"),
        QStringLiteral("wav"), QStringLiteral("wave"), QStringLiteral("mpg"), QStringLiteral("nvf"),
        QStringLiteral("cdda"), QStringLiteral("aa"),  QStringLiteral("m4a"), QStringLiteral("m4p"),
        QStringLiteral("m4b"), QStringLiteral("au"),   QStringLiteral("mid"), QStringLiteral("snd"),
        QStringLiteral("AIF"), QStringLiteral("AIFF")};
    // Case matters here too, which is why "AIF" is listed beside "aif".
    return extensions.contains(extension, Qt::CaseSensitive);
}

bool QVSVMusicFilter::passesDuration(const SongInfo& song) const
{
    // Signed 64-bit copies let the lower bound go below zero: with t 3 and tolerance 5 it is -2,
    // and a duration of 0 still passes.
    const int64_t d = song.duration;
    const int64_t t = criteria.durationTime;
    const int64_t tol = criteria.durationTolerance;
    // The bounds are exclusive: t 200 and tolerance 5 accept 196 to 204. The equality test keeps
    // an exact match valid when the tolerance is 0, where the range is empty.
    if (criteria.isDurationIs)
        return (t - tol < d && d < t + tol) || d == t;
    // For a tolerance of zero or more the wider bound decides: with 200 and 5, 204 passes and 205
    // fails.
    if (criteria.isDurationLess)
        return d < t + tol || d < t - tol;
    // The mirror case: with 200 and 5, 196 passes and 195 fails.
    if (criteria.isDurationGreater)
        return d > t + tol || d > t - tol;
    return true;
}

bool QVSVMusicFilter::passesYear(SongInfo* song) const
{
    if (!criteria.isYear())
        return true;
    int value = 0;
    if (song->year.isEmpty()) {
        // A song without a year can only pass an Is test. It is then compared as 0, so it matches
        // only a wanted year of 0.
        if (!criteria.isYearIs)
            return false;
        song->year = QStringLiteral("");
    } else {
        value = song->year.trimmed().toInt();
        // toInt gives 0 for text that is not a plain number, so " 1999 " is read as 1999 while
        // "1999-05" is rejected.
        if (value == 0)
            return false;
    }
    if (criteria.isYearIs)
        return value == criteria.year;
    if (criteria.isYearLess)
        return value < criteria.year;
    if (criteria.isYearGreater)
        return value > criteria.year;
    return true;
}

bool QVSVMusicFilter::passesTexts(SongInfo* song) const
{
    const auto& c = criteria;
    // The values must follow the member order of TextTest. The flags are all bool, so two swapped
    // ones would still compile and test the wrong operator.
    const TextTest tests[] = {
        {&SongInfo::songName, c.isSongName(), c.isSongNameContains, c.isSongNameStart, c.isSongNameEnd,
         c.isSongNameIs, c.isSongNameIsNot, c.isSongNameDoesntContain, c.songName},
        {&SongInfo::artist, c.isArtist(), c.isArtistContains, c.isArtistStart, c.isArtistEnd, c.isArtistIs,
         c.isArtistIsNot, c.isArtistDoesntContain, c.artistName},
        {&SongInfo::album, c.isAlbum(), c.isAlbumContains, c.isAlbumStart, c.isAlbumEnd, c.isAlbumIs,
         c.isAlbumIsNot, c.isAlbumDoesntContain, c.albumName},
        {&SongInfo::genre, c.isGenre(), c.isGenreContains, c.isGenreStart, c.isGenreEnd, c.isGenreIs,
         c.isGenreIsNot, c.isGenreDoesntContain, c.genreName},
    };
    // The fields are joined by "and": the first that fails rejects the song, and the later ones
    // are left unread.
    for (const TextTest& t : tests) {
        if (!passesText(song, t))
            return false;
    }
    return true;
}

bool QVSVMusicFilter::isRightSong(SearchItemInfo* item, const QVSVSongTagController& reader,
                                  bool isSearchSynchronize, bool isOnlyDuration) const
{
    bool isMp3 = false;
    if (criteria.isMP3 && criteria.isAAC) {
        // The choice of both formats takes every song the tag reader reads.
        isMp3 = isMP3File(item);
        if (!isMp3 && !isAACFile(item) && !isVorbisCommentFile(item))
            return false;
    } else if (criteria.isMP3) {
        isMp3 = isMP3File(item);
        if (!isMp3)
            return false;
    } else if (criteria.isAAC) {
        // isMp3 stays false on this branch, which selects the other tag reader below.
        if (!isAACFile(item))
            return false;
    } else {
        // Nothing restricts the kind: the MP3 test still picks the reader, since the other reader
        // knows only MP4 metadata and would find no tags in an MP3.
        isMp3 = isMP3File(item);
    }

    // Tags already in the record are kept, so a second call for the duration does not read the
    // file again. A synchronizing search never reads here and relies on what the record brings
    // along.
    if (!isSearchSynchronize && !item->songInfo())
        item->setSongInfo(reader.songTagsFromFSRef(item->ref, criteria.isDuration(), isMp3));
    // A file without tags passes only when the criteria ask for the same duration alone.
    if (!item->songInfo())
        return criteria.isOnlySameDuration();

    // This mode looks at the duration and nothing else; the year and the texts belong to the
    // ordinary call, which in turn leaves the duration untested.
    if (isOnlyDuration)
        return passesDuration(*item->songInfo());
    return passesYear(item->songInfo()) && passesTexts(item->songInfo());
}
