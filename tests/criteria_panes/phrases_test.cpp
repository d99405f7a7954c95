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

// The summary puts a line break after every ", " and ": " of a sentence (the name row's clauses), except
// in the two date rows: a message piece of another row that held one would be cut in two lines.
TEST(PhraseDictionaries, MessagePiecesHoldNoBreakOfTheSummary)
{
    for (const PaneEntry& pane : paneEntries()) {
        const PhraseDictionary phrases = *loadPhraseDictionary(pane.windowFile);
        for (auto row = phrases.cbegin(); row != phrases.cend(); ++row) {
            const int kind = pane.rowKinds.value(row.key());
            if (kind == 1 || kind == 2 || kind == 3)
                continue;
            for (const QString& key : {phrase_keys::name, phrase_keys::invalidString, phrase_keys::invalidNumber,
                                       phrase_keys::MustBeGreater}) {
                const QString piece = row.value().value(key);
                EXPECT_FALSE(piece.contains(QStringLiteral(", ")) || piece.contains(QStringLiteral(": ")))
                    << pane.windowFile.toStdString() << " row " << row.key() << " " << key.toStdString() << ": "
                    << piece.toStdString();
            }
        }
    }
}
