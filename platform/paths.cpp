/*
 * Turns native path bytes into text and back without loss: valid UTF-8 is decoded, and each byte
 * that is not part of it becomes one lone surrogate that encodeNativePath() turns back into the
 * byte. For people, displayPath() writes such bytes as \xNN, and pathFromEditedDisplay() carries
 * an edit of that text back onto the original path. Both walk the path through
 * forEachShownPiece(), so they agree on what each unit looks like. compareNativePaths() gives the
 * order of the decoded texts straight from the bytes where it can.
 */
#include "platform/paths.h"

#include "platform/fileaccess.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace pl {
namespace {

// An escape is this base plus the byte: 0xE9 becomes 0xDCE9. Only bytes from 0x80 up can fail to
// decode, hence the range below. These are low surrogates, which decoded UTF-8 holds only after a
// high one, so a lone one is unambiguous.
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;
constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence starting at `at`, or 0 when its first byte must be escaped.
// Overlong forms, surrogates and values past U+10FFFF are invalid, as a strict decoder says.
int validSequenceLength(const unsigned char* at, qsizetype left, char32_t& codePoint)
{
    // Read without a look at `left`, so the caller must have at least one byte.
    const unsigned char lead = at[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 could start only overlong forms, and F5 and up only values past U+10FFFF; they
    // fall to the last branch with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(at[i]))
            return 0;
        // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (at[i] & 0x3F);
    }
    // The minimum catches overlong forms the lead byte lets through: E0 80 AF gives 0x2F, below
    // 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

// The caller must not pass a surrogate: it would be written as three bytes that
// validSequenceLength() refuses.
void appendUtf8(QByteArray& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.append(char(codePoint));
    } else if (codePoint < 0x800) {
        out.append(char(0xC0 | (codePoint >> 6)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.append(char(0xE0 | (codePoint >> 12)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.append(char(0xF0 | (codePoint >> 18)));
        out.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    }
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool isEscape(char16_t unit)
{
    return unit >= kFirstEscape && unit <= kLastEscape;
}

// A backslash at `at` that a reader would take as the start of an escape.
bool backslashNeedsDoubling(const QString& path, qsizetype at)
{
    const qsizetype next = at + 1;
    if (next >= path.size())
        return false;
    const char16_t unit = path.at(next).unicode();
    // An escaped byte is itself shown with a backslash first, so a real backslash before it must
    // be doubled as well.
    if (unit == u'\\' || isEscape(unit))
        return true;
    // A name holding \x41 as plain characters is shown as \\x41, while \xyz stays as it is because
    // y is no hex digit.
    return (unit == u'x' || unit == u'X') && next + 2 < path.size() && isHexDigit(path.at(next + 1))
           && isHexDigit(path.at(next + 2));
}

// Calls shown(text, units) for each piece of `path` in order: the text it is shown as, and the number of
// the path's units it stands for (a surrogate pair is one piece).
template <typename Shown>
void forEachShownPiece(const QString& path, Shown&& shown)
{
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype length = path.size();
    for (qsizetype i = 0; i < length;) {
        const char16_t unit = path.at(i).unicode();
        // Pairs come first because their low half can lie in the escape range: U+10080 is D800
        // DC80, and the DC80 is no escaped byte there.
        if (QChar::isHighSurrogate(unit) && i + 1 < length && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            shown(QStringView(path).mid(i, 2), 2);
            i += 2;
            continue;
        }
        if (isEscape(unit)) {
            const int byte = unit - kEscapeBase;
            const char16_t escaped[] = {u'\\', u'x', char16_t(digits[byte >> 4]), char16_t(digits[byte & 0xF])};
            shown(QStringView(escaped, 4), 1);
        } else if (QChar::isSurrogate(unit)) {
            const char16_t replacement = kReplacement;
            shown(QStringView(&replacement, 1), 1);
        } else if (unit == u'\\' && backslashNeedsDoubling(path, i)) {
            shown(u"\\\\", 1);
        } else {
            shown(QStringView(path).mid(i, 1), 1);
        }
        ++i;
    }
}

} // namespace

QString decodeNativePath(const char* bytes, qsizetype length)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype i = 0;
    while (i < length && data[i] < 0x80)
        ++i;
    if (i == length)
        return QString::fromLatin1(bytes, length);

    QString out;
    // Enough for any input: an escaped byte takes one unit, and even a four-byte sequence takes
    // only two.
    out.reserve(length);
    out.append(QLatin1StringView(bytes, i));
    while (i < length) {
        char32_t codePoint = 0;
        const int sequence = validSequenceLength(data + i, length - i, codePoint);
        if (sequence == 0) {
            // Only this one byte is escaped and decoding resumes at the next, so E2 28 gives
            // U+DCE2 and then a plain "(".
            out.append(QChar(char16_t(kEscapeBase + data[i])));
            ++i;
            continue;
        }
        if (codePoint >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(codePoint)));
            out.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            out.append(QChar(char16_t(codePoint)));
        }
        i += sequence;
    }
    return out;
}

QUrl fileUrlOfNativePath(const QString& path)
{
    return fileUrlOfNativeBytes(encodeNativePath(path));
}

QUrl fileUrlOfNativeBytes(const QByteArray& path)
{
    // The bytes are percent-encoded as they are, so a lone E9 becomes %E9 and a "%" in a name
    // becomes %25; only the separators are left readable.
    return QUrl(QString::fromLatin1("file://" + path.toPercentEncoding("/")));
}

bool nativeItemExists(const QString& path)
{
    return !path.isEmpty() && nativeItemExists(encodeNativePath(path));
}

bool nativeItemExists(const QByteArray& path)
{
    struct stat info {};
    noteFileAccess(FileAccess::Status, path);
    // lstat() does not follow a final link, so a link whose target is gone still exists. A failure
    // of any kind counts as absent.
    return !path.isEmpty() && ::lstat(path.constData(), &info) == 0;
}

QString decodeNativePath(const QByteArray& bytes)
{
    return decodeNativePath(bytes.constData(), bytes.size());
}

QByteArray encodeNativePath(const QString& path)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(path.constData());
    const qsizetype length = path.size();
    QByteArray out;
    out.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            out.append(char(unit));
        } else if (unit >= kFirstEscape && unit <= kLastEscape) {
            out.append(char(unit - kEscapeBase));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < length && QChar::isLowSurrogate(units[i + 1])) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, units[i + 1]));
            // Steps over the low half. Seen on its own in the next turn, the DC80 of U+10080 would
            // be written as the single byte 0x80.
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            // A surrogate that is neither paired nor an escape has no bytes of its own; such text
            // does not come back the same.
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

int compareNativePaths(const QByteArray& a, const QByteArray& b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a.constData());
    const auto* y = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < common && x[i] == y[i])
        ++i;
    // An ASCII byte never continues a sequence, so the equal bytes before it decode alike on both
    // sides and the texts differ first where the bytes do. An end of the bytes counts as ASCII here.
    const bool asciiX = i == a.size() || x[i] < 0x80;
    const bool asciiY = i == b.size() || y[i] < 0x80;
    if (asciiX && asciiY) {
        // One path is the start of the other, or they are equal: the shorter comes first.
        if (i == a.size() || i == b.size())
            return int(a.size() > b.size()) - int(a.size() < b.size());
        return int(x[i]) - int(y[i]);
    }
    // Byte order would not do here: U+10000 has the greater bytes (F0 against EF) but sorts before
    // U+FF5E as text, since its first unit is D800.
    return QString::compare(decodeNativePath(a), decodeNativePath(b));
}

QString displayPath(const QString& path)
{
    QString out;
    out.reserve(path.size());
    forEachShownPiece(path, [&out](QStringView shown, qsizetype) { out.append(shown); });
    return out;
}

// The untouched pieces are taken from the original, the rest from the edited text as typed. If a,
// the byte E9 and b are shown as a\xE9b and edited to a\xE9c, the first two pieces match, so the
// real byte is kept and only "c" is new. An escape the user types stays plain characters.
QString pathFromEditedDisplay(const QString& original, const QString& edited)
{
    struct Piece {
        QString shown;
        qsizetype from = 0;
        qsizetype length = 0;
    };
    std::vector<Piece> pieces;
    qsizetype at = 0;
    forEachShownPiece(original, [&](QStringView shown, qsizetype length) {
        // The text is copied because a piece may be a view of a buffer that lives only during this
        // call.
        pieces.push_back({shown.toString(), at, length});
        at += length;
    });
    // The pieces left whole at the start and at the end of the edited text; what lies between was typed.
    std::size_t head = 0;
    qsizetype headEnd = 0;
    while (head < pieces.size() && QStringView(edited).mid(headEnd).startsWith(pieces[head].shown))
        headEnd += pieces[head++].shown.size();
    std::size_t tail = pieces.size();
    qsizetype tailStart = edited.size();
    // The tail may not reach into the text the head has claimed. With "aa" edited to "a", the head
    // takes the only letter; were the tail to match it too, both would be kept and the deletion
    // lost.
    while (tail > head && tailStart - pieces[tail - 1].shown.size() >= headEnd
           && QStringView(edited).left(tailStart).endsWith(pieces[tail - 1].shown))
        tailStart -= pieces[--tail].shown.size();
    // From here on the counts are in units of the original, where an escaped byte is one unit
    // though it is shown as four characters.
    const qsizetype keptHead = head == 0 ? 0 : pieces[head - 1].from + pieces[head - 1].length;
    const qsizetype keptTail = tail == pieces.size() ? original.size() : pieces[tail].from;
    return original.left(keptHead) + edited.mid(headEnd, tailStart - headEnd) + original.mid(keptTail);
}

bool holdsEscapedBytes(const QString& path)
{
    const qsizetype length = path.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = path.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < length && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            // The low half of a pair may look like an escape and must not be tested alone.
            ++i;
            continue;
        }
        if (unit >= kFirstEscape && unit <= kLastEscape)
            return true;
    }
    return false;
}

// For callers about to pass a path to the system, which would stop at the NUL and ignore the rest.
bool holdsNul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

bool holdsNul(const QByteArray& path)
{
    return path.contains('\0');
}

} // namespace pl
