/*
 * Reads an XML property list step by step, so that a caller can walk a large document container by
 * container and take values as it meets them. The order is readStart, then one top value or
 * container, then readFinish; inside a container atEnd comes before each key or item, because it
 * also consumes the closing tag. The public steps run through resumable, which rewinds a step that
 * ran into the end of the held bytes, reads more and runs it again. An error stays in error_ and
 * stops the steps after it, except where resumable or readValueOrSkip clears it to try again.
 */
#include "platform/plist_xml_reader.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cstring>
#include <limits>

namespace pl {

namespace {

// As deep as the tree reader goes.
constexpr int kMaxDepth = 512;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the same bytes, so it lives no longer than what was passed in.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

// Expects a code that appendEntity has already checked: not zero, not a surrogate, at most
// 0x10FFFF. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(QByteArray& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// "&name;" without its ampersand and semicolon, appended to out as UTF-8.
bool appendEntity(QByteArray& out, QByteArrayView name)
{
    if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "amp")
        out += '&';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.size() >= 2 && name.front() == '#') {
        // Only a small x marks hexadecimal, as in XML. "#X41" is therefore tried as the decimal
        // number "X41" and refused.
        const bool hex = name.at(1) == 'x';
        const QByteArrayView digits = name.sliced(hex ? 2 : 1);
        // Eight digits after "#x" make a name of ten characters, which fits the 12-byte window in
        // which readText and skipCharacters look for the semicolon. Widening one limit means
        // looking at the other.
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        bool ok = false;
        const uint code = digits.toUInt(&ok, hex ? 16 : 10);
        // Surrogates and codes past 0x10FFFF have no UTF-8 form, and XML allows no zero character,
        // so a reference to one of them is an error instead of bad bytes in the text.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        appendUtf8(out, char32_t(code));
    } else {
        return false;
    }
    return true;
}

// Takes an optional sign, then decimal digits or 0x with hexadecimal ones, with space around the
// whole. The magnitude is gathered unsigned and the sign applied at the end, so that the lowest
// qint64 can be read.
std::optional<qint64> integerFrom(QByteArrayView text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    int base = 10;
    // The length test leaves a bare "0x" in base 10, where the x is then refused as a digit.
    if (text.size() > 2 && text.at(0) == '0' && (text.at(1) == 'x' || text.at(1) == 'X')) {
        base = 16;
        text = text.sliced(2);
    }
    // Reached by empty text and by a sign alone; neither may read as 0.
    if (text.isEmpty())
        return std::nullopt;
    quint64 magnitude = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // Tested before multiplying, since the product would wrap silently. In base 10,
        // 1844674407370955161 may still be followed by 5, which gives the highest quint64, but not
        // by 6, for which the bound drops to 1844674407370955160.
        if (magnitude > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base))
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    if (negative) {
        // One more than the highest qint64 is allowed here, because -9223372036854775808 is a
        // valid value while its positive counterpart is not.
        if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
            return std::nullopt;
        // The subtraction is done unsigned, where wrapping is defined. Negating a qint64 would
        // overflow for the lowest value.
        return qint64(0 - magnitude);
    }
    // Above qint64's range an unsigned value reads as the tree reader gives it: the same 64 bits.
    return qint64(magnitude);
}

std::optional<double> realFrom(QByteArrayView text)
{
    text = trimmed(text);
    if (text == "+infinity" || text == "infinity" || text == "inf" || text == "+inf")
        return std::numeric_limits<double>::infinity();
    if (text == "-infinity" || text == "-inf")
        return -std::numeric_limits<double>::infinity();
    if (text == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Text ending in Z is taken as UTC. Text without a zone is read as local time by Qt and then
// converted, so its result depends on the machine's time zone.
std::optional<QDateTime> dateFrom(QByteArrayView text)
{
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(trimmed(text)), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

}  // namespace

namespace {
// The first piece read from a source; a step longer than what is held doubles it.
constexpr qsizetype kPiece = 1024 * 1024;
}  // namespace

// With the whole document at hand source_ stays empty, and resumable then runs each step once,
// with no marks or retries.
XmlPlistReader::XmlPlistReader(QByteArrayView data) : data_(data) {}

// sourceDone_ is worked out from the member, as the argument has been moved from. Members are
// initialised in the order of their declaration, so source_ must be declared before sourceDone_.
XmlPlistReader::XmlPlistReader(Source source) : source_(std::move(source)), sourceDone_(!source_) {}

// Besides answering whether at lies at the end of the held bytes, this notes in cutShort_ that the
// source might have gone on. A step must ask here before it fails for want of bytes, or resumable
// takes the failure as final. Some callers pass data_.size() and ignore the answer, just to leave
// that note.
bool XmlPlistReader::endOfData(qsizetype at)
{
    if (at < data_.size())
        return false;
    if (!sourceDone_)
        cutShort_ = true;
    return true;
}

// Must run between two attempts at a step, not within one: it moves the buffer, and views into the
// old bytes no longer hold.
bool XmlPlistReader::readMore(qsizetype keepFrom)
{
    // What the steps before have read is let go; the step to be made again keeps its bytes.
    buffer_.remove(0, keepFrom);
    // base_ grows by what is dropped and pos_ shrinks by as much, so base_ + pos_ remains the
    // offset in the whole document. With 700 bytes dropped at pos_ 700, base_ rises by 700 and
    // pos_ becomes 0.
    base_ += keepFrom;
    pos_ -= keepFrom;
    const qsizetype before = buffer_.size();
    QString error;
    // Asking for as many bytes as are already held doubles the buffer each time, so a very long
    // value is started again only a few times rather than once per piece.
    if (!source_(buffer_, std::max(kPiece, before), &error)) {
        // The buffer has been shifted even though the read failed, so data_ has to be set anew
        // here too.
        data_ = buffer_;
        sourceDone_ = true;
        error_ = error.isEmpty() ? QStringLiteral("the document cannot be read further") : error;
        return false;
    }
    // A source that succeeds without adding a byte has reached its end. From then on endOfData
    // leaves cutShort_ alone and a failure at the end is a real one.
    sourceDone_ = buffer_.size() == before;
    data_ = buffer_;
    return true;
}

// Runs a step until it succeeds or fails for a reason that more bytes cannot mend. A step must
// therefore fail, not succeed, when its answer could change with further bytes, and may change
// only the marked state or things that do no harm when done twice. Within one attempt the buffer
// does not move, so steps may hold views into it.
template <class Step, class Result>
Result XmlPlistReader::resumable(Step step, Result failure)
{
    if (!source_)
        return step();
    for (;;) {
        if (failed())
            return failure;
        const Mark mark{pos_, depth_, open_, emptyOpen_};
        cutShort_ = false;
        Result result = step();
        // A success is kept even if the step touched the end of the bytes; only a failure together
        // with cutShort_ leads to another attempt.
        if (!failed() || !cutShort_)
            return result;
        pos_ = mark.pos;
        depth_ = mark.depth;
        open_ = mark.open;
        emptyOpen_ = mark.emptyOpen;
        // The error came from the cut, not from the document. Left in place it would make the next
        // attempt give up at once.
        error_.clear();
        if (!readMore(mark.pos))
            return failure;
    }
}

XmlPlistReader::Element XmlPlistReader::elementOf(QByteArrayView name)
{
    // Compares as many bytes as the name has, so each literal must stand under the case of its own
    // length. A shorter one would be read past its end, and a longer one would match on its
    // beginning alone.
    auto is = [name](const char* text) { return std::memcmp(name.data(), text, size_t(name.size())) == 0; };
    switch (name.size()) {
    case 3:
        return is("key") ? Element::Key : Element::Other;
    case 4:
        if (is("dict"))
            return Element::Dict;
        if (is("true"))
            return Element::True;
        if (is("real"))
            return Element::Real;
        if (is("data"))
            return Element::Data;
        if (is("date"))
            return Element::Date;
        return Element::Other;
    case 5:
        if (is("array"))
            return Element::Array;
        if (is("false"))
            return Element::False;
        if (is("plist"))
            return Element::Plist;
        return Element::Other;
    case 6:
        return is("string") ? Element::String : Element::Other;
    case 7:
        return is("integer") ? Element::Integer : Element::Other;
    default:
        return Element::Other;
    }
}

bool XmlPlistReader::fail(const QString& message)
{
    // The first message is kept, since later failures mostly follow from it. Returning false lets
    // callers write "return fail(...)".
    if (error_.isEmpty())
        error_ = QStringLiteral("the property list is damaged near byte %1: %2").arg(base_ + pos_).arg(message);
    return false;
}

bool XmlPlistReader::skipPast(QByteArrayView end)
{
    const qsizetype found = data_.indexOf(end, pos_);
    if (found < 0) {
        endOfData(data_.size());
        // Moved before failing so that the message gives the place where the bytes ran out.
        pos_ = data_.size();
        return fail(QStringLiteral("“%1” is missing").arg(QString::fromLatin1(end)));
    }
    pos_ = found + end.size();
    return true;
}

// Stops at the first byte that is neither space, comment, processing instruction nor document
// type. It returns nothing, so callers must look at failed() afterwards.
void XmlPlistReader::skipSpaceAndComments()
{
    while (pos_ < data_.size()) {
        const char c = data_.at(pos_);
        if (isSpace(c)) {
            ++pos_;
            continue;
        }
        // A markup cut by the end of what is read so far may be a comment or a declaration.
        if (c == '<' && data_.size() - pos_ < 9)
            endOfData(data_.size());
        if (c != '<' || pos_ + 1 >= data_.size() || (data_.at(pos_ + 1) != '!' && data_.at(pos_ + 1) != '?'))
            return;
        const QByteArrayView rest = data_.sliced(pos_);
        if (rest.startsWith("<!--")) {
            if (!skipPast("-->"))
                return;
        } else if (rest.startsWith("<?")) {
            if (!skipPast("?>"))
                return;
        } else if (rest.startsWith("<!DOCTYPE")) {
            // Its internal subset, if any, is passed over: no entity it declares is ever used.
            int brackets = 0;
            // A '>' ends the declaration only outside quotes and brackets. In <!DOCTYPE plist
            // [<!ENTITY a "b]>">]> the first '>' is quoted and the second lies within the
            // brackets, so the third one ends it.
            char quote = 0;
            for (pos_ += 9; pos_ < data_.size(); ++pos_) {
                const char d = data_.at(pos_);
                if (quote) {
                    if (d == quote)
                        quote = 0;
                } else if (d == '"' || d == '\'') {
                    quote = d;
                } else if (d == '[') {
                    ++brackets;
                } else if (d == ']') {
                    --brackets;
                } else if (d == '>' && brackets <= 0) {
                    break;
                }
            }
            // The loop leaves pos_ on the closing '>' or, if there was none, at the end of the
            // bytes; this tells the two apart.
            if (endOfData(pos_)) {
                fail(QStringLiteral("the document type declaration does not end"));
                return;
            }
            ++pos_;
        } else {
            // Other markup, such as a character data section, stays unread at pos_ for the caller
            // to judge.
            return;
        }
    }
}

// Passes over space and comments, then reads one tag and leaves pos_ just after its '>'.
// Attributes are not kept.
std::optional<XmlPlistReader::Tag> XmlPlistReader::readTag()
{
    if (failed())
        return std::nullopt;
    skipSpaceAndComments();
    if (failed())
        return std::nullopt;
    if (endOfData(pos_)) {
        fail(QStringLiteral("the document ends too early"));
        return std::nullopt;
    }
    if (data_.at(pos_) != '<') {
        fail(QStringLiteral("text where an element was expected"));
        return std::nullopt;
    }
    Tag tag;
    qsizetype i = pos_ + 1;
    if (i < data_.size() && data_.at(i) == '/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < data_.size() && !isSpace(data_.at(i)) && data_.at(i) != '/' && data_.at(i) != '>')
        ++i;
    tag.name = data_.sliced(nameStart, i - nameStart);
    tag.element = elementOf(tag.name);
    // Quotes are followed so that a '>' inside an attribute's value does not end the tag.
    char quote = 0;
    for (; i < data_.size(); ++i) {
        const char c = data_.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (endOfData(i) || tag.name.isEmpty()) {
        fail(QStringLiteral("an element's tag does not end"));
        return std::nullopt;
    }
    // For <true/> the name ends at the slash, the loop stops at the '>' and the byte before it is
    // the slash. The name is known to hold at least one byte here, so i - 1 stays inside the tag.
    tag.empty = !tag.closing && data_.at(i - 1) == '/';
    pos_ = i + 1;
    return tag;
}

// On success pos_ goes back to before any space or comments, so the next readTag passes over them
// again. On failure it stays where the error was found.
std::optional<XmlPlistReader::Tag> XmlPlistReader::peekTag()
{
    const qsizetype at = pos_;
    std::optional<Tag> tag = readTag();
    if (tag)
        pos_ = at;
    return tag;
}

// Reads up to and past the closing tag of element, whose opening tag has been read already. The
// result may borrow the document's bytes, so it must be converted or copied before the step ends.
std::optional<QByteArray> XmlPlistReader::readText(QByteArrayView element)
{
    // Most texts hold no reference: they are read where they lie, without a copy.
    {
        qsizetype next = pos_;
        while (next < data_.size() && data_.at(next) != '<' && data_.at(next) != '&')
            ++next;
        const QByteArrayView rest = data_.sliced(next);
        // The 3 counts "</" and ">": "</key>" is 3 + 3 bytes. A closing tag with space in it, such
        // as "</key >", does not match and is left to the loop below.
        if (rest.size() >= element.size() + 3 && rest.at(1) == '/' && rest.sliced(2).startsWith(element)
            && rest.at(element.size() + 2) == '>') {
            const QByteArrayView text = data_.sliced(pos_, next - pos_);
            pos_ = next + element.size() + 3;
            return QByteArray::fromRawData(text.data(), text.size());
        }
    }
    // The attempt above has not moved pos_, so this starts from the beginning of the text and
    // gathers it in pieces.
    QByteArray text;
    for (;;) {
        qsizetype next = pos_;
        while (next < data_.size() && data_.at(next) != '<' && data_.at(next) != '&')
            ++next;
        text += data_.sliced(pos_, next - pos_);
        pos_ = next;
        if (endOfData(pos_)) {
            fail(QStringLiteral("<%1> does not end").arg(QString::fromLatin1(element)));
            return std::nullopt;
        }
        const QByteArrayView rest = data_.sliced(pos_);
        if (rest.front() == '&') {
            const qsizetype end = rest.indexOf(';');
            // With so few bytes left the semicolon may simply not have been read yet. With more
            // than 12 at hand its absence is an error whatever follows.
            if (end < 0 && rest.size() <= 12)
                endOfData(data_.size());
            if (end < 0 || end > 12 || !appendEntity(text, rest.sliced(1, end - 1))) {
                fail(QStringLiteral("an unknown character reference"));
                return std::nullopt;
            }
            pos_ += end + 1;
        } else if (rest.startsWith("<![CDATA[")) {
            const qsizetype end = rest.indexOf("]]>");
            if (end < 0) {
                endOfData(data_.size());
                fail(QStringLiteral("a character data section does not end"));
                return std::nullopt;
            }
            // The 9 is the length of "<![CDATA[". What lies between the marks is taken as it
            // stands, with no references replaced.
            text += rest.sliced(9, end - 9);
            pos_ += end + 3;
        } else if (rest.startsWith("<!--")) {
            if (!skipPast("-->"))
                return std::nullopt;
        } else {
            const std::optional<Tag> tag = readTag();
            if (!tag)
                return std::nullopt;
            if (!tag->closing || tag->name != element) {
                fail(QStringLiteral("<%1> holds another element").arg(QString::fromLatin1(element)));
                return std::nullopt;
            }
            return text;
        }
    }
}

// Given an opening tag already read, takes the rest of the value through its closing tag, calling
// itself for what a container holds. The depth limit keeps a deeply nested document from
// exhausting the stack.
std::optional<QVariant> XmlPlistReader::readValueAt(const Tag& open, int depth)
{
    if (open.closing) {
        fail(QStringLiteral("a value was expected"));
        return std::nullopt;
    }
    if (depth > kMaxDepth) {
        fail(QStringLiteral("nested too deeply (more than %1 levels)").arg(kMaxDepth));
        return std::nullopt;
    }
    const QByteArrayView name = open.name;
    const Element element = open.element;
    if (element == Element::Dict) {
        QVariantMap map;
        if (open.empty)
            return QVariant(map);
        for (;;) {
            const std::optional<Tag> tag = readTag();
            if (!tag)
                return std::nullopt;
            if (tag->closing && tag->element == Element::Dict)
                return QVariant(map);
            if (tag->closing || tag->element != Element::Key) {
                fail(QStringLiteral("a dictionary holds something other than a key"));
                return std::nullopt;
            }
            std::optional<QByteArray> key = tag->empty ? QByteArray() : readText("key");
            if (!key)
                return std::nullopt;
            const std::optional<Tag> valueTag = readTag();
            if (!valueTag)
                return std::nullopt;
            std::optional<QVariant> value = readValueAt(*valueTag, depth + 1);
            if (!value)
                return std::nullopt;
            // A key that comes twice keeps its last value.
            map.insert(keyText(*key), std::move(*value));
        }
    }
    if (element == Element::Array) {
        QVariantList list;
        if (open.empty)
            return QVariant(list);
        for (;;) {
            const std::optional<Tag> tag = readTag();
            if (!tag)
                return std::nullopt;
            if (tag->closing && tag->element == Element::Array)
                return QVariant(list);
            // A closing tag other than </array> also comes here and is refused as "a value was
            // expected".
            std::optional<QVariant> value = readValueAt(*tag, depth + 1);
            if (!value)
                return std::nullopt;
            list.append(std::move(*value));
        }
    }
    if (element == Element::True || element == Element::False) {
        // <true></true> counts as <true/>, as long as nothing but space lies between.
        if (!open.empty) {
            const std::optional<QByteArray> text = readText(name);
            if (!text)
                return std::nullopt;
            if (!trimmed(*text).isEmpty()) {
                fail(QStringLiteral("a truth value holds text"));
                return std::nullopt;
            }
        }
        return QVariant(element == Element::True);
    }
    if (element == Element::Other || element == Element::Key || element == Element::Plist) {
        // The name is cut to 40 bytes, as in a damaged document it may run on for very long.
        fail(QStringLiteral("an unexpected element <%1>").arg(QString::fromLatin1(name.first(std::min<qsizetype>(name.size(), 40)))));
        return std::nullopt;
    }
    // An empty tag stands for empty text: <string/> and <data/> give empty values, while
    // <integer/>, <real/> and <date/> fail below because empty text is no number or date.
    const std::optional<QByteArray> text = open.empty ? QByteArray() : readText(name);
    if (!text)
        return std::nullopt;
    if (element == Element::String)
        return QVariant(QString::fromUtf8(*text));
    if (element == Element::Integer) {
        if (const std::optional<qint64> value = integerFrom(*text))
            return QVariant(*value);
        fail(QStringLiteral("an integer that is not a number"));
        return std::nullopt;
    }
    if (element == Element::Real) {
        if (const std::optional<double> value = realFrom(*text))
            return QVariant(*value);
        fail(QStringLiteral("a real that is not a number"));
        return std::nullopt;
    }
    if (element == Element::Data) {
        QByteArray compact = *text;
        // The strict decoding below refuses space, yet Base64 in these documents is commonly
        // broken into indented lines. Text without space is decoded without a second copy.
        if (std::any_of(text->cbegin(), text->cend(), isSpace)) {
            compact = QByteArray();
            compact.reserve(text->size());
            for (const char c : *text) {
                if (!isSpace(c))
                    compact += c;
            }
        }
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            fail(QStringLiteral("data that is not Base64"));
            return std::nullopt;
        }
        return QVariant(*decoded);
    }
    if (element == Element::Date) {
        if (const std::optional<QDateTime> date = dateFrom(*text))
            return QVariant(*date);
        fail(QStringLiteral("a date that cannot be read"));
        return std::nullopt;
    }
    return std::nullopt;
}

bool XmlPlistReader::readStart()
{
    return resumable([this] {
        // Both must be 0: pos_ alone is also 0 after readMore has dropped what was read.
        if (pos_ == 0 && base_ == 0) {
            // The mark of UTF-8 must be whole before it is looked for.
            if (data_.size() < 3 && !sourceDone_) {
                // A source-fed reader starts with no bytes, so its first attempt ends here and the
                // failure makes resumable fetch the first piece. A document that really is shorter
                // than three bytes passes on once the source is done.
                cutShort_ = true;
                return fail(QStringLiteral("the document ends too early"));
            }
            if (data_.startsWith("\xEF\xBB\xBF"))
                pos_ = 3;
        }
        const std::optional<Tag> tag = readTag();
        if (!tag)
            return false;
        if (tag->closing || tag->empty || tag->element != Element::Plist)
            return fail(QStringLiteral("not a property list"));
        return true;
    }, false);
}

bool XmlPlistReader::enterDictionary()
{
    return resumable([this] { return enterContainer(Element::Dict); }, false);
}

bool XmlPlistReader::enterArray()
{
    return resumable([this] { return enterContainer(Element::Array); }, false);
}

bool XmlPlistReader::enterContainer(Element element)
{
    const bool dictionary = element == Element::Dict;
    const std::optional<Tag> tag = readTag();
    if (!tag)
        return false;
    if (tag->closing || tag->element != element)
        return fail(dictionary ? QStringLiteral("a dictionary was expected") : QStringLiteral("an array was expected"));
    // Checked before any state changes, so a refused container is not counted as open.
    if (depth_ >= kMaxDepth)
        return fail(QStringLiteral("nested too deeply (more than %1 levels)").arg(kMaxDepth));
    ++depth_;
    // <dict/> has no closing tag to wait for; atEnd sees this flag and closes the container
    // without reading.
    emptyOpen_ = tag->empty;
    open_.push_back(dictionary ? 'd' : 'a');
    return true;
}

// No result means either a closing tag or an error, which failed() tells apart. The name is a view
// into the held bytes and should be used before the next step, which may move them.
std::optional<QByteArrayView> XmlPlistReader::peekOpening()
{
    return resumable([this]() -> std::optional<QByteArrayView> {
        const std::optional<Tag> tag = peekTag();
        if (!tag || tag->closing)
            return std::nullopt;
        return tag->name;
    }, std::optional<QByteArrayView>());
}

bool XmlPlistReader::atEnd()
{
    // Gives true on failure as well, so that a caller's loop ends; failed() must be checked after
    // it.
    return resumable([this] { return atEndStep(); }, true);
}

// When it finds the end it also leaves the container: it consumes the closing tag, takes the last
// letter off open_ and lowers depth_. Asking again after true therefore asks about the enclosing
// container.
bool XmlPlistReader::atEndStep()
{
    if (open_.isEmpty() || failed())
        return true;
    const bool isDictionary = open_.back() == 'd';
    auto close = [this] {
        open_.chop(1);
        --depth_;
        return true;
    };
    if (emptyOpen_) {
        emptyOpen_ = false;
        return close();
    }
    const std::optional<Tag> tag = peekTag();
    if (!tag)
        return true;
    if (!tag->closing)
        return false;
    if (tag->element != (isDictionary ? Element::Dict : Element::Array)) {
        fail(QStringLiteral("an element closes that is not open"));
        return true;
    }
    // peekTag left the closing tag unread; this consumes it.
    readTag();
    return close();
}

std::optional<QString> XmlPlistReader::readKey()
{
    return resumable([this]() -> std::optional<QString> {
        const std::optional<Tag> tag = readTag();
        if (!tag)
            return std::nullopt;
        if (tag->closing || tag->element != Element::Key) {
            fail(QStringLiteral("a dictionary holds something other than a key"));
            return std::nullopt;
        }
        const std::optional<QByteArray> key = tag->empty ? QByteArray() : readText("key");
        if (!key)
            return std::nullopt;
        return keyText(*key);
    }, std::optional<QString>());
}

QString XmlPlistReader::keyText(const QByteArray& key)
{
    // A document names the same few keys again and again: each is made into a string once.
    if (const auto it = keys_.constFind(key); it != keys_.cend())
        return it.value();
    const QString text = QString::fromUtf8(key);
    // The bound keeps a document of ever-new keys from filling memory; keys beyond it are
    // converted each time. The bytes are copied for the table because key may only borrow them
    // from the buffer, which readMore changes.
    if (keys_.size() < 1024)
        keys_.insert(QByteArray(key.constData(), key.size()), text);
    return text;
}

std::optional<QVariant> XmlPlistReader::readValue()
{
    return resumable([this]() -> std::optional<QVariant> {
        const std::optional<Tag> tag = readTag();
        if (!tag)
            return std::nullopt;
        // Containers the caller has entered count towards the limit too: with three of them open,
        // the value starts at depth 4.
        return readValueAt(*tag, depth_ + 1);
    }, std::optional<QVariant>());
}

std::optional<QVariant> XmlPlistReader::readValueOrSkip(bool* skipped)
{
    return resumable([this, skipped] { return readValueOrSkipStep(skipped); }, std::optional<QVariant>());
}

// Has three outcomes: a value; none with *skipped true, when the value could not be read but its
// element was passed over; or none with *skipped false and the error kept. <integer>x</integer>
// gives the second, with pos_ after the closing tag and no error left.
std::optional<QVariant> XmlPlistReader::readValueOrSkipStep(bool* skipped)
{
    *skipped = false;
    if (failed())
        return std::nullopt;
    const qsizetype start = pos_;
    std::optional<Tag> first = readTag();
    if (std::optional<QVariant> value = first ? readValueAt(*first, depth_ + 1) : std::nullopt)
        return value;
    if (cutShort_)
        return std::nullopt;  // read again with more of the document, not passed over
    // Goes back to before the value and drops its error, as readTag does nothing while one is set.
    pos_ = start;
    error_.clear();
    const std::optional<Tag> open = readTag();
    if (!open)
        return std::nullopt;
    if (open->closing) {
        fail(QStringLiteral("a value was expected"));
        return std::nullopt;
    }
    if (!skipElement(*open))
        return std::nullopt;
    *skipped = true;
    return std::nullopt;
}

bool XmlPlistReader::skipCharacters()
{
    // Their references must still be ones this reader knows.
    QByteArray scratch;
    while (pos_ < data_.size() && data_.at(pos_) != '<') {
        if (data_.at(pos_) == '&') {
            // Looks at 13 bytes, so the semicolon may be at index 12 at most, the same limit as in
            // readText.
            const qsizetype end = data_.sliced(pos_, std::min<qsizetype>(13, data_.size() - pos_)).indexOf(';');
            if (end < 0 && data_.size() - pos_ < 13)
                endOfData(data_.size());
            scratch.clear();
            if (end < 0 || !appendEntity(scratch, data_.sliced(pos_ + 1, end - 1)))
                return fail(QStringLiteral("an unknown character reference"));
            pos_ += end + 1;
        } else {
            ++pos_;
        }
    }
    return true;
}

bool XmlPlistReader::skipStrayText()
{
    return resumable([this] { return skipStrayTextStep(); }, false);
}

// Passes over text and comments in turn until a tag or the end of the document. The loop is needed
// because text may follow a comment.
bool XmlPlistReader::skipStrayTextStep()
{
    if (failed())
        return false;
    for (;;) {
        if (!skipCharacters())
            return false;
        const qsizetype at = pos_;
        skipSpaceAndComments();
        if (failed())
            return false;
        // The text may go on in what is not read yet.
        if (endOfData(pos_) && !sourceDone_)
            return fail(QStringLiteral("the document ends too early"));
        if (pos_ == at || pos_ >= data_.size() || data_.at(pos_) == '<')
            return true;
    }
}

// Passes over an element whatever it holds, matching closing tags to a list of open names instead
// of calling itself. Names are compared as written, so unknown elements must be balanced too.
bool XmlPlistReader::skipElement(const Tag& open)
{
    if (open.empty)
        return true;
    QList<QByteArrayView> openNames{open.name};
    while (!openNames.isEmpty()) {
        if (!skipCharacters())
            return false;
        if (endOfData(pos_))
            return fail(QStringLiteral("<%1> does not end").arg(QString::fromLatin1(openNames.back())));
        const QByteArrayView rest = data_.sliced(pos_);
        // These are passed over whole, since a '<' inside them starts no tag.
        const char* const markupEnd = rest.startsWith("<![CDATA[") ? "]]>" : rest.startsWith("<!--") ? "-->"
                                      : rest.startsWith("<?")      ? "?>"
                                                                   : nullptr;
        if (markupEnd) {
            if (!skipPast(markupEnd))
                return false;
            continue;
        }
        const std::optional<Tag> tag = readTag();
        if (!tag)
            return false;
        if (tag->closing) {
            if (tag->name != openNames.back())
                return fail(QStringLiteral("an element closes that is not open"));
            openNames.removeLast();
        } else if (!tag->empty) {
            // Containers already entered count as well, so skipping keeps to the same kind of
            // limit as reading.
            if (openNames.size() + depth_ > kMaxDepth)
                return fail(QStringLiteral("nested too deeply (more than %1 levels)").arg(kMaxDepth));
            openNames.append(tag->name);
        }
    }
    return true;
}

bool XmlPlistReader::readFinish()
{
    return resumable([this] {
        const std::optional<Tag> tag = readTag();
        if (!tag)
            return false;
        // Comes after the one top value has been read, so a tag other than </plist> means that
        // something more follows.
        if (!tag->closing || tag->element != Element::Plist)
            return fail(QStringLiteral("more than one value at the top"));
        skipSpaceAndComments();
        if (failed())
            return false;
        if (pos_ != data_.size())
            return fail(QStringLiteral("text after the end of the property list"));
        // Being at the end of the held bytes proves nothing while the source may have more.
        // Failing here makes resumable read on, and the step succeeds once the source is done and
        // only space or comments have followed.
        if (endOfData(pos_) && !sourceDone_)
            return fail(QStringLiteral("text after the end of the property list"));  // unless nothing follows
        return true;
    }, false);
}

}  // namespace pl
