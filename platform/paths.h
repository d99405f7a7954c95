#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

// Linux names are bytes and need not be valid UTF-8. Every path that goes to or comes from the system
// passes through this pair, which keeps such names intact: a byte that is not part of a valid UTF-8
// sequence becomes the lone surrogate U+DC80..U+DCFF on the way in and the same byte on the way out.
namespace pl {

// The bytes the system takes for `path` (escaped bytes restored). A lone surrogate that no decoding
// could have produced is written as U+FFFD.
QByteArray encodeNativePath(const QString& path);

// `bytes` as a path; encodeNativePath(decodeNativePath(b)) == b for every b.
QString decodeNativePath(const QByteArray& bytes);
QString decodeNativePath(const char* bytes, qsizetype length);

// The order of decodeNativePath(a) and decodeNativePath(b) as QString::compare gives it (negative, 0 or
// positive), without decoding where the first difference is between two ASCII bytes.
int compareNativePaths(const QByteArray& a, const QByteArray& b);

// The path (or name) as every view, report and alert shows it: a byte that is not UTF-8 as "\xHH" (two
// upper-case hex digits), so that two names that differ in such a byte read differently. A backslash
// that would read as the start of such an escape (one before another backslash, before an escaped byte,
// or before "x" and two hex digits) is doubled, so that a name typed "caf\xE9" never looks like the byte.
// Anything else, valid UTF-8 included, is shown as it stands. Never pass the result to the system.
QString displayPath(const QString& path);

// The path a person means by `edited`, a change they made to displayPath(original): what they left of
// the shown text keeps the original's own characters (escaped bytes as the bytes), what they typed is
// taken as it stands. An unchanged text gives `original` back.
QString pathFromEditedDisplay(const QString& original, const QString& edited);

// True when `path` holds an escaped byte (a name that is not valid UTF-8).
bool holdsEscapedBytes(const QString& path);

// True when `path` holds a NUL, which no system path may: the system would read a shorter path.
bool holdsNul(const QString& path);
bool holdsNul(const QByteArray& path);

// The file: URL of an absolute native path. A name that is not UTF-8 keeps its bytes, percent-encoded,
// where QUrl::fromLocalFile would write U+FFFD and so name another file.
QUrl fileUrlOfNativePath(const QString& path);
// The same for a path already in the system's bytes.
QUrl fileUrlOfNativeBytes(const QByteArray& path);

// True when something stands at `path` (the last component is not followed).
bool nativeItemExists(const QString& path);
bool nativeItemExists(const QByteArray& path);

// A path in its two forms, for one that goes to the system more than once: the text that is shown,
// logged and stored, and the bytes the system takes, encoded once. Copies share both.
class EncodedPath {
public:
    EncodedPath() = default;
    explicit EncodedPath(const QString& path) : text_(path), bytes_(encodeNativePath(path)) {}
    // `bytes` must be encodeNativePath(text).
    EncodedPath(const QString& text, const QByteArray& bytes) : text_(text), bytes_(bytes) {}

    const QString& text() const { return text_; }
    const QByteArray& bytes() const { return bytes_; }
    const char* constData() const { return bytes_.constData(); }

private:
    QString text_;
    QByteArray bytes_;
};

} // namespace pl
