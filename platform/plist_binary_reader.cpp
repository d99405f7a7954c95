/*
 * Decodes a binary property list into QVariant values, from bytes in memory or through a read
 * callback with a small block cache. readStart has to succeed first, because it takes from the
 * trailer the widths, object count and table position that the lookups depend on. objectAt then
 * turns an object number into a checked type, count and content offset, and valueAt,
 * dictionaryEntries and arrayItem read on from there through bytesAt. A failure leaves its message
 * in error_ and travels up as an empty optional, false or null. valueAt also keeps the containers
 * it is inside in path_ and the running cost in spent_.
 */
#include "platform/plist_binary_reader.h"

#include "platform/plist.h"
#include "platform/plist_utf16.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pl {
namespace {

constexpr quint64 kHeaderSize = 8;
constexpr quint64 kTrailerSize = 32;
// Bounds the recursion of valueAt, so a deeply nested list ends in an error and not in an
// exhausted stack.
constexpr int kMaxDepth = 512;
// What a value costs when it is copied out, beyond its bytes; the copies of values shared from many
// places may cost this many times the list's size, and a little more, before the list is refused.
constexpr quint64 kNodeCost = 64;
constexpr quint64 kMaxExpansionPerByte = 64;
// A flat 64 MiB on top of the part that grows with the size, so that a small list may still share
// its objects freely.
constexpr quint64 kExpansionAllowance = quint64(64) << 20;
// Binary dates count seconds from the start of 2001 UTC, while QDateTime counts milliseconds from
// 1970; this is the distance between the two.
constexpr qint64 kMSecsFrom1970To2001 = 978307200000LL;

QString outsideTheData()
{
    return QStringLiteral("binary property list has an object offset outside the data");
}

QString runsPast()
{
    return QStringLiteral("binary property list is truncated (container runs past the objects)");
}

}  // namespace

BinaryPlistReader::BinaryPlistReader(QByteArrayView data) : data_(data), size_(quint64(data.size())) {}

BinaryPlistReader::BinaryPlistReader(quint64 size, ReadAt readAt)
    : readAt_(std::move(readAt)), size_(size), blocks_(size_t(kSets) * kWays)
{
}

// Finds a block in a set-associative cache: index % kSets picks the set, and within its kWays
// slots the one with the smallest lastUse gives way on a miss. The pointer is good until the next
// call, which may refill the same slot.
BinaryPlistReader::Block* BinaryPlistReader::blockOf(quint64 index)
{
    Block* set = &blocks_[size_t(index % kSets) * kWays];
    Block* oldest = set;
    for (int way = 0; way < kWays; ++way) {
        if (set[way].index == index) {
            set[way].lastUse = ++uses_;
            return &set[way];
        }
        if (set[way].lastUse < oldest->lastUse)
            oldest = &set[way];
    }
    const quint64 start = index * quint64(kBlockSize);
    // The last block is shorter when size_ is not a multiple of kBlockSize. The subtraction needs
    // start to lie inside the data, which bytesAt has checked before it asks.
    const qsizetype length = qsizetype(std::min<quint64>(quint64(kBlockSize), size_ - start));
    oldest->bytes.resize(length);
    // The slot is marked as holding nothing before its bytes are overwritten. If the read fails
    // halfway, a later lookup of the old index must not match the damaged contents.
    oldest->index = ~quint64(0);
    QString why;
    if (!readAt_(start, oldest->bytes.data(), length, &why)) {
        fail(why);
        return nullptr;
    }
    oldest->index = index;
    oldest->lastUse = ++uses_;
    return oldest;
}

bool BinaryPlistReader::fail(const QString& message)
{
    // The first message wins, so callers further up can report a more general failure without
    // hiding the cause. The result is false so that it can be returned directly.
    if (error_.isEmpty())
        error_ = message;
    return false;
}

bool BinaryPlistReader::bytesAt(quint64 offset, char* into, qsizetype size)
{
    // Compares with the space left and does not add offset and size, since that sum could wrap for
    // a huge offset. Zero bytes at exactly size_ are allowed.
    if (offset > size_ || quint64(size) > size_ - offset)
        return fail(outsideTheData());
    if (!readAt_) {
        std::memcpy(into, data_.data() + offset, size_t(size));
        return true;
    }
    // A piece larger than a block goes straight to its destination, which spares a second copy and
    // keeps one long string from pushing out the cached blocks.
    if (size > kBlockSize) {
        QString why;
        return readAt_(offset, into, size, &why) || fail(why);
    }
    // At most two rounds, as size is no more than a block here. Eight bytes that begin three
    // before a block's end are copied as 3 and then 5.
    while (size > 0) {
        const quint64 index = offset / quint64(kBlockSize);
        const Block* found = blockOf(index);
        if (!found)
            return false;
        const Block& block = *found;
        const qsizetype at = qsizetype(offset - index * quint64(kBlockSize));
        const qsizetype piece = std::min(size, block.bytes.size() - at);
        std::memcpy(into, block.bytes.constData() + at, size_t(piece));
        into += piece;
        offset += quint64(piece);
        size -= piece;
    }
    return true;
}

// Reads a big-endian unsigned number, so 01 02 gives 258. The buffer limits width to 16; above 8
// the earlier bytes are shifted out and the low 64 bits remain.
std::optional<quint64> BinaryPlistReader::numberAt(quint64 offset, int width)
{
    uchar bytes[16];
    if (!bytesAt(offset, reinterpret_cast<char*>(bytes), width))
        return std::nullopt;
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool BinaryPlistReader::readStart()
{
    // The smallest size let through is 8 + 32 + 1 = 41 bytes: header, trailer and one byte between
    // them.
    if (size_ < kHeaderSize + kTrailerSize + 1)
        return fail(QStringLiteral("binary property list is truncated (too short for its trailer)"));
    char header[kHeaderSize];
    if (!bytesAt(0, header, kHeaderSize))
        return false;
    if (std::memcmp(header, "bplist00", kHeaderSize) != 0)
        return fail(QStringLiteral("binary property list of an unsupported version"));
    uchar trailer[kTrailerSize];
    if (!bytesAt(size_ - kTrailerSize, reinterpret_cast<char*>(trailer), kTrailerSize))
        return false;
    // The fields below are used as widths and offsets without another check here, so the trailer
    // has to be judged before they are stored.
    if (const QString problem = binaryTrailerProblem(trailer, size_); !problem.isEmpty())
        return fail(problem);
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    count_ = qFromBigEndian<quint64>(trailer + 8);
    top_ = qFromBigEndian<quint64>(trailer + 16);
    tableOffset_ = qFromBigEndian<quint64>(trailer + 24);
    // A list of 1000 bytes may cost 64000 + 67108864 = 67172864 before spend refuses it.
    allowance_ = size_ * kMaxExpansionPerByte + kExpansionAllowance;
    return true;
}

// Answers an object number, not an offset; it must be below count_ to have an entry in the offset
// table.
std::optional<quint64> BinaryPlistReader::refAt(quint64 offset)
{
    const std::optional<quint64> ref = numberAt(offset, refSize_);
    if (ref && *ref >= count_) {
        fail(QStringLiteral("binary property list refers to an object that does not exist"));
        return std::nullopt;
    }
    return ref;
}

// Looks up the object's offset in the table, splits its marker and works out where the content
// starts and how many units it has. Callers may read count units from content without a further
// bounds check, because the whole extent is checked here to end before the offset table.
std::optional<BinaryPlistReader::Object> BinaryPlistReader::objectAt(quint64 object)
{
    if (failed())
        return std::nullopt;
    if (object >= count_) {
        fail(QStringLiteral("binary property list refers to an object that does not exist"));
        return std::nullopt;
    }
    const std::optional<quint64> at = numberAt(tableOffset_ + object * quint64(offsetSize_), offsetSize_);
    if (!at)
        return std::nullopt;
    // Objects live between the header and the offset table; an offset elsewhere would have header
    // or table bytes read as a marker.
    if (*at < kHeaderSize || *at >= tableOffset_) {
        fail(outsideTheData());
        return std::nullopt;
    }
    uchar marker = 0;
    if (!bytesAt(*at, reinterpret_cast<char*>(&marker), 1))
        return std::nullopt;
    Object found;
    // The high half of the marker is the type and the low half a size or count: 0xD3 is a
    // dictionary of three pairs, 0x13 an integer of 1 << 3 = 8 bytes.
    found.type = marker >> 4;
    found.low = marker & 0x0F;
    found.content = *at + 1;
    // Bytes per counted element. For numbers, dates and UIDs count is itself the width in bytes;
    // for a dictionary one element is a key reference plus a value reference.
    quint64 unit = 0;
    switch (found.type) {
    case 0x0: found.count = 0; break;
    case 0x1: found.count = found.low <= 4 ? quint64(1) << found.low : 0; unit = 1; break;
    case 0x2: found.count = found.low == 2 || found.low == 3 ? quint64(1) << found.low : 0; unit = 1; break;
    case 0x3: found.count = found.low == 3 ? 8 : 0; unit = 1; break;
    case 0x8: found.count = quint64(found.low) + 1; unit = 1; break;
    case 0x4: case 0x5: unit = 1; break;
    case 0x6: unit = 2; break;
    case 0xA: case 0xB: case 0xC: unit = quint64(refSize_); break;
    case 0xD: unit = 2 * quint64(refSize_); break;
    default:
        fail(QStringLiteral("property list holds a value of unknown type"));
        return std::nullopt;
    }
    if (unit == 0)
        return found;  // a marker alone (booleans)
    // A count of 0 was set above for widths these types do not support, so it cannot mean an empty
    // value here.
    if ((found.type == 0x1 || found.type == 0x2 || found.type == 0x3) && found.count == 0) {
        fail(QStringLiteral("property list holds a value of unknown type"));
        return std::nullopt;
    }
    const bool counted = found.type >= 0x4 && found.type != 0x8;
    if (counted) {
        found.count = quint64(found.low);
        // A low half of 15 means that the real count follows as an integer object. In 5F 10 14 the
        // marker 10 announces one byte, 0x14, so the string has 20 characters and its content
        // starts three bytes after the object's offset.
        if (found.low == 0x0F) {
            uchar lengthMarker = 0;
            if (found.content >= tableOffset_ || !bytesAt(found.content, reinterpret_cast<char*>(&lengthMarker), 1)
                || (lengthMarker >> 4) != 0x1 || (lengthMarker & 0x0F) > 3) {
                fail(QStringLiteral("binary property list has a corrupt container length"));
                return std::nullopt;
            }
            const int width = 1 << (lengthMarker & 0x0F);
            if (found.content + 1 + quint64(width) > tableOffset_) {
                fail(QStringLiteral("binary property list has a corrupt container length"));
                return std::nullopt;
            }
            const std::optional<quint64> length = numberAt(found.content + 1, width);
            if (!length)
                return std::nullopt;
            found.count = *length;
            found.content += 1 + quint64(width);
        }
    }
    // Dividing the space left avoids the overflow that count * unit could have with a huge count.
    // With 10 bytes left and two-byte references (unit 4), a dictionary may have at most 2 pairs.
    if (found.content > tableOffset_ || found.count > (tableOffset_ - found.content) / unit) {
        fail(runsPast());
        return std::nullopt;
    }
    return found;
}

std::optional<BinaryPlistReader::Kind> BinaryPlistReader::kindOf(quint64 object)
{
    const std::optional<Object> found = objectAt(object);
    if (!found)
        return std::nullopt;
    if (found->type == 0xD)
        return Kind::Dictionary;
    if (found->type == 0xA || found->type == 0xB || found->type == 0xC)
        return Kind::Array;
    return Kind::Other;
}

// Adds to one running total that value() does not reset, so successive calls on the same reader
// draw on the same allowance.
bool BinaryPlistReader::spend(quint64 cost)
{
    spent_ += cost;
    return spent_ <= allowance_
           || fail(QStringLiteral("binary property list repeats shared objects too often to be expanded"));
}

std::optional<QString> BinaryPlistReader::keyOf(quint64 object)
{
    // Keys are often shared by many dictionaries; one found here is neither decoded nor charged
    // again. The cache takes no new keys once it holds 4096.
    if (const auto known = keys_.constFind(object); known != keys_.cend())
        return *known;
    // The depth follows path_, so containers nested inside a key still count towards kMaxDepth. A
    // key that is not a string is decoded in full before the type check refuses it.
    const std::optional<QVariant> key = valueAt(object, int(path_.size()) + 1);
    if (!key)
        return std::nullopt;
    if (key->typeId() != QMetaType::QString) {
        fail(QStringLiteral("binary property list has a dictionary key that is not a valid string"));
        return std::nullopt;
    }
    if (keys_.size() < 4096)
        keys_.insert(object, key->toString());
    return key->toString();
}

// Lists keys with the object numbers of their values, without decoding the values. Entries keep
// the order of the data and repeated keys all stay, unlike in the map valueAt builds.
std::optional<std::vector<std::pair<QString, quint64>>> BinaryPlistReader::dictionaryEntries(quint64 object)
{
    const std::optional<Object> found = objectAt(object);
    if (!found)
        return std::nullopt;
    if (found->type != 0xD) {
        fail(QStringLiteral("binary property list: a dictionary was expected"));
        return std::nullopt;
    }
    std::vector<std::pair<QString, quint64>> entries;
    // All key references come first, then all value references. With content at 20, three pairs
    // and two-byte references, keys are at 20, 22 and 24 and values at 26, 28 and 30.
    const quint64 values = found->content + found->count * quint64(refSize_);
    for (quint64 i = 0; i < found->count; ++i) {
        const std::optional<quint64> keyRef = refAt(found->content + i * quint64(refSize_));
        const std::optional<QString> key = keyRef ? keyOf(*keyRef) : std::nullopt;
        const std::optional<quint64> valueRef = key ? refAt(values + i * quint64(refSize_)) : std::nullopt;
        if (!valueRef)
            return std::nullopt;
        entries.emplace_back(*key, *valueRef);
    }
    return entries;
}

std::optional<quint64> BinaryPlistReader::arrayCount(quint64 object)
{
    const std::optional<Object> found = objectAt(object);
    if (!found)
        return std::nullopt;
    if (found->type != 0xA && found->type != 0xB && found->type != 0xC) {
        fail(QStringLiteral("binary property list: an array was expected"));
        return std::nullopt;
    }
    return found->count;
}

std::optional<quint64> BinaryPlistReader::arrayItem(quint64 object, quint64 index)
{
    const std::optional<Object> found = objectAt(object);
    if (!found)
        return std::nullopt;
    if ((found->type != 0xA && found->type != 0xB && found->type != 0xC) || index >= found->count) {
        fail(QStringLiteral("binary property list: an array was expected"));
        return std::nullopt;
    }
    const std::optional<quint64> item = refAt(found->content + index * quint64(refSize_));
    // Catches an array that lists itself directly. Longer cycles are found by valueAt, which knows
    // the whole path down.
    if (item && *item == object) {
        fail(QStringLiteral("binary property list contains itself (a reference cycle)"));
        return std::nullopt;
    }
    return item;
}

std::optional<QVariant> BinaryPlistReader::value(quint64 object)
{
    // valueAt takes whatever is in path_ for an ancestor of the object, so a new walk has to begin
    // with it empty.
    path_.clear();
    return valueAt(object, 0);
}

// Decodes an object and, by recursion, all it refers to. One unreadable descendant makes the whole
// result empty; no partial container is returned.
std::optional<QVariant> BinaryPlistReader::valueAt(quint64 object, int depth)
{
    if (depth > kMaxDepth) {
        fail(QStringLiteral("binary property list is nested too deeply (more than %1 levels)").arg(kMaxDepth));
        return std::nullopt;
    }
    const std::optional<Object> found = objectAt(object);
    if (!found)
        return std::nullopt;
    const Object& o = *found;
    const bool container = o.type >= 0xA && o.type <= 0xD;
    // Charged before anything is allocated. A 100-byte string costs 164 each time it is reached,
    // while a container pays only for its node because its children are charged in their own
    // calls.
    if (!spend(kNodeCost + (container ? 0 : o.count)))
        return std::nullopt;
    auto number = [&]() { return numberAt(o.content, int(o.count)); };
    switch (o.type) {
    case 0x0:
        if (o.low == 0x8 || o.low == 0x9)
            return QVariant(o.low == 0x9);
        fail(QStringLiteral("property list holds a value of unknown type"));
        return std::nullopt;
    case 0x1: {
        // A 16-byte integer keeps its low 64 bits, as libplist does.
        const std::optional<quint64> value = o.count == 16 ? numberAt(o.content + 8, 8) : number();
        if (!value)
            return std::nullopt;
        // Shorter integers are zero-extended and so not negative: one byte FF is 255, whereas
        // eight bytes of FF become -1 through the cast.
        return QVariant(qint64(*value));
    }
    case 0x2: {
        const std::optional<quint64> bits = number();
        if (!bits)
            return std::nullopt;
        if (o.count == 4) {
            float real = 0;
            const quint32 word = quint32(*bits);
            // numberAt has already put the bytes in the machine's own order, so copying the bit
            // pattern gives the right float on any byte order.
            std::memcpy(&real, &word, sizeof real);
            return QVariant(double(real));
        }
        double real = 0;
        std::memcpy(&real, &*bits, sizeof real);
        return QVariant(real);
    }
    case 0x3: {
        const std::optional<quint64> bits = number();
        if (!bits)
            return std::nullopt;
        double seconds = 0;
        std::memcpy(&seconds, &*bits, sizeof seconds);
        // Turns away NaN and infinities, and keeps the milliseconds within 1e14, where rounding
        // and adding the 2001 offset cannot overflow. A stored 0.5 becomes 978307200500.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) {
            fail(QStringLiteral("binary property list holds a date out of range"));
            return std::nullopt;
        }
        return QVariant(QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + kMSecsFrom1970To2001, Qt::UTC));
    }
    case 0x8: {
        const std::optional<quint64> value = number();
        if (!value)
            return std::nullopt;
        return QVariant(QVariantMap{{QStringLiteral("CF$UID"), qint64(*value)}});
    }
    case 0x4:
    case 0x5: {
        // The allocation cannot exceed the data's size, since objectAt has checked that count
        // bytes are really there.
        QByteArray bytes(qsizetype(o.count), Qt::Uninitialized);
        if (!bytesAt(o.content, bytes.data(), bytes.size()))
            return std::nullopt;
        if (o.type == 0x4)
            return QVariant(bytes);
        // ASCII is unchanged by UTF-8 decoding, and lists that store UTF-8 bytes under this type
        // are read as well.
        return QVariant(QString::fromUtf8(bytes));
    }
    case 0x6: {
        // count is in 16-bit units here, so the buffer needs twice as many bytes, while the
        // decoder below is given the units.
        QByteArray bytes(qsizetype(o.count * 2), Qt::Uninitialized);
        if (!bytesAt(o.content, bytes.data(), bytes.size()))
            return std::nullopt;
        return QVariant(textFromUtf16BigEndian(reinterpret_cast<const uchar*>(bytes.constData()), qsizetype(o.count)));
    }
    default:
        break;
    }
    // A container: its references, each checked against the objects on the way down to it.
    if (std::find(path_.begin(), path_.end(), object) != path_.end()) {
        fail(QStringLiteral("binary property list contains itself (a reference cycle)"));
        return std::nullopt;
    }
    // path_ holds just the containers being decoded at this moment. The same object may therefore
    // appear twice side by side, and is refused only beneath itself.
    path_.push_back(object);
    std::optional<QVariant> result;
    if (o.type == 0xD) {
        QVariantMap map;
        const quint64 values = o.content + o.count * quint64(refSize_);
        quint64 i = 0;
        for (; i < o.count; ++i) {
            const std::optional<quint64> keyRef = refAt(o.content + i * quint64(refSize_));
            const std::optional<QString> key = keyRef ? keyOf(*keyRef) : std::nullopt;
            const std::optional<quint64> valueRef = key ? refAt(values + i * quint64(refSize_)) : std::nullopt;
            // Each step runs only if the one before succeeded. A failure breaks out with i below
            // count, which leaves result empty.
            std::optional<QVariant> item = valueRef ? valueAt(*valueRef, depth + 1) : std::nullopt;
            if (!item)
                break;
            // A repeated key replaces the earlier entry, so the last one in the data stays.
            map.insert(*key, std::move(*item));
        }
        if (i == o.count)
            result = QVariant(map);
    } else {
        QVariantList list;
        // A QVariant takes far more room than a reference of a byte or two, so the reservation is
        // capped at 65536 items and the list grows beyond that as items are really decoded.
        list.reserve(qsizetype(std::min<quint64>(o.count, 1 << 16)));
        quint64 i = 0;
        for (; i < o.count; ++i) {
            const std::optional<quint64> itemRef = refAt(o.content + i * quint64(refSize_));
            std::optional<QVariant> item = itemRef ? valueAt(*itemRef, depth + 1) : std::nullopt;
            if (!item)
                break;
            list.append(std::move(*item));
        }
        if (i == o.count)
            result = QVariant(list);
    }
    // Reached after a failed child too, so path_ matches the recursion again on every way out.
    path_.pop_back();
    return result;
}

}  // namespace pl
