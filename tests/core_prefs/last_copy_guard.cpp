// A preference of the wrong type must not switch the last-copy guard off: the Trash of every item of
// three pairs, with "Security Trash" stored as text, asks before each last copy and keeps it.
#include "actions/QVSVMoveToTrash.h"
#include "app/prefs/QVSVPreferenceDefaults.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "platform/plist.h"
#include "platform/prefdomain.h"
#include "tests/actions/safety_harness.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace {

using namespace actions_test;

TEST(LastCopyGuard, SecurityTrashStoredAsTextKeepsAskingAndIsNotWrittenBack)
{
    resetTrashAndLogs();
    const QString domain = QStringLiteral("org.sorvane.guard.") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    {
        // The block ends this object before the preferences open the same domain, and synchronize
        // puts the text on disk for them to find.
        pl::PreferenceDomain raw(domain);
        raw.setValue(QStringLiteral("Security Trash"), QStringLiteral("abc"));
        ASSERT_TRUE(raw.synchronize());
    }
    QVSVPreferenceDefaults defaults;
    std::unique_ptr<QVSVPreferences> prefs = QVSVPreferences::initWithApplication({domain}, &defaults);
    ASSERT_TRUE(prefs);
    SetGlobalPrefs(prefs.get());

    const QString root = testing_support::makeScratchFolder(QStringLiteral("guard"));
    QVSVMoveItems items;
    for (int group = 1; group <= 3; ++group) {
        // Both members of a pair share one counter, which starts at 2, the number of files written
        // for that pair.
        auto counter = std::make_shared<std::atomic<int>>(2);
        for (int member = 0; member < 2; ++member) {
            const QString path = root + QStringLiteral("/pair%1-%2").arg(group).arg(member);
            ASSERT_TRUE(testing_support::writeFile(path, QByteArray("same ") + QByteArray::number(group)));
            // The number passed here runs 10, 11, 20, 21, 30, 31, so no two items share one.
            items.append(itemFor(path, quint64(group * 10 + member), group, counter));
        }
    }
    QVSVMoveToTrash engine;
    ScriptedQuestions questions;  // every question answered "keep it"
    engine.setQuestions(&questions);
    QVSVMoveRequest request;
    request.isTrash = true;
    request.isSameSearch = true;
    request.excludeFolder = true;
    request.items = items;
    const QVSVMoveResult result = run(engine, request);

    // Six items go in. One of each pair is handled; the other is by then the last copy, so its
    // question is asked and the file stays.
    EXPECT_EQ(result.handledCount, 3);
    EXPECT_EQ(questions.asked.filter(QStringLiteral("security:")).size(), 3);
    for (int group = 1; group <= 3; ++group)
        EXPECT_TRUE(exists(root + QStringLiteral("/pair%1-1").arg(group))) << "the last copy of pair " << group;

    prefs->saveDefaults();
    const auto stored = pl::readPlistFile(pl::PreferenceDomain::filePath(domain));
    // Saving must not carry the unusable text back into the domain. A missing file passes as well,
    // since then nothing was written back.
    EXPECT_FALSE(stored && stored->toMap().contains(QStringLiteral("Security Trash")));
    // The global pointer is cleared while prefs is still alive, because prefs is freed when the
    // test body ends.
    SetGlobalPrefs(nullptr);
    resetTrashAndLogs();
}

}  // namespace
