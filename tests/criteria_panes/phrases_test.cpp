#include "criteria_panes/CriteriaTable.h"
#include "criteria_panes/PhraseDictionary.h"

#include <gtest/gtest.h>

TEST(PhraseDictionaries, EveryShippedPieceHasItsPlaceholders)
{
    for (const PaneEntry& pane : paneEntries()) {
        QStringList problems;
        const std::optional<PhraseDictionary> phrases = loadPhraseDictionary(pane.windowFile, &problems);
        EXPECT_TRUE(phrases.has_value()) << pane.windowFile.toStdString() << ": " << problems.join(u"; ").toStdString();
    }
    const PhraseDictionary common = *loadPhraseDictionary(QStringLiteral("Common_Attributes"));
    for (const QString& key : {phrase_keys::empty, phrase_keys::space, phrase_keys::sepSingular, phrase_keys::sepPlural,
                               phrase_keys::diffSingular, phrase_keys::diffPlural, phrase_keys::compString})
        EXPECT_TRUE(common.value(0).contains(key)) << key.toStdString();
    const PhraseDictionary files = *loadPhraseDictionary(QStringLiteral("Files_Packages"));
    EXPECT_EQ(placeholderCount(files.value(3).value(phrase_keys::sameName)), 1);
}

TEST(PhraseDictionaries, WrongPiecesAreRefused)
{
    const QList<int> commonKinds = {1, 2, 3};
    struct Case {
        const char* table;
        bool accepted;
    } cases[] = {
        {R"("0.compString" = "%@ and %@";)", true},
        {R"("0.compString" = "%@ only";)", false},          // two places needed
        {R"("0.name" = "Name %@";)", false},                // a name has none
        {R"("1.sepPlural" = "%@";)", false},                // not a key of a date row
        {R"("7.name" = "Name";)", false},                   // no such row
        {R"("0.name" = "Name)", false},                     // malformed
    };
    for (const Case& c : cases) {
        QStringList problems;
        EXPECT_EQ(phraseDictionaryFromTable(QByteArray(c.table), commonKinds, &problems).has_value(), c.accepted)
            << c.table;
        EXPECT_EQ(problems.isEmpty(), c.accepted);
    }
}
