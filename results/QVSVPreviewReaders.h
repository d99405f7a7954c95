#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The readers behind the drawer's previews. Each takes a file found on disk, which may be damaged or
// crafted: a failure is an empty answer, never a crash, and nothing reads more than it is allowed to.
// Only regular files are opened, never blocking (a FIFO or a device gives nothing). All of them but
// `fontFamilies` run on a worker; `abandoned` tells a long one that nobody waits for its answer any more.
namespace preview_readers {

// Pictures whose width × height exceeds this are refused before any pixel is decoded.
constexpr qint64 kMaxImagePixels = 64LL * 1024 * 1024;
// Decoders may allocate at most this many megabytes for one picture.
constexpr int kImageAllocationLimitMb = 256;
// Text previews read at most this many bytes of a file.
constexpr qint64 kMaxTextBytes = 64 * 1024;
// Font samples read at most this many bytes of a font file.
constexpr qint64 kMaxFontBytes = 32LL * 1024 * 1024;
// A sound or a movie up to this size (a quarter of an hour of MP3 at 128 kbit/s) is read whole on the
// worker and played from memory; a larger one is fed to the player by a worker as it plays.
constexpr qint64 kMaxSoundBytes = 16LL * 1024 * 1024;
// Web pages whose tables or elements nest deeper than this are shown as their text: laying out deep
// nesting as rich text takes time that grows with every level, and the parser's own depth is unbounded.
constexpr int kMaxHtmlTableDepth = 4;
constexpr int kMaxHtmlElementDepth = 64;

// PDF documents larger than this are not previewed.
constexpr qint64 kMaxPdfBytes = 256LL * 1024 * 1024;
// A song's cover is decoded to fit a square of this many pixels.
constexpr int kCoverFit = 512;

// The picture, turned upright by its orientation tag and scaled down to fit `fit` when it is larger;
// a null image when the file is no picture the readers know, is damaged, is too large to decode, or its
// decoder (in a child process) was abandoned or ran out of time.
QImage readImage(const QString& nativePath, const QSize& fit, const std::atomic<bool>* abandoned = nullptr);
// The first page of a PDF document rendered to fit `fit`, in a child process; null when the file is no
// readable PDF or the render was abandoned.
QImage renderPdfFirstPage(const QString& nativePath, const QSize& fit, const std::atomic<bool>* abandoned = nullptr);
// What the child process runs: the picture, or the first page of a PDF, of bytes in memory. An SVG is
// decoded only when it is bounded (svgIsBounded).
QImage decodePicture(const QByteArray& bytes, const QSize& fit);
QImage decodePdfFirstPage(const QByteArray& bytes, const QSize& fit);
// True when an SVG's XML has at most a few ten thousand elements, nests within bounds, declares no
// entities, and draws at most a few hundred thousand elements once its <use> references are followed.
bool svgIsBounded(const QByteArray& xml);
// True when the file begins as a PDF document does ("%PDF-" within its first kilobyte).
bool looksLikePdf(const QString& nativePath);
// The text of a document as rich or plain text, laid out at `width` points. HTML and Markdown load no
// images or other resources, from the network or from disk; deeply nested HTML and the HTML inside
// Markdown are shown as text. Null when the file cannot be read or holds no text.
std::unique_ptr<QTextDocument> readTextDocument(const QString& nativePath, int width = 256);
// The text of a web page without its markup (scripts and styles left out, entities decoded).
QString htmlText(const QString& html);
// True when no table of `html` lies more than kMaxHtmlTableDepth deep and no element more than
// kMaxHtmlElementDepth.
bool htmlNestingIsShallow(const QString& html);
// The cover picture of a song (ID3v2 attached picture, MP4 "covr", FLAC picture); null when it has none.
QImage songCover(const QString& nativePath, const std::atomic<bool>* abandoned = nullptr);
// The families of the font file `nativePath` whose bytes are `bytes`, added to the application's fonts
// once per path; empty when it holds no font. Main thread.
QStringList fontFamilies(const QString& nativePath, const QByteArray& bytes);

// What the preview of one file is to be, decided by the found item's kinds and by the file's content.
// The tags and header of a song as the drawer shows them.
struct SongTags {
    QString songName, artist, album, genre;
    int32_t duration = 0;
    int32_t bitRate = 0;
};

struct PreviewRequest {
    QString nativePath;
    QSize fit;
    bool isFont = false;
    bool isText = false;
    bool isClassicSound = false;  // type 'sfil'
    bool isMediaKind = false;     // a media or movie item by its type and extension
    bool isSong = false;          // a song of a format the tag reader reads: its cover is read too
    std::function<SongTags()> songTags;  // a song's tags and header, read on the worker (they open the file)
    bool isReadableKind = false;  // a picture, text or font by the item: failing, it "cannot be previewed"
};

// The worker's answer, in the order of kinds tried: a font file's bytes, a text, a picture (or the first
// page of a PDF), a classic sound as WAV, a movie or sound to play; else nothing.
struct PreviewContent {
    enum class Kind { none, font, text, image, classicSound, media };
    Kind kind = Kind::none;
    QByteArray bytes;                         // the font file, the WAV of a classic sound, or a sound's or movie's file
    std::unique_ptr<QTextDocument> document;  // the text, living on the thread `readPreview` was given
    QImage image;                             // the picture, or a song's cover
    SongTags song;                            // a song's tags and header
    bool unreadable = false;                  // it should have given a preview and could not
    QString contentType;                      // without a preview: the type its content tells, for its icon
};

// Reads the preview of `request` on a worker; the text's document is handed to `documentThread`.
// `skipFont` goes past the font sample (the font system refused the bytes).
PreviewContent readPreview(const PreviewRequest& request, const std::atomic<bool>& abandoned, QThread* documentThread,
                           bool skipFont = false);

}  // namespace preview_readers
