// Saved results of what a search compared: a Same name result keeps its groups of files of other sizes,
// and a member rewritten since the save with its modification time put back is told by its change time.
#include "tests/app_ui/saved_result_round_trip.h"

using namespace saved_result_testing;

TEST_F(SavedResultRoundTrip, AMemberRewrittenWithItsModificationTimePutBackIsNoCopyUnlessTheDocumentPredatesChangeTimes)
{
    QVSVResultPanel* window = searchAndWait();
    ASSERT_TRUE(saveThroughMenu(window, documentPath));
    // The same document as an older save wrote it: identities without change times.
    QFile saved(documentPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const std::optional<saved_result::SavedResult> read = saved_result::readSavedResult(saved.readAll());
    saved.close();
    ASSERT_TRUE(read);
    std::vector<saved_result::FoundItemEntry> older = read->items;
    for (saved_result::FoundItemEntry& entry : older) {
        ASSERT_TRUE(entry.identity && entry.identity->changeKnown);
        entry.identity->changeKnown = false;
    }
    const QString olderPath = QFileInfo(documentPath).path() + "/older.svli";
    writeDocument(olderPath, older, documentPath);
    rewriteInPlace(root + "/e.bin", QByteArray(200, 'z'), true);

    const struct {
        QString document;
        QStringList groups;
    } cases[] = {
        {documentPath, {"a/one.txt,b/one.txt", "c.bin,d.bin", "e.bin"}},
        {olderPath, {"a/one.txt,b/one.txt", "c.bin,d.bin,e.bin"}},  // by size and modification time only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        QVSVResultPanel* restored = openAndWait(c.document);
        ASSERT_TRUE(restored);
        EXPECT_EQ(groupedPaths(*restored->resultList()->foundItemsCntrl(), root), c.groups);
    }
}

namespace {

// A result window of a Same name search, saved and opened again.
struct SavedNameSearchRoundTrip : SavedResultRoundTrip {
    SavedNameSearchRoundTrip()
    {
        prefs.prefs().setObject(QVariantMap{{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}},
                                "Last Criteria Used");
    }
};

}  // namespace

TEST_F(SavedNameSearchRoundTrip, GroupsOfFilesOfOneNameButOtherSizesComeBackWithTheirBaskets)
{
    ASSERT_TRUE(testing_support::writeFile(root + "/x/report.pdf", QByteArray(300 * 1024, 'r')));
    ASSERT_TRUE(testing_support::writeFile(root + "/y/report.pdf", QByteArray(700 * 1024, 's')));
    QVSVResultPanel* window = searchAndWait();
    const QStringList groups{"a/one.txt,b/one.txt", "x/report.pdf,y/report.pdf"};
    ASSERT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), root), groups);
    ASSERT_TRUE(saveThroughMenu(window, documentPath));

    QVSVResultPanel* restored = openAndWait(documentPath);
    ASSERT_TRUE(restored);
    QVSVFoundItemsController& back = *restored->resultList()->foundItemsCntrl();
    EXPECT_EQ(groupedPaths(back, root), groups);
    for (const QVSVFoundItemPtr& item : back.allItems())
        EXPECT_NE(item->groupCount(), 0) << item->storedRef().path().toStdString();
    QVSVBasketCntrl& baskets = column(restored);
    ASSERT_TRUE(waitUntil([&] { return !baskets.isWorking(); }, 10000));
    // Each holds one item of each of the two groups.
    for (const QString& title : {QVSVPreferenceDefaults::kAnItemOfEachGroupBasket,
                                 QVSVPreferenceDefaults::kAllButOneOfEachGroupBasket}) {
        const std::shared_ptr<QVSVBasketController> basket = basketTitled(baskets, title);
        ASSERT_TRUE(basket) << title.toStdString();
        int index = 0;
        while (index < baskets.basketsCount() && baskets.basketAtIndex(index) != basket)
            ++index;
        EXPECT_EQ(baskets.smartItemsAtIndex(index).size(), 2u) << title.toStdString();
    }
    // Saved again from the reopened window, the document still says what the search compared.
    const QString again = QFileInfo(documentPath).path() + "/again.svli";
    ASSERT_TRUE(saveThroughMenu(restored, again));
    QVSVResultPanel* reopened = openAndWait(again);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(groupedPaths(*reopened->resultList()->foundItemsCntrl(), root), groups);
}
