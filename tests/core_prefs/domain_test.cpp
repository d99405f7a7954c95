/*
 * Exercises the preference object from file to getters and back. A typical test makes up a new
 * domain name, writes that domain's plist directly or through the setters, opens it with
 * initWithApplication() and checks both the answers and the file on disk. Values that are set stay
 * in memory until synchronize(), which also picks up what another writer stored. The later tests
 * damage files in XML and binary form and expect the damaged file kept under another name, with
 * its readable entries restored. One test hands a looping structure straight to the salvage code.
 */
#include "core/prefs/QVSVCFPreferences.h"
#include "platform/folders.h"
#include "platform/plist.h"
#include "platform/prefdomain.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

namespace {

// A fresh domain name per test, so that tests never see each other's files.
QString freshDomain()
{
    // Id128 gives 32 hex digits without braces or hyphens, which suits a file name. Ten of them
    // are 40 bits, enough to make a clash between tests very unlikely.
    return QStringLiteral("org.sorvane.test.") + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

QString domainFile(const QString& domain) { return pl::preferencesFolder() + "/" + domain + ".plist"; }

void writeDomain(const QString& domain, const QVariantMap& values)
{
    // The folder may not exist yet when this is the first thing to touch it.
    QDir().mkpath(pl::preferencesFolder());
    // A failed ASSERT leaves just this helper, and the calling test carries on.
    ASSERT_TRUE(pl::writePlistFile(domainFile(domain), values));
}

QVariantMap readDomain(const QString& domain)
{
    // A missing file, an unreadable one and one whose top is not a dictionary give an empty map
    // alike, so the absence of a key here does not prove that the file exists.
    const auto root = pl::readPlistFile(domainFile(domain));
    return root ? root->toMap() : QVariantMap();
}

}  // namespace

TEST(PreferenceDomain, EmptyIdentifierListGivesNoObject)
{
    // With no domain there is nothing to read or write, so callers must be ready for a null
    // pointer.
    EXPECT_EQ(QVSVCFPreferences::initWithApplication({}), nullptr);
}

TEST(PreferenceDomain, TypedGettersAnswerOnlyForTheirType)
{
    const QString domain = freshDomain();
    writeDomain(domain, {{"aBool", true},
                         {"anInt", qint64(42)},
                         {"aFloat", 2.5},
                         {"aString", "text"},
                         {"anArray", QVariantList{1, 2}},
                         {"aDict", QVariantMap{{"k", "v"}}}});
    auto prefs = QVSVCFPreferences::initWithApplication({domain});
    ASSERT_NE(prefs, nullptr);

    EXPECT_TRUE(prefs->boolForKey("aBool"));
    EXPECT_EQ(prefs->integerForKey("anInt"), 42);
    EXPECT_FLOAT_EQ(prefs->floatForKey("aFloat"), 2.5f);
    EXPECT_EQ(prefs->stringForKey("aString"), "text");
    // Checked first, because the next line dereferences the optional.
    ASSERT_TRUE(prefs->arrayForKey("anArray"));
    EXPECT_EQ(prefs->arrayForKey("anArray")->size(), 2);
    ASSERT_TRUE(prefs->dictionaryForKey("aDict"));
    EXPECT_EQ(prefs->dictionaryForKey("aDict")->value("k"), "v");

    // Type mismatches and missing keys give the null answer of each getter.
    EXPECT_FALSE(prefs->dictionaryForKey("anArray"));
    // Text is not parsed as a number, and an integer is not turned into text. The numeric getters
    // answer 0 and the bool getter false, so a caller who must tell a missing key from a stored
    // zero needs objectForKey().
    EXPECT_FALSE(prefs->arrayForKey("aDict"));
    EXPECT_FLOAT_EQ(prefs->floatForKey("aString"), 0.0f);
    EXPECT_EQ(prefs->integerForKey("aString"), 0);
    EXPECT_FALSE(prefs->boolForKey("aString"));
    EXPECT_TRUE(prefs->stringForKey("anInt").isNull());
    EXPECT_TRUE(prefs->stringForKey("missing").isNull());
    EXPECT_FALSE(prefs->objectForKey("missing").isValid());
    EXPECT_EQ(prefs->integerForKey("missing"), 0);
}

TEST(PreferenceDomain, IntegerOutOfRangeSaturates)
{
    const QString domain = freshDomain();
    writeDomain(domain, {{"huge", qint64(1) << 40}, {"hugeFloat", -1e20}});
    auto prefs = QVSVCFPreferences::initWithApplication({domain});
    // The low 32 bits of 2^40 are zero, so plain narrowing would answer 0 here. The integer getter
    // also accepts the stored float -1e20 and holds it at the lower limit; a direct conversion to
    // 32 bits would be undefined.
    EXPECT_EQ(prefs->integerForKey("huge"), std::numeric_limits<qint32>::max());
    EXPECT_EQ(prefs->integerForKey("hugeFloat"), std::numeric_limits<qint32>::min());
}

TEST(PreferenceDomain, WritesAreSeenAtOnceAndReachTheFileOnlyOnSynchronize)
{
    const QString domain = freshDomain();
    auto prefs = QVSVCFPreferences::initWithApplication({domain});
    prefs->setBool(true, "flag");
    prefs->setInteger(-7, "count");
    prefs->setFloat(0.25f, "ratio");
    prefs->setObject(QStringList{"a", "b"}, "names");

    EXPECT_TRUE(prefs->boolForKey("flag"));
    // The type has to survive as well: kept as an integer, the flag would become a number in the
    // plist.
    EXPECT_EQ(prefs->objectForKey("flag").typeId(), QMetaType::Bool);
    EXPECT_EQ(prefs->integerForKey("count"), -7);
    // The getters above have answered from memory, as there is no file yet.
    EXPECT_FALSE(QFileInfo::exists(domainFile(domain)));

    ASSERT_TRUE(prefs->synchronize());
    const QVariantMap file = readDomain(domain);
    EXPECT_EQ(file.value("flag"), true);
    EXPECT_EQ(file.value("count").toLongLong(), -7);
    EXPECT_DOUBLE_EQ(file.value("ratio").toDouble(), 0.25);

    prefs->removeObjectForKey("count");
    prefs->setObject(QVariant(), "ratio");  // a null value removes too
    // Removals wait for synchronize() just as new values do.
    EXPECT_TRUE(readDomain(domain).contains("count"));
    ASSERT_TRUE(prefs->synchronize());
    EXPECT_FALSE(readDomain(domain).contains("count"));
    EXPECT_FALSE(readDomain(domain).contains("ratio"));
    EXPECT_TRUE(readDomain(domain).contains("flag"));
}

TEST(PreferenceDomain, SynchronizeRereadsWhatAnotherProgramWrote)
{
    const QString domain = freshDomain();
    // Both objects are opened before either one writes, so each starts with an empty view of the
    // domain.
    auto mine = QVSVCFPreferences::initWithApplication({domain});
    auto theirs = QVSVCFPreferences::initWithApplication({domain});
    mine->setInteger(1, "mine");
    ASSERT_TRUE(mine->synchronize());
    theirs->setInteger(2, "theirs");
    // This object has not seen the key mine, yet its write must not drop it. It has to apply its
    // own changes to the file as it now stands, not write out its whole view.
    ASSERT_TRUE(theirs->synchronize());

    // The other object's value shows after the next synchronize() and not before, so values do not
    // change under a reader in between.
    EXPECT_EQ(mine->integerForKey("theirs"), 0);
    ASSERT_TRUE(mine->synchronize());
    EXPECT_EQ(mine->integerForKey("theirs"), 2);
    // The other program's write kept ours.
    EXPECT_EQ(readDomain(domain).value("mine").toInt(), 1);
}

TEST(PreferenceDomain, PreviousVersionIsReadButNeverWritten)
{
    const QString domain = freshDomain();
    const QString previous = freshDomain();
    writeDomain(previous, {{"old", "from before"}, {"shared", "old value"}});
    // The raw bytes are kept for comparison, since a rewrite with equal values could still alter
    // the file.
    const QByteArray previousBytes = [&] {
        QFile file(domainFile(previous));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();

    // The order of the list matters: the first domain takes the writes and is asked first, and the
    // second answers for keys the first one lacks.
    auto prefs = QVSVCFPreferences::initWithApplication({domain, previous});
    EXPECT_EQ(prefs->stringForKey("old"), "from before");
    prefs->setObject("new value", "shared");
    EXPECT_EQ(prefs->stringForKey("shared"), "new value");
    ASSERT_TRUE(prefs->synchronize());

    const QVariantMap own = readDomain(domain);
    EXPECT_EQ(own.value("shared"), "new value");
    // Values seen through the older domain are not copied on write, so that domain must stay in
    // the list for old to be found.
    EXPECT_FALSE(own.contains("old"));
    QFile file(domainFile(previous));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), previousBytes);

    // Removing the own value lets the previous one show through again.
    prefs->removeObjectForKey("shared");
    EXPECT_EQ(prefs->stringForKey("shared"), "old value");
}

TEST(PreferenceDomain, CorruptFileIsKeptAsideAndDefaultsStart)
{
    const QString domain = freshDomain();
    const QByteArray garbage = "<?xml version=\"1.0\"?><plist><dict><key>broken";
    ASSERT_TRUE(testing_support::writeFile(domainFile(domain), garbage));

    // Opening the object is what sets the damaged file aside, so the checks below depend on this
    // step.
    auto prefs = QVSVCFPreferences::initWithApplication({domain});
    EXPECT_FALSE(prefs->objectForKey("broken").isValid());
    QFile aside(domainFile(domain) + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);

    // A second damaged file never overwrites the first one kept.
    ASSERT_TRUE(testing_support::writeFile(domainFile(domain), "not a plist at all"));
    auto again = QVSVCFPreferences::initWithApplication({domain});
    EXPECT_TRUE(QFileInfo::exists(domainFile(domain) + ".corrupt-2"));

    // A domain that began with a damaged file must still take new values and write them.
    again->setInteger(3, "fresh");
    ASSERT_TRUE(again->synchronize());
    EXPECT_EQ(readDomain(domain).value("fresh").toInt(), 3);
}

TEST(PreferenceDomain, DamagedFileKeepsEverySettingThatCanStillBeRead)
{
    // The head leaves its dictionary open, so each case decides how the file breaks off. Bad Date
    // is well-formed XML around a value that is no date; Name follows it, so the reader has to
    // pass over one bad value and go on.
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>Size Scale</key>\n\t<integer>2</integer>\n"
        "\t<key>Saved Criteria</key>\n\t<dict><key>mine</key><dict><key>isName</key><true/></dict></dict>\n"
        "\t<key>Bad Date</key>\n\t<date>not a date at all</date>\n"
        "\t<key>Name</key>\n\t<string>caf\xc3\xa9 &amp; co</string>\n";
    struct Case {
        const char* what;
        QByteArray text;
    };
    const QList<Case> cases{
        {"cut short", head + "\t<key>Added Folders</key>\n\t<array><string>/home/a"},
        {"garbage after", head + "\t<key>Added Folders</key>\n\t<array></dict>\x01\x02"},
        {"no end", head},
    };
    for (const Case& c : cases) {
        const QString domain = freshDomain();
        ASSERT_TRUE(testing_support::writeFile(domainFile(domain), c.text));
        auto prefs = QVSVCFPreferences::initWithApplication({domain});
        EXPECT_EQ(prefs->integerForKey("Size Scale"), 2) << c.what;
        EXPECT_EQ(prefs->stringForKey("Name"), QStringLiteral("caf\u00e9 & co")) << c.what;
        EXPECT_EQ(prefs->dictionaryForKey("Saved Criteria").value_or(QVariantMap()),
                  (QVariantMap{{"mine", QVariantMap{{"isName", true}}}}))
            << c.what;
        // Where the key is present, its array is not properly closed. A partial list would look
        // like a real one, so the entry is dropped whole.
        EXPECT_FALSE(prefs->objectForKey("Added Folders").isValid()) << c.what;
        // The damaged file is kept whole; what could be read is back in the domain's own file.
        EXPECT_EQ(prefs->damagedFileKeptAs(), domainFile(domain) + ".corrupt") << c.what;
        QFile aside(domainFile(domain) + ".corrupt");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.text) << c.what;
        EXPECT_EQ(readDomain(domain).value("Size Scale").toInt(), 2) << c.what;
        // The next start finds a sound file.
        EXPECT_TRUE(QVSVCFPreferences::initWithApplication({domain})->damagedFileKeptAs().isEmpty()) << c.what;
    }
    const QString sound = freshDomain();
    writeDomain(sound, {{"a", 1}});
    // The counterpart: a sound file must not be reported as damaged.
    EXPECT_TRUE(QVSVCFPreferences::initWithApplication({sound})->damagedFileKeptAs().isEmpty());
}

TEST(PreferenceDomain, DamagedBinaryFileKeepsEverySettingThatCanStillBeRead)
{
    const QString folder = QStringLiteral("/home/a/a-folder-added-by-hand");
    const QVariantMap values{{"Size Scale", qint64(2)},
                             {"Name", QStringLiteral("caf\u00e9 & co")},
                             {"Saved Criteria", QVariantMap{{"mine", QVariantMap{{"isName", true}}}}},
                             {"Added Folders", QVariantList{folder}},
                             {"Ratio", 0.25}};
    const QByteArray sound = pl::writePlist(values, pl::PlistFormat::Binary);
    ASSERT_TRUE(sound.startsWith("bplist00"));
    // A binary plist ends in a 32-byte trailer, and the last eight bytes give the position of the
    // offset table, highest byte first.
    const quint64 tableOffset = qFromBigEndian<quint64>(sound.constData() + sound.size() - 8);
    const qsizetype folderAt = sound.indexOf(folder.toLatin1());
    ASSERT_GT(folderAt, 3);
    // The marker has four bits for the length, and 15 there means that an integer object follows.
    // The folder has 30 characters, so its text is preceded by 5F 10 1E and the marker sits three
    // bytes before it.
    ASSERT_EQ(uchar(sound.at(folderAt - 3)), 0x5F) << "an ASCII string with its length in the next object";
    QByteArray unknownMarker = sound;
    // One changed byte spoils this object alone; the offsets and the other objects stay as they
    // were.
    unknownMarker[folderAt - 3] = char(0xF0);

    struct Case {
        const char* what;
        QByteArray bytes;
        QVariantMap kept;  // at least these
        QStringList lost;
    };
    QVariantMap allButFolders = values;
    allButFolders.remove("Added Folders");
    // Objects are written depth first in key order: a cut inside the last key loses that entry only.
    QVariantMap allButTheLast = values;
    allButTheLast.remove("Size Scale");
    const qsizetype lastKeyAt = sound.lastIndexOf("Size Scale");
    ASSERT_GT(lastKeyAt, folderAt);
    // In the first case the objects survive and just the table that locates them is gone, so they
    // have to be found by walking from the start. Cutting at lastKeyAt + 4 leaves Size of Size
    // Scale. The last case promises no survivors, so its kept map is empty.
    const QList<Case> cases{
        {"offset table and trailer cut off", sound.left(qsizetype(tableOffset)), values, {}},
        {"a value of an unknown type", unknownMarker, allButFolders, {"Added Folders"}},
        {"cut short inside the last key", sound.left(lastKeyAt + 4), allButTheLast, {"Size Scale"}},
        {"cut short inside the first value", sound.left(folderAt + 4), {}, {"Added Folders"}},
    };
    for (const Case& c : cases) {
        // If the ordinary reader took these bytes, the case would not reach the salvage code.
        ASSERT_FALSE(pl::readPlist(c.bytes)) << c.what << ": the damage is real";
        const QString domain = freshDomain();
        ASSERT_TRUE(testing_support::writeFile(domainFile(domain), c.bytes));
        auto prefs = QVSVCFPreferences::initWithApplication({domain});
        for (auto it = c.kept.cbegin(); it != c.kept.cend(); ++it)
            EXPECT_EQ(prefs->objectForKey(it.key()), it.value()) << c.what << ": " << it.key().toStdString();
        for (const QString& key : c.lost)
            EXPECT_FALSE(prefs->objectForKey(key).isValid()) << c.what << ": " << key.toStdString();
        // Whatever comes back is what was written, never a misread value.
        const QVariantMap read = readDomain(domain);
        // A key that was not written fails here too, because values.value() then gives an invalid
        // variant.
        for (auto it = read.cbegin(); it != read.cend(); ++it)
            EXPECT_EQ(it.value(), values.value(it.key())) << c.what << ": " << it.key().toStdString();
        EXPECT_EQ(prefs->damagedFileKeptAs(), domainFile(domain) + ".corrupt") << c.what;
        QFile aside(domainFile(domain) + ".corrupt");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes) << c.what << ": the damaged file is kept whole";
    }
}

TEST(PlistSalvage, LoopsAndSharedObjectsInADamagedBinaryListEndAtOnce)
{
    // Each array holds the one before it twice: read out in full it would be 2^40 items. The top's other
    // entry refers to itself. Neither may hang; the sound entry is kept.
    QByteArray objects;
    QList<quint64> offsets;
    // Appends an object and notes where it starts, counting the eight bytes of the bplist00
    // header. The order of the calls is the numbering used in references: the top is object 0 at
    // offset 8, and its seven bytes put object 1 at 15.
    auto add = [&](const QByteArray& object) {
        offsets.append(8 + quint64(objects.size()));
        objects += object;
    };
    add(QByteArray("\xD3\x01\x02\x03\x04\x05\x00", 7));  // top: 3 entries, keys 1 2 3, values 4 5 0 (itself)
    // The literals are split because a hex escape runs on over hex digits: written as one, the
    // letter would become part of the number.
    add("\x51" "a");
    add("\x51" "b");
    add("\x51" "c");
    add(QByteArray("\x10\x07", 2));  // a: 7
    add(QByteArray("\xA2\x06\x06", 3));  // b: the first of the doubling arrays
    // Objects 6 to 45 each name the next one twice, and object 46, the integer 1 added below, ends
    // the chain. References are single bytes, so an index must stay below 256.
    for (int i = 6; i < 46; ++i)
        add(QByteArray("\xA2", 1) + char(i + 1) + char(i + 1));
    add(QByteArray("\x10\x01", 2));
    QByteArray data = "bplist00" + objects;
    const quint64 tableOffset = quint64(data.size());
    // Each offset takes two bytes, high byte first. The comma keeps both additions inside the loop
    // body.
    for (const quint64 offset : offsets)
        data += char(offset >> 8), data += char(offset & 0xFF);
    // In the trailer, byte 6 is the size of an offset and byte 7 the size of a reference. Then
    // come three 64-bit numbers: the object count, 47, the index of the top object, 0, and the
    // position of the table, 148.
    QByteArray trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 1;
    qToBigEndian<quint64>(quint64(offsets.size()), trailer.data() + 8);
    qToBigEndian<quint64>(0, trailer.data() + 16);
    qToBigEndian<quint64>(tableOffset, trailer.data() + 24);
    data += trailer;
    // Table and trailer are well formed here, so it is the structure of the objects that the
    // ordinary reader refuses.
    ASSERT_FALSE(pl::readPlist(data));
    const QVariantMap read = pl::readableEntriesOfDamagedDictionary(data);
    EXPECT_EQ(read.value("a"), QVariant(qint64(7)));
    // An entry that leads into the doubling arrays or back to the top is dropped whole, not
    // returned in part.
    EXPECT_FALSE(read.contains("b"));
    EXPECT_FALSE(read.contains("c"));
}

TEST(PreferenceDomain, FileWhoseTopIsNotADictionaryCountsAsCorrupt)
{
    const QString domain = freshDomain();
    QDir().mkpath(pl::preferencesFolder());
    ASSERT_TRUE(pl::writePlistFile(domainFile(domain), QVariantList{1, 2, 3}));
    auto prefs = QVSVCFPreferences::initWithApplication({domain});
    // With no entry to recover, nothing is written back. A damaged dictionary differs: its
    // readable part is saved in the domain's file as soon as it is opened.
    EXPECT_FALSE(QFileInfo::exists(domainFile(domain)));
    EXPECT_TRUE(QFileInfo::exists(domainFile(domain) + ".corrupt"));
}
