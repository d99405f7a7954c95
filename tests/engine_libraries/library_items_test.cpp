/*
 * Checks parts of QVSVSearchController without running a search. Library containers are turned
 * into a tree of identifiers, which itemId looks up and freeIDsTreeNodes releases. File
 * identifiers are recorded so that each file is taken once. Missing library files lead to a
 * question whose answer decides whether their records are collected. The last two are also tried
 * from two threads at once, as search workers would use them.
 */
#include "engine/search/QVSVSearchController.h"

#include "tests/common/test_support.h"
#include "tests/core_ui/core_ui_support.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>

namespace {

// Wraps the identifiers in the form idListTreeWithArray reads: a map with the list under
// kContainerChildKey.
QVariantMap container(const QList<int>& ids)
{
    QVariantList children;
    for (int id : ids)
        children.append(id);
    return {{kContainerChildKey, children}};
}

struct LabelCase {
    // Passed by address and changed by the call; endLabel is what it must hold afterwards.
    int16_t startLabel;
    QList<QList<int>> containers;
    int16_t endLabel;
    QList<QPair<int, int16_t>> expected;  // identifier -> its label
};

}  // namespace

TEST(LibraryIdentifierTrees, ContainersGetTheirOwnLabels)
{
    // With several containers the label ends one past the last one given out, so a next call can
    // go on from there: from 2, three containers get 2, 3 and 4 and leave 5. From -1, two
    // containers get 0 and 1 and leave 2. A single container uses the label as it is and does not
    // move it.
    const LabelCase cases[] = {
        // two containers of a single-location search count on from 0
        {-1, {{5, 3}, {9}}, 2, {{5, 0}, {3, 0}, {9, 1}}},
        // one container keeps the location's label
        {-1, {{7, 8}}, -1, {{7, -1}, {8, -1}}},
        {4, {{1}}, 4, {{1, 4}}},
        // several locations: the containers count on from the location's label
        {2, {{1}, {2}, {3}}, 5, {{1, 2}, {2, 3}, {3, 4}}},
    };
    for (const LabelCase& c : cases) {
        QVariantList containers;
        for (const QList<int>& ids : c.containers)
            containers.append(container(ids));
        int16_t label = c.startLabel;
        IdsTree* root = QVSVSearchController::idListTreeWithArray(containers, &label);
        EXPECT_EQ(label, c.endLabel);
        for (const auto& [identifier, expectedLabel] : c.expected) {
            // No case expects 99, so a lookup that finds the identifier but leaves the label unset
            // is noticed.
            int16_t found = 99;
            EXPECT_EQ(itemId(root, identifier, &found), 1) << identifier;
            EXPECT_EQ(found, expectedLabel) << identifier;
        }
        // 1000 is in none of the containers. A miss returns 0 and must leave the caller's label
        // alone.
        int16_t untouched = 42;
        EXPECT_EQ(itemId(root, 1000, &untouched), 0);
        EXPECT_EQ(untouched, 42);
        QVSVSearchController::freeIDsTreeNodes(root);
    }
}

TEST(LibraryIdentifierTrees, EmptyListsAndTrees)
{
    int16_t label = -1;
    // No containers give no tree and use up no label. Null is then a valid tree for itemId, which
    // finds nothing in it.
    EXPECT_EQ(QVSVSearchController::idListTreeWithArray({}, &label), nullptr);
    EXPECT_EQ(label, -1);
    int16_t untouched = 7;
    EXPECT_EQ(itemId(nullptr, 1, &untouched), 0);
    EXPECT_EQ(untouched, 7);
}

TEST(LibraryIdentifierTrees, SortedPlaylistNeedsNoDeepStack)
{
    // A playlist sorted by identifier makes a degenerate tree; building and freeing it on a 64 KiB stack
    // shows that neither recurses.
    struct Work {
        QVariantList containers;
        bool found = false;
    } work;
    QList<int> ids;
    // Ascending numbers hang each node below the one before, 20000 levels deep. With 64 KiB of
    // stack that leaves about 3 bytes a level, far less than one call needs.
    for (int i = 0; i < 20000; ++i)
        ids.append(i);
    work.containers = {container(ids)};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      auto* w = static_cast<Work*>(argument);
                      int16_t label = -1;
                      IdsTree* root = QVSVSearchController::idListTreeWithArray(w->containers, &label);
                      int16_t found = 0;
                      // The last number added lies at the far end of the chain, so the lookup
                      // walks the full depth too.
                      w->found = itemId(root, 19999, &found) == 1;
                      QVSVSearchController::freeIDsTreeNodes(root);
                      return nullptr;
                  },
                  &work),
              0);
    // The thread uses `work` on this function's stack, so it must have ended before the result is
    // read and the function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(work.found);
}

TEST(LibraryIdentifierTrees, IdAlreadyExistRecordsEachIdentifierOnce)
{
    QVSVSearchController engine;
    // The call asks and records in one step: 0 the first time an identifier is seen, -48 each time
    // after that.
    EXPECT_EQ(engine.idAlreadyExist(12), 0);
    EXPECT_EQ(engine.idAlreadyExist(3), 0);
    EXPECT_EQ(engine.idAlreadyExist(12), -48);
    EXPECT_EQ(engine.idAlreadyExist(0xFFFFFFFFu), 0);
    EXPECT_EQ(engine.idAlreadyExist(0xFFFFFFFFu), -48);
    // 64-bit inode numbers that agree in their low 32 bits, and equal numbers on two volumes, are
    // different files
    EXPECT_EQ(engine.idAlreadyExist(0x1'0000'000Cull), 0);
    // 12 was recorded above without a volume, and 0xC is also the low half of the 64-bit number
    // just taken. With volume 2 it is new once more, and only then known.
    EXPECT_EQ(engine.idAlreadyExist(12, 2), 0);
    EXPECT_EQ(engine.idAlreadyExist(12, 2), -48);

    // two workers at once: every identifier is taken by exactly one of them
    std::atomic<int> taken{0};
    // Both threads offer the same 5000 identifiers, 100 to 5099, none of them used above. If
    // looking up and recording were not one step, both could be given 0 for the same number and
    // the total would pass 5000.
    auto work = [&] {
        for (uint32_t id = 100; id < 5100; ++id)
            if (engine.idAlreadyExist(id) == 0)
                ++taken;
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(taken.load(), 5000);
}

// The missing-files question: asked once, with its check box, and what the answer changes.
class MissingFilesQuestion : public ::testing::Test {
protected:
    QVariantMap deadRecord(const QString& name)
    {
        return {{QStringLiteral("Name"), name}, {dead_record_keys::isiTunes, true}};
    }
};

TEST_F(MissingFilesQuestion, YesCollectsEveryMissingFileAndAsksOnce)
{
    ScopedTestPrefs prefs({{kAskReportMissingFilesPreference, true}});
    ScopedPresenter presenter;
    presenter->answer = 1;
    QVSVSearchController engine;
    engine.addMissingRecord(deadRecord("a"), QStringLiteral("iTunes"));
    engine.addMissingRecord(deadRecord("b"), QStringLiteral("iTunes"));
    // An ASSERT, because first() below needs a question to be there.
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_FALSE(presenter->shown.first().checkBoxTitle.isEmpty());
    // The text must come with its placeholder already filled in.
    EXPECT_FALSE(presenter->shown.first().message.contains(QStringLiteral("%@")));
    EXPECT_TRUE(engine.searchCriteria().isDeads);
    // Both records count, including the one that raised the question.
    EXPECT_EQ(engine.deadRecords().size(), 2);
}

TEST_F(MissingFilesQuestion, NoGoesOnWithoutCollectingOrAskingAgain)
{
    ScopedTestPrefs prefs({{kAskReportMissingFilesPreference, true}});
    ScopedPresenter presenter;
    presenter->answer = 0;
    QVSVSearchController engine;
    engine.addMissingRecord(deadRecord("a"), QStringLiteral("iPhoto"));
    engine.addMissingRecord(deadRecord("b"), QStringLiteral("iPhoto"));
    EXPECT_EQ(presenter->shown.size(), 1);
    // After a no the criteria stay as they were and neither record is kept, but the search itself
    // is not stopped.
    EXPECT_FALSE(engine.searchCriteria().isDeads);
    EXPECT_TRUE(engine.deadRecords().isEmpty());
    EXPECT_FALSE(engine.searchIsStopped());
}

TEST_F(MissingFilesQuestion, SilencedQuestionSwitchesToCollectingWithoutShowingAnything)
{
    ScopedTestPrefs prefs({{kAskReportMissingFilesPreference, false}});
    ScopedPresenter presenter;
    QVSVSearchController engine;
    engine.addMissingRecord(deadRecord("a"), QStringLiteral("iTunes"));
    EXPECT_TRUE(presenter->shown.isEmpty());
    EXPECT_EQ(engine.deadRecords().size(), 1);
}

TEST_F(MissingFilesQuestion, TwoWorkersAskOnlyOnce)
{
    ScopedTestPrefs prefs({{kAskReportMissingFilesPreference, true}});
    ScopedPresenter presenter;
    presenter->answer = 1;
    QVSVSearchController engine;
    // Workers ask through the main thread and wait; the main thread answers while they run.
    std::atomic<int> done{0};
    auto work = [&] {
        for (int i = 0; i < 50; ++i)
            engine.addMissingRecord(deadRecord(QString::number(i)), QStringLiteral("iPhoto"));
        ++done;
    };
    std::thread a(work), b(work);
    // The main thread has to handle events while the workers run. Joining them straight away would
    // block it, and a worker waiting for the answer would never get one.
    while (done.load() < 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    a.join();
    b.join();
    EXPECT_EQ(presenter->shown.size(), 1);
    // The records that came before the answer are not collected, later ones all are.
    EXPECT_GE(engine.deadRecords().size(), 50);
    // Two workers with 50 records each offer 100 in all, so more would mean that one was collected
    // twice.
    EXPECT_LE(engine.deadRecords().size(), 100);
}
