#include "cli/jobs/KeepRules.h"

#include <gtest/gtest.h>

using find_cli::KeepCandidate;
using find_cli::keepRuleNamed;

namespace {

// Three copies: a long path, the oldest; a short one, the largest; the newest.
const std::vector<KeepCandidate> kGroup{
    {QStringLiteral("/data/photos/2019/backup/a.jpg"), 100, 1000},
    {QStringLiteral("/data/a.jpg"), 300, 2000},
    {QStringLiteral("/mnt/old/a.jpg"), 200, 3000},
};

std::vector<bool> keptBy(const QString& rule, const QStringList& outside = {},
                         const std::vector<KeepCandidate>& group = kGroup)
{
    return keepRuleNamed(rule, outside)->kept(group);
}

}  // namespace

TEST(KeepRules, EachRuleKeepsItsMember)
{
    const struct {
        const char* rule;
        std::vector<bool> kept;
    } cases[] = {
        {"best", {false, true, false}},  // the two others are in folders named like copies
        {"first", {true, false, false}},
        {"oldest", {true, false, false}},
        {"newest", {false, false, true}},
        {"largest", {false, true, false}},
        {"shortest-path", {false, true, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keptBy(QString::fromLatin1(c.rule)), c.kept) << c.rule;
    EXPECT_EQ(keepRuleNamed(QStringLiteral("smallest")), nullptr);
}

TEST(KeepRules, OutsideKeepsEveryItemOutsideAndNeverNone)
{
    EXPECT_EQ(keptBy(QStringLiteral("outside"), {QStringLiteral("/mnt/old")}), (std::vector<bool>{true, true, false}));
    // "/data/a" is no folder of "/data/a.jpg": only whole components count.
    EXPECT_EQ(keptBy(QStringLiteral("outside"), {QStringLiteral("/data/a")}), (std::vector<bool>{true, true, true}));
    // Every member inside: the first stays all the same.
    EXPECT_EQ(keptBy(QStringLiteral("outside"), {QStringLiteral("/data"), QStringLiteral("/mnt/")}),
              (std::vector<bool>{true, false, false}));
}

TEST(KeepRules, TiesKeepTheEarlierMember)
{
    const std::vector<KeepCandidate> same{{QStringLiteral("/b/x"), 5, 7}, {QStringLiteral("/a/x"), 5, 7}};
    for (const char* rule : {"oldest", "newest", "largest", "shortest-path"})
        EXPECT_EQ(keptBy(QString::fromLatin1(rule), {}, same), (std::vector<bool>{true, false})) << rule;
}
