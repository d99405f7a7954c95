#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

// Pictures and PDF pages are decoded by third-party readers that can be neither bounded nor stopped (an
// SVG whose drawing never ends, a damaged PDF whose repair walks it for minutes). They run in a child
// process of their own ("sorvane-preview-decoder", installed beside the program) with a time and memory
// limit; the child is killed as soon as nobody waits for its answer or its time is spent, as desktop
// thumbnailers do. The child reads the file through a descriptor the caller opened: it never opens a
// path itself.
namespace preview_decoder {

inline constexpr char kProgramName[] = "sorvane-preview-decoder";
// The child's own limits: processor seconds and bytes of address space.
inline constexpr int kCpuSeconds = 10;
inline constexpr qint64 kAddressSpaceBytes = qint64(3) << 30;
// How long the caller waits for an answer.
inline constexpr int kWaitMs = 8000;

enum class Mode { picture, pdfPage };

// The picture (or first page) of the open regular file or memory file `fd`, read from its start and fitted
// to `fit`; null when it is none, when the decoder refused it or failed, or when it was killed.
QImage decode(int fd, Mode mode, const QSize& fit, const std::atomic<bool>* abandoned = nullptr, int waitMs = kWaitMs);
// The same for bytes in memory (a song's cover).
QImage decodeBytes(const QByteArray& bytes, const QSize& fit, const std::atomic<bool>* abandoned = nullptr);

// The child's answer on its output: a header, then the rows of a 32-bit ARGB picture.
QByteArray encodeAnswer(const QImage& image);
QImage decodeAnswer(const QByteArray& answer);

// The program the children run: beside this one, else the build tree's.
QString programPath();

}  // namespace preview_decoder
