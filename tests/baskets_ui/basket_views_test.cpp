/*
 * Loads the view of each basket kind through basket_views::loadBasketView() and checks the widgets
 * found in it by object name, class and tag. One test runs a table over the five kinds, comparing
 * both what a kind must have and what it must lack; the other goes deeper into the box of the
 * all-items kind. Nothing is shown or clicked, so what is checked is the state right after
 * loading. The tests share nothing: each loads its own views and frees them with their children.
 */
#include "baskets/ui/QVSVAllItemsBasket.h"
#include "baskets/ui/QVSVBasketViews.h"
#include "platform/strings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One row of expectations per kind. The remaining differences between kinds are worked out from
// kind inside the loop.
struct KindCase {
    QVSVBasketKind kind;
    bool hasSpinner;
    bool hasInfoBox;
};

}  // namespace

// Every kind's window file gives the title row the column drives and the box under it.
TEST(BasketViews, EachKindLoadsTheOutletsOfItsTitleRow)
{
    for (const KindCase& c : {KindCase{QVSVBasketKind::All, true, true}, KindCase{QVSVBasketKind::Label, true, false},
                              KindCase{QVSVBasketKind::Smart, true, false}, KindCase{QVSVBasketKind::Manual, false, false},
                              KindCase{QVSVBasketKind::Search, false, false}}) {
        // Failures inside the loop name the kind by its number, since all five pass through the
        // same lines.
        SCOPED_TRACE(int(c.kind));
        std::unique_ptr<QWidget> view(basket_views::loadBasketView(c.kind));
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->findChild<QLabel*>("image"));
        EXPECT_TRUE(view->findChild<QLabel*>("titleFld"));
        EXPECT_TRUE(view->findChild<QLabel*>("counts"));
        auto* editor = view->findChild<QLineEdit*>("titleEditor");
        ASSERT_TRUE(editor);
        // isHidden() is true for a child only if it was hidden explicitly, so it says something
        // even though the view is never shown; isVisible() would be false for every child here.
        EXPECT_TRUE(editor->isHidden()) << "the name field opens only for renaming";
        auto* spinner = view->findChild<QProgressBar*>("spinning");
        // Compared as a bool, so a spinner on a kind that should have none fails as well as a
        // missing one.
        EXPECT_EQ(spinner != nullptr, c.hasSpinner);
        if (spinner) {
            EXPECT_TRUE(spinner->isHidden());
        }
        EXPECT_EQ(view->findChild<QVSVAllItemsBasket*>("infoView") != nullptr, c.hasInfoBox);
        // Every kind's box starts collapsed under its title row; it holds the found totals.
        auto* basketView = qobject_cast<QVSVBasketSuperview*>(view.get());
        ASSERT_TRUE(basketView);
        ASSERT_TRUE(basketView->infoView());
        EXPECT_TRUE(basketView->infoView()->isHidden());
        EXPECT_FALSE(basketView->isOpen());
        // The all-items box is laid out differently, and its triangles are covered by the next
        // test.
        if (!c.hasInfoBox) {
            EXPECT_TRUE(basketView->triangle());
            EXPECT_TRUE(view->findChild<QLabel*>("foundCountFld"));
            EXPECT_TRUE(view->findChild<QLabel*>("foundSizeFld"));
        }
        const bool hasTrashedTotals = c.kind == QVSVBasketKind::Label || c.kind == QVSVBasketKind::Smart;
        // The trashed total is expected for All, Label and Smart, and has to be absent for Manual
        // and Search.
        EXPECT_EQ(view->findChild<QLabel*>("trashedCountFld") != nullptr, hasTrashedTotals || c.hasInfoBox);
        EXPECT_EQ(view->findChild<QLabel*>("removeCountFld") != nullptr, c.kind == QVSVBasketKind::Label);
        EXPECT_EQ(view->findChild<QWidget*>("descriptionText") != nullptr, c.kind == QVSVBasketKind::Smart);
        EXPECT_EQ(qobject_cast<QVSVSmartBasket*>(view.get()) != nullptr, c.kind == QVSVBasketKind::Smart);
        EXPECT_EQ(qobject_cast<QVSVLabelBasket*>(view.get()) != nullptr, c.kind == QVSVBasketKind::Label);
        // Manual and Search views share one class, so a cast to it cannot tell the two apart.
        EXPECT_EQ(qobject_cast<QVSVManualBasket*>(view.get()) != nullptr,
                  c.kind == QVSVBasketKind::Manual || c.kind == QVSVBasketKind::Search);
    }
}

// The actions dispatch on the triangles' tags and on the matrix cells' ids, so both come from the file.
TEST(BasketViews, TheAllItemsBoxHasItsTaggedTrianglesLocalizedCaptionsAndMatrix)
{
    std::unique_ptr<QWidget> view(basket_views::loadBasketView(QVSVBasketKind::All));
    auto* info = view->findChild<QVSVAllItemsBasket*>();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isHidden()) << "the box starts collapsed";
    const std::pair<int, const char*> triangles[] = {{QVSVAllItemsBasket::kInfoTag, "searchInfoTriangle"},
                                                     {QVSVAllItemsBasket::kCriteriaTag, "searchCriteriaTriangle"},
                                                     {QVSVAllItemsBasket::kOptionsTag, "optionsTriangle"}};
    for (const auto& [tag, name] : triangles) {
        QToolButton* triangle = info->triangleWithTag(tag);
        ASSERT_TRUE(triangle) << name;
        // Looking up by tag and then comparing the name catches two triangles with swapped tags,
        // which the lookup alone would let through.
        EXPECT_EQ(triangle->objectName(), QLatin1String(name));
        EXPECT_EQ(triangle->property("tag").toInt(), tag);
    }
    EXPECT_EQ(info->triangle(), info->triangleWithTag(QVSVAllItemsBasket::kInfoTag));
    // The info triangle lies outside the box, so it stays within reach while the box is collapsed,
    // yet triangleWithTag() must still find it.
    EXPECT_NE(info->triangle()->parentWidget(), info) << "the basket's own triangle sits in its title row";

    auto* matrix = info->findChild<QButtonGroup*>("optionsMatrixOne");
    ASSERT_TRUE(matrix);
    // Not exclusive, so ticking one cell leaves the other as it is.
    EXPECT_FALSE(matrix->exclusive());
    for (int cell = 0; cell < 2; ++cell) {
        auto* box = info->findChild<QCheckBox*>(QStringLiteral("optionsCell%1").arg(cell));
        ASSERT_TRUE(box);
        // QButtonGroup::id() gives -1 for a button outside the group, so this checks membership as
        // well as the number.
        EXPECT_EQ(matrix->id(box), cell);
    }

    // Captions show the strings table's texts, not their keys.
    const std::pair<const char*, const char*> captions[] = {{"itemsCheckedDescrFld", "Items_Checked_Caption"},
                                                            {"searchCriteriaDescrFld", "Search_Criteria_Caption"},
                                                            {"optionMOneDescrOneFld", "Group_Options_Caption"}};
    for (const auto& [name, key] : captions) {
        auto* caption = info->findChild<QLabel*>(QLatin1String(name));
        ASSERT_TRUE(caption) << name;
        EXPECT_EQ(caption->text(), pl::localizedString(QLatin1String(key))) << name;
        // If the lookup handed back the key itself, the comparison above could still hold; this
        // one would then fail.
        EXPECT_NE(caption->text(), QLatin1String(key)) << name;
        EXPECT_EQ(caption->toolTip(), caption->text()) << name;
    }
    EXPECT_EQ(info->findChild<QCheckBox*>("optionsCell1")->text(), pl::localizedString("Group_Bullet_Option"));
}
