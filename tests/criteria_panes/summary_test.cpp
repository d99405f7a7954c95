#include "criteria_panes/CriteriaSummary.h"

#include <gtest/gtest.h>

TEST(CriteriaSummary, AssemblyRunsAndText)
{
    // A taken row with an empty sentence, then an invalid one: style 0, then the title, then style 2.
    const SummaryPart part = assembleSummaryPart(
        QStringLiteral("T"), {{true, 1, {}, false}, {false, 1, QStringLiteral("skipped"), false}, {true, 1, QStringLiteral("ab"), true}}, 0);
    EXPECT_EQ(part.criteriaString, QStringLiteral("T\n\nAb,\n"));  // each sentence begins with a capital
    EXPECT_EQ(part.attributes, QStringLiteral("0,0,0#_#0,1,1#_#3,2,2#_#"));

    const SummaryPart commas = assembleSummaryPart(
        QStringLiteral("Pane"), {{true, 1, QStringLiteral("a, b: c"), false}, {true, 2, QStringLiteral("d, e"), false}}, 1);
    EXPECT_EQ(commas.criteriaString, QStringLiteral("Pane\n\nA,\nb:\nc,\nD, e,\n"));  // dates keep their commas
    EXPECT_EQ(commas.senderViewTag, 1);

    const SummaryPart none = assembleSummaryPart(QStringLiteral("Pane"), {{false, 1, QStringLiteral("x"), false}}, 2);
    EXPECT_TRUE(none.criteriaString.isEmpty());
    EXPECT_TRUE(none.attributes.isEmpty());
}

TEST(CriteriaSummary, RenderingOfSixParts)
{
    QList<SummaryPart> parts(6);
    parts[0] = assembleSummaryPart(QStringLiteral("Common"), {{true, 1, QStringLiteral("same name"), false}}, 0);
    parts[1] = assembleSummaryPart(QStringLiteral("files"), {{true, 7, QStringLiteral("Size bad"), true}}, 1);
    const RenderedSummary rendered = renderSummaryParts(parts);
    EXPECT_EQ(rendered.text, QStringLiteral("Common\n\nSame name,\n\nfiles\n\nSize bad.\n"));
    ASSERT_EQ(rendered.runs.size(), 3);
    EXPECT_EQ(rendered.runs[0], (SummaryRun{0, 6, 1}));
    EXPECT_EQ(rendered.runs[2], (SummaryRun{int(QStringLiteral("Common\n\nSame name,\n\n").size()) + 7, 8, 2}));
    ASSERT_EQ(rendered.paragraphs.size(), 2);
    EXPECT_EQ(rendered.paragraphs[1].slot, 1);

    // A run outside its pane's text is not drawn.
    parts[1].attributes = QStringLiteral("0,500,2#_#");
    EXPECT_EQ(renderSummaryParts(parts).runs.size(), 1);
    // The first letter is upper-cased; nothing at all gives an empty text.
    QList<SummaryPart> lower(6);
    lower[3].criteriaString = QStringLiteral("music\n\nx,\n");
    EXPECT_EQ(renderSummaryParts(lower).text, QStringLiteral("Music\n\nx.\n"));
    EXPECT_TRUE(renderSummaryParts(QList<SummaryPart>(6)).text.isEmpty());
}
