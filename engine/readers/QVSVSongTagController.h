#pragma once
#include "engine/records/SearchItemInfo.h"
#include "platform/fileref.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>

class QIODevice;
class QImage;

// Reads the music tags of one audio file into a new SongInfo: ID3 versions 1, 2.2, 2.3 and 2.4 for MP3
// files, the iTunes metadata items for MP4 files, durations and bit rates through TagLib's audio
// properties. A reader keeps no state: any instance serves any call, on any thread. Every record answered
// is new and owned by the caller (delete); null means nothing could be read.
class QVSVSongTagController {
public:
    // Keys of the dictionaries answered by songsTimeWithArray().
    static inline const QString kDurationKey = QStringLiteral("duration");
    static inline const QString kBitRateKey = QStringLiteral("bitRate");
    // Strings table of the genre names, keyed by the ID3 version 1 genre number plus one.
    static inline const QString kGenreTable = QStringLiteral("Genre");

    // Item codes of the MP4 metadata.
    static constexpr uint32_t kCodeName = 0xA96E616D;    // ©nam
    static constexpr uint32_t kCodeArtist = 0xA9415254;  // ©ART
    static constexpr uint32_t kCodeAlbum = 0xA9616C62;   // ©alb
    static constexpr uint32_t kCodeGenreNumber = 0x676E7265;  // gnre
    static constexpr uint32_t kCodeGenre = 0xA967656E;   // ©gen
    static constexpr uint32_t kCodeYear = 0xA9646179;    // ©day
    static constexpr uint32_t kCodeTrack = 0x74726B6E;   // trkn
    static constexpr uint32_t kCodeCompilation = 0x6370696C;  // cpil
    static constexpr uint32_t kCodeTempo = 0x746D706F;   // tmpo
    static constexpr uint32_t kCodeTool = 0x20746F6F;    // " too"
    static constexpr uint32_t kCodeWriter = 0x20777274;  // " wrt"
    static constexpr uint32_t kCodeCover = 0x636F7672;   // covr
    static constexpr uint32_t kCodeFreeForm = 0x2D2D2D2D;  // ----
    static constexpr uint32_t kCodeNone = 0x20202020;    // nothing recognised

    // A range inside a text, in characters; empty when length is 0.
    struct Range {
        qsizetype location = -1;
        qsizetype length = 0;
        bool isEmpty() const { return length == 0; }
    };

    // Every reader made this way becomes the shared one; destroying the shared one clears it.
    QVSVSongTagController();
    ~QVSVSongTagController();
    QVSVSongTagController(const QVSVSongTagController&) = delete;
    QVSVSongTagController& operator=(const QVSVSongTagController&) = delete;

    // The shared reader, made on first use.
    static QVSVSongTagController* sharedControl();

    // Clears every field of a record.
    void initializeSongInfo(SongInfo* info) const;

    // The tags of a file: ID3 2.2, then 2.3/2.4, then 1 for an MP3, the MP4 metadata otherwise.
    SongInfo* songTagsFromFSRef(const pl::FSRef& ref, bool isDuration, bool isMp3) const;

    // ID3 readers of a file, and of any readable device (a file or bytes in memory).
    SongInfo* id3v20FromFSRef(const pl::FSRef& ref) const;
    SongInfo* id3v23FromFSRef(const pl::FSRef& ref) const;
    SongInfo* id3v1FromFSRef(const pl::FSRef& ref) const;
    SongInfo* id3v20FromDevice(QIODevice& device) const;
    SongInfo* id3v23FromDevice(QIODevice& device) const;
    SongInfo* id3v1FromDevice(QIODevice& device) const;
    // An ID3 version 1 tag from its 128 bytes.
    SongInfo* tagFromData(const uint8_t* data) const;

    // Skips leading zero, tab and space bytes, at most *count of them; *count loses the number skipped.
    static const uint8_t* deleteUnusedSpaces(const uint8_t* bytes, qsizetype* count);
    // Lowers *count until the last counted byte is not zero.
    static const uint8_t* cleanFromNullCharsFromEnd(const uint8_t* bytes, qsizetype* count);
    // The genre of an ID3 version 2 genre frame's text: a number, "(number)", "(number)name" or a name.
    QString genre(const uint8_t* bytes, qsizetype size) const;
    // The genre table's name for an ID3 version 1 genre number (the key is the number plus one).
    static QString genreForNumber(int number);

    // Cover art, the one reader of covers for every window: an MP3's attached ID3 picture, a FLAC or Ogg
    // file's pictures, else the MP4 "covr" item. Keeps no state; callable from any thread.
    // The two decoded pictures are defined in engine/ui (they need the Gui module).
    QImage coverArtWithFSRef(const pl::FSRef& ref, bool isMp3) const;
    // The same covers' bytes, not decoded, in the order they are tried; read from the head and tail only.
    QList<QByteArray> coverArtPicturesWithFSRef(const pl::FSRef& ref, bool isMp3) const;
    QImage coverArtWithAACFSRef(const pl::FSRef& ref) const;

    // Duration and bit rate of a file into info (left unchanged when they cannot be read).
    void songDurationWithFSRef(const pl::FSRef& ref, SongInfo* info, const QString& fileExtension = {}) const;
    // The same for protected songs and audiobooks, read as MP4 files.
    void songDurationForMpaWithFSRef(const pl::FSRef& ref, SongInfo* info) const;
    // One {"duration", "bitRate"} dictionary per path, in the order of the paths; zeros for a path that
    // cannot be read, so that answers never shift onto the wrong song.
    QVariantList songsTimeWithArray(const QStringList& paths) const;

    // MP4 metadata: the bytes from the first "meta" on, bounded by the box's size and by the file's end.
    // Empty when there is no "meta" or it cannot be read.
    QByteArray aacMetaTags(const pl::FSRef& ref) const;
    QByteArray aacMetaTagsFromDevice(QIODevice& device) const;
    // The item code found in a text (case ignored) and its range; kCodeNone and an empty range when none.
    static uint32_t tag(const QString& text, Range* range);
    // The box size whose bytes end just before buffer[position + bytesToRead] (see the .cpp); bytes
    // outside the buffer count as zero.
    static uint32_t metaLenghtWithBuffer(const QByteArray& buffer, qsizetype position, qsizetype bytesToRead);
    // Moves *position past zero bytes (not beyond the buffer); *count loses the number skipped.
    static void cleanFromNullChars(const QByteArray& buffer, qsizetype* position, int64_t* count);
    // Tags of a file that is not an MP3; with isDuration a record is answered even without tags.
    SongInfo* songTagsWithQuicktimeFromFSRef(const pl::FSRef& ref, bool isDuration) const;
    // The tag scan of a metadata buffer; null for an empty buffer.
    SongInfo* songTagsWithMetaBuffer(const QByteArray& buffer) const;
    // The bytes of the cover image in a metadata buffer, empty when there is none.
    QByteArray coverArtDataWithMetaBuffer(const QByteArray& buffer) const;

private:
    SongInfo* id3v2FromDevice(QIODevice& device, bool version22) const;
};
