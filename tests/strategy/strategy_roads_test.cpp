// The roads through the assistant's steps: the answers given on each step, the steps visited and the
// criteria of the finished strategy; and a saved strategy replayed and walked again.
#include "strategy/QVSVStrategyHistory.h"
#include "strategy/StrategyRecords.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace k = strategy_keys;
using namespace strategy_step;

// Stands in for the list of locations to scan. It reports the number of records, or -1 once a test
// has set changed, and in that case leaves the caller's list untouched. The steps read it through
// the history, so a test can alter the records or the flag in the middle of a road.
class FakeLocations : public QVSVStrategyLocations {
public:
    QVariantList records;
    bool changed = false;
    int checkForLocations(QVariantList* locations) override
    {
        if (changed)
            return -1;
        if (locations)
            *locations = records;
        return int(records.size());
    }
    QVariantList locationsArray() override { return records; }
};

// The name is the last part of the path: "/Volumes/Disk/A" gives "A".
QVariantMap folder(const QString& path)
{
    return {{k::path, path}, {QStringLiteral("name"), path.section('/', -1)}};
}

// Builds an application library record rather than a folder. The flags decide which library it is;
// the iTunes name is present whatever the flags are, so it cannot be used to tell them apart.
QVariantMap library(std::initializer_list<QString> flags)
{
    QVariantMap record{{k::isAppSupport, true}, {k::iTunesName, QStringLiteral("iTunes")}};
    for (const QString& flag : flags)
        record.insert(flag, true);
    return record;
}

// The value at a path of keys ("basketCriteria/isLocation").
QVariant at(const QVariantMap& map, const QString& path)
{
    // A key that is missing gives an invalid QVariant, whose toMap() is empty, so a broken path
    // ends in an invalid value instead of failing. Its toBool() is false, which the checks for
    // absent criteria count on.
    QVariant value = map;
    for (const QString& key : path.split('/'))
        value = value.toMap().value(key);
    return value;
}

// Wires the real steps and history to fake services and locations, and plays the user. The history
// shows a step, the display callback records it and gives the prepared answer, and walk() presses
// Continue. The callbacks capture this and the history holds a pointer to locations, so an
// Assistant must stay where it was built.
struct Assistant {
    QVSVStrategySteps steps;
    QVSVStrategyServices services;
    FakeLocations locations;
    // Declared after the steps, services and locations it works with, so it is destroyed before
    // them.
    std::unique_ptr<QVSVStrategyHistory> history;
    // Every step displayed, in order, including those shown again when going back.
    QList<int> shown;
    int beeps = 0;
    int questions = 0;
    // What the same-basket question returns: 1 lets the user go on, 0 cancels and keeps him on the
    // step.
    int questionAnswer = 1;
    // Answers by step number. Each runs when its step is displayed, before Continue is pressed,
    // and a step without one keeps the choice it already has.
    std::map<int, std::function<void(QVSVStrategySteps&)>> onStep;

    Assistant()
    {
        services.beep = [this] { ++beeps; };
        services.askSameBasket = [this] {
            ++questions;
            return questionAnswer;
        };
        // Version 300 is high enough for a project's keyList to be passed on to its row.
        services.aperture = [] { return strategy_builders::ApertureFacts{QStringLiteral("/Applications/Aperture.app"), 300}; };
        for (QVSVStrategyStep* step : steps.all())
            step->setServices(&services);
        // Both flags are present from the start as false, so a criterion that no step sets reads
        // as false rather than being unknown.
        steps.start.setEmptyCriteria({{QStringLiteral("isName"), false}, {QStringLiteral("isSize"), false}});
        steps.startBasket.setEmptyCriteria(strategy_builders::emptyBasketCriteria());
        history = std::make_unique<QVSVStrategyHistory>(
            steps.all(), QVSVStrategyHistory::Display{[this](int i) {
                                                          shown.append(i);
                                                          // The test has no window, so the label step is told
                                                          // by hand that its view has appeared. This comes
                                                          // before the answer, which may check rows of its
                                                          // table.
                                                          if (i == kLabel)
                                                              steps.label.viewDidMoveToWindow();
                                                          // The count check matters: operator[] on a missing
                                                          // step would insert an empty function, and calling
                                                          // that throws.
                                                          if (onStep.count(i))
                                                              onStep[i](steps);
                                                      },
                                                      {}});
        history->addLocationsController(&locations);
    }

    // Continue until the end step, or until a step keeps the user (at most 20 presses).
    void walk()
    {
        // The longest road has ten steps and needs nine presses, so 20 is ample and still ends the
        // loop if the steps should go round in a circle.
        for (int press = 0; press < 20 && !history->isEndView(); ++press) {
            // False means that the step refused to go on. Returning at once keeps a refusal from
            // being repeated, so its beep or question is counted once.
            if (!history->continueStrategy())
                return;
        }
    }
};

// One complete passage through the assistant. The path must match step for step, the expected
// values are looked up by key path in the final criteria, and the absent ones pass if they are
// missing or false.
struct Road {
    const char* name;
    QVariantList locations;
    std::map<int, std::function<void(QVSVStrategySteps&)>> answers;
    QList<int> path;
    QList<std::pair<QString, QVariant>> expected;
    QStringList absent;
};

// The locations steer the second half of a road. Two folders lead to kLabel, a single folder to
// kMarkCopy, and iTunes alone goes from kStartBasket straight to kGroups. In kDuplicateIn a
// checked row is one that may not hold the original: with two folders, checking row 1 leaves
// whichItems as {0}.
QList<Road> roads()
{
    const QVariantList twoFolders{folder("/Volumes/Disk/A"), folder("/Volumes/Disk/B")};
    return {
        {"any items, strict match, copies in the first of two folders, nothing kept",
         twoFolders,
         {{kMatchKind, [](QVSVStrategySteps& s) { s.matchKind.matrixTag = 2; }},
          {kLabel, [](QVSVStrategySteps& s) { s.label.toggleChecked(0); }}},
         {kStart, kVisibility, kMatchKind, kLocation, kStartBasket, kLabel, kKeep, kDuplicateIn, kGroups, kEnd},
         {{"isName", true}, {"nameStruct/isSame", true}, {"isModified", true}, {"isSize", true}, {"isContent", true},
          {"contentStruct/skipData", true}, {"basketCriteria/isSorvaneLabel", true},
          {"basketCriteria/sorvaneLabelStruct/whichItems", QVariantList{0}}, {"basketCriteria/isReportGroup", true},
          {"basketCriteria/reportGroupStruct/whichItem", 1}},
         {"basketCriteria/isLocation", "basketCriteria/isDuplicateIn", "isVisibility"}},
        {"JPEG images in one folder, copies in a dropped sub-folder",
         {folder("/Volumes/Disk/Photos")},
         {{kStart, [](QVSVStrategySteps& s) { s.start.selectTag(QVSVSMStartRules::kImages); }},
          {kImage, [](QVSVStrategySteps& s) { s.image.selectTag(4); }},
          {kVisibility, [](QVSVStrategySteps& s) { s.visibility.selectTag(QVSVSMVisibilityRules::kVisibleAndInvisible); }},
          {kMatchKind, [](QVSVStrategySteps& s) { s.matchKind.matrixTag = 1; }},
          {kMarkCopy, [](QVSVStrategySteps& s) { s.markCopy.acceptDrop({"/Volumes/Disk/Photos/Old"}); }}},
         {kStart, kImage, kVisibility, kMatchKind, kLocation, kStartBasket, kMarkCopy, kGroups, kEnd},
         {{"typeStruct/string", "'JPEG','jp2 '"}, {"extensionStruct/string", "\"jpg\",\"jpeg\",\"jpe\",\"jp2\""},
          {"kindStruct/whichItem", 2}, {"kindStruct/whichItem2", 1}, {"visibilityStruct/whichItem", 2},
          {"basketCriteria/isLocation", true}, {"basketCriteria/locationStruct/whichItem", 1},
          {"basketCriteria/locationStruct/paths", QStringList{"/Volumes/Disk/Photos/Old"}},
          {"basketCriteria/locationStruct/searchSubFolder", true}},
         {"isSize", "isContent", "basketCriteria/isSorvaneLabel"}},
        {"MP3 songs by their tags in iTunes alone, by bit rate",
         {library({k::isiTunes})},
         {{kStart, [](QVSVStrategySteps& s) { s.start.selectTag(QVSVSMStartRules::kMusic); }},
          {kMusic, [](QVSVStrategySteps& s) { s.music.selectTag(3); }},
          {kGroups, [](QVSVStrategySteps& s) {
               // Sorting by bit rate takes the place of the report group: the lowest rate gives
               // whichItem2 as 1, multipleCheck becomes multipleReport, and isReportGroup is not
               // set.
               s.groups.bitRateCheck = true;
               s.groups.bitRateTag = QVSVSMGroupsRules::kLowestBitRate;
               s.groups.multipleCheck = true;
           }}},
         {kStart, kMusic, kMusicInfo, kMatchKind, kLocation, kStartBasket, kGroups, kEnd},
         {{"isMusic", true}, {"isSongName", true}, {"isArtist", true}, {"isAlbum", true}, {"isType", false},
          {"isExtension", false}, {"isKind", false}, {"basketCriteria/isBitRateGroup", true},
          {"basketCriteria/bitRateGroupStruct/whichItem2", 1}, {"basketCriteria/bitRateGroupStruct/multipleReport", true}},
         {"isName", "basketCriteria/isReportGroup"}},
        {"folders in two places, the original required in the first",
         twoFolders,
         {{kStart, [](QVSVStrategySteps& s) { s.start.selectTag(QVSVSMStartRules::kFolders); }},
          {kDuplicateIn, [](QVSVStrategySteps& s) { s.duplicateIn.toggleChecked(1); }},
          {kGroups, [](QVSVStrategySteps& s) { s.groups.groupTag = QVSVSMGroupsRules::kOneOfEachGroup; }}},
         {kStart, kVisibility, kLocation, kStartBasket, kLabel, kDuplicateIn, kGroups, kEnd},
         {{"kindStruct/whichItem", 1}, {"kindStruct/whichItem2", 3}, {"isName", true}, {"isCreated", true},
          {"basketCriteria/isDuplicateIn", true}, {"basketCriteria/duplicateInStruct/whichItems", QVariantList{0}},
          {"basketCriteria/reportGroupStruct/whichItem", 0}},
         {"isSize", "isContent", "basketCriteria/isSorvaneLabel"}},
        {"plain text files: no empty type code",
         {folder("/Volumes/Disk/Notes")},
         {{kStart, [](QVSVStrategySteps& s) { s.start.selectTag(QVSVSMStartRules::kText); }},
          {kText, [](QVSVStrategySteps& s) { s.text.selectTag(4); }}},
         {kStart, kText, kVisibility, kMatchKind, kLocation, kStartBasket, kMarkCopy, kGroups, kEnd},
         {{"typeStruct/string", "'TEXT','sEXT','ttro'"}, {"extensionStruct/string", "\"txt\",\"text\""}},
         {}},
        {"PDF documents, iPhoto with Aperture asks which library holds the copies",
         {library({k::isiPhoto, k::isAperture, k::isAllProjects})},
         {{kStart, [](QVSVStrategySteps& s) { s.start.selectTag(QVSVSMStartRules::kPdf); }},
          {kLabel, [](QVSVStrategySteps& s) { s.label.toggleChecked(1); }}},
         {kStart, kVisibility, kMatchKind, kLocation, kStartBasket, kLabel, kDuplicateIn, kGroups, kEnd},
         {{"typeStruct/string", "'PDF ','APDF'"}, {"extensionStruct/string", "\"pdf\",\"pdp\""},
          {"basketCriteria/sorvaneLabelStruct/whichItems", QVariantList{1}}},
         {"basketCriteria/isDuplicateIn"}},
    };
}

TEST(StrategyRoads, EachRoadVisitsItsStepsAndGivesItsCriteria)
{
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        Assistant assistant;
        // Records and answers must be in place before showNewStrategy(), because that call already
        // displays the start step and runs its answer.
        assistant.locations.records = road.locations;
        assistant.onStep = road.answers;
        assistant.history->showNewStrategy();
        assistant.walk();
        EXPECT_EQ(assistant.shown, road.path);
        ASSERT_TRUE(assistant.history->isEndView());
        const QVariantMap criteria = assistant.history->currCriteria();
        for (const auto& [path, value] : road.expected)
            EXPECT_EQ(at(criteria, path), value) << path.toStdString();
        for (const QString& path : road.absent)
            EXPECT_FALSE(at(criteria, path).toBool()) << path.toStdString();
        // Each step's entry holds what the step before it produced.
        const QVariantList history = assistant.history->viewHistory();
        // Has to hold before the entry at size() - 2 is read below.
        ASSERT_EQ(history.size(), road.path.size());
        EXPECT_EQ(history.last().toMap().value(k::view).toInt(), kEnd);
        EXPECT_FALSE(history.last().toMap().contains(k::values));
        // All the roads pass kGroups just before kEnd, so this is the entry of the groups step,
        // whose values are the single pair of k::null and -1.
        EXPECT_EQ(history.at(history.size() - 2).toMap().value(k::values).toMap(), (QVariantMap{{k::null, -1}}));
    }
}

// A situation with the step where the walk ends and the beeps and questions heard until then. Rows
// ending at kEnd are the counterparts that must not be held back.
struct Refusal {
    const char* name;
    QVariantList locations;
    std::map<int, std::function<void(QVSVStrategySteps&)>> answers;
    int stopsAt;
    int beeps;
    int questions;
    // Only matters if the question is asked. The iPhoto row sets it to 0 and still reaches kEnd,
    // which proves that the question never came up.
    int answer = 1;
};

TEST(StrategyRoads, StepsThatKeepTheUserWhereHeIs)
{
    const QVariantList threeFolders{folder("/Volumes/D/A"), folder("/Volumes/D/B"), folder("/Volumes/D/C")};
    // Steps refuse in two ways. Checking all the rows in kLabel or kDuplicateIn beeps, since no
    // place would remain for the original; a cancelled question and an empty list of locations
    // stop the walk without a sound.
    const QList<Refusal> refusals{
        {"every location marked as holding copies", threeFolders,
         {{kLabel, [](QVSVStrategySteps& s) { for (int r = 0; r < 3; ++r) s.label.toggleChecked(r); }}}, kLabel, 1, 0},
        {"no location left to hold the original", threeFolders,
         {{kDuplicateIn, [](QVSVStrategySteps& s) { for (int r = 0; r < 3; ++r) s.duplicateIn.toggleChecked(r); }}},
         kDuplicateIn, 1, 0},
        {"one folder, no sub-folder, the same-basket question cancelled", {folder("/Volumes/D/A")}, {}, kGroups, 0, 1, 0},
        {"the same-basket question answered", {folder("/Volumes/D/A")}, {}, kEnd, 0, 1, 1},
        {"a library other than iTunes with its iPod is never asked", {library({k::isiPhoto})}, {}, kEnd, 0, 0, 0},
        {"iTunes with its iPod is asked", {library({k::isiTunes, k::isiPod})}, {}, kEnd, 0, 1, 1},
        {"no location at all", {}, {}, kStartBasket, 0, 0},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Assistant assistant;
        assistant.locations.records = refusal.locations;
        assistant.onStep = refusal.answers;
        assistant.questionAnswer = refusal.answer;
        assistant.history->showNewStrategy();
        assistant.walk();
        EXPECT_EQ(assistant.history->shownStep(), refusal.stopsAt);
        EXPECT_EQ(assistant.beeps, refusal.beeps);
        EXPECT_EQ(assistant.questions, refusal.questions);
    }
}

// Locations may change while the assistant is open. A basket step then has to refuse to continue,
// because its row numbers could point to other locations, and the tables have to be built anew.
TEST(StrategyRoads, ChangedLocationsStopEveryBasketStepAndResetTheTables)
{
    Assistant assistant;
    assistant.locations.records = {folder("/Volumes/D/A"), folder("/Volumes/D/B")};
    // Without a checked label the road would skip kKeep, the step this test has to stop on.
    assistant.onStep = {{kLabel, [](QVSVStrategySteps& s) { s.label.toggleChecked(0); }}};
    assistant.history->showNewStrategy();
    for (int press = 0; press < 20 && assistant.history->shownStep() != kKeep; ++press)
        assistant.history->continueStrategy();
    ASSERT_EQ(assistant.history->shownStep(), kKeep);
    // Taken before the refused press, to show that it adds no entry to the history.
    const int entries = int(assistant.history->viewHistory().size());
    // From here the controller answers -1 in place of a count.
    assistant.locations.changed = true;
    EXPECT_FALSE(assistant.history->continueStrategy());
    EXPECT_EQ(assistant.history->viewHistory().size(), entries);

    // Back to the label step with a folder more: its rows come again, unchecked.
    assistant.locations.changed = false;
    assistant.locations.records.append(folder("/Volumes/D/C"));
    // Called directly on the step; the history still shows kKeep.
    assistant.steps.label.strategyLocationsChanged();
    // Three rows instead of two, and row 0, checked on the way here, has lost its mark: a choice
    // is not carried over to the new table.
    EXPECT_EQ(assistant.steps.label.items().size(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(assistant.steps.label.isChecked(row));
}

// With one folder and nothing dropped the walk meets the same-basket question, and the default
// answer of 1 takes it through to the end.
TEST(StrategyRoads, BackDropsEntriesAndForwardRecomputesThem)
{
    Assistant assistant;
    assistant.locations.records = {folder("/Volumes/D/A")};
    assistant.history->showNewStrategy();
    assistant.walk();
    ASSERT_TRUE(assistant.history->isEndView());
    // Back to the start, another answer, and on again: the later entries follow the new answer.
    while (!assistant.history->hystoryIsEmpty())
        assistant.history->addView(-1, false);
    EXPECT_EQ(assistant.history->shownStep(), kStart);
    // No answer is registered for kStart, so nothing overrides this choice.
    assistant.steps.start.selectTag(QVSVSMStartRules::kFonts);
    assistant.walk();
    ASSERT_TRUE(assistant.history->isEndView());
    // The 4 comes from the new choice of fonts, so the criteria were worked out again and not
    // taken from the dropped entries.
    EXPECT_EQ(at(assistant.history->currCriteria(), "kindStruct/whichItem2"), 4);
}

// Walks a road, saves it, and loads the record into a second assistant that has no answers of its
// own. Whatever that one produces must therefore come from the record.
TEST(StrategyRoads, ASavedStrategyReplayedAndWalkedAgainGivesTheSameCriteriaAndBasket)
{
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        Assistant original;
        original.locations.records = road.locations;
        original.onStep = road.answers;
        original.history->showNewStrategy();
        original.walk();
        ASSERT_TRUE(original.history->isEndView());
        // Set after the walk, because the name belongs to the options of the end step; saving
        // writes it into the last criteria as basketName.
        original.steps.end.strategyName = QStringLiteral("Tidy");
        const QVariantList saved = strategy_records::strategyDataToSave(
            original.history->viewHistory(), original.steps.end.endOptions(), road.locations);
        const QVariantMap record = strategy_records::strategyRecord(saved, "summary");
        EXPECT_EQ(at(strategy_records::lastCriteria(saved), "basketCriteria/basketName"), "Tidy");
        // The scanned locations are saved along with the criteria, under listToScan.
        EXPECT_EQ(at(strategy_records::lastCriteria(saved), "listToScan"), road.locations);

        Assistant replay;
        replay.locations.records = road.locations;
        // Replaying leads directly to the end step without pressing Continue, and the history then
        // equals the saved list entry for entry.
        replay.history->installSavedStrategy(record);
        EXPECT_TRUE(replay.history->isEndView());
        EXPECT_EQ(replay.history->viewHistory(), saved);
        EXPECT_EQ(replay.steps.end.endOptions().value(k::name), "Tidy");
        // Every step shows the saved choice: going back to the start and on again writes it again.
        while (!replay.history->hystoryIsEmpty())
            replay.history->addView(-1, false);
        // Going back has added steps to shown, and the coming walk only displays those after the
        // start. Starting the list again with kStart makes it comparable with the full path of the
        // road.
        replay.shown = {kStart};
        replay.walk();
        ASSERT_TRUE(replay.history->isEndView());
        const QVariantList again = strategy_records::strategyDataToSave(
            replay.history->viewHistory(), replay.steps.end.endOptions(), road.locations);
        // Compares the final criteria, basket name and scanned locations included, so a choice
        // that a step failed to restore from the record would show up here.
        EXPECT_EQ(strategy_records::lastCriteria(again), strategy_records::lastCriteria(saved));
        EXPECT_EQ(replay.shown, road.path);
    }
}

// The list holds an entry with a step number of 99 and an element that is not a map at all.
// Neither may stop the replay: it still arrives at the end step, with a single entry in the
// history.
TEST(StrategyRoads, AReplayOfAMalformedRecordLosesNothingAndStartsAtTheEnd)
{
    Assistant replay;
    replay.history->installSavedStrategy({{k::viewHistory, QVariantList{QVariantMap{{k::view, 99}}, 3}}});
    EXPECT_TRUE(replay.history->isEndView());
    EXPECT_EQ(replay.history->viewHistory().size(), 1);
}

}  // namespace
