// The binary property list read an object at a time: the same values as the whole reader, from data and
// from a file read at offsets, and a clear refusal of every damaged or crafted list.
#include "platform/plist.h"
#include "platform/plist_binary_reader.h"

#include "tests/platform/binary_list_builder.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstring>

using pl::BinaryPlistReader;

namespace {

using binary_list::appendBigEndian;

// A binary list of already encoded objects with references refSize bytes wide; the first on top.
QByteArray binaryList(const QList<QByteArray>& objects, int refSize = 1)
{
    return binary_list::listOf(objects, 2, refSize);
}

QByteArray ascii(const char* text)
{
    const auto length = int(std::strlen(text));
    return QByteArray(1, char(0x50 | length)) + text;
}

// An array (0xA) or a dictionary (0xD, its keys' references before its values').
QByteArray container(int type, const QList<int>& refs, int refSize = 1)
{
    const qsizetype count = type == 0xD ? refs.size() / 2 : refs.size();
    QByteArray object(1, char((type << 4) | int(count)));
    for (int ref : refs)
        appendBigEndian(&object, quint64(ref), refSize);
    return object;
}

// Reads from bytes through the file road: a few bytes per call at most where the reader asks.
BinaryPlistReader fromFile(const QByteArray& bytes)
{
    return BinaryPlistReader(quint64(bytes.size()), [bytes](quint64 offset, char* into, qsizetype size, QString* why) {
        if (offset + quint64(size) > quint64(bytes.size())) {
            *why = QStringLiteral("cut short");
            return false;
        }
        std::memcpy(into, bytes.constData() + offset, size_t(size));
        return true;
    });
}

std::optional<QVariant> readTop(BinaryPlistReader& reader)
{
    if (!reader.readStart())
        return std::nullopt;
    return reader.value(reader.topObject());
}

}  // namespace

TEST(BinaryPlistReader, ReadsWhatTheWholeReaderReadsFromDataAndFromAFile)
{
    QVariantList longList;
    for (int i = 0; i < 70000; ++i)  // more references than one block of the file holds
        longList.append(QVariantMap{{"n", i}, {"name", QStringLiteral("item %1").arg(i)}});
    const QVariantMap root{
        {"text", QStringLiteral("plain")},
        {"unicode", QStringLiteral("Zoë 🎵 ünïcode")},
        {"empty", QString()},
        {"negative", qint64(-5)},
        {"large", qint64(1) << 40},
        {"real", 2.5},
        {"yes", true},
        {"no", false},
        {"date", QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC)},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"nested", QVariantMap{{"list", QVariantList{1, "two", QVariantList{}}}, {"map", QVariantMap{}}}},
        {"long", longList},
    };
    const QByteArray bytes = pl::writePlist(root, pl::PlistFormat::Binary);
    ASSERT_FALSE(bytes.isEmpty());
    const std::optional<QVariant> whole = pl::readPlist(bytes);
    ASSERT_TRUE(whole);
    BinaryPlistReader fromData{QByteArrayView(bytes)};
    BinaryPlistReader fromPieces = fromFile(bytes);
    for (BinaryPlistReader* reader : {&fromData, &fromPieces}) {
        const std::optional<QVariant> read = readTop(*reader);
        ASSERT_TRUE(read) << reader->errorString().toStdString();
        EXPECT_EQ(read->toMap(), whole->toMap());
    }
    // Item by item, as a saved result's list is read.
    BinaryPlistReader items = fromFile(bytes);
    ASSERT_TRUE(items.readStart());
    const auto entries = items.dictionaryEntries(items.topObject());
    ASSERT_TRUE(entries);
    quint64 list = 0;
    for (const auto& [key, object] : *entries)
        if (key == QStringLiteral("long"))
            list = object;
    ASSERT_EQ(items.arrayCount(list), std::optional<quint64>(70000));
    for (quint64 i : {quint64(0), quint64(35000), quint64(69999)}) {
        const std::optional<quint64> item = items.arrayItem(list, i);
        ASSERT_TRUE(item);
        EXPECT_EQ(items.value(*item), longList.at(qsizetype(i)));
    }
    EXPECT_FALSE(items.arrayItem(list, 70000));
}

// Each damage gets its own words and no value; none of them crashes or runs away.
TEST(BinaryPlistReader, ADamagedOrCraftedListIsRefusedWithItsReason)
{
    const QByteArray sound = binaryList({container(0xD, {1, 2}), ascii("key"), ascii("value")});
    ASSERT_TRUE(pl::readPlist(sound));
    auto withTrailerByte = [&](int at, char value) {
        QByteArray bytes = sound;
        bytes[bytes.size() - 32 + at] = value;
        return bytes;
    };
    // Each array holds the next one, 600 deep.
    auto deepNesting = [] {
        QList<QByteArray> chain;
        for (int i = 0; i < 600; ++i)
            chain.append(container(0xA, {i + 1}, 2));
        chain.append(QByteArray("\x09"));
        return binaryList(chain, 2);
    };
    // An array holding the same array of 200 references to one array of 200 ... : a few hundred bytes that
    // would expand to 200^4 values.
    auto bomb = [] {
        QList<QByteArray> objects;
        for (int level = 0; level < 4; ++level) {
            QByteArray object("\xAF\x10\xC8");
            object.append(QByteArray(200, char(level + 1)));
            objects.append(object);
        }
        objects.append(ascii("leaf"));
        return binaryList(objects);
    };
    const struct {
        const char* what;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"too short", QByteArray("bplist00") + QByteArray(10, '\0'), "too short for its trailer"},
        {"another version", QByteArray("bplist15") + sound.mid(8), "unsupported version"},
        {"offset size 0", withTrailerByte(6, 0), "bad offset or reference size"},
        {"reference size 9", withTrailerByte(7, 9), "bad offset or reference size"},
        {"no objects", withTrailerByte(15, 0), "bad object count or top object"},
        {"top past the objects", withTrailerByte(23, 3), "bad object count or top object"},
        {"offset table outside", withTrailerByte(31, char(0xF0)), "offset table outside the data"},
        {"object offset outside", binaryList({container(0xA, {1}), ascii("x")}).replace(
                                      QByteArray("\x00\x08\x00\x0a", 4), QByteArray("\x00\x08\x7f\x0a", 4)),
         "object offset outside the data"},
        {"reference to nothing", binaryList({container(0xA, {7}), ascii("x")}), "refers to an object that does not exist"},
        {"array past the objects", binaryList({QByteArray("\xAF\x10\x50", 3) + char(1), ascii("x")}), "runs past the objects"},
        {"corrupt length", binaryList({QByteArray("\xAF\x40\x01", 3), ascii("x")}), "corrupt container length"},
        {"array holds itself", binaryList({container(0xA, {0})}), "reference cycle"},
        {"dictionary holds its parent", binaryList({container(0xA, {1}), container(0xD, {2, 0}), ascii("k")}), "reference cycle"},
        {"key not a string", binaryList({container(0xD, {1, 1}), QByteArray("\x10\x05", 2)}), "key that is not a valid string"},
        {"unknown marker", binaryList({container(0xA, {1}), QByteArray("\x70", 1)}), "unknown type"},
        {"nested too deeply", deepNesting(), "nested too deeply"},
        {"expansion bomb", bomb(), "repeats shared objects too often"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BinaryPlistReader fromData{QByteArrayView(c.bytes)};
        BinaryPlistReader fromPieces = fromFile(c.bytes);
        for (BinaryPlistReader* reader : {&fromData, &fromPieces}) {
            const std::optional<QVariant> read = readTop(*reader);
            EXPECT_FALSE(read);
            EXPECT_TRUE(reader->errorString().contains(QLatin1String(c.says))) << reader->errorString().toStdString();
        }
    }
}

// A file that becomes shorter while it is read says so, and is not read on.
TEST(BinaryPlistReader, AFileCutShortWhileReadSaysWhy)
{
    const QByteArray bytes = pl::writePlist(QVariantMap{{"a", QVariantList{1, 2, 3}}}, pl::PlistFormat::Binary);
    BinaryPlistReader reader(quint64(bytes.size()) + 100000, [&](quint64, char*, qsizetype, QString* why) {
        *why = QStringLiteral("the document became shorter while it was read");
        return false;
    });
    EXPECT_FALSE(readTop(reader));
    EXPECT_EQ(reader.errorString(), QStringLiteral("the document became shorter while it was read"));
}

namespace {

// A UTF-16 string object (0x6) of the units given.
QByteArray utf16(const QList<char16_t>& units)
{
    QByteArray object(1, char(0x60 | int(units.size())));
    for (char16_t unit : units)
        appendBigEndian(&object, unit, 2);
    return object;
}

}  // namespace

// Text with a surrogate that lacks its partner reads the same through every reader: the pair as one
// character, the lone unit as U+FFFD, as a value and as a key, and the fuzz target's own check holds.
TEST(BinaryPlistReader, EveryReaderDecodesUnpairedSurrogatesAlike)
{
    const char16_t note[] = {0xD83C, 0xDFB5};  // 🎵
    const QString music = QString::fromUtf16(note, 2);
    const QString lone(QChar(u'\uFFFD'));
    const struct {
        const char* what;
        QList<char16_t> units;
        QString reads;
    } cases[] = {
        {"paired", {u'a', 0xD83C, 0xDFB5, u'b'}, QStringLiteral("a") + music + QStringLiteral("b")},
        {"lone high inside", {u'a', 0xD83C, u'b'}, QStringLiteral("a") + lone + QStringLiteral("b")},
        {"lone low inside", {u'a', 0xDFB5, u'b'}, QStringLiteral("a") + lone + QStringLiteral("b")},
        {"lone high at the end", {u'a', 0xD83C}, QStringLiteral("a") + lone},
        {"lone low at the start", {0xDFB5, u'a'}, lone + QStringLiteral("a")},
        {"lone high at the start", {0xD83C, u'a'}, lone + QStringLiteral("a")},
        {"lone low at the end", {u'a', 0xDFB5}, QStringLiteral("a") + lone},
        {"low before high", {0xDFB5, 0xD83C}, lone + lone},
        {"two highs, then a low", {0xD83C, 0xD83C, 0xDFB5}, lone + music},
        {"a pair, then a low", {0xD83C, 0xDFB5, 0xDFB5}, music + lone},
        {"only a lone high", {0xD83C}, lone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray asValue = binaryList({container(0xD, {1, 2}), ascii("text"), utf16(c.units)});
        const QByteArray asKey = binaryList({container(0xD, {1, 2}), utf16(c.units), ascii("value")});
        const QVariantMap value{{QStringLiteral("text"), c.reads}};
        const QVariantMap key{{c.reads, QStringLiteral("value")}};
        for (const auto& [bytes, expected] : {std::pair{asValue, value}, std::pair{asKey, key}}) {
            BinaryPlistReader fromData{QByteArrayView(bytes)};
            BinaryPlistReader fromPieces = fromFile(bytes);
            EXPECT_EQ(readTop(fromData), QVariant(expected));
            EXPECT_EQ(readTop(fromPieces), QVariant(expected));
            EXPECT_EQ(pl::readPlist(bytes), QVariant(expected));
            EXPECT_EQ(pl::readableEntriesOfDamagedDictionary(bytes), expected);
            EXPECT_EQ(pl::readableEntriesOfDamagedDictionary(bytes.chopped(32)), expected);  // without its trailer
        }
    }
}

// A lone surrogate whose bytes another object also covers is refused by the whole reader, whose decoding
// would otherwise read through into that object.
TEST(BinaryPlistReader, AnUnpairedSurrogateInsideAnotherObjectIsRefused)
{
    // A second string begins inside the first, on the byte before its lone high unit.
    QByteArray bytes("bplist00");
    bytes += container(0xA, {1, 2});
    bytes += QByteArray("\x62\x00\x61\xD8\x00", 5);  // "a" and a lone high
    const quint64 table = quint64(bytes.size());
    for (int offset : {8, 11, 13})
        appendBigEndian(&bytes, quint64(offset), 1);
    bytes += QByteArray(6, '\0');
    bytes += char(1);
    bytes += char(1);
    appendBigEndian(&bytes, 3, 8);
    appendBigEndian(&bytes, 0, 8);
    appendBigEndian(&bytes, table, 8);
    QString why;
    EXPECT_FALSE(pl::readPlist(bytes, &why));
    EXPECT_TRUE(why.contains(QLatin1String("overlap"))) << why.toStdString();
}
