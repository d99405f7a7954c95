/*
 * Checks what the panes accept as a criteria set: a dictionary with known keys and fitting types,
 * a drag with one suitable file, and a file read from disk. The functions under test answer with
 * an optional value, which is empty on refusal. The dictionary check and the file reader also give
 * an error text, and the dictionary check can list the keys it dropped. The tests share no state;
 * the last one writes its files into a scratch folder first.
 */
#include "criteria_panes/CriteriaFileCheck.h"
#include "engine/criteria/CriteriaKeys.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using testing_support::makeScratchFolder;
using testing_support::writeFile;

using namespace criteria_keys;

TEST(CriteriaFileCheck, KeysAndTypes)
{
    // A flag may be false and still pass, a struct is checked inside as well, and the unknown key
    // at the end must not spoil the rest.
    const QVariantMap good{{isSize, true},
                           {sizeStruct, QVariantMap{{isSame, false}, {isCustomTotal, true}, {totalSize, qint64(5000)},
                                                    {whichTotalItem, 2}, {totalBSize, false}}},
                           {isName, false},
                           {QStringLiteral("somethingElse"), 3}};
    QStringList dropped;
    const std::optional<QVariantMap> checked = checkedCriteriaDictionary(good, nullptr, &dropped);
    ASSERT_TRUE(checked);
    EXPECT_FALSE(checked->contains(QStringLiteral("somethingElse")));
    // An unknown key is left out and reported, not treated as an error.
    EXPECT_EQ(dropped, QStringList{QStringLiteral("somethingElse")});
    EXPECT_EQ(checked->value(sizeStruct).toMap().value(totalSize), QVariant(qint64(5000)));

    const QVariantMap bad[] = {
        {{isSize, QStringLiteral("yes")}},                                          // a flag as text
        {{sizeStruct, QStringLiteral("big")}},                                      // a struct as text
        {{sizeStruct, QVariantMap{{totalSize, qint64(-1)}}}},                       // a negative size
        {{sizeStruct, QVariantMap{{totalSize, QStringLiteral("5")}}}},              // a size as text
        {{nameStruct, QVariantMap{{string, 7}}}},                                   // a text as number
        {{modifiedStruct, QVariantMap{{whichItem, QVariantList{1}}}}},
    };
    // One wrong value is enough to refuse the whole dictionary, and the caller gets a text saying
    // so.
    for (const QVariantMap& criteria : bad) {
        QString error;
        EXPECT_FALSE(checkedCriteriaDictionary(criteria, &error)) << error.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // Anything but a map is refused; the error and dropped arguments may be left out.
    EXPECT_FALSE(checkedCriteriaDictionary(QVariant(QStringLiteral("not a map"))));
    // A relative date (days before today, with its macro) is a number.
    EXPECT_TRUE(checkedCriteriaDictionary(QVariantMap{
        {modifiedStruct, QVariantMap{{date, 30}, {operation, QStringLiteral("days_subtract_from_today")}}}}));
}

TEST(CriteriaFileCheck, DropTakesOneLocalCriteriaSetFile)
{
    const auto drop = [](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        return acceptedCriteriaFileDrop(&data);
    };
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a.svcri"));
    // The test creates none of these files, so the decision rests on the URLs and not on what is
    // on disk.
    EXPECT_EQ(drop({file}), QStringLiteral("/tmp/a.svcri"));
    // Two files are refused even though either would be accepted alone.
    EXPECT_FALSE(drop({file, QUrl::fromLocalFile(QStringLiteral("/tmp/b.svcri"))}));
    // The suffix is compared with its case.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(QStringLiteral("/tmp/a.SVCRI"))}));
    EXPECT_FALSE(drop({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}));
    // The right suffix does not help a URL that is not a local file.
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/a.svcri"))}));
    EXPECT_FALSE(drop({}));
    // A path given as plain text carries no URL and is not taken for a file.
    QMimeData text;
    text.setText(QStringLiteral("/tmp/a.svcri"));
    EXPECT_FALSE(acceptedCriteriaFileDrop(&text));
}

TEST(CriteriaFileCheck, ReadingAFileForThePanes)
{
    const QString dir = makeScratchFolder(QStringLiteral("criteria_files"));
    const QString good = dir + QStringLiteral("/good.svcri");
    ASSERT_TRUE(pl::writePlistFile(
        good, QVariantMap{{QStringLiteral("criteria"), QVariantMap{{isEmptyFile, true}}},
                          {QStringLiteral("data"), QStringLiteral("a note")},
                          {QStringLiteral("version"), 1}}));
    const CriteriaSetFileContents contents = readCriteriaSetFileForPanes(good);
    ASSERT_TRUE(contents.criteria) << contents.error.toStdString();
    EXPECT_EQ(contents.criteria->value(isEmptyFile), QVariant(true));
    EXPECT_EQ(contents.note, QStringLiteral("a note"));

    const QString wrongType = dir + QStringLiteral("/wrong.svcri");
    // A number 1 is not accepted for a flag, so the type has to survive writing and reading the
    // property list.
    ASSERT_TRUE(pl::writePlistFile(wrongType, QVariantMap{{QStringLiteral("criteria"), QVariantMap{{isSize, 1}}}}));
    EXPECT_FALSE(readCriteriaSetFileForPanes(wrongType).criteria);
    const QString noCriteria = dir + QStringLiteral("/none.svcri");
    ASSERT_TRUE(pl::writePlistFile(noCriteria, QVariantMap{{QStringLiteral("version"), 1}}));
    EXPECT_FALSE(readCriteriaSetFileForPanes(noCriteria).criteria);
    const QString unknownOnly = dir + QStringLiteral("/unknown.svcri");
    ASSERT_TRUE(pl::writePlistFile(
        unknownOnly, QVariantMap{{QStringLiteral("criteria"), QVariantMap{{QStringLiteral("isWhatever"), true}}}}));
    // Dropping the unknown key leaves no criteria at all, and the reader refuses that with an
    // error, whereas an unknown key beside known ones is tolerated.
    const CriteriaSetFileContents unknown = readCriteriaSetFileForPanes(unknownOnly);
    EXPECT_FALSE(unknown.criteria);
    EXPECT_FALSE(unknown.error.isEmpty());
    const QString garbage = dir + QStringLiteral("/garbage.svcri");
    // Written as raw bytes, so the failure comes from parsing and not from the contents.
    ASSERT_TRUE(writeFile(garbage, QByteArray("not a property list")));
    const CriteriaSetFileContents broken = readCriteriaSetFileForPanes(garbage);
    EXPECT_FALSE(broken.criteria);
    EXPECT_FALSE(broken.error.isEmpty());
    EXPECT_FALSE(readCriteriaSetFileForPanes(dir + QStringLiteral("/missing.svcri")).criteria);
}
