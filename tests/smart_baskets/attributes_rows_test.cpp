// The attributes pane's own rules: separators of the name's number forms, the example file name and
// the size a saved basket shows.
#include "smart_baskets/SBAttributesRows.h"

#include <gtest/gtest.h>

using namespace sbattributes;

namespace {

// The entries the combo offers: "any", "space" and "none" are words that stand for a set, a blank
// and an empty list, while other text is read character by character.
const QStringList kCombo{"-", "_", ".", "space", "none", "any"};

TEST(AttributesRows, SeparatorsOfTheNumberForms)
{
    // A backslash followed by t stays together as one two-character separator, so "a\\tb" gives
    // three pieces, not four; a lone backslash at the end counts by itself.
    const std::pair<QString, QStringList> cases[] = {
        {"any", {"-", "_", ".", " "}},
        {"space", {" "}},
        {"none", {}},
        {"-_", {"-", "_"}},
        {"\\t", {"\\t"}},
        {"a\\tb", {"a", "\\t", "b"}},
        {"-", {"-"}},
        {"x\\", {"x", "\\"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(separatorsFromString(text, kCombo), expected) << qPrintable(text);
}

TEST(AttributesRows, ExampleFileNames)
{
    const ExampleWords words{"Song", "any of ", "copy"};
    struct Case {
        int op;
        int second;
        QString combo;
        QString expected;
    };
    // Operator 7 adds the number and 8 the copy word; second value 1 puts it before the extension,
    // 2 after it. Any other tested value of either gives an empty name.
    const Case cases[] = {
        {7, 1, "-", "Song-1.mp3"},
        {7, 2, "-", "Song.mp3-1"},
        {8, 1, "-", "Song- copy.mp3"},
        {8, 2, "-", "Song.mp3- copy"},
        {7, 1, "none", "Song1.mp3"},
        {7, 1, "space", "Song 1.mp3"},
        {7, 1, "any", "Song (any)1.mp3"},
        {7, 1, "-_", "Song(any of -_)1.mp3"},
        {7, 1, "\\t", "Song\\t1.mp3"},
        {7, 1, "\\t\\n", "Song(any of \\t\\n)1.mp3"},
        {1, 1, "-", ""},
        {7, 3, "-", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(egStringModified(c.op, c.second, c.combo, kCombo, words), c.expected)
            << c.op << " " << c.second << " " << qPrintable(c.combo);
}

TEST(AttributesRows, SavedSizesShowInTheirUnit)
{
    // 1500000 / 1000 / 1000 is 1.5 and shows as "1": the fraction is cut off, not rounded.
    EXPECT_EQ(sizeFieldText(QVariant::fromValue<quint64>(1500000), 2, 1000), "1");
    EXPECT_EQ(sizeFieldText(QVariant::fromValue<quint64>(5000), 1, 1000), "5");
    EXPECT_EQ(sizeFieldText(QVariant::fromValue<quint64>(5120), 1, 1024), "5");
}

TEST(AttributesRows, OnlyIsFolderWithTheRowOnLeavesTheFileRowsOff)
{
    // All three conditions must hold together; each line below changes one of them.
    EXPECT_FALSE(kindLeavesFileRowsEnabled(true, 1, 3));
    EXPECT_TRUE(kindLeavesFileRowsEnabled(false, 1, 3));
    EXPECT_TRUE(kindLeavesFileRowsEnabled(true, 2, 3));
    EXPECT_TRUE(kindLeavesFileRowsEnabled(true, 1, 2));
}

}  // namespace
