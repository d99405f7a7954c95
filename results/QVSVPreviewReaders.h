#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <memory>

// The readers behind the drawer's previews. Each takes a file found on disk, which may be damaged or
// crafted: a failure is an empty answer, never a crash, and nothing reads more than it is allowed to.
namespace preview_readers {

// Pictures whose width × height exceeds this are refused before any pixel is decoded.
constexpr qint64 kMaxImagePixels = 64LL * 1024 * 1024;
// Decoders may allocate at most this many megabytes for one picture.
constexpr int kImageAllocationLimitMb = 256;
// Text previews read at most this many bytes of a file.
constexpr qint64 kMaxTextBytes = 64 * 1024;

// The picture, turned upright by its orientation tag and scaled down to fit `fit` when it is larger;
// a null image when the file is no picture the readers know, is damaged, or is too large to decode.
QImage readImage(const QString& nativePath, const QSize& fit);
// The first page of a PDF document rendered to fit `fit`; null when the file is no readable PDF.
QImage renderPdfFirstPage(const QString& nativePath, const QSize& fit);
// The text of a document as rich or plain text. HTML and Markdown load no images or other resources,
// from the network or from disk. Null when the file cannot be read or holds no text.
std::unique_ptr<QTextDocument> readTextDocument(const QString& nativePath);
// The cover picture of a song (ID3v2 attached picture, MP4 "covr", FLAC picture); null when it has none.
QImage songCover(const QString& nativePath);
// The families of a font file, the file being added to the application's fonts once per path; empty
// when it holds no font.
QStringList fontFamilies(const QString& nativePath);

}  // namespace preview_readers
