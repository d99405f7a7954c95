/*
 * Turns property list bytes, XML or binary, into QVariant trees and back, with libplist doing the
 * parsing and encoding. Reading goes through a chain: guards look at the raw bytes for bounds,
 * cycles, depth and expansion, libplist builds its node tree, and that tree is copied into Qt
 * values and freed. Writing runs the other way, building nodes from a QVariant before encoding
 * them. A damaged dictionary takes a separate road that leaves libplist out and keeps the entries
 * that can still be read. The guards must run before libplist sees the data, and lengths or
 * offsets in the file may be used only after the trailer check has passed.
 */
#include "platform/plist.h"
#include "platform/plistfile.h"
#include "platform/plist_xml_reader.h"
#include "platform/plist_utf16.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimeZone>
#include <QtEndian>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace pl {
namespace {

// A UID has no type of its own in QVariant, so both readers give it as a map with this single key,
// for example {CF$UID: 5}. The two must agree on this shape, or a salvaged list would look
// different from a normally read one.
const QString kUidKey = QStringLiteral("CF$UID");

// Deeper nesting is refused before libplist sees it: its parsers recurse and overflow the stack.
constexpr int kMaxDepth = 512;
// A binary list may share one object from many places and libplist copies it at every place. What the
// copies would cost in memory is bounded, not how often a value is shared (lists written on the Mac share
// every equal value): more than this many times the file's size is a crafted "expansion bomb".
constexpr quint64 kNodeCost = 64;  // bytes of one parsed node, roughly
constexpr quint64 kMaxExpansionPerByte = 64;
// A flat 64 MiB on top of the per-byte limit, so that small files which share values heavily still
// pass: a file of 1,000 bytes may expand to 64,000 + 67,108,864 bytes.
constexpr quint64 kExpansionAllowance = quint64(64) << 20;

// Property list dates count from the start of 2001 UTC and Qt's from 1970. The gap is 11,323 days
// of 86,400 seconds, here in milliseconds.
constexpr qint64 kMSecsFrom1970To2001 = 978307200000LL;

// Lets a unique_ptr own a libplist node together with its children. The free recurses through the
// tree, so this suits trees built here, which nodeFromVariant keeps within kMaxDepth. A parsed
// tree that may be deeper goes to freeWithoutRecursion instead.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

void setError(QString* error, const QString& message)
{
    // Callers that do not want the reason pass null, so messages go through here rather than
    // through a direct write to *error.
    if (error)
        *error = message;
}

// --- Guards run on raw input before libplist parses it ---------------------------------------------------

quint64 readBigEndian(const uchar* bytes, int width)
{
    quint64 value = 0;
    // The bytes 01 02 with width 2 give 0x0102, which is 258. The caller must have made sure that
    // `width` bytes are there, as nothing is checked here. Beyond a width of 8 the leading bytes
    // are shifted out and the last eight remain.
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

// Answers an empty string when the trailer can be relied on for reading the offset table.
// `trailer` points to the last 32 bytes of the file and `size` is the size of the whole file. It
// says nothing about the offsets inside the table, which the callers check one by one.
QString binaryTrailerProblem(const uchar* trailer, quint64 size)
{
    constexpr quint64 kHeaderSize = 8;
    constexpr quint64 kTrailerSize = 32;
    // The smallest size let through is 41 bytes: 8 of header, 32 of trailer and at least one
    // between them. This comes before the first read through `trailer`.
    if (size < kHeaderSize + kTrailerSize + 1)
        return QStringLiteral("binary property list is truncated (too short for its trailer)");
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = qFromBigEndian<quint64>(trailer + 8);
    const quint64 top = qFromBigEndian<quint64>(trailer + 16);
    const quint64 tableOffset = qFromBigEndian<quint64>(trailer + 24);
    const quint64 objectsEnd = size - kTrailerSize;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
        return QStringLiteral("binary property list has a corrupt trailer (bad offset or reference size)");
    if (count == 0 || top >= count)
        return QStringLiteral("binary property list has a corrupt trailer (bad object count or top object)");
    // The room is divided by the entry size instead of multiplying `count`, since a huge count
    // could wrap around and seem to fit. With the table at 60, its end at 68 and 2-byte entries, a
    // count of 4 passes and 5 is refused. It also keeps `count` below the file size, which the
    // callers rely on when they allocate one slot per object.
    if (tableOffset < kHeaderSize || tableOffset >= objectsEnd
        || count > (objectsEnd - tableOffset) / quint64(offsetSize))
        return QStringLiteral("binary property list is truncated or corrupt (offset table outside the data)");
    return {};
}

namespace {

// Checks a binary list's trailer, offset table and object graph (bounds, cycles, depth, expansion).
// Answers an empty string when libplist can be given the data safely.
QString checkBinaryShape(const QByteArray& data)
{
    constexpr quint64 kHeaderSize = 8;
    constexpr quint64 kTrailerSize = 32;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint64 size = quint64(data.size());
    if (size < kHeaderSize + kTrailerSize + 1)
        return QStringLiteral("binary property list is truncated (too short for its trailer)");
    // The trailer has to be judged first: the fields read again below are used without further
    // checks as sizes, divisors and array bounds.
    if (QString problem = binaryTrailerProblem(bytes + size - kTrailerSize, size); !problem.isEmpty())
        return problem;

    const uchar* trailer = bytes + size - kTrailerSize;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = qFromBigEndian<quint64>(trailer + 8);
    const quint64 top = qFromBigEndian<quint64>(trailer + 16);
    const quint64 tableOffset = qFromBigEndian<quint64>(trailer + 24);

    // Holds for an index below `count`, for which the trailer check has shown that the table entry
    // lies inside the file. The offset it gives is still unchecked.
    auto offsetOf = [&](quint64 index) { return readBigEndian(bytes + tableOffset + index * offsetSize, offsetSize); };

    struct Container {
        // A position from the start of the file. A dictionary stores all its key references first
        // and then all its value references, so one run of refCount references describes either
        // kind of container.
        quint64 refsAt = 0;
        quint64 refCount = 0;
        bool isDict = false;
        bool isScalar = false;
        quint64 payload = 0;  // bytes of a scalar's value
    };
    // Where a container's references are; refCount 0 for scalars. Empty error when the object is sound.
    auto containerOf = [&](quint64 index, Container* out) -> QString {
        const quint64 at = offsetOf(index);
        if (at < kHeaderSize || at >= tableOffset)
            return QStringLiteral("binary property list has an object offset outside the data");
        // The upper four bits of a marker give the type and the lower four the length. A lower
        // half of 0xF means that an integer object with the real length follows: 5F 10 20 is an
        // ASCII string (5) whose length takes one byte (1 << 0) and is 0x20, so 32 characters.
        const uchar marker = bytes[at];
        const int type = marker >> 4;
        const bool isArray = type == 0xA || type == 0xB || type == 0xC;
        const bool isDict = type == 0xD;
        *out = {};
        if (!isArray && !isDict) {
            out->isScalar = true;
            quint64 length = marker & 0x0F;
            if ((type == 0x4 || type == 0x5 || type == 0x6) && length == 0x0F && at + 1 < tableOffset
                && (bytes[at + 1] >> 4) == 0x1) {
                const int width = 1 << (bytes[at + 1] & 0x0F);
                length = width <= 8 && at + 2 + quint64(width) <= tableOffset ? readBigEndian(bytes + at + 2, width) : 0;
            }
            // Feeds the expansion estimate alone, so a length that cannot be read counts as 0
            // instead of being an error. The UTF-16 length is cut to the file size before it is
            // doubled, which keeps the product from wrapping. Scalars without a length count as 16
            // bytes.
            out->payload = type == 0x4 || type == 0x5 ? length : type == 0x6 ? 2 * std::min(length, size) : 16;
            out->payload = std::min(out->payload, size);
            return {};
        }
        quint64 items = marker & 0x0F;
        quint64 pos = at + 1;
        if (items == 0x0F) {
            if (pos >= tableOffset || (bytes[pos] >> 4) != 0x1)
                return QStringLiteral("binary property list has a corrupt container length");
            // The lower half of the length's marker is a power of two: 0 to 3 mean 1, 2, 4 and 8
            // bytes. Anything higher would not fit a quint64 and is refused.
            const int width = 1 << (bytes[pos] & 0x0F);
            if (width > 8 || pos + 1 + quint64(width) > tableOffset)
                return QStringLiteral("binary property list has a corrupt container length");
            items = readBigEndian(bytes + pos + 1, width);
            pos += 1 + width;
        }
        // How many references fit before the offset table. `pos` cannot be past tableOffset here,
        // so the subtraction does not wrap. With 10 bytes left and 2-byte references there is room
        // for 5, which means an array of up to 5 items or a dictionary of up to 2 entries.
        const quint64 available = (tableOffset - pos) / quint64(refSize);
        if (items > available || (isDict && items > available / 2))
            return QStringLiteral("binary property list is truncated (container runs past the objects)");
        out->refsAt = pos;
        out->refCount = isDict ? items * 2 : items;
        out->isDict = isDict;
        return {};
    };

    // libplist aborts on a key whose text holds a NUL (or does not convert cleanly), so keys are
    // checked to be sound strings first.
    auto checkKey = [&](quint64 index) -> QString {
        const QString bad = QStringLiteral("binary property list has a dictionary key that is not a valid string");
        const quint64 at = offsetOf(index);
        if (at < kHeaderSize || at >= tableOffset)
            return QStringLiteral("binary property list has an object offset outside the data");
        const uchar marker = bytes[at];
        const int type = marker >> 4;
        // Only the two string types may be keys: 0x5 holds one byte per character, 0x6 big-endian
        // UTF-16.
        if (type != 0x5 && type != 0x6)
            return bad;
        quint64 length = marker & 0x0F;
        quint64 pos = at + 1;
        if (length == 0x0F) {
            if (pos >= tableOffset || (bytes[pos] >> 4) != 0x1)
                return bad;
            const int width = 1 << (bytes[pos] & 0x0F);
            if (width > 8 || pos + 1 + quint64(width) > tableOffset)
                return bad;
            length = readBigEndian(bytes + pos + 1, width);
            pos += 1 + width;
        }
        const quint64 unitSize = type == 0x6 ? 2 : 1;
        if (length > (tableOffset - pos) / unitSize)
            return QStringLiteral("binary property list is truncated (a key runs past the objects)");
        // A length of zero finds no NUL and passes, so an empty key is allowed.
        if (type == 0x5)
            return std::memchr(bytes + pos, 0, length) ? bad : QString();
        bool expectLow = false;
        // `expectLow` is true just after a high surrogate, and each unit must then be a low one,
        // and may be low only then. D83D DE00 passes, DE00 on its own fails at once, and a D83D at
        // the very end is caught by the test after the loop.
        for (quint64 i = 0; i < length; ++i) {
            const quint16 unit = qFromBigEndian<quint16>(bytes + pos + 2 * i);
            const bool high = unit >= 0xD800 && unit <= 0xDBFF;
            const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
            if (unit == 0 || (expectLow != low))
                return bad;
            expectLow = high;
        }
        return expectLow ? bad : QString();
    };

    // The states of a depth-first walk. Open means the object is on the stack, so meeting it again
    // is a cycle. Done means its full cost stands in `expanded` and it need not be walked a second
    // time.
    enum class State : quint8 { Unseen, Open, Done };
    std::vector<State> state(count, State::Unseen);
    std::vector<quint64> expanded(count, 0);
    // Cannot overflow for data that comes through readPlistUnguarded, which refuses 4 GiB and more
    // before this runs.
    const quint64 expansionLimit = size * kMaxExpansionPerByte + kExpansionAllowance;

    // One level of the walk, kept on the heap so that a deeply nested file cannot exhaust the call
    // stack. `next` is the reference to follow next, and `total` is the object's own cost plus
    // that of the children dealt with so far.
    struct Frame {
        quint64 index;
        Container container;
        quint64 next;
        quint64 total;
    };
    std::vector<Frame> stack;
    auto push = [&](quint64 index) -> QString {
        // Scalars take a level too, since they are pushed like containers and finish on the next
        // turn of the loop. The state becomes Open only once containerOf has accepted the object.
        if (stack.size() >= size_t(kMaxDepth))
            return QStringLiteral("binary property list is nested too deeply (more than %1 levels)").arg(kMaxDepth);
        Container container;
        const QString problem = containerOf(index, &container);
        if (!problem.isEmpty())
            return problem;
        state[index] = State::Open;
        stack.push_back({index, container, 0, kNodeCost + container.payload});
        return {};
    };
    if (QString problem = push(top); !problem.isEmpty())
        return problem;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.container.refCount) {
            state[frame.index] = State::Done;
            expanded[frame.index] = frame.total;
            // Copied because `frame` refers to the element that pop_back removes.
            const quint64 total = frame.total;
            stack.pop_back();
            // Sums stop at one past the limit. That is enough to be seen as too much, and it keeps
            // repeated additions from wrapping around to a small number that would pass.
            if (!stack.empty())
                stack.back().total = std::min(stack.back().total + total, expansionLimit + 1);
            if (total > expansionLimit)
                return QStringLiteral("binary property list repeats shared objects too often to be expanded");
            continue;
        }
        const quint64 child = readBigEndian(bytes + frame.container.refsAt + frame.next * refSize, refSize);
        // In a dictionary of 3 entries refCount is 6: references 0 to 2 are keys and 3 to 5 are
        // values. Keys get the extra string check and are then walked and counted like other
        // objects.
        const bool isKey = frame.container.isDict && frame.next < frame.container.refCount / 2;
        // Must come before push below: push may move the stack's storage, after which `frame` no
        // longer points to anything valid.
        ++frame.next;
        if (child >= count)
            return QStringLiteral("binary property list refers to an object that does not exist");
        if (isKey) {
            if (QString problem = checkKey(child); !problem.isEmpty())
                return problem;
        }
        switch (state[child]) {
        case State::Open:
            return QStringLiteral("binary property list contains itself (a reference cycle)");
        // A shared object is charged in full at each place without being walked again, so the time
        // grows with the number of references and not with the expanded size. Ten references to
        // one data value of 1,000 bytes add 10 × (64 + 1,000) = 10,640.
        case State::Done:
            frame.total = std::min(frame.total + expanded[child], expansionLimit + 1);
            break;
        case State::Unseen:
            if (QString problem = push(child); !problem.isEmpty())
                return problem;
            break;
        }
    }
    return {};
}

bool startsWithAt(const QByteArray& data, qsizetype at, const char* text)
{
    // `at` must not be beyond the end of the data, as slicing does not check it in a release
    // build. A prefix longer than what is left simply does not match.
    return QByteArrayView(data).sliced(at).startsWith(QByteArrayView(text));
}

// The deepest nesting of <array> and <dict> elements, counted without parsing; comments, CDATA and
// declarations are skipped. Stops counting once past kMaxDepth.
int xmlNestingDepth(const QByteArray& data)
{
    int depth = 0;
    int deepest = 0;
    const qsizetype size = data.size();
    qsizetype i = 0;
    // Moves to just after the next `end`. When it does not occur the rest of the data is skipped,
    // which ends the count.
    auto skipPast = [&](const char* end) {
        const qsizetype found = data.indexOf(end, i);
        i = found < 0 ? size : found + qsizetype(qstrlen(end));
    };
    while (i < size && deepest <= kMaxDepth) {
        if (data[i] != '<') {
            ++i;
            continue;
        }
        // The longer openings are tried before the plain "<!", whose rule ends at the first '>'.
        // Under that rule "<!-- a > <dict> -->" would end after the "a >", and the dict inside the
        // comment would be counted.
        if (startsWithAt(data, i, "<!--")) {
            skipPast("-->");
        } else if (startsWithAt(data, i, "<![CDATA[")) {
            skipPast("]]>");
        } else if (startsWithAt(data, i, "<?") || startsWithAt(data, i, "<!")) {
            skipPast(">");
        } else {
            // The name runs up to white space, '/' or '>', so "<dict/>" and "<dict >" both give
            // "dict" and "<dictionary>" does not count as one.
            const bool closing = i + 1 < size && data[i + 1] == '/';
            const qsizetype nameStart = i + (closing ? 2 : 1);
            qsizetype nameEnd = nameStart;
            while (nameEnd < size && data[nameEnd] != '>' && data[nameEnd] != '/' && data[nameEnd] != ' '
                   && data[nameEnd] != '\t' && data[nameEnd] != '\r' && data[nameEnd] != '\n')
                ++nameEnd;
            const QByteArrayView name = QByteArrayView(data).sliced(nameStart, nameEnd - nameStart);
            const bool container = name == "array" || name == "dict";
            // The tag ends at the first '>' outside a quoted attribute value, as an XML reader sees it.
            i = nameEnd;
            // Without the quote tracking, a '>' inside an attribute value would end the tag too
            // early, and a "/>" inside one would make an opening tag look self-closing, which
            // would make the depth come out too low.
            char quote = 0;
            bool selfClosing = false;
            for (; i < size; ++i) {
                const char c = data[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    // In "<dict/>" the '>' stands after nameEnd with '/' before it, so the element
                    // closes itself and adds no depth. In "<dict>" the '>' is at nameEnd itself
                    // and the element stays open.
                    selfClosing = i > nameEnd && data[i - 1] == '/';
                    ++i;
                    break;
                }
            }
            // Held at zero so that stray closing tags cannot buy extra depth:
            // "</dict></dict><dict>" counts as 1, not as -1.
            if (container && closing)
                depth = std::max(0, depth - 1);
            else if (container && !selfClosing)
                deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

// Frees a parsed tree of any depth: leaves are cut from their parents one at a time, so that libplist's own
// (recursive) free only ever sees a single node.
void freeWithoutRecursion(plist_t root)
{
    // The chain of nodes from the root down to the one being looked at. It goes down through first
    // children until it meets a node with none, cuts that one off, and carries on from its parent,
    // which is then one child shorter.
    std::vector<plist_t> path{root};
    while (!path.empty()) {
        plist_t node = path.back();
        const plist_type type = plist_get_node_type(node);
        if (type == PLIST_ARRAY && plist_array_get_size(node) > 0) {
            // The first item: libplist finds it at once, where reaching the last walks the whole array.
            path.push_back(plist_array_get_item(node, 0));
            continue;
        }
        if (type == PLIST_DICT && plist_dict_get_size(node) > 0) {
            // The iterator serves just to fetch the first entry. It and the key are allocated by
            // libplist and belong to the caller, while the value stays part of the tree.
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            std::free(iter);
            std::free(key);
            if (!value)
                break;
            path.push_back(value);
            continue;
        }
        path.pop_back();
        if (path.empty()) {
            plist_free(node);
            return;
        }
        plist_t parent = path.back();
        if (plist_get_node_type(parent) == PLIST_ARRAY) {
            // Removing an item also frees it. The node has no children left at this point, so that
            // free does not recurse.
            plist_array_item_remove(node);
        } else {
            char* key = nullptr;
            // The node's own key is asked for, as a dictionary entry can only be removed by name.
            // The key comes back as a copy that has to be freed.
            plist_dict_get_item_key(node, &key);
            if (!key)
                break;
            plist_dict_remove_item(parent, key);
            std::free(key);
        }
    }
    // Not reached for trees libplist builds; the rest is left rather than freed by recursion.
}

// --- libplist nodes to QVariant ----------------------------------------------------------------------------

struct DateConvention {
    // libplist 2.2 splits a negative fractional time as truncated seconds plus a positive fraction
    // (-5.25 s comes back as -5 s and 250000 us); newer versions use floor plus positive fraction.
    bool negativeFractionIsMagnitude = false;
};

// Asks the linked libplist itself instead of trusting a version number. The time -5.25 s, given as
// -6 s plus 750,000 µs, is encoded and parsed again; an answer of -5 and 250,000 shows the
// truncating kind. If a step fails, the floor rule is assumed. The result is worked out once, and
// the object is left allocated so that it stays usable while the program shuts down.
const DateConvention& dateConvention()
{
    static const DateConvention& convention = *new DateConvention([] {
        DateConvention found;
        PlistPtr probe(plist_new_date(-6, 750000));
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(static_cast<plist_t>(probe.get()), &bytes, &length);
        if (!bytes)
            return found;
        plist_t back = nullptr;
        plist_from_bin(bytes, length, &back);
        plist_to_bin_free(bytes);
        if (!back)
            return found;
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(back, &sec, &usec);
        plist_free(back);
        found.negativeFractionIsMagnitude = sec == -5 && usec == 250000;
        return found;
    }());
    return convention;
}

// Both conventions come to the same moment for -5.25 s: -5 and 250,000 µs with the fraction
// negated give -5,000 - 250 = -5,250 ms, and -6 with 750,000 gives -6,000 + 750. The sum counts
// from 2001 and is then moved to Qt's epoch.
QDateTime dateFromNode(plist_t node)
{
    int32_t sec = 0;
    int32_t usec = 0;
    plist_get_date_val(node, &sec, &usec);
    double micro = double(usec);
    if (dateConvention().negativeFractionIsMagnitude && sec < 0 && usec > 0)
        micro = -micro;
    const qint64 msecs = qint64(sec) * 1000 + std::llround(micro / 1000.0);
    return QDateTime::fromMSecsSinceEpoch(msecs + kMSecsFrom1970To2001, Qt::UTC);
}

// Copies a node and what lies below it into Qt values. One value that cannot be converted fails
// the whole tree: nullopt passes up through each level, with `error` set where the trouble was
// found. The tree stays the caller's to free.
std::optional<QVariant> variantFromNode(plist_t node, int depth, QString* error)
{
    if (!node) {
        setError(error, QStringLiteral("property list has an empty value"));
        return std::nullopt;
    }
    if (depth > kMaxDepth) {
        setError(error, QStringLiteral("property list is nested too deeply (more than %1 levels)").arg(kMaxDepth));
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The 64 bits are kept and read as signed, so a stored 0xFFFFFFFFFFFFFFFF comes out as -1.
        // nodeFromVariant makes the opposite cast, which carries negative numbers through
        // unchanged.
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        // This pointer belongs to the node and must not be freed, unlike the key text below, which
        // is a copy made for the caller.
        const char* text = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(text ? text : "", text ? qsizetype(length) : 0));
    }
    case PLIST_KEY: {
        char* key = nullptr;
        plist_get_key_val(node, &key);
        const QString text = QString::fromUtf8(key ? key : "");
        std::free(key);
        return QVariant(text);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes ? bytes : "", bytes ? qsizetype(length) : 0));
    }
    case PLIST_DATE:
        return QVariant(dateFromNode(node));
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(QVariantMap{{kUidKey, qint64(value)}});
    }
    case PLIST_ARRAY: {
        // An iterator, never access by index: libplist finds the n-th item of an array read from a binary
        // list by walking its items from the first, which made long arrays quadratic.
        QVariantList list;
        list.reserve(plist_array_get_size(node));
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        if (!iter)
            return QVariant(list);
        // Stays empty when an item fails. The loop is left by break and not by return, so that the
        // iterator is freed on both ways out.
        std::optional<QVariant> result;
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, iter, &child);
            if (!child) {
                result = QVariant(list);
                break;
            }
            auto item = variantFromNode(child, depth + 1, error);
            if (!item)
                break;
            list.append(std::move(*item));
        }
        std::free(iter);
        return result;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter)
            return QVariant(map);
        std::optional<QVariant> result;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            // The end of the dictionary is the case where neither comes back. A key without a
            // value goes on to variantFromNode, which reports it as an empty value.
            if (!key && !value) {
                result = QVariant(map);
                break;
            }
            const QString name = QString::fromUtf8(key ? key : "");
            std::free(key);
            auto item = variantFromNode(value, depth + 1, error);
            if (!item)
                break;
            // The map is sorted by key, so the order of the entries in the file is not kept. Of
            // two entries with equal names the later one stays.
            map.insert(name, std::move(*item));
        }
        std::free(iter);
        return result;
    }
    case PLIST_NONE:
    default:
        setError(error, QStringLiteral("property list holds a value of unknown type"));
        return std::nullopt;
    }
}

// --- QVariant to libplist nodes ----------------------------------------------------------------------------

QString describePath(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("the top level") : QStringLiteral("“%1”").arg(path);
}

// Builds the place named in error messages: item 2 of an array under "Items" becomes "Items/2". At
// the top level there is no leading slash.
QString childPath(const QString& path, const QString& name)
{
    return path.isEmpty() ? name : path + u'/' + name;
}

// Declared ahead because arrayNode and this function call each other.
plist_t nodeFromVariant(const QVariant& value, const QString& path, int depth, QString* error);

// The unfinished array is held by a PlistPtr, so a failing item frees it along with the items
// already appended. Appending hands the item over to the array, and release hands the array to the
// caller.
plist_t arrayNode(const QVariantList& items, const QString& path, int depth, QString* error)
{
    PlistPtr array(plist_new_array());
    for (qsizetype i = 0; i < items.size(); ++i) {
        plist_t item = nodeFromVariant(items[i], childPath(path, QString::number(i)), depth + 1, error);
        if (!item)
            return nullptr;
        plist_array_append_item(static_cast<plist_t>(array.get()), item);
    }
    return static_cast<plist_t>(array.release());
}

// Returns a new node that the caller owns, or null with `error` set to the reason and the place.
// The stored type decides and no conversion is tried: a QString "1" is written as a string, not as
// a number.
plist_t nodeFromVariant(const QVariant& value, const QString& path, int depth, QString* error)
{
    if (depth > kMaxDepth) {
        setError(error, QStringLiteral("value is nested too deeply at %1").arg(describePath(path)));
        return nullptr;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 unsignedValue = value.toULongLong();
        // Integers are read back as signed, so 9223372036854775808 would return as a negative
        // number. Refusing it here keeps a write followed by a read from changing the value.
        if (unsignedValue > quint64(std::numeric_limits<qint64>::max())) {
            setError(error, QStringLiteral("integer %1 at %2 is too large for a property list")
                                .arg(unsignedValue).arg(describePath(path)));
            return nullptr;
        }
        return plist_new_uint(uint64_t(unsignedValue));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString: {
        const QString text = value.toString();
        // libplist takes the text as a C string that ends at the first NUL, so "ab", NUL, "cd"
        // would be stored as "ab" with no sign of the loss. Keys are checked for the same reason
        // further down.
        if (text.contains(QChar(u'\0'))) {
            setError(error, QStringLiteral("text at %1 contains a NUL character").arg(describePath(path)));
            return nullptr;
        }
        return plist_new_string(text.toUtf8().constData());
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            setError(error, QStringLiteral("invalid date at %1").arg(describePath(path)));
            return nullptr;
        }
        const qint64 msecs = date.toMSecsSinceEpoch() - kMSecsFrom1970To2001;
        // Rounds down rather than towards zero so that the fraction is not negative. For -5,250 ms
        // this gives -(6,249 / 1,000) = -6 s and (-5,250 + 6,000) × 1,000 = 750,000 µs. For
        // exactly -5,000 ms it gives -5 s and 0 µs.
        const qint64 sec = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        const qint64 usec = (msecs - sec * 1000) * 1000;
        // libplist takes the seconds as a signed 32-bit number, which reaches about 68 years to
        // either side of 2001. A date beyond that would wrap to a wrong one in the cast below.
        if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max()) {
            setError(error, QStringLiteral("date %1 at %2 is outside the range a property list can hold")
                                .arg(date.toString(Qt::ISODate), describePath(path)));
            return nullptr;
        }
        return plist_new_date(int32_t(sec), int32_t(usec));
    }
    case QMetaType::QVariantList:
        return arrayNode(value.toList(), path, depth, error);
    case QMetaType::QStringList: {
        QVariantList items;
        for (const QString& text : value.toStringList())
            items.append(text);
        return arrayNode(items, path, depth, error);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        PlistPtr dict(plist_new_dict());
        // QMap iterates in key order, so equal maps hand their entries to libplist in the same
        // order whatever order they were filled in.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QString itemPath = childPath(path, it.key());
            if (it.key().contains(QChar(u'\0'))) {
                setError(error, QStringLiteral("key at %1 contains a NUL character").arg(describePath(itemPath)));
                return nullptr;
            }
            plist_t item = nodeFromVariant(it.value(), itemPath, depth + 1, error);
            if (!item)
                return nullptr;
            // The dictionary takes the item over here. Until it is released, `dict` frees itself
            // and its items if a later entry fails.
            plist_dict_set_item(static_cast<plist_t>(dict.get()), it.key().toUtf8().constData(), item);
        }
        return static_cast<plist_t>(dict.release());
    }
    default:
        // An invalid QVariant gets its own message, since it has no type name worth showing. A
        // property list has no way to store it here, so it is refused and not left out silently.
        if (!value.isValid())
            setError(error, QStringLiteral("empty value at %1").arg(describePath(path)));
        else
            setError(error, QStringLiteral("a value of type %1 at %2 cannot be stored in a property list")
                                .arg(QString::fromLatin1(value.typeName()), describePath(path)));
        return nullptr;
    }
}

}  // namespace

namespace {

// Where the object at `at` ends (marker included), within end; at + 1 when it is no sound object.
quint64 binaryObjectEnd(const uchar* bytes, quint64 at, quint64 end, int refSize)
{
    const uchar marker = bytes[at];
    const int type = marker >> 4;
    const int low = marker & 0x0F;
    quint64 length = 1;
    switch (type) {
    // Integers and reals have 2 to the power of `low` bytes after the marker: 0x12 is 1 + 4 = 5
    // bytes long.
    case 0x1: case 0x2: length = low <= 4 ? 1 + (quint64(1) << low) : 1; break;
    case 0x3: length = 9; break;
    case 0x8: length = 2 + quint64(low); break;
    case 0x4: case 0x5: case 0x6: case 0xA: case 0xB: case 0xC: case 0xD: {
        quint64 head = 1;
        quint64 items = quint64(low);
        if (low == 0x0F && at + 1 < end && (bytes[at + 1] >> 4) == 0x1) {
            const int width = 1 << (bytes[at + 1] & 0x0F);
            items = width <= 8 && at + 2 + quint64(width) <= end ? readBigEndian(bytes + at + 2, width) : 0;
            head = 2 + quint64(width);
        }
        // The bytes of one item: two for a UTF-16 unit, one reference for an array item, and two
        // references for a dictionary entry, its key and its value.
        const quint64 unit = type == 0x6 ? 2 : type == 0xD ? 2 * quint64(refSize) : type >= 0xA ? quint64(refSize) : 1;
        // An item count that cannot fit is taken to reach the end, and is compared by division so
        // that it cannot wrap. The object then covers what follows it, which lets the overlap test
        // below notice it.
        length = items > (end - at) / unit ? end - at : head + items * unit;
        break;
    }
    default: break;
    }
    return std::min(at + length, end);
}

// libplist decodes a surrogate without its partner its own way (dropping it, or pairing it with a later
// one), so such units are put to U+FFFD in the bytes it is given, as the shared rule decodes them. A
// UTF-16 string whose bytes another object also covers (only a crafted list has such) is refused, since
// the change would read through into that object. Each object is looked at once, however many entries of
// the offset table name it, so the work and the memory grow with the file's size alone.
QString pairSurrogatesForLibplist(QByteArray& data)
{
    constexpr quint64 kHeaderSize = 8;
    constexpr quint64 kTrailerSize = 32;
    const quint64 size = quint64(data.size());
    // A bad trailer is no error here. The bytes are left as they are, and checkBinaryShape, which
    // runs next on the same data, reports the problem.
    if (size < kHeaderSize + kTrailerSize + 1
        || !binaryTrailerProblem(reinterpret_cast<const uchar*>(data.constData()) + size - kTrailerSize, size).isEmpty())
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const uchar* trailer = bytes + size - kTrailerSize;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = qFromBigEndian<quint64>(trailer + 8);
    const quint64 tableOffset = qFromBigEndian<quint64>(trailer + 24);
    std::vector<quint64> starts;
    starts.reserve(count);
    for (quint64 i = 0; i < count; ++i) {
        const quint64 at = readBigEndian(bytes + tableOffset + i * quint64(offsetSize), offsetSize);
        // Offsets outside the object area are passed over, since an entry that is not referred to
        // does no harm. checkBinaryShape refuses the list if the walk comes to one.
        if (at >= kHeaderSize && at < tableOffset)
            starts.push_back(at);
    }
    // Sorted and without repeats, an overlap can be found from the furthest end so far and the
    // next start alone, with no need to compare all pairs.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    std::vector<quint64> unpaired;  // the places of the units to replace, in strings no other object covers
    quint64 reach = 0;              // where the objects before the one looked at end, the furthest
    for (size_t i = 0; i < starts.size(); ++i) {
        const quint64 at = starts[i];
        const quint64 objectEnd = binaryObjectEnd(bytes, at, tableOffset, refSize);
        // Has to be taken before `reach` is updated, or the object would appear to be covered by
        // itself.
        const bool coveredBefore = at < reach;
        reach = std::max(reach, objectEnd);
        if ((bytes[at] >> 4) != 0x6)
            continue;
        quint64 content = at + 1;
        // With a long length the text starts after the marker, the length's own marker and its
        // bytes: 6F 11 01 00 has a 2-byte length, so the content begins at at + 4.
        if ((bytes[at] & 0x0F) == 0x0F && at + 1 < tableOffset && (bytes[at + 1] >> 4) == 0x1)
            content = at + 2 + (quint64(1) << (bytes[at + 1] & 0x0F));
        if (content >= objectEnd)
            continue;
        // The starts are sorted and distinct, so if the next object begins at or after this one's
        // end, the later ones do too.
        const bool coveredAfter = i + 1 < starts.size() && starts[i + 1] < objectEnd;
        if (coveredBefore || coveredAfter)
            return QStringLiteral("binary property list has objects that overlap");
        const auto units = qsizetype((objectEnd - content) / 2);
        for (qsizetype u = 0; u < units; ++u)
            if (isUnpairedSurrogateAt(bytes + content, units, u))
                unpaired.push_back(content + 2 * quint64(u));
    }
    if (unpaired.empty())
        return {};
    // Here `data` parts from the buffer it shares with the caller's array, so the copy is paid for
    // only when something has to change and the caller's bytes stay as they were. This is why
    // places were collected as offsets: pointers into `bytes` would lead to the old buffer.
    char* writable = data.data();
    for (const quint64 unit : unpaired)
        qToBigEndian<quint16>(kUnpairedSurrogateReplacement, writable + unit);
    return {};
}

}  // namespace

namespace {

std::optional<QVariant> readPlistUnguarded(const QByteArray& data, QString* error)
{
    if (data.isEmpty()) {
        setError(error, QStringLiteral("property list is empty"));
        return std::nullopt;
    }
    // libplist takes lengths as 32-bit numbers. Without this test the cast below would cut a
    // longer file to a wrong length.
    if (quint64(data.size()) >= std::numeric_limits<uint32_t>::max()) {
        setError(error, QStringLiteral("property list is too large (%1 bytes)").arg(data.size()));
        return std::nullopt;
    }
    const auto length = uint32_t(data.size());
    plist_t root = nullptr;
    if (data.startsWith("bplist")) {
        // The wider "bplist" prefix has already matched, so a refusal here points to a version
        // libplist does not know. Without the split such a file would go to the XML parser and be
        // called malformed.
        if (!plist_is_binary(data.constData(), length)) {
            setError(error, QStringLiteral("binary property list of an unsupported version"));
            return std::nullopt;
        }
        QByteArray paired = data;
        // Replacement comes first and the shape check second, so that the check sees exactly the
        // bytes that libplist is given.
        if (QString problem = pairSurrogatesForLibplist(paired); !problem.isEmpty()) {
            setError(error, problem);
            return std::nullopt;
        }
        if (const QString problem = checkBinaryShape(paired); !problem.isEmpty()) {
            setError(error, problem);
            return std::nullopt;
        }
        plist_from_bin(paired.constData(), length, &root);
        if (!root) {
            setError(error, QStringLiteral("binary property list is corrupt"));
            return std::nullopt;
        }
    } else {
        // The XML parser recurses as it goes down, so the depth has to be known before the call.
        if (xmlNestingDepth(data) > kMaxDepth) {
            setError(error, QStringLiteral("XML property list is nested too deeply (more than %1 levels)")
                                .arg(kMaxDepth));
            return std::nullopt;
        }
        plist_from_xml(data.constData(), length, &root);
        if (!root) {
            setError(error, QStringLiteral("not a property list (malformed XML or unknown format)"));
            return std::nullopt;
        }
    }
    auto value = variantFromNode(root, 0, error);
    if (value) {
        plist_free(root);  // every node was within kMaxDepth
        return value;
    }
    // The tree may be deeper than libplist's recursive free can go.
    freeWithoutRecursion(root);
    return std::nullopt;
}

// What an outside file makes of memory is bounded by the guards above; should it still run out, the read
// fails with its reason and the program goes on.
const QString kOutOfMemory = QStringLiteral("property list is too large to be read in the memory there is");

}  // namespace

// The boundary where running out of memory becomes an ordinary failure. Other exceptions pass
// through. The message is a ready-made QString that is shared on assignment, so reporting it takes
// no new memory for the text.
std::optional<QVariant> readPlist(const QByteArray& data, QString* error)
{
    try {
        return readPlistUnguarded(data, error);
    } catch (const std::bad_alloc&) {
        setError(error, kOutOfMemory);
        return std::nullopt;
    }
}

namespace {

// Reads what it can of a damaged binary list whose top object is a dictionary, entry by entry: an entry
// whose key or value (or anything inside it) cannot be read is left out, the others are kept. With its
// trailer the objects are found through the offset table; without one (a file cut short) they are found
// by reading them one after the other from the start, as every writer lays them out.
class BinarySalvage {
public:
    // Keeps a pointer into `data` and no copy, so the array must outlive this object and stay
    // unchanged while it is used.
    explicit BinarySalvage(const QByteArray& data)
        : bytes(reinterpret_cast<const uchar*>(data.constData())), size(quint64(data.size()))
    {
    }

    QVariantMap entries()
    {
        if (size < kHeaderSize + 1)
            return {};
        QVariantMap best;
        // A trailer may look sound and still lead nowhere, for example when its top object cannot
        // be read. An empty result therefore falls through to the scan as well.
        if (readTrailer()) {
            best = topEntries();
            if (!best.isEmpty())
                return best;
        }
        // No usable trailer: each reference width is tried, and the one that reads most is kept.
        for (const int width : {1, 2, 4, 8}) {
            // The width decides where containers end. D1, a dictionary of one entry, takes 3 bytes
            // with 1-byte references and 5 with 2-byte ones, so a wrong guess throws the scan out
            // of step and tends to yield fewer entries. The members are set anew on each turn
            // because readTrailer or the turn before may have left other values. On a tie the
            // narrower width stays.
            refSize = width;
            objectsEnd = size;
            scanObjects();
            top = 0;
            QVariantMap found = topEntries();
            if (found.size() > best.size())
                best = std::move(found);
        }
        return best;
    }

private:
    static constexpr quint64 kHeaderSize = 8;
    static constexpr quint64 kTrailerSize = 32;

    // Fills the members the object readers need. They may be partly set when it answers false,
    // which is why entries() sets them again before it scans. The table's offsets are stored
    // unchecked, as lengthAt tests each one when it is used.
    bool readTrailer()
    {
        if (size < kHeaderSize + kTrailerSize + 1)
            return false;
        const uchar* trailer = bytes + size - kTrailerSize;
        const int offsetSize = trailer[6];
        refSize = trailer[7];
        const quint64 count = qFromBigEndian<quint64>(trailer + 8);
        top = qFromBigEndian<quint64>(trailer + 16);
        const quint64 tableOffset = qFromBigEndian<quint64>(trailer + 24);
        objectsEnd = tableOffset;
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count
            || tableOffset < kHeaderSize || tableOffset >= size - kTrailerSize
            || count > (size - kTrailerSize - tableOffset) / quint64(offsetSize))
            return false;
        offsets.resize(count);
        for (quint64 i = 0; i < count; ++i)
            offsets[i] = readBigEndian(bytes + tableOffset + i * quint64(offsetSize), offsetSize);
        return true;
    }

    // The length of the object at `at` (marker included); 0 when it is no sound object.
    quint64 lengthAt(quint64 at) const
    {
        // Covers offsets from a damaged table as well as a scan that has come to the end. The
        // other readers depend on it: once this function gives a length, the object's bytes and
        // references lie before objectsEnd.
        if (at < kHeaderSize || at >= objectsEnd)
            return 0;
        const uchar marker = bytes[at];
        const int type = marker >> 4;
        const int low = marker & 0x0F;
        quint64 length = 0;
        switch (type) {
        case 0x0: length = (low == 0x0 || low == 0x8 || low == 0x9 || low == 0xF) ? 1 : 0; break;
        case 0x1: length = low <= 4 ? 1 + (quint64(1) << low) : 0; break;
        case 0x2: length = (low == 2 || low == 3) ? 1 + (quint64(1) << low) : 0; break;
        case 0x3: length = low == 3 ? 9 : 0; break;
        case 0x8: length = 2 + quint64(low); break;
        case 0x4: case 0x5: case 0x6: case 0xA: case 0xB: case 0xC: case 0xD: {
            quint64 head = 1;
            const quint64 items = countAt(at, &head);
            if (head == 0)
                return 0;
            const quint64 unit = type == 0x4 || type == 0x5 ? 1 : type == 0x6 ? 2 : type == 0xD ? 2 * quint64(refSize) : quint64(refSize);
            // By division again, so that a wild count cannot wrap. The head is not counted here,
            // so the last line of the function tests the full length once more.
            if (items > (objectsEnd - at) / unit)
                return 0;
            length = head + items * unit;
            break;
        }
        default: return 0;
        }
        return length != 0 && length <= objectsEnd - at ? length : 0;
    }

    // The count of a data, string or container object, and in *head the bytes before its content (0 when
    // the count cannot be read).
    quint64 countAt(quint64 at, quint64* head) const
    {
        const quint64 low = bytes[at] & 0x0F;
        *head = 1;
        if (low != 0x0F)
            return low;
        if (at + 1 >= objectsEnd || (bytes[at + 1] >> 4) != 0x1) {
            *head = 0;
            return 0;
        }
        const int width = 1 << (bytes[at + 1] & 0x0F);
        if (width > 8 || at + 2 + quint64(width) > objectsEnd) {
            *head = 0;
            return 0;
        }
        *head = 2 + quint64(width);
        return readBigEndian(bytes + at + 2, width);
    }

    void scanObjects()
    {
        offsets.clear();
        quint64 at = kHeaderSize;
        // Objects are numbered in the order they are laid down, so the place in `offsets` is the
        // number that references use. The scan ends at the first object without a sound length,
        // because the start of the next one cannot be known.
        while (at < objectsEnd) {
            const quint64 length = lengthAt(at);
            if (length == 0)
                break;
            offsets.push_back(at);
            at += length;
        }
    }

    quint64 refAt(quint64 at) const { return readBigEndian(bytes + at, refSize); }

    QVariantMap topEntries()
    {
        // Set once for a whole attempt, since the values of all entries are held at the same time.
        // What an entry used is not given back if it is then dropped.
        costLeft = size * kMaxExpansionPerByte + kExpansionAllowance;
        QVariantMap found;
        if (top >= offsets.size())
            return found;
        const quint64 at = offsets[top];
        if (lengthAt(at) == 0 || (bytes[at] >> 4) != 0xD)
            return found;
        quint64 head = 0;
        const quint64 items = countAt(at, &head);
        const quint64 keys = at + head;
        const quint64 values = keys + items * quint64(refSize);
        for (quint64 i = 0; i < items; ++i) {
            // Counted afresh for each entry, so that one which loops through its references uses
            // up its own share and leaves the later ones readable.
            budget = kBudget;
            std::optional<QVariant> key = object(refAt(keys + i * quint64(refSize)), 1);
            // A lost key costs this entry alone. Inside a nested dictionary the same failure gives
            // up the whole nested value.
            if (!key || key->typeId() != QMetaType::QString)
                continue;
            if (std::optional<QVariant> value = object(refAt(values + i * quint64(refSize)), 1))
                found.insert(key->toString(), std::move(*value));
        }
        return found;
    }

    // Reads object number `index` with what lies below it, or answers nullopt. A reference to an
    // object that was cut off has an index past `offsets` and fails in the first test. Types of
    // fixed size are settled in the first switch, those with a count in the second.
    std::optional<QVariant> object(quint64 index, int depth)
    {
        // A reference loop or a list whose objects are shared many times over stops here.
        if (index >= offsets.size() || depth > kMaxDepth || budget-- <= 0)
            return std::nullopt;
        const quint64 at = offsets[index];
        const quint64 length = lengthAt(at);
        // Tested before the subtraction because costLeft is unsigned and would wrap to a huge
        // allowance.
        if (length == 0 || kNodeCost + length > costLeft)
            return std::nullopt;
        costLeft -= kNodeCost + length;
        const uchar marker = bytes[at];
        const int type = marker >> 4;
        const int low = marker & 0x0F;
        const uchar* body = bytes + at + 1;
        switch (type) {
        case 0x0:
            if (low == 0x8 || low == 0x9)
                return QVariant(low == 0x9);
            return std::nullopt;
        case 0x1:
            // lengthAt knows the 16-byte integers, so a scan can step over them, but they do not
            // fit a qint64 and are not given as values.
            if (low > 3)
                return std::nullopt;
            // Shorter widths are read as unsigned: the single byte FF is 255, while eight bytes of
            // FF are -1.
            return QVariant(qint64(readBigEndian(body, 1 << low)));
        case 0x2:
            if (low == 2)
                return QVariant(double(qFromBigEndian<float>(body)));
            return QVariant(qFromBigEndian<double>(body));
        case 0x3: {
            const double seconds = qFromBigEndian<double>(body);
            // Damaged bytes can form any double, including NaN and infinity. The bound, over 3,000
            // years to either side of 2001, keeps the milliseconds well inside the range llround
            // can return.
            if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11)
                return std::nullopt;
            return QVariant(QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + kMSecsFrom1970To2001, Qt::UTC));
        }
        case 0x8:
            return QVariant(QVariantMap{{kUidKey, qint64(readBigEndian(body, low + 1))}});
        default:
            break;
        }
        quint64 head = 0;
        // Cannot fail at this point: lengthAt has already read the same count for this object and
        // answered 0 if it was unreadable.
        const quint64 items = countAt(at, &head);
        const uchar* content = bytes + at + head;
        switch (type) {
        case 0x4:
            return QVariant(QByteArray(reinterpret_cast<const char*>(content), qsizetype(items)));
        case 0x5: {
            // An ASCII string that holds a NUL or a byte of 0x80 and above is taken as damaged,
            // and not guessed at in another encoding.
            for (quint64 i = 0; i < items; ++i)
                if (content[i] >= 0x80 || content[i] == 0)
                    return std::nullopt;
            return QVariant(QString::fromLatin1(reinterpret_cast<const char*>(content), qsizetype(items)));
        }
        case 0x6: {
            const QString text = textFromUtf16BigEndian(content, qsizetype(items));
            if (text.contains(QChar(u'\0')))
                return std::nullopt;
            return QVariant(text);
        }
        case 0xA: case 0xB: case 0xC: {
            QVariantList list;
            // At most 65,536 slots are reserved up front. The budget and the cost are charged as
            // items are read, whereas a reservation takes its memory at once, and arrays nested in
            // each other could each claim a large one.
            list.reserve(qsizetype(std::min<quint64>(items, 1 << 16)));
            for (quint64 i = 0; i < items; ++i) {
                std::optional<QVariant> item = object(refAt(at + head + i * quint64(refSize)), depth + 1);
                // The array is given up as a whole. Leaving one item out would move the following
                // ones to other positions.
                if (!item)
                    return std::nullopt;
                list.append(std::move(*item));
            }
            return QVariant(list);
        }
        case 0xD: {
            QVariantMap map;
            const quint64 keys = at + head;
            const quint64 values = keys + items * quint64(refSize);
            for (quint64 i = 0; i < items; ++i) {
                std::optional<QVariant> key = object(refAt(keys + i * quint64(refSize)), depth + 1);
                if (!key || key->typeId() != QMetaType::QString)
                    return std::nullopt;
                std::optional<QVariant> value = object(refAt(values + i * quint64(refSize)), depth + 1);
                if (!value)
                    return std::nullopt;
                map.insert(key->toString(), std::move(*value));
            }
            return QVariant(map);
        }
        default:
            return std::nullopt;
        }
    }

    // Objects read for one entry at most: far beyond any sound preference, small enough to end at once.
    static constexpr qint64 kBudget = 4000000;

    const uchar* bytes;
    quint64 size;
    // Where objects must end: the start of the offset table when the trailer is used, the end of
    // the file when scanning.
    quint64 objectsEnd = 0;
    int refSize = 1;
    quint64 top = 0;
    // The position of each object, by object number, either copied from the offset table or built
    // by scanObjects.
    std::vector<quint64> offsets;
    qint64 budget = kBudget;
    // What the values read so far hold, roughly, bounded as a whole list's expansion is: an object shared
    // many times over is copied at each place.
    quint64 costLeft = 0;
};

}  // namespace

namespace {

QVariantMap readableEntriesUnguarded(const QByteArray& data)
{
    // A bad value is passed over whole, so that it loses only itself; the reading ends where the text
    // stops being sound XML, keeping what came before.
    QVariantMap entries;
    // The salvage reader knows the layout of version 00 alone, so other binary versions give no
    // entries, just like XML nested past the limit.
    if (data.startsWith("bplist00"))
        return BinarySalvage(data).entries();
    if (data.startsWith("bplist") || xmlNestingDepth(data) > kMaxDepth)
        return entries;
    XmlPlistReader reader(data);
    // Nothing can be kept unless the top value is a dictionary, since the result is a map of named
    // entries.
    if (!reader.readStart() || !reader.skipStrayText() || !reader.enterDictionary())
        return entries;
    while (reader.skipStrayText() && !reader.atEnd()) {
        const std::optional<QString> key = reader.readKey();
        if (!key || !reader.skipStrayText())
            break;
        // Tells apart the two ways of getting no value: when it is set the bad value was stepped
        // over and the next key can be read, and when it is not the reader has lost its place and
        // the loop ends.
        bool skipped = false;
        std::optional<QVariant> value = reader.readValueOrSkip(&skipped);
        if (value)
            entries.insert(*key, std::move(*value));
        else if (!skipped)
            break;
    }
    return entries;
}

}  // namespace

// Has no error to report: an empty map stands for an empty dictionary, for data with nothing
// readable and for running out of memory alike.
QVariantMap readableEntriesOfDamagedDictionary(const QByteArray& data)
{
    try {
        return readableEntriesUnguarded(data);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::optional<QVariant> readPlistFile(const QString& path, QString* error)
{
    return readPlistFileWithin(path, kOutsideDocumentLimit, error);
}

std::optional<QVariant> readPlistFileWithin(const QString& path, qint64 maxBytes, QString* error)
{
    try {
        std::optional<QByteArray> data;
        // A path that starts with a colon names a Qt resource built into the program. It is no
        // file of the system, so it is opened with QFile and maxBytes does not apply to it.
        if (path.startsWith(QLatin1Char(':'))) {
            QFile resource(path);
            if (!resource.open(QIODevice::ReadOnly)) {
                setError(error, QStringLiteral("cannot open “%1”: %2").arg(path, resource.errorString()));
                return std::nullopt;
            }
            data = resource.readAll();
        } else {
            data = readOutsideFile(path, maxBytes, error);
            if (!data)
                return std::nullopt;
        }
        // Collected separately so that the caller gets one message with both the path and the
        // reason.
        QString problem;
        auto value = readPlist(*data, &problem);
        if (!value)
            setError(error, QStringLiteral("cannot read “%1”: %2").arg(path, problem));
        return value;
    } catch (const std::bad_alloc&) {
        // readPlist deals with its own shortage of memory, so this covers the rest, above all
        // loading the file's bytes.
        setError(error, QStringLiteral("cannot read “%1”: %2").arg(path, kOutOfMemory));
        return std::nullopt;
    }
}

// An empty array means failure, which is unambiguous because even an empty dictionary encodes to
// some bytes. If the value cannot be stored, `error` names the place inside it.
QByteArray writePlist(const QVariant& value, PlistFormat format, QString* error)
{
    QString problem;
    PlistPtr root(nodeFromVariant(value, QString(), 0, &problem));
    if (!root) {
        setError(error, QStringLiteral("cannot write a property list: %1").arg(problem));
        return {};
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    QByteArray result;
    if (format == PlistFormat::Binary) {
        plist_to_bin(static_cast<plist_t>(root.get()), &bytes, &length);
        if (bytes)
            result = QByteArray(bytes, qsizetype(length));
        // The bytes were copied into `result` above, so libplist's buffer can go. Each encoder has
        // its own matching free function.
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml(static_cast<plist_t>(root.get()), &bytes, &length);
        if (bytes)
            result = QByteArray(bytes, qsizetype(length));
        plist_to_xml_free(bytes);
    }
    if (result.isEmpty())
        setError(error, QStringLiteral("cannot write a property list: the encoder failed"));
    return result;
}

// The value is encoded in full before the disk is touched, so one that cannot be stored leaves the
// existing file as it was and creates no folder.
bool writePlistFile(const QString& path, const QVariant& value, QString* error, PlistFormat format, LinkRule rule)
{
    QString problem;
    const QByteArray bytes = writePlist(value, format, &problem);
    if (bytes.isEmpty()) {
        setError(error, QStringLiteral("cannot write “%1”: %2").arg(path, problem));
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // Makes the missing parent folders too, and also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot write “%1”: cannot create the folder “%2”").arg(path, folder));
        return false;
    }
    QString cause;
    if (!writeFileWhole(path, bytes, &cause, rule)) {
        setError(error, QStringLiteral("cannot write “%1”: %2").arg(path, cause));
        return false;
    }
    return true;
}

}  // namespace pl
