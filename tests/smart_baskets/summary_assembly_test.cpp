// The editor's summary assembled from the panes' parts: capital letter, final full stop, styled ranges
// moved by the images put in before them, and the sheet's own options.
#include "smart_baskets/SBSummaryAssembly.h"

#include <gtest/gtest.h>

using namespace sbpane;

namespace {

// The images argument holds lists of label numbers, which replace the "[image]" marks of the text
// in order.
PaneSummaryInfo part(const QString& text, const QString& runs, QList<QList<int>> images = {}, int tag = 0)
{
    return {text, runs, images, tag};
}

// The assembly is given four parts. Those a test does not need stay empty and must add nothing to
// the text.
QList<PaneSummaryInfo> fourParts(PaneSummaryInfo first, PaneSummaryInfo second = {})
{
    return {first, second, {}, {}};
}

// With empty parts and default options not even the final full stop may appear.
TEST(SummaryAssembly, NothingDescribedGivesNoText)
{
    const AssembledSummary s = assembleSummary(fourParts({}), {});
    EXPECT_TRUE(s.text.isEmpty());
    EXPECT_TRUE(s.styles.isEmpty());
}

TEST(SummaryAssembly, CapitalAfterTheTitleAndAFullStopAtTheEnd)
{
    // Only the title run has a length. The runs 0,0,0 of the two plain rows must leave no style
    // behind, so a single style is expected below.
    const QString text = "Attributes\nname contains \"a\",\nsize is \"5\" Kb,\n";
    const AssembledSummary s = assembleSummary(fourParts(part(text, "0,10,1#_#0,0,0#_#0,0,0#_#")), {});
    // The first letter after the title becomes a capital, the second row keeps its small one, and
    // the last ",\n" turns into a full stop.
    EXPECT_EQ(s.text, "Attributes\nName contains \"a\",\nsize is \"5\" Kb.");
    EXPECT_EQ(s.styles, (QList<SummaryStyle>{{SummaryStyle::Title, 0, 10}}));
}

TEST(SummaryAssembly, AnInvalidRowStaysRedAfterImagesBeforeIt)
{
    const QString labels = "Label is one of \"[image] Red\", \"[image] Blue\"";
    const QString bad = "Size has no number";
    const QString text = "Other\n" + labels + ",\n" + bad + ",\n";
    const int labelsStart = 6;
    // The 2 stands for the comma and line break between the rows.
    const int badStart = labelsStart + labels.size() + 2;
    // In the second entry the range follows the 3 and comes out as Superscript. The third entry
    // ends in 2 and comes out as Invalid.
    const QString runs = QStringLiteral("0,5,1#_#0,0,3,%1,%2#_#%3,%4,2#_#")
                             .arg(labelsStart).arg(labels.size()).arg(badStart).arg(bad.size());
    const PaneSummaryInfo second = part(text, runs, {{2, 5}}, 1);
    const AssembledSummary s = assembleSummary(fourParts({}, second), {});

    const QString imagesText = QString(labels).replace("[image]", QString(kSummaryImageCharacter));
    EXPECT_EQ(s.text, "Other\n" + imagesText + ",\n" + bad + ".");
    ASSERT_EQ(s.styles.size(), 3);
    EXPECT_EQ(s.styles[1], (SummaryStyle{SummaryStyle::Superscript, labelsStart, int(imagesText.size())}));
    // Each "[image]" of seven characters shrinks to one, so two of them move everything behind by
    // 2 * 6 = 12 places.
    EXPECT_EQ(s.styles[2], (SummaryStyle{SummaryStyle::Invalid, badStart - 12, int(bad.size())}));
    EXPECT_EQ(s.text.mid(s.styles[2].start, s.styles[2].length), bad);
    ASSERT_EQ(s.images.size(), 2);
    EXPECT_EQ(s.images[0].labelNumber, 2);
    EXPECT_EQ(s.images[1].labelNumber, 5);
    EXPECT_EQ(s.text[s.images[0].position], kSummaryImageCharacter);
    EXPECT_EQ(s.text[s.images[1].position], kSummaryImageCharacter);
}

TEST(SummaryAssembly, PanesInTagOrderThenTheSheetOptions)
{
    SummaryOptions options;
    options.doNotReportOtherBasket = true;
    options.excludeCheckName = "not in";
    // Three kinds of item: a ticked basket, one not ticked that must not appear, and a ticked one
    // with tag 1001 that is written without quotes or icon.
    options.basketItems = {{3, "Mine", true, true, -1}, {4, "Off", false, true, -1}, {1001, "any basket", true, true, -1}};
    options.loadAlways = true;
    options.loadAlwaysTitle = "fill at once";
    const AssembledSummary s = assembleSummary(
        fourParts(part("A\nx,\n", "0,1,1#_#0,0,0#_#"), part("B\ny,\n", "0,1,1#_#0,0,0#_#")), options);
    const QString image(kSummaryImageCharacter);
    // Only the first pane gets a capital, a blank line parts the panes, and the full stop comes
    // after the last option instead of after a pane.
    EXPECT_EQ(s.text, "A\nX,\n\nB\ny,\nnot in\n \"" + image + " Mine\",\n any basket,\nfill at once.");
    ASSERT_EQ(s.images.size(), 1);
    EXPECT_EQ(s.images[0].labelNumber, -1);
    // A basket's image has no label number, so -1 is expected there and the tag of the item tells
    // which basket it belongs to.
    EXPECT_EQ(s.images[0].basketItemTag, 3);
    EXPECT_EQ(s.styles.last().kind, SummaryStyle::Superscript);
    // The raised range starts at the space before the quote and stops before the comma.
    EXPECT_EQ(s.text.mid(s.styles.last().start, s.styles.last().length), " \"" + image + " Mine\"");
}

}  // namespace
