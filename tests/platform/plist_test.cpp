/*
 * Writes values as property lists, reads them back and compares the two, then feeds the reader
 * damaged and hostile lists that it must refuse with an error text. The round-trip tests run once
 * per format: a value goes through writePlist or writePlistFile, comes back through the matching
 * read call, and ends in expectSameVariant. The refusal tests either alter bytes of a good list or
 * assemble a binary one with BinaryBuilder, where objects refer to each other by the index that
 * add() returns. References are four bytes wide throughout, because build() states that width in
 * the trailer and a reader splits arrays and dictionaries by it.
 */
#include "platform/plist.h"
#include "tests/common/crafted_plist.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QtEndian>

#include <limits>
#include <vector>

namespace {

using pl::PlistFormat;

// Serves both as a file name ending and as the suffix of the generated test names. GoogleTest
// accepts only letters, digits and underscores there and needs the names to be distinct, so a new
// format needs its own plain word.
const char* formatName(PlistFormat format)
{
    return format == PlistFormat::Xml ? "xml" : "binary";
}

// The literals end in Z, so they parse as UTC whatever the time zone of the machine. A mistyped
// literal gives an invalid date rather than a failure here.
QDateTime utc(const char* iso)
{
    QDateTime date = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    return date.toUTC();
}

// Compares kinds as well as values, so that an int that comes back as a double or a list that comes back
// as a string is caught.
void expectSameVariant(const QVariant& expected, const QVariant& actual, const QString& where = QStringLiteral("top"))
{
    // A fatal assertion leaves only this call. When a nested element fails, its siblings are still
    // compared, so one run can report several differences.
    ASSERT_EQ(expected.typeId(), actual.typeId())
        << "at " << where.toStdString() << ": expected " << expected.typeName() << ", got " << actual.typeName();
    switch (expected.typeId()) {
    case QMetaType::QVariantList: {
        const QVariantList a = expected.toList();
        const QVariantList b = actual.toList();
        // Has to come before the loop, which indexes both lists with the bounds of the first.
        ASSERT_EQ(a.size(), b.size()) << "at " << where.toStdString();
        // The path grows by one step per level, so a wrong innermost flag in the "Nested" sample
        // is reported at top/Nested/0/Inner/1/0.
        for (qsizetype i = 0; i < a.size(); ++i)
            expectSameVariant(a[i], b[i], where + u'/' + QString::number(i));
        break;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap a = expected.toMap();
        const QVariantMap b = actual.toMap();
        // QVariantMap keeps its keys sorted, so the order of entries in the file does not matter.
        // Equal keys also guarantee that value() below finds an entry instead of returning an
        // empty default.
        ASSERT_EQ(a.keys(), b.keys()) << "at " << where.toStdString();
        for (auto it = a.cbegin(); it != a.cend(); ++it)
            expectSameVariant(it.value(), b.value(it.key()), where + u'/' + it.key());
        break;
    }
    case QMetaType::QDateTime:
        // Compares the instant in milliseconds, so a lost or rounded fraction of a second shows
        // up.
        EXPECT_EQ(expected.toDateTime().toMSecsSinceEpoch(), actual.toDateTime().toMSecsSinceEpoch())
            << "at " << where.toStdString() << ": " << actual.toDateTime().toString(Qt::ISODateWithMs).toStdString();
        // A local-time value for the same instant would pass the comparison above, so the time
        // specification is checked on its own.
        EXPECT_EQ(actual.toDateTime().timeSpec(), Qt::UTC) << "at " << where.toStdString();
        break;
    default:
        EXPECT_EQ(expected, actual) << "at " << where.toStdString();
    }
}

// What every supported type is written as, and what it reads back as.
struct Sample {
    // May hold int, uint, quint64 and QStringList, which do not come back as the same kind.
    QVariant written;
    // The same content in the kinds the reader produces: qint64 for whole numbers and QVariantList
    // for lists.
    QVariant readBack;
};

// Both maps have the same keys; only the kinds of some values differ. A new entry needs an
// override in readBack only if its kind changes on the way.
Sample everyType()
{
    // The length is given because the first byte is a NUL, at which a plain C string would end.
    const QByteArray bytes("\x00\x01\x7f\x80\xfe\xff", 6);
    const QDateTime when = utc("2010-05-06T07:08:09Z");
    QVariantMap written{
        {"Text", QStringLiteral("Sorvane")},
        {"Empty text", QString("")},
        {"Yes", true},
        {"No", false},
        {"Int", int(-42)},
        {"UInt", uint(4000000000u)},
        {"Big", qint64(5000000000LL)},
        {"Big negative", qint64(-5000000000LL)},
        {"Max", std::numeric_limits<qint64>::max()},
        {"Min", std::numeric_limits<qint64>::min()},
        {"Unsigned at max", quint64(std::numeric_limits<qint64>::max())},
        {"Real", 0.1},
        {"Negative real", -1234.5678e-9},
        {"Infinity", std::numeric_limits<double>::infinity()},
        {"Date", when},
        {"Data", bytes},
        {"Empty data", QByteArray()},
        {"Words", QStringList{"one", "två", "三"}},
        {"Empty list", QVariantList()},
        {"Empty map", QVariantMap()},
        {"clé «unicode» 日本語 😀", QStringLiteral("valeur ü")},
        {"Nested", QVariantList{QVariantMap{{"Inner", QVariantList{1, QVariantList{true, bytes}}}}, QVariantMap()}},
    };
    // Starts as a copy, so entries without an override below must return with exactly the kind
    // they were written with.
    QVariantMap readBack = written;
    readBack["Int"] = qint64(-42);
    readBack["UInt"] = qint64(4000000000LL);
    // 9223372036854775807 is the largest unsigned value that still fits a qint64. One more is
    // refused, as UnsupportedValuesAreErrorsNotDrops checks.
    readBack["Unsigned at max"] = std::numeric_limits<qint64>::max();
    readBack["Words"] = QVariantList{"one", "två", "三"};
    // Conversion has to reach inside containers too: the int 1 sits in a list in a map in a list
    // and still comes back as qint64.
    readBack["Nested"] = QVariantList{
        QVariantMap{{"Inner", QVariantList{qint64(1), QVariantList{true, bytes}}}}, QVariantMap()};
    return {written, readBack};
}

// Carries no state; it exists so that GetParam() hands each test the format.
class PlistRoundTrip : public testing::TestWithParam<PlistFormat> {};

TEST_P(PlistRoundTrip, EveryTypeSurvivesAFile)
{
    const Sample sample = everyType();
    // The test creates neither "new" nor "folder", so the write succeeds only if missing parent
    // folders are made on the way.
    const QString path = testing_support::makeScratchFolder("plist") + "/new/folder/every." + formatName(GetParam());
    QString error;
    // The file call takes the error before the format, while writePlist takes the format first.
    ASSERT_TRUE(pl::writePlistFile(path, sample.written, &error, GetParam())) << error.toStdString();
    const auto back = pl::readPlistFile(path, &error);
    ASSERT_TRUE(back) << error.toStdString();
    expectSameVariant(sample.readBack, *back);

    // A top-level array and a top-level scalar are lists too.
    for (const QVariant& root : {QVariant(QVariantList{qint64(1), QStringLiteral("two")}), QVariant(QStringLiteral("alone"))}) {
        // Goes through memory only, so a failure here lies in the encoding and not in file
        // handling.
        const QByteArray bytes = pl::writePlist(root, GetParam(), &error);
        ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
        const auto again = pl::readPlist(bytes, &error);
        ASSERT_TRUE(again) << error.toStdString();
        expectSameVariant(root, *again);
    }
}

TEST_P(PlistRoundTrip, DatesKeepWhatTheFormatCanHold)
{
    // Binary lists store seconds as a double (milliseconds survive); XML stores whole seconds.
    struct Case {
        const char* date;
        // Null means that the binary writer must refuse the date.
        const char* binary;
        // Null has two meanings: with a binary date beside it the XML case is skipped, and with
        // both null the XML writer must refuse the date.
        const char* xml;
    };
    // XML expectations drop the fraction instead of rounding it: 00:00:00.999 becomes 00:00:00 and
    // not 00:00:01. The dates lie on both sides of 2001, the zero point of binary dates, so
    // negative seconds are covered as well.
    const Case cases[] = {
        {"2010-05-06T07:08:09.123Z", "2010-05-06T07:08:09.123Z", "2010-05-06T07:08:09Z"},
        {"2001-01-01T00:00:00Z", "2001-01-01T00:00:00Z", "2001-01-01T00:00:00Z"},
        {"2001-01-01T00:00:00.999Z", "2001-01-01T00:00:00.999Z", "2001-01-01T00:00:00Z"},
        {"1999-12-31T23:59:59Z", "1999-12-31T23:59:59Z", "1999-12-31T23:59:59Z"},
        {"1950-06-01T12:00:00.250Z", "1950-06-01T12:00:00.250Z", nullptr},
        {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
        {"1904-01-01T00:00:00Z", nullptr, nullptr},
        {"2068-12-31T23:59:59.500Z", "2068-12-31T23:59:59.500Z", "2068-12-31T23:59:59Z"},
        {"2040-02-29T12:00:00Z", "2040-02-29T12:00:00Z", "2040-02-29T12:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const char* expected = GetParam() == PlistFormat::Binary ? c.binary : c.xml;
        if (GetParam() == PlistFormat::Xml && !c.xml && c.binary)
            continue;  // a fraction before 2001 has no defined XML rounding
        QString error;
        const QByteArray bytes = pl::writePlist(QVariantList{utc(c.date)}, GetParam(), &error);
        // Only the 1904 date gets here, in both formats. The writer must return no bytes and say
        // that the date is out of range, not store a different date.
        if (!expected) {
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_TRUE(error.contains("range")) << error.toStdString();
            continue;
        }
        ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
        const auto back = pl::readPlist(bytes, &error);
        ASSERT_TRUE(back) << error.toStdString();
        expectSameVariant(QVariantList{utc(expected)}, *back);
    }
}

TEST_P(PlistRoundTrip, UnsupportedValuesAreErrorsNotDrops)
{
    struct Case {
        const char* name;
        QVariant value;
        // Text the error must contain: a type name, a reason, or the place of the bad value.
        const char* mentions;
    };
    // Places are checked as well as reasons. "Where/Bad" joins the map keys down to the QPoint,
    // and “1” is the zero-based position of the QSize in its list. The unsigned case is 2^63, one
    // above the qint64 maximum. The strings with a NUL are built with an explicit length, or they
    // would end at it.
    const Case cases[] = {
        {"url", QUrl("https://example.org"), "QUrl"},
        {"null", QVariant(), "empty value"},
        {"point in a map", QVariantMap{{"Good", 1}, {"Where", QVariantMap{{"Bad", QPoint(1, 2)}}}}, "Where/Bad"},
        {"in a list", QVariantList{1, QVariant::fromValue(QSize(1, 1))}, "“1”"},
        {"unsigned too big", quint64(std::numeric_limits<qint64>::max()) + 1, "too large"},
        {"nul in text", QString::fromUtf8("a\0b", 3), "NUL"},
        {"nul in key", QVariantMap{{QString::fromUtf8("k\0", 2), 1}}, "NUL"},
        {"invalid date", QDateTime(), "invalid date"},
    };
    const QString folder = testing_support::makeScratchFolder("unsupported");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(pl::writePlist(c.value, GetParam(), &error).isEmpty());
        // The expected text holds curly quotes, so it has to be decoded as UTF-8.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.mentions))) << error.toStdString();
        const QString path = folder + "/" + c.name + ".plist";
        EXPECT_FALSE(pl::writePlistFile(path, c.value, &error, GetParam()));
        // The error string still holds the text from writePlist, but that call was not given the
        // path, so a match proves that the file call set its own message.
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        // Refusal must not leave an empty or partial file behind.
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_P(PlistRoundTrip, ModerateNestingIsAccepted)
{
    QVariant value = QStringLiteral("leaf");
    // Even steps wrap the value in a map and odd steps in a list. The last step is 199, so the
    // outermost container is a list and the 200 levels are half maps, half lists.
    for (int i = 0; i < 200; ++i)
        value = (i % 2) ? QVariant(QVariantList{value}) : QVariant(QVariantMap{{"k", value}});
    QString error;
    const QByteArray bytes = pl::writePlist(value, GetParam(), &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    const auto back = pl::readPlist(bytes, &error);
    ASSERT_TRUE(back) << error.toStdString();
    expectSameVariant(value, *back);
}

// Each TEST_P above runs once per value here, and the test name ends in /xml or /binary.
INSTANTIATE_TEST_SUITE_P(Formats, PlistRoundTrip, testing::Values(PlistFormat::Xml, PlistFormat::Binary),
                         [](const auto& info) { return std::string(formatName(info.param)); });

TEST(PlistFile, WriteReplacesAtomicallyAndLeavesNoTemporaryFiles)
{
    const QString folder = testing_support::makeScratchFolder("atomic");
    const QString path = folder + "/prefs.plist";
    QString error;
    ASSERT_TRUE(pl::writePlistFile(path, QVariantMap{{"A", 1}}, &error)) << error.toStdString();
    // Overwrites an existing file in another format, so leftovers of the first content would show
    // in the comparison below.
    ASSERT_TRUE(pl::writePlistFile(path, QVariantMap{{"B", 2}}, &error, PlistFormat::Binary)) << error.toStdString();
    // Hidden is included because a temporary file could have a name that starts with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"prefs.plist"});
    const auto back = pl::readPlistFile(path, &error);
    ASSERT_TRUE(back) << error.toStdString();
    expectSameVariant(QVariantMap{{"B", qint64(2)}}, *back);

    // A failed write keeps the old file whole.
    EXPECT_FALSE(pl::writePlistFile(path, QVariantMap{{"C", QUrl("x:y")}}, &error));
    ASSERT_TRUE(pl::readPlistFile(path, &error));
}

TEST(PlistFile, MissingOrUnwritablePathsNameTheFile)
{
    const QString folder = testing_support::makeScratchFolder("missing");
    QString error;
    EXPECT_FALSE(pl::readPlistFile(folder + "/none.plist", &error));
    EXPECT_TRUE(error.contains(folder + "/none.plist")) << error.toStdString();

    // A regular file stands where the next path needs a folder, so the write must fail without
    // relying on file permissions.
    ASSERT_TRUE(testing_support::writeFile(folder + "/file", "x"));
    EXPECT_FALSE(pl::writePlistFile(folder + "/file/below.plist", QVariantMap{}, &error));
    EXPECT_TRUE(error.contains(folder + "/file/below.plist")) << error.toStdString();

    // The file can be opened but breaks off after a key, so this error comes from parsing. It too
    // must name the path.
    ASSERT_TRUE(testing_support::writeFile(folder + "/bad.plist", "<plist><dict><key>a</key>"));
    EXPECT_FALSE(pl::readPlistFile(folder + "/bad.plist", &error));
    EXPECT_TRUE(error.contains(folder + "/bad.plist")) << error.toStdString();
}

// Builds binary lists object by object, to make the damaged and hostile ones below.
class BinaryBuilder {
public:
    // The returned index is what other objects use as a reference. An object may refer to one not
    // yet added, since references are resolved only when the list is read.
    quint64 add(const QByteArray& object)
    {
        objects_.push_back(object);
        return objects_.size() - 1;
    }
    // Narrows to 32 bits, to match the reference size of 4 that build() writes.
    static QByteArray ref(quint64 index) { return be32(quint32(index)); }
    // Used for references, for array counts and for entries of the offset table.
    static QByteArray be32(quint32 value)
    {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    }
    // Used for the three large trailer fields and for 8-byte counts.
    static QByteArray be64(quint64 value)
    {
        QByteArray bytes(8, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    }
    // Lays out an 8-byte header, the objects in the order they were added, the offset table and a
    // 32-byte trailer. A single one-byte object sits at offset 8, its table at 9 and the trailer
    // at 13, 45 bytes in all. Neither the objects nor the top index are checked, which is what
    // lets the tests produce broken lists.
    QByteArray build(quint64 top = 0) const
    {
        QByteArray body("bplist00");
        std::vector<quint32> offsets;
        for (const QByteArray& object : objects_) {
            // Taken before the object is appended, so it points at the object's first byte.
            offsets.push_back(quint32(body.size()));
            body += object;
        }
        // Must be read before the table itself is appended, as the trailer gives the position
        // where the table starts.
        const quint64 table = body.size();
        for (quint32 offset : offsets)
            body += be32(offset);
        // The trailer is read from the end of the file, so its length is fixed: 6 filler bytes, 2
        // size bytes and three 8-byte numbers make 32.
        body += QByteArray(6, '\0');
        body += char(4);  // offset size
        body += char(4);  // reference size
        body += be64(objects_.size()) + be64(top) + be64(table);
        return body;
    }

private:
    // An object's position here is its reference number.
    std::vector<QByteArray> objects_;
};

QByteArray arrayOf(const std::vector<quint64>& refs)
{
    QByteArray object;
    // Up to 14 references the count fits in the low half of the marker byte, so two references
    // give 0xA2. The value 15 there means that a count object follows instead.
    if (refs.size() < 15) {
        object += char(0xA0 | refs.size());
    } else {
        object += char(0xAF);
        // 0x12 announces a 4-byte integer. For 1000 references the array starts with AF 12 00 00
        // 03 E8.
        object += char(0x12);
        object += BinaryBuilder::be32(quint32(refs.size()));
    }
    for (quint64 r : refs)
        object += BinaryBuilder::ref(r);
    return object;
}

// Object i holds only a reference to object i + 1, and the last array is empty. A depth of 3 gives
// 0 to 1 to 2, with 2 empty. Depths of 1 and below all give one empty array.
QByteArray deepBinary(int depth)
{
    BinaryBuilder builder;
    for (int i = 0; i < depth - 1; ++i)
        builder.add(arrayOf({quint64(i + 1)}));
    builder.add(arrayOf({}));
    return builder.build();
}

TEST(PlistRead, SoundBinaryKeysAreRead)
{
    BinaryBuilder builder;
    // A dictionary stores its key references first and then its values, so 1 and 2 are the keys
    // and both values are object 3.
    builder.add(QByteArray("\xD2", 1) + BinaryBuilder::ref(1) + BinaryBuilder::ref(2) + BinaryBuilder::ref(3)
                + BinaryBuilder::ref(3));
    // The literal is split because a, b and c are hex digits and would otherwise become part of
    // the escape.
    builder.add(QByteArray("\x53" "abc", 4));
    // 0x62 counts UTF-16 units, not characters, so the single emoji has a length of 2.
    builder.add(QByteArray("\x62\xD8\x3D\xDE\x00", 5));  // one emoji as a surrogate pair
    builder.add(QByteArray("\x10\x05", 2));
    QString error;
    const auto value = pl::readPlist(builder.build(), &error);
    ASSERT_TRUE(value) << error.toStdString();
    expectSameVariant(QVariantMap{{"abc", qint64(5)}, {QStringLiteral("\U0001F600"), qint64(5)}}, *value);
}

TEST(PlistRead, KeyedArchiveUidsReadAsDictionaries)
{
    BinaryBuilder builder;
    builder.add(arrayOf({1}));
    // 0x80 marks a one-byte UID, here with the value 7. Property lists have no QVariant kind for
    // it, so it reads as a dictionary with the one key CF$UID.
    builder.add(QByteArray("\x80\x07", 2));
    QString error;
    const auto value = pl::readPlist(builder.build(), &error);
    ASSERT_TRUE(value) << error.toStdString();
    expectSameVariant(QVariantList{QVariantMap{{"CF$UID", qint64(7)}}}, *value);
}

TEST(PlistRead, BadInputIsAnErrorNeverACrash)
{
    // The damaged lists below are cut or altered from these two, so a failing writer has to stop
    // the test first; otherwise cases could be refused merely for being empty.
    const QByteArray goodXml = pl::writePlist(everyType().written, PlistFormat::Xml);
    const QByteArray goodBinary = pl::writePlist(everyType().written, PlistFormat::Binary);
    ASSERT_FALSE(goodXml.isEmpty());
    ASSERT_FALSE(goodBinary.isEmpty());

    // Object 0 contains itself, so following its references would not end.
    BinaryBuilder cycle;
    cycle.add(arrayOf({0}));
    // Refers to object 5 in a list that has only object 0.
    BinaryBuilder badRef;
    badRef.add(arrayOf({5}));
    BinaryBuilder bomb;  // each level refers twice to the next: 2^40 copies once expanded
    for (int i = 0; i < 40; ++i)
        bomb.add(arrayOf({quint64(i + 1), quint64(i + 1)}));
    bomb.add(arrayOf({}));
    BinaryBuilder longCount;  // claims more references than the file holds
    // 0x13 announces an 8-byte count, here 2^62. Times four bytes per reference that is 2^64,
    // which wraps to 0 in 64 bits, so a length check that multiplies first would let it through.
    longCount.add(QByteArray("\xAF\x13", 2) + BinaryBuilder::be64(1ULL << 62));
    QByteArray badTrailer = goodBinary;
    badTrailer[badTrailer.size() - 26] = char(0);  // reference size 0
    // The top object's index takes up the 8 bytes that start 16 before the end.
    QByteArray badTop = goodBinary;
    badTop.replace(badTop.size() - 16, 8, BinaryBuilder::be64(1ULL << 40));
    // The table position is the last 8 bytes. It is set to 2^64 - 4, so adding even a small table
    // length to it wraps around to a low number.
    QByteArray badTable = goodBinary;
    badTable.replace(badTable.size() - 8, 8, BinaryBuilder::be64(~0ULL - 3));

    // Dictionaries whose keys libplist cannot take: it stops the whole program on them.
    auto dictWithKey = [](const QByteArray& keyObject) {
        // Object 0 is a dictionary with one pair, object 1 the key under test and object 2 the
        // integer 1. The rest of the list is sound, so the key alone decides the result.
        BinaryBuilder builder;
        builder.add(QByteArray("\xD1", 1) + BinaryBuilder::ref(1) + BinaryBuilder::ref(2));
        builder.add(keyObject);
        builder.add(QByteArray("\x10\x01", 2));
        return builder.build();
    };
    // Found by the fuzzer: overlapping objects make a key with a NUL in it.
    const QByteArray fuzzedNulKey = QByteArray::fromBase64(
        "YnBsaXN0MDDZAQIDBAUGBwgJCgsMDQ4PEBESU0JpZ1VCeXRlc1VDb3VudFROYW1lWE5lZ2F0aXZlU09mZlJPblVSYWl0aGVuV29UEwAAAAEq"
        "BfIARAAB/v8QKldTb3J2YW5lE//////////5CCPQPwkAAAAAAAAzQbGSolkAAAAIGx8lKzA4PUBGS1RZW2NsbW53AAAAAAAAAQEAAAAAAAAA"
        "EwAAAAAAAAAAAAAAAAAAAIA=");

    struct Case {
        const char* name;
        QByteArray data;
    };
    // The binary key past the objects claims 127 characters, while only 46 bytes follow it: the
    // 2-byte value, a 12-byte table and the trailer. Literals with a NUL inside pass their length,
    // or the case would test a shorter input than it shows.
    const std::vector<Case> cases = {
        {"binary key with a NUL", dictWithKey(QByteArray("\x53" "a\0b", 4))},
        {"binary UTF-16 key with a NUL", dictWithKey(QByteArray("\x61\x00\x00", 3))},
        {"binary integer key", dictWithKey(QByteArray("\x10\x05", 2))},
        {"binary key past the objects", dictWithKey(QByteArray("\x5F\x10\x7F", 3))},
        {"fuzzed binary key with a NUL", fuzzedNulKey},
        {"empty", QByteArray()},
        {"garbage", QByteArray("this is not a property list at all")},
        {"binary noise", QByteArray("\x01\x02\x03\xff\xfe\x00\x10", 7)},
        {"half an XML list", goodXml.left(goodXml.size() / 2)},
        {"XML without its end", goodXml.left(goodXml.lastIndexOf("</dict>"))},
        {"XML open element", QByteArray("<plist><dict><key>a</key><string>b")},
        {"header only", QByteArray("bplist00")},
        {"unsupported binary version", QByteArray("bplist99") + goodBinary.mid(8)},
        {"binary trailer cut", goodBinary.left(goodBinary.size() - 1)},
        {"binary bad reference size", badTrailer},
        {"binary bad top object", badTop},
        {"binary offset table outside", badTable},
        {"binary cycle", cycle.build()},
        {"binary reference past the objects", badRef.build()},
        {"binary length past the objects", longCount.build()},
        {"binary expansion bomb", bomb.build()},
        {"binary nested 200000 deep", deepBinary(200000)},
        {"binary string of lone surrogates named by 1500 table entries", testing_support::sharedStringOfLoneSurrogates()},
        {"XML nested 200000 deep, closed", QByteArray("<plist>") + QByteArray("<array>").repeated(200000)
                                                + QByteArray("</array>").repeated(200000) + "</plist>"},
        {"XML nested 200000 deep, open", QByteArray("<plist>") + QByteArray("<dict><key>k</key>").repeated(200000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // The error is fresh for each case, so the check below cannot be met by text from an
        // earlier one.
        EXPECT_FALSE(pl::readPlist(c.data, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // A key with a lone surrogate neither crashes libplist nor is refused: the unit reads as U+FFFD.
    EXPECT_EQ(pl::readPlist(dictWithKey(QByteArray("\x62\xD8\x00\x00\x41", 5))),
              QVariant(QVariantMap{{QStringLiteral("\uFFFDA"), qint64(1)}}));

    // Every cut of a binary list is either refused or still a list; none crashes.
    for (qsizetype length = 0; length < goodBinary.size(); ++length) {
        QString error;
        // Success is allowed here; what must not happen is a refusal without a reason.
        if (!pl::readPlist(goodBinary.left(length), &error)) {
            EXPECT_FALSE(error.isEmpty()) << "cut at " << length;
        }
    }
    // Steps of 7 keep the number of parses down while the cuts still fall at varied places within
    // tags and text.
    for (qsizetype length = 0; length < goodXml.size(); length += 7) {
        QString error;
        if (!pl::readPlist(goodXml.left(length), &error)) {
            EXPECT_FALSE(error.isEmpty()) << "cut at " << length;
        }
    }
}

// Hostile lists of a few kilobytes are refused within a small bound of time and memory, however many
// entries of the offset table name the same text.
TEST(PlistRead, ACraftedListIsRefusedWithinABoundOfTimeAndMemory)
{
    // A dictionary whose one value shares a long text 60,000 times: 700 MB once copied at every place.
    BinaryBuilder sharedText;
    sharedText.add(QByteArray("\xD1", 1) + BinaryBuilder::ref(1) + BinaryBuilder::ref(2));
    sharedText.add(QByteArray("\x51k", 2));
    // Parentheses give 60,000 copies of the reference 3; braces would give a vector of the two
    // numbers 60000 and 3.
    sharedText.add(arrayOf(std::vector<quint64>(60000, 3)));
    // 0x6F with 0x11 announces a UTF-16 text whose 2-byte count is 0x1770, or 6000 units. At
    // 12,000 bytes each, 60,000 copies come to 720 million bytes, far over the memory bound below.
    sharedText.add(QByteArray("\x6F\x11\x17\x70", 4) + QByteArray("\x00\x41", 2).repeated(6000));
    const QByteArray lists[] = {testing_support::sharedStringOfLoneSurrogates(), sharedText.build()};
    for (const QByteArray& list : lists) {
        SCOPED_TRACE(list.size());
        QString error;
        std::optional<QVariant> value;
        QVariantMap salvaged;
        // Both calls run inside one measurement, so the limits cover reading and salvaging
        // together.
        const testing_support::Cost cost = testing_support::costOf([&] {
            value = pl::readPlist(list, &error);
            salvaged = pl::readableEntriesOfDamagedDictionary(list);
        });
        EXPECT_FALSE(value);
        EXPECT_FALSE(error.isEmpty());
        // Salvaging must not bring back what reading refused, even though the key of the shared
        // text list is itself sound.
        EXPECT_TRUE(salvaged.isEmpty()) << salvaged.size() << " entries";
        EXPECT_LT(cost.milliseconds, testing_support::stretchedMs(2000));
        EXPECT_LT(cost.peakGrowthMiB, 100);
    }
}

TEST(PlistRead, NestingLimitsDoNotRefuseOrdinaryFiles)
{
    QString error;
    // Together with the 200,000 levels refused above, this pins the nesting limit only to
    // somewhere between the two depths.
    EXPECT_TRUE(pl::readPlist(deepBinary(300), &error)) << error.toStdString();
    // The self-closing elements at the innermost level open and close at once, so a depth counter
    // must not leave them counted as open.
    const QByteArray xml = QByteArray("<plist>") + QByteArray("<array>").repeated(300) + "<array/><dict/>"
                           + QByteArray("</array>").repeated(300) + "</plist>";
    EXPECT_TRUE(pl::readPlist(xml, &error)) << error.toStdString();

    // Shared objects are normal in binary lists (keys above all); sharing is not an expansion bomb.
    std::vector<quint64> refs(1000, 1);
    BinaryBuilder sharedList;
    // One level of sharing gives 1000 small values, growing with the size of the file and not
    // doubling per level as in the bomb.
    sharedList.add(arrayOf(refs));
    sharedList.add(QByteArray("\x51Q", 2));
    const auto value = pl::readPlist(sharedList.build(), &error);
    ASSERT_TRUE(value) << error.toStdString();
    EXPECT_EQ(value->toList().size(), 1000);
}

}  // namespace
