/*
 * Checks the streaming property-list reader against hand-written XML, a generated library and
 * damaged input. The in-memory tests go through walk(), which gathers the entries of one top-level
 * dictionary, or topValue(), which fetches one top-level value; both put a fresh reader on a fresh
 * buffer, so nothing depends on where an earlier read stopped. The last test uses the static
 * functions that take a path. A key that is absent or of another kind must stay distinct from a
 * document that cannot be read.
 */
#include "engine/readers/LibraryPlistXml.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"
#include "tests/engine_music_libraries/library_fixtures.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using library_fixtures::plistXml;

QByteArray document(const QByteArray& dictBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>"
           + dictBody + "</dict></plist>\n";
}

struct Walk {
    bool ok = false;
    bool found = false;
    QString error;
    QStringList keys;
    QVariantList values;
};

// The callback's return value decides whether the reader goes on. With stopAfter 1 the first entry
// is stored, 1 < 1 is false and the walk ends; a negative stopAfter sets no limit.
Walk walk(const QByteArray& xml, const QString& key, int stopAfter = -1)
{
    // QBuffer works on a non-const byte array it does not own, so this copy has to outlive both
    // buffer and reader.
    QByteArray data = xml;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    LibraryPlistXml reader(&buffer);
    Walk result;
    result.ok = reader.forEachEntry(
        key,
        [&](const QString& k, const QVariant& v) {
            result.keys.append(k);
            result.values.append(v);
            return stopAfter < 0 || result.keys.size() < stopAfter;
        },
        &result.found);
    result.error = reader.errorString();
    return result;
}

std::optional<QVariant> topValue(const QByteArray& xml, const QString& key, QString* error = nullptr)
{
    QByteArray data = xml;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    LibraryPlistXml reader(&buffer);
    std::optional<QVariant> value = reader.topLevelValue(key);
    if (error)
        *error = reader.errorString();
    return value;
}

// The platform's property-list reader reads the same values: the stream reader must agree with it.
TEST(LibraryXml, ValuesAgreeWithThePropertyListReader)
{
    // The values are picked for their edges: markup characters that need escaping, a negative
    // integer, bytes that start with a zero (hence the explicit length of 4), empty containers and
    // empty text.
    const QVariantMap playlist{
        {"Name", QString::fromUtf8("Caf\u00e9 & <Friends>")},
        {"Playlist ID", qint64(4321)},
        {"Master", true},
        {"Visible", false},
        {"Rating", 2.5},
        {"Smart Info", QByteArray("\x00\x01\x02\xff", 4)},
        {"Date", QDateTime(QDate(2009, 3, 14), QTime(15, 9, 26), QTimeZone::utc())},
        {"Playlist Items", QVariantList{QVariantMap{{"Track ID", qint64(7)}}, QVariantMap{{"Track ID", qint64(-9)}}}},
        {"Empty", QVariantMap()},
        {"None", QVariantList()},
        {"Blank", QString()},
    };
    const QByteArray xml = plistXml({{"Playlists", QVariantList{playlist}}, {"Major Version", qint64(1)}});
    const std::optional<QVariant> expected = pl::readPlist(xml);
    ASSERT_TRUE(expected);
    QString error;
    const std::optional<QVariant> value = topValue(xml, "Playlists", &error);
    ASSERT_TRUE(value) << error.toStdString();
    EXPECT_EQ(*value, expected->toMap().value("Playlists"));
}

TEST(LibraryXml, WalksTheEntriesOfOneDictionaryInFileOrder)
{
    // The keys 20, 3, 100 are in neither numeric nor text order, so a reader that sorted them
    // would be noticed. The dictionary under Before must be skipped whole: its key 1 may not turn
    // up in the results.
    const QByteArray xml = document("<key>Before</key><dict><key>1</key><string>not this</string></dict>"
                                    "<key>Tracks</key><dict>"
                                    "<key>20</key><dict><key>Name</key><string>Twenty</string></dict>"
                                    "<key>3</key><dict><key>Name</key><string>Three</string></dict>"
                                    "<key>100</key><dict/>"
                                    "</dict><key>After</key><integer>5</integer>");
    const Walk all = walk(xml, "Tracks");
    ASSERT_TRUE(all.ok) << all.error.toStdString();
    EXPECT_TRUE(all.found);
    EXPECT_EQ(all.keys, (QStringList{"20", "3", "100"}));
    EXPECT_EQ(all.values.at(1).toMap().value("Name").toString(), "Three");
    EXPECT_EQ(all.values.at(2), QVariant(QVariantMap()));

    const Walk first = walk(xml, "Tracks", 1);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.keys, QStringList{"20"});
}

TEST(LibraryXml, AMissingKeyOrAValueOfAnotherKindIsNoError)
{
    const QByteArray xml = document("<key>Tracks</key><array><string>x</string></array>");
    for (const QString& key : {QStringLiteral("Tracks"), QStringLiteral("Nothing")}) {
        // An array under the key and no key at all look the same to the caller: ok stays true and
        // found stays false.
        const Walk w = walk(xml, key);
        EXPECT_TRUE(w.ok) << key.toStdString();
        EXPECT_FALSE(w.found) << key.toStdString();
        EXPECT_TRUE(w.keys.isEmpty());
    }
    EXPECT_FALSE(topValue(xml, "Nothing"));
}

TEST(LibraryXml, AnIntegerThatIsNoNumberIsKeptAsNothing)
{
    // The key stays in the map with an invalid value, so one unreadable number does not cost the
    // rest of the record. Spaces around a number are accepted.
    const std::optional<QVariant> value =
        topValue(document("<key>D</key><dict><key>Track ID</key><integer>12x</integer>"
                          "<key>Year</key><integer> 2004 </integer></dict>"),
                 "D");
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->toMap().contains("Track ID"));
    EXPECT_FALSE(value->toMap().value("Track ID").isValid());
    EXPECT_EQ(value->toMap().value("Year"), QVariant(qint64(2004)));
}

TEST(LibraryXml, DamagedDocumentsAreErrorsWithAMessage)
{
    QByteArray deep;
    for (int i = 0; i < LibraryPlistXml::kMaxDepth + 2; ++i)
        deep += "<array>";
    // Each case breaks a different rule. In the cut one, the prologue and the opening plist and
    // dict tags take 169 bytes, so 200 bytes end inside the key element of entry 1, before its
    // value begins.
    const struct Case {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"no XML", "this is not a library"},
        {"no property list", "<?xml version=\"1.0\"?><html><dict/></html>"},
        {"an array at the top", "<?xml version=\"1.0\"?><plist><array/></plist>"},
        {"cut in the middle", document("<key>Tracks</key><dict><key>1</key><dict><key>Name</key><str").left(200)},
        {"not closed", "<plist><dict><key>Tracks</key><dict><key>1</key><dict></dict>"},
        {"a key without value", document("<key>Tracks</key><dict><key>1</key></dict>")},
        {"an entry without key", document("<key>Tracks</key><dict><string>1</string><dict/></dict>")},
        {"an unknown element", document("<key>Tracks</key><dict><key>1</key><track/></dict>")},
        {"an element inside a string", document("<key>Tracks</key><dict><key>1</key><string>a<b/></string></dict>")},
        {"nested too deep", document("<key>Tracks</key><dict><key>1</key>" + deep)},
        {"mismatched tags", document("<key>Tracks</key><dict><key>1</key><dict></array></dict>")},
    };
    for (const Case& c : cases) {
        const Walk w = walk(c.xml, "Tracks");
        EXPECT_FALSE(w.ok) << c.what;
        EXPECT_FALSE(w.error.isEmpty()) << c.what;
        QString error;
        // Looser than the checks on walk(): only a value that comes back without a message fails
        // here.
        EXPECT_FALSE(topValue(c.xml, "Tracks", &error) && error.isEmpty()) << c.what;
    }
}

TEST(LibraryXml, EntityExpansionIsBounded)
{
    QByteArray dtd = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    char previous = 'a';
    // Each entity holds ten references to the one before. From b to k that is ten levels, so &k;
    // stands for 10^10 copies of the text of a, from a document of very modest size.
    for (char name = 'b'; name <= 'k'; ++name) {
        dtd += "<!ENTITY ";
        dtd += name;
        dtd += " \"";
        for (int i = 0; i < 10; ++i)
            dtd += QByteArray("&") + previous + ";";
        dtd += "\">";
        previous = name;
    }
    dtd += "]><plist><dict><key>Tracks</key><dict><key>1</key><string>&k;</string></dict></dict></plist>";
    QElapsedTimer timer;
    timer.start();
    const Walk w = walk(dtd, "Tracks");
    EXPECT_LT(timer.elapsed(), testing_support::stretchedMs(5000));
    // Refusing the document and keeping a shortened string are both accepted; a string of
    // 1,048,576 characters or more is not.
    if (w.ok)
        EXPECT_LT(w.values.value(0).toString().size(), 1 << 20);
}

TEST(LibraryXml, FilesAreReadAndCounted)
{
    QVariantMap tracks;
    for (int i = 1; i <= 2000; ++i)
        tracks.insert(QString::number(i), QVariantMap{{"Track ID", qint64(i)}, {"Name", QStringLiteral("Song %1").arg(i)}});
    const QString path = testing_support::makeScratchFolder("xml") + "/Library.xml";
    ASSERT_TRUE(testing_support::writeFile(path, plistXml({{"Tracks", tracks}, {"Playlists", QVariantList()}})));

    QString error;
    EXPECT_EQ(LibraryPlistXml::entryCountInFile(path, "Tracks", &error), 2000) << error.toStdString();
    int seen = 0;
    EXPECT_TRUE(LibraryPlistXml::forEachEntryInFile(path, "Tracks", [&](const QString& key, const QVariant& value) {
        // The comparison adds 1 when the record belongs to its key. QVariantMap orders its keys as
        // text (\"10\" before \"2\"), so matching by position would not work.
        seen += value.toMap().value("Track ID").toInt() == key.toInt();
        return true;
    }));
    EXPECT_EQ(seen, 2000);
    EXPECT_EQ(LibraryPlistXml::topLevelValueInFile(path, "Playlists"), QVariant(QVariantList()));
    // An array has no keyed entries to count, although the line above reads it as a value.
    EXPECT_FALSE(LibraryPlistXml::entryCountInFile(path, "Playlists"));

    error.clear();
    EXPECT_FALSE(LibraryPlistXml::forEachEntryInFile(path + ".gone", "Tracks", [](auto&&...) { return true; }, &error));
    EXPECT_TRUE(error.contains("Library.xml.gone"));
}

}  // namespace
