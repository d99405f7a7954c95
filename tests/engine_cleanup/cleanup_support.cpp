/*
 * Turns a search into one blocking call for the tests: location() builds the map for a place,
 * runSearch() waits for the end or the timeout, and the Outcome holds plain copies of what was
 * found. Path, group and label are copied inside the node callback, so tests compare simple values
 * and not engine nodes.
 */
#include "tests/engine_cleanup/cleanup_support.h"

#include "engine/search/ResultRelease.h"
#include "tests/common/found_groups.h"
#include "tests/common/search_run.h"

#include "engine/criteria/CriteriaSetFile.h"
#include "platform/notify.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace special_support {

QStringList Outcome::paths() const
{
    QStringList all;
    for (const Found& f : items)
        all.append(f.path);
    all.sort();
    return all;
}

std::vector<QStringList> Outcome::groups() const { return testing_support::groupsOfFoundItems(items); }

QVariantMap location(const QString& native, const QVariantMap& extra)
{
    QVariantMap map{{location_keys::path, pl::volumesPathFromNativePath(native)},
                    {location_keys::name, QFileInfo(native).fileName()},
                    {location_keys::excluded, QVariantList()}};
    // Inserted last, so a test can add keys such as isDisk or replace the defaults above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

Outcome runSearch(const QVariantMap& criteria, const QVariantList& locations, int timeoutMs, TestDelegate* delegate)
{
    // Used when the caller passes no delegate of its own, that is, when the test does not need to
    // stop the search.
    TestDelegate local;
    Outcome outcome;
    const testing_support::SearchRun run = testing_support::runSearchToEnd(
        criteria, locations, delegate ? *delegate : local,
        [&](const TreeToCheck& node) { outcome.items.push_back({node.info.ref.path(), node.groupId, node.info.label}); },
        timeoutMs);
    outcome.received = run.received;
    outcome.info = run.info;
    return outcome;
}

QVariantMap criteriaOfFixture(const QString& name)
{
    QString error;
    const auto dict = criteriaDictionaryFromCriteriaSetFile(QStringLiteral(SORVANE_FIXTURES_DIR "/criteria/") + name, &error);
    // A failed load is recorded without ending the test; the caller then goes on with an empty
    // map.
    EXPECT_TRUE(dict.has_value()) << qPrintable(error);
    return dict.value_or(QVariantMap());
}

}  // namespace special_support
