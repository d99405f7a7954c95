// The Photo pane's row of pictures that look alike: clicked as a person does, written, put back, said in
// the summary, and searched with beside another pane's criterion.
#include "pane_window.h"

#include "criteria_panes/CriteriaFileCheck.h"
#include "engine/criteria/CriteriaKeys.h"
#include "lookalike_fixtures.h"
#include "tests/common/test_support.h"
#include "tests/engine_cleanup/cleanup_support.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace criteria_keys;

namespace {

// Drives the look-alike checkbox and popup in a test window and checks the criteria dictionary
// that comes out. One test feeds that dictionary to a second window to prove the round trip; the
// other hands it to a real search over scratch pictures and compares the resulting groups.
QString summaryText(PaneWindow& w) { return w.hosting.summary()->summary().text; }

// The click is sent to a position on the button, so the button is first scrolled into the visible
// part of the pane.
void clickOn(PaneWindow& w, QAbstractButton* button)
{
    w.scroll.ensureWidgetVisible(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

}  // namespace

TEST(LookAlikeRow, ClicksWriteTheToleranceTheSummarySaysItAndItComesBack)
{
    struct Case { int tag; const char* word; };
    for (const Case c : {Case{1, "Exact look"}, Case{2, "Close"}, Case{3, "Loose"}}) {
        SCOPED_TRACE(c.word);
        // A fresh window for each case keeps the default check below valid, since a tolerance
        // chosen in an earlier pass would otherwise carry over.
        PaneWindow w;
        w.scroll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.scroll));
        EXPECT_EQ(w.p().lookAlikePopup->currentData().toInt(), 2);  // Close until another is chosen
        clickOn(w, w.p().lookAlikeCheck);
        ASSERT_TRUE(w.p().lookAlikeCheck->isChecked());
        choose(w.p().lookAlikePopup, c.tag);
        const QVariantMap written = w.hosting.criteriaDictionary(true);
        EXPECT_EQ(written.value(isLookAlike), QVariant(true));
        // The whole map is compared, so an extra key beside the tolerance fails too; for "Loose"
        // it must be exactly {tolerance: 3}.
        EXPECT_EQ(written.value(lookAlikeStruct).toMap(), (QVariantMap{{tolerance, c.tag}}));
        EXPECT_TRUE(summaryText(w).contains(QStringLiteral("Pictures that look alike (%1)").arg(QLatin1String(c.word))))
            << summaryText(w).toStdString();
        QString error;
        EXPECT_TRUE(checkedCriteriaDictionary(written, &error)) << error.toStdString();
        PaneWindow back;
        back.hosting.setControlsValueFromCriteria(written);
        EXPECT_TRUE(back.p().lookAlikeCheck->isChecked());
        EXPECT_EQ(back.hosting.criteriaDictionary(false).value(lookAlikeStruct).toMap(), written.value(lookAlikeStruct).toMap());
        // Unticked, the row asks for nothing.
        clickOn(w, w.p().lookAlikeCheck);
        // The key must still be present and hold false: a missing key would give an invalid
        // QVariant, which does not equal QVariant(false).
        EXPECT_EQ(w.hosting.criteriaDictionary(true).value(isLookAlike), QVariant(false));
    }
}

TEST(LookAlikeRow, SearchesAloneAndBesideTheFilesPane)
{
    using lookalike_fixtures::Copy;
    const QString root = testing_support::makeScratchFolder(QStringLiteral("look_alike_pane"));
    const QImage picture = lookalike_fixtures::scene(77);
    ASSERT_TRUE(picture.save(root + "/a.png", "PNG"));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::quality60, root + "/a-small.jpg"));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::exifTurned, root + "/a-camera.jpg"));
    ASSERT_TRUE(lookalike_fixtures::writeCopy(picture, Copy::mirrored, root + "/a-mirror.png"));
    // A different scene number gives the picture that must stay out of every group.
    ASSERT_TRUE(lookalike_fixtures::scene(78).save(root + "/other.jpg", "JPEG"));

    PaneWindow alone;
    // The popup is left alone, so this search runs at the default tolerance of 2.
    alone.p().lookAlikeCheck->click();
    const special_support::Outcome found = special_support::runSearch(alone.hosting.criteriaDictionary(true),
                                                                      {special_support::location(root)});
    ASSERT_TRUE(found.received);
    // The comparison is order-sensitive, within a group as well as between groups. The names are
    // in character order, where "-" comes before ".", so a.png is last.
    EXPECT_EQ(found.groups(), (std::vector<QStringList>{
                                  {root + "/a-camera.jpg", root + "/a-mirror.png", root + "/a-small.jpg", root + "/a.png"}}));

    PaneWindow beside;
    beside.p().lookAlikeCheck->click();
    // With the extension criterion added, the single group of four must split into a .jpg pair and
    // a .png pair.
    beside.f().extCheck->click();
    const special_support::Outcome split = special_support::runSearch(beside.hosting.criteriaDictionary(true),
                                                                      {special_support::location(root)});
    EXPECT_EQ(split.groups(), (std::vector<QStringList>{{root + "/a-camera.jpg", root + "/a-small.jpg"},
                                                        {root + "/a-mirror.png", root + "/a.png"}}));
}
