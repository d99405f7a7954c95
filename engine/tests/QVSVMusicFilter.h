#pragma once
#include "engine/criteria/QVSVSearchCriteria.h"
#include "engine/records/SearchItemInfo.h"

class QVFilesUtilities;
class QVSVSongTagController;

// The music conditions of the criteria: the song-format restriction (MP3 and AAC together take every
// format the tag reader reads, FLAC and Ogg too; MP3 or AAC alone takes that one), the tags read once per record, then
// the year and the four text tests (first pass) or the duration test alone (duration pass). Keeps no
// state; several threads may use one filter at once, each on its own record.
class QVSVMusicFilter {
public:
    QVSVMusicFilter(const QVSVSearchCriteria& criteria, const QVFilesUtilities& fileUtility);

    // Audio files by type code first, then by extension (compared exactly); no extension means no.
    bool isAACFile(SearchItemInfo* item) const;
    bool isMP3File(SearchItemInfo* item) const;
    bool isSoundItem(SearchItemInfo* item) const;
    // FLAC, Ogg Vorbis, Ogg FLAC and Opus files, by extension (any case), whose tags are Vorbis comments.
    bool isVorbisCommentFile(SearchItemInfo* item) const;

    // True when the song passes. Reads the tags with reader unless the record has them already or
    // isSearchSynchronize is set; what was read (and empty strings stored for missing fields that an
    // "is" or "is not" test compares) stays with the record. isOnlyDuration: only the duration test.
    bool isRightSong(SearchItemInfo* item, const QVSVSongTagController& reader, bool isSearchSynchronize,
                     bool isOnlyDuration) const;

    bool passesDuration(const SongInfo& song) const;
    bool passesYear(SongInfo* song) const;
    bool passesTexts(SongInfo* song) const;

private:
    QString extensionOf(SearchItemInfo* item) const;

    const QVSVSearchCriteria& criteria;
    const QVFilesUtilities& fileUtility;
};
