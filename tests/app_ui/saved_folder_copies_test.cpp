// A result of a search for folders that are copies, saved from File > Save Result… and opened again: a
// folder comes back as a copy only while it holds what it held when found, and one changed inside after the
// opening stays where it is when its basket goes to the Trash.
#include "tests/app_ui/saved_result_round_trip.h"
#include "tests/common/test_support.h"

#include <functional>

using namespace saved_result_testing;

namespace {

struct SavedFolderCopies : SavedResultRoundTrip {
    SavedFolderCopies()
    {
        QVariantMap criteria = duplicateCriteria();
        criteria.insert("isFolderCopies", true);
        criteria.insert("folderCopiesStruct", QVariantMap{{"whichItem", 1}});
        prefs.prefs().setObject(criteria, "Last Criteria Used");
    }
    void SetUp() override
    {
        SavedResultRoundTrip::SetUp();
        root = testing_support::makeScratchFolder("folder-copies");
        for (const char* folder : {"photos", "copy one", "copy two"}) {
            const QString at = root + '/' + folder;
            ASSERT_TRUE(testing_support::writeFile(at + "/2019/beach.jpg", QByteArray(3000, 'b')));
            ASSERT_TRUE(testing_support::writeFile(at + "/2020/snow.jpg", QByteArray(5000, 's')));
            ASSERT_TRUE(testing_support::writeFile(at + "/cover.jpg", QByteArray(700, 'c')));
        }
    }
    // A picture inside the folder rewritten with as many bytes: the folder's own size and dates stay.
    void changeInside(const QString& folder) { rewriteInPlace(root + '/' + folder + "/2020/snow.jpg", QByteArray(5000, 'S')); }
    // The saved document written again with each entry's dictionary as edit makes it.
    void rewriteDocument(const std::function<void(const QString& folder, QVariantMap& entry)>& edit)
    {
        QFile saved(documentPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const std::optional<saved_result::SavedResult> read = saved_result::readSavedResult(saved.readAll());
        saved.close();
        ASSERT_TRUE(read);
        QVariantList entries;
        for (const saved_result::FoundItemEntry& entry : read->items) {
            QVariantMap map = saved_result::entryToMap(entry);
            edit(pl::aliasRecordFields(entry.alias).path.mid(root.size() + 1), map);
            entries.append(map);
        }
        const QByteArray data = saved_result::documentData(saved_result::rootDictionary(
            entries, saved_result::basketsSettingsToMap(read->baskets), saved_result::windowSettingsToMap(read->window)));
        ASSERT_FALSE(data.isEmpty());
        ASSERT_TRUE(testing_support::writeFile(documentPath, data));
    }
    QVSVResultPanel* searchAndSave()
    {
        QVSVResultPanel* window = searchAndWait();
        EXPECT_EQ(groupedPaths(*window->resultList()->foundItemsCntrl(), root), QStringList({"copy one,copy two,photos"}));
        QVSVSavedResult* saver = saveThroughMenu(window, documentPath);
        EXPECT_TRUE(saver && saver->outcome().written);
        window->panel()->close();
        return window;
    }
};

TEST_F(SavedFolderCopies, AFolderChangedInsideAfterTheOpeningStaysWhenItsBasketGoesToTheTrash)
{
    searchAndSave();
    QVSVSavedResult::Outcome outcome;
    QVSVResultPanel* restored = openAndWait(documentPath, &outcome);
    ASSERT_TRUE(restored);
    EXPECT_EQ(outcome.foldersNotHeldAsFound, 0u);
    QVSVResultList& list = *restored->resultList();
    ASSERT_EQ(groupedPaths(*list.foundItemsCntrl(), root), QStringList({"copy one,copy two,photos"}));
    for (const QVSVFoundItemPtr& item : list.foundItemsCntrl()->allItems()) {
        EXPECT_EQ(item->heldDigest().size(), saved_result::kHeldContentLength) << item->name().toStdString();
        EXPECT_EQ(item->heldItemCount(), 5u) << item->name().toStdString();
        EXPECT_EQ(item->size(), 3000u + 5000u + 700u) << item->name().toStdString();
    }

    QVSVBasketCntrl& baskets = column(restored);
    const int index = allButOneIndex(baskets);
    ASSERT_GE(index, 0);
    const QVSVFoundItemList offered = baskets.smartItemsAtIndex(index);
    ASSERT_EQ(offered.size(), 2u);
    const QString changed = offered.front()->storedRef().path();
    const QString unchanged = offered.back()->storedRef().path();
    // Changed after the opening, with nothing of the folder's own size or dates moved.
    changeInside(changed.mid(root.size() + 1));

    ASSERT_TRUE(clickBasket(baskets, list, index));
    // The job's questions and report, answered and read as the window's alerts would show them.
    struct Reading : QVSVImmediateMoveQuestions {
        bool answerNoLog() override { return true; }
        bool answerShared() override { return false; }
        SecurityAnswer answerSecurity(const QString&, int) override { return {}; }
        void showStopExecutionError(const QString& description) override { report << description; }
        void showErrorReport(const QList<QVSVErrorReportLine>& lines) override
        {
            for (const QVSVErrorReportLine& line : lines)
                report << QStringLiteral("%1=%2 %3").arg(line.titleKey).arg(line.count).arg(line.names.join(','));
        }
        QStringList report;
    } questions;
    list.moveActions()->setQuestions(&questions);
    ASSERT_TRUE(list.trashAction());
    list.moveActions()->continueToMove({{QStringLiteral("isTrash"), true}, {QStringLiteral("option"), 0}});
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(unchanged); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return list.jobDidTerminate() && !list.actionsAreBusy() && !baskets.isWorking(); }, 30000));
    EXPECT_TRUE(QFileInfo::exists(changed + "/2020/snow.jpg")) << "the folder changed inside stays whole";
    EXPECT_TRUE(QFileInfo::exists(changed + "/2019/beach.jpg"));
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2) << "the kept copy stays too";
    ASSERT_EQ(questions.report.size(), 1) << questions.report.join("; ").toStdString();
    EXPECT_TRUE(questions.report.front().startsWith("Changed_Sing=1")) << questions.report.front().toStdString();
    EXPECT_TRUE(questions.report.front().contains(QFileInfo(changed).fileName())) << questions.report.front().toStdString();
    list.moveActions()->setQuestions(nullptr);
}

// What a folder held when found is checked whole at the opening: changed since the save, saved without the
// record (by an older version) or with a damaged one, the folder comes back as no one's copy, said in one
// alert, and the others stay a group where two are left.
TEST_F(SavedFolderCopies, AFolderComesBackAsACopyOnlyWhileItHoldsWhatItHeldWhenFound)
{
    searchAndSave();
    QFile saved(documentPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = saved.readAll();
    saved.close();
    auto editing = [](const QVariant& value) {
        return [value](const QString& folder, QVariantMap& entry) {
            if (folder == QLatin1String("copy two"))
                entry.insert(saved_result::keys::heldContent, value);
        };
    };
    const struct {
        const char* what;
        std::function<void(SavedFolderCopies&)> change;
        uint32_t notAsFound;
        QStringList groups;
    } cases[] = {
        {"saved by a version that kept no record",
         [](SavedFolderCopies& t) {
             t.rewriteDocument([](const QString&, QVariantMap& entry) { entry.remove(saved_result::keys::heldContent); });
         },
         3, {"copy one,copy two,photos"}},
        {"a record of another length", [&](SavedFolderCopies& t) { t.rewriteDocument(editing(QByteArray("short"))); }, 1,
         {"copy one,photos", "copy two"}},
        {"a record of another type", [&](SavedFolderCopies& t) { t.rewriteDocument(editing(QStringLiteral("digest"))); }, 1,
         {"copy one,photos", "copy two"}},
        {"a huge record", [&](SavedFolderCopies& t) { t.rewriteDocument(editing(QByteArray(48 * 1024 * 1024, 'h'))); }, 1,
         {"copy one,photos", "copy two"}},
        // Last: what it holds then stays changed.
        {"changed inside since the save", [](SavedFolderCopies& t) { t.changeInside("copy two"); }, 1,
         {"copy one,photos", "copy two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testing_support::writeFile(documentPath, savedBytes));
        c.change(*this);
        alerts.alerts().shown.clear();
        QElapsedTimer opening;
        opening.start();
        QVSVSavedResult::Outcome outcome;
        QVSVResultPanel* restored = openAndWait(documentPath, &outcome);
        ASSERT_TRUE(restored);
        EXPECT_LT(opening.elapsed(), 20000);
        EXPECT_EQ(outcome.notFound, 0u);
        EXPECT_EQ(outcome.foldersNotHeldAsFound, c.notAsFound);
        EXPECT_EQ(groupedPaths(*restored->resultList()->foundItemsCntrl(), root), c.groups);
        for (const QVSVFoundItemPtr& item : restored->resultList()->foundItemsCntrl()->allItems())
            EXPECT_EQ(item->heldDigest().isEmpty(), item->groupCount() == 0) << item->name().toStdString();
        const QString said = c.notAsFound == 1 ? errorsText("savedFolderNotAsFoundSing")
                                               : errorsText("savedFoldersNotAsFoundPlur", {QString::number(c.notAsFound)});
        EXPECT_TRUE(titles(alerts.alerts()).contains(said)) << titles(alerts.alerts()).join("; ").toStdString();
        restored->panel()->close();
        ASSERT_TRUE(waitUntil([&] { return road().resultWindows().empty(); }, 10000));
    }
}

}  // namespace
