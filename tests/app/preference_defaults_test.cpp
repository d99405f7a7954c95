/*
 * Checks the default preference values and how QVSVPreferences loads and saves against them
 * through a property list on disk. The fixture gives each of its tests a domain of its own; a test
 * may put stored values there first, then opens the preferences, changes or reads them, calls
 * saveDefaults and looks at the file directly. The rule behind these tests is that the file holds
 * just the values that differ from their default, and that unusable stored values load as the
 * default. The plain tests ask QVSVPreferenceDefaults directly for column sets, criteria panes and
 * baskets.
 */
#include "app/prefs/QVSVPreferenceDefaults.h"
#include "app/updates/QVSVUpdaterLauncher.h"
#include "core/state/ApplicationState.h"
#include "core/prefs/QVSVPreferences.h"
#include "platform/plist.h"
#include "platform/prefdomain.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

// Takes the first ten of the 32 hex digits of a random UUID, so tests and repeated runs do not
// meet each other's stored values.
QString freshDomain()
{
    return QStringLiteral("org.sorvane.defaults.") + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

// What the domain's file holds, read straight from disk.
QVariantMap fileContents(const QString& domain)
{
    // A file that yields nothing becomes an empty map, just like a file with an empty dictionary,
    // so isEmpty() does not tell the two apart.
    const auto contents = pl::readPlistFile(pl::PreferenceDomain::filePath(domain));
    return contents ? contents->toMap() : QVariantMap();
}

// The preferences are given a pointer to defaults. Members are destroyed in reverse order, so
// prefs has to stay declared after defaults to be gone before them.
struct PreferencesFixture : ::testing::Test {
    QString domain = freshDomain();
    QVSVPreferenceDefaults defaults;
    std::unique_ptr<QVSVPreferences> prefs;

    // The new object is built before the assignment releases the old one. Tests that reopen a
    // domain reset prefs first, so that two objects are never alive on one file.
    void open() { prefs = QVSVPreferences::initWithApplication({domain}, &defaults); }
    // Writes through the raw domain and so bypasses the preferences object, which lets a test
    // store values of the wrong kind. Call it before open(), so that the values are there to be
    // loaded.
    void writeDomain(const QVariantMap& values)
    {
        pl::PreferenceDomain raw(domain);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            raw.setValue(it.key(), it.value());
        ASSERT_TRUE(raw.synchronize());
    }
};

TEST_F(PreferencesFixture, AFreshDomainLoadsEveryDefaultAndSavingWritesNothing)
{
    open();
    ASSERT_TRUE(prefs);
    QVariantMap table;
    defaults.defaultValues(table);
    // Equal sizes guard the loop below: a key missing from the table would give an invalid variant
    // to compare with.
    ASSERT_EQ(table.size(), QVSVPreferenceDefaults::keys().size());
    for (const QVSVPreferenceDefaults::Key& key : QVSVPreferenceDefaults::keys())
        EXPECT_TRUE(QVSVPreferenceDefaults::valuesAreEqual(prefs->objectForKey(key.name), table.value(key.name)))
            << key.name.toStdString();
    EXPECT_EQ(prefs->objectForKey("Size Scale").toInt(), 4);
    EXPECT_FALSE(prefs->objectForKey("Check for update").toBool());
    EXPECT_TRUE(prefs->objectForKey("Is basic search").toBool());
    EXPECT_EQ(prefs->objectForKey("Added Folders").toList().size(), 1);
    prefs->saveDefaults();
    EXPECT_TRUE(fileContents(domain).isEmpty());
}

TEST_F(PreferencesFixture, SavingKeepsOnlyTheValuesThatDifferFromTheirDefault)
{
    open();
    prefs->setObject(2, "Size Scale");
    prefs->setObject(false, "Write Log");
    prefs->setObject(QVariantMap{{"mine", QVariantMap{{"isName", true}}}}, "Saved Criteria");
    prefs->saveDefaults();
    QVariantMap stored = fileContents(domain);
    EXPECT_EQ(stored.value("Size Scale").toInt(), 2);
    // The type is checked and not just the value, because a boolean written as a number would
    // still convert to false.
    EXPECT_EQ(stored.value("Write Log").metaType().id(), QMetaType::Bool);
    EXPECT_TRUE(stored.contains("Saved Criteria"));
    EXPECT_EQ(stored.size(), 3);

    // Back to the default, and a boolean default given as the number 1: both leave the domain.
    prefs->setObject(4, "Size Scale");
    // This key was never stored; setting 1 where the default is true must count as equal and add
    // nothing to the file.
    prefs->setObject(1, "Double Precision");
    prefs->setObject(1, "Write Log");
    prefs->saveDefaults();
    stored = fileContents(domain);
    EXPECT_FALSE(stored.contains("Size Scale"));
    EXPECT_FALSE(stored.contains("Double Precision"));
    EXPECT_FALSE(stored.contains("Write Log"));
}

TEST_F(PreferencesFixture, TheLastCheckedDateKeepsSinglePrecision)
{
    open();
    // Floats between 2^29 and 2^30 lie 64 apart, and 788000000 is a multiple of 64. The cast
    // therefore drops the .123, which is why the last check expects the loaded value to differ
    // from the double.
    const double checkDate = 788000000.0 + 0.123;
    prefs->setObject(float(checkDate), "Last Checked Date");
    prefs->saveDefaults();
    // Dropping the object makes the next open() load from the file, so the value and its Float
    // type are checked after a full round trip.
    prefs.reset();
    open();
    const QVariant loaded = prefs->objectForKey("Last Checked Date");
    EXPECT_EQ(loaded.metaType().id(), QMetaType::Float);
    EXPECT_EQ(loaded.toFloat(), float(checkDate));
    EXPECT_NE(double(loaded.toFloat()), checkDate);
}

TEST_F(PreferencesFixture, TheUpdateFeedIsASettingThatMustBeAnHttpsAddress)
{
    open();
    // feedFolder() takes no argument and reads the global preferences, so they must point at this
    // fixture's object during the test.
    SetGlobalPrefs(prefs.get());
    EXPECT_EQ(QVSVUpdaterLauncher::feedFolder(), QVSVUpdaterLauncher::kDefaultFeedFolder);
    prefs->setObject(QStringLiteral("https://mirror.example.net/feed/"), "Update Feed Folder");
    prefs->saveDefaults();
    EXPECT_EQ(fileContents(domain).value("Update Feed Folder").toString(), "https://mirror.example.net/feed/");
    EXPECT_EQ(QVSVUpdaterLauncher::feedFolder(), "https://mirror.example.net/feed/");
    // Not saved before the check: feedFolder() follows the current value, and an http address
    // makes it fall back to the default folder.
    prefs->setObject(QStringLiteral("http://plain.example.net/feed/"), "Update Feed Folder");
    EXPECT_EQ(QVSVUpdaterLauncher::feedFolder(), QVSVUpdaterLauncher::kDefaultFeedFolder);
    // The global pointer must be cleared before the fixture destroys prefs. The checks above are
    // EXPECTs, which carry on after a failure, so this line is still reached.
    SetGlobalPrefs(nullptr);
}

TEST_F(PreferencesFixture, ValuesOfTheWrongKindLoadAsTheirDefaultAndAreNotWrittenBack)
{
    // The first eight entries cannot be used for their keys; NaN has a numeric type but holds no
    // number. The ninth is the contrast: 0 is accepted as false.
    writeDomain({{"Saved Criteria", QVariantList{1, 2}},
                 {"Criteria Views", QStringLiteral("six panes")},
                 {"Size Scale", QStringLiteral("big")},
                 {"Security Trash", QStringLiteral("abc")},
                 {"Write Log", QVariantMap{{"on", true}}},
                 {"Max size to preview", std::nan("")},
                 {"Show Preview", QStringLiteral("yes please")},
                 {"Update Feed Folder", 7},
                 {"Double Precision", 0}});  // a number stands for a boolean
    open();
    QVariantMap table;
    defaults.defaultValues(table);
    for (const char* name : {"Saved Criteria", "Criteria Views", "Size Scale", "Security Trash", "Write Log",
                             "Max size to preview", "Show Preview", "Update Feed Folder"})
        EXPECT_TRUE(QVSVPreferenceDefaults::valuesAreEqual(prefs->objectForKey(name), table.value(name))) << name;
    // Converting the text "abc" to an integer would give 0, so 1 shows that the default was used
    // and not a conversion.
    EXPECT_EQ(prefs->objectForKey("Security Trash").toInt(), 1);
    EXPECT_TRUE(prefs->objectForKey("Show Preview").toBool());
    EXPECT_FALSE(prefs->objectForKey("Double Precision").toBool());

    prefs->saveDefaults();
    const QVariantMap stored = fileContents(domain);
    // Double Precision stays because its 0 loaded as false, which differs from the default true;
    // the other eight now equal their defaults and are dropped.
    EXPECT_EQ(stored.keys(), QStringList{"Double Precision"}) << "the stray values leave the file";
}

TEST_F(PreferencesFixture, TheLastCopyGuardTakesOnlyOneOfItsChoices)
{
    // The domain's file as another program (or a hand edit) may leave it: only an integer that is one
    // of the three choices is the user's setting; a boolean or a real, even 0 or 0.0, is not.
    struct Case {
        const char* stored;
        int expected;
    };
    // The default is 1, so a refused value shows up as 1. The integers 0 and 2 prove that a stored
    // choice is taken; 7 and -1 are integers outside the choices.
    for (const Case c : {Case{"<integer>0</integer>", 0}, Case{"<integer>2</integer>", 2}, Case{"<integer>1</integer>", 1},
                         Case{"<integer>7</integer>", 1}, Case{"<integer>-1</integer>", 1}, Case{"<false/>", 1},
                         Case{"<true/>", 1}, Case{"<real>0.0</real>", 1}, Case{"<real>2</real>", 1},
                         Case{"<real>2.5</real>", 1}, Case{"<string>0</string>", 1}}) {
        SCOPED_TRACE(c.stored);
        prefs.reset();
        const QString path = pl::PreferenceDomain::filePath(domain);
        // Opening a file for writing does not create its folder, and nothing has been saved in
        // this fresh domain yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The XML is written by hand so that the file holds exactly the element of the case, such
        // as a real 0.0 beside an integer 0.
        file.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\"><dict><key>Security Trash</key>")
                   + c.stored + "</dict></plist>\n");
        file.close();
        open();
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->objectForKey("Security Trash").toInt(), c.expected);
        // A true left as a boolean would also convert to 1, so the value check alone could not
        // tell it from the default.
        EXPECT_EQ(prefs->objectForKey("Security Trash").metaType().id() == QMetaType::Bool, false);
    }
}

TEST(PreferenceDefaults, ColumnSetsPerSession)
{
    struct Case {
        int session;
        bool sameSearch;
        int count;
        bool groupColumn;
        const char* last;
    };
    // For 1002 and 1003 a search that is not the same one loses the group column, going from 13
    // columns to 12. Session 1000 keeps it either way, 1001 has none, and the unknown 999 gives an
    // empty list.
    const Case cases[] = {{1000, true, 8, true, "Kind"},      {1000, false, 8, true, "Kind"},
                          {1001, true, 7, false, "Kind"},     {1002, true, 13, true, "Year"},
                          {1002, false, 12, false, "Year"},   {1003, true, 13, true, "Longitude"},
                          {1003, false, 12, false, "Longitude"}, {999, true, 0, false, ""}};
    for (const Case& c : cases) {
        const QVariantList columns = QVSVPreferenceDefaults::defaultColumnsForSession(c.session, c.sameSearch);
        ASSERT_EQ(columns.size(), c.count) << c.session << " " << c.sameSearch;
        // first() and last() below need a list that is not empty.
        if (c.count == 0)
            continue;
        EXPECT_EQ(columns.first().toMap().value("identifier") == "DuplicateGroup", c.groupColumn) << c.session;
        EXPECT_EQ(columns.last().toMap().value("identifier").toString().toStdString(), c.last);
        for (int position = 0; position < columns.size(); ++position)
            EXPECT_EQ(columns.at(position).toMap().value("position").toInt(), position);
    }
    const QVariantMap sessions = QVSVPreferenceDefaults().defaultListViewSessions();
    // QVariantMap keeps its keys sorted, so the order is fixed. Only the two sessions whose
    // columns depend on the search have a second entry.
    EXPECT_EQ(sessions.keys(), (QStringList{"1000", "1001", "1002", "1002 no duplicate", "1003", "1003 no duplicate"}));
}

TEST(PreferenceDefaults, CriteriaViewsShowTheFirstTwoPanes)
{
    const QVariantList views = QVSVPreferenceDefaults::arrayViewsDefaultValue();
    ASSERT_EQ(views.size(), 6);
    for (int tag = 0; tag < 6; ++tag) {
        const QVariantMap view = views.at(tag).toMap();
        EXPECT_EQ(view.value("View Tag").toInt(), tag);
        EXPECT_EQ(view.value("Is Installed").toBool(), tag < 2);
        // Shown panes count from 1, so tags 0 and 1 get positions 1 and 2; the hidden ones share
        // 999.
        EXPECT_EQ(view.value("View Position").toInt(), tag < 2 ? tag + 1 : 999);
    }
}

TEST(PreferenceDefaults, DefaultBasketsComeFromTheBundleFilesThatCanBeRead)
{
    const QVariantMap bundled = QVSVPreferenceDefaults().defaultBaskets();
    EXPECT_EQ(bundled.value("Last Basket id").toInt(), 2);
    EXPECT_EQ(bundled.value("An item of each duplicate group").toMap().value("Basket id").toInt(), 1);
    EXPECT_EQ(bundled.value("All but one item of each duplicate group").toMap().value("Basket id").toInt(), 2);

    // One good file, one that is no property list: only the good one is kept.
    const QString folder = testing_support::makeScratchFolder("baskets");
    QFile::copy(":/baskets/An item of each duplicate group.xml", folder + "/An item of each duplicate group.xml");
    ASSERT_TRUE(testing_support::writeFile(folder + "/All but one item of each duplicate group.xml", "not a plist"));
    const QVariantMap partial = QVSVPreferenceDefaults(folder).defaultBaskets();
    // Two entries are the one readable basket and the "Last Basket id" key, which sits in the same
    // map.
    EXPECT_EQ(partial.size(), 2);
    EXPECT_TRUE(partial.contains("An item of each duplicate group"));
    // The basket with id 2 was dropped, so the last id falls to 1, the highest one that was
    // loaded.
    EXPECT_EQ(partial.value("Last Basket id").toInt(), 1);

    // A folder that does not exist still yields the id key, at 0, and not an empty map.
    EXPECT_EQ(QVSVPreferenceDefaults(folder + "/missing").defaultBaskets(), (QVariantMap{{"Last Basket id", 0}}));
}

}  // namespace
