// The assistant's step panes as their window files make them: every text from the steps' strings table,
// pop-up entries with the tags and separators the steps decide by, matrix cells whose ids are their tags,
// and the controls that show a listing of document kinds while it runs.
#include "strategy/StrategyBuilders.h"
#include "strategy/ui/QVSVSMSuperview.h"
#include "strategy/ui/QVSVStrategyCntrl.h"
#include "strategy/ui/QVSVStrategyStepViews.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// The controller is declared after the holder, so it is destroyed first, while the widget given to
// initWithFrame still exists.
struct Assistant {
    QWidget holder;
    std::unique_ptr<QVSVStrategyCntrl> controller;

    Assistant()
    {
        holder.resize(640, 470);
        controller = QVSVStrategyCntrl::initWithFrame(holder.rect(), QVariantMap(), &holder);
        controller->startBasketView().setEmptyCriteria(strategy_builders::emptyBasketCriteria());
        holder.show();
        controller->view()->setGeometry(holder.rect());
        controller->view()->show();
    }
    QVSVSMSuperview* step(int index) const { return controller->stepView(index); }
};

// Every text a person reads or hears on the step.
QStringList shownTexts(QWidget* step)
{
    // findChildren returns descendants and leaves out the widget it is called on, so the step's
    // own accessible name is put in first.
    QStringList texts{step->accessibleName()};
    // The search goes through the whole subtree and takes hidden widgets too, so the texts of
    // controls that appear only later are also collected.
    for (QWidget* widget : step->findChildren<QWidget*>()) {
        texts << widget->accessibleName() << widget->toolTip();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->placeholderText();
        else if (auto* popup = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < popup->count(); ++i)
                texts << popup->itemText(i);
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            // The branch for QTableWidget has to stay ahead of the one for QTableView, its base
            // class, which would otherwise catch these tables and read one header. A column
            // without a header item returns null here, so table widgets on the steps need an item
            // for each column.
            for (int column = 0; column < table->columnCount(); ++column)
                texts << table->horizontalHeaderItem(column)->text();
        } else if (auto* kinds = qobject_cast<QTableView*>(widget)) {
            // A view without a model, or with a model of no columns, has no header to read. Only
            // the first column is looked at.
            if (kinds->model() && kinds->model()->columnCount() > 0)
                texts << kinds->model()->headerData(0, Qt::Horizontal).toString();
        }
    }
    // A null QString compares equal to an empty one, so this drops both kinds and leaves the texts
    // that say something.
    texts.removeAll(QString());
    return texts;
}

}  // namespace

TEST(StrategyStepWindowFiles, EveryStepShowsItsTitleAndNoBareKey)
{
    Assistant assistant;
    for (int index = 0; index < strategy_step::kCount; ++index) {
        QVSVSMSuperview* step = assistant.step(index);
        ASSERT_TRUE(step) << index;
        // A lookup that gives back its own key is taken as a missing entry. For index 0 the key is
        // SM_Title_0, and the title must be something else.
        const QString title = QVSVSMSuperview::text(QStringLiteral("SM_Title_%1").arg(index));
        EXPECT_NE(title, QStringLiteral("SM_Title_%1").arg(index)) << "the strings table lacks the title of " << index;
        EXPECT_EQ(step->accessibleName(), title) << index;
        EXPECT_EQ(step->findChild<QLabel*>("stepTitle")->text(), title) << index;
        EXPECT_EQ(step->findChild<QLabel*>("stepText")->text(), QVSVSMSuperview::text(QStringLiteral("SM_Text_%1").arg(index)))
            << index;
        // The prefix check covers the texts not compared by name above, such as tooltips,
        // placeholders and pop-up entries.
        for (const QString& text : shownTexts(step))
            EXPECT_FALSE(text.startsWith(QLatin1String("SM_"))) << "step " << index << " shows the key " << text.toStdString();
    }
}

TEST(StrategyStepWindowFiles, PopupEntriesCarryTheTagsAndSeparatorsTheStepsDecideBy)
{
    Assistant assistant;
    QVSVStrategySteps& steps = assistant.controller->steps();
    // The pointers lead into the controller's own steps, so they are valid only as long as the
    // assistant lives. Each pairs the rules with the index under which the controller holds the
    // matching pane.
    const std::pair<int, const QVSVStrategyPopupStep*> popupSteps[] = {
        {strategy_step::kStart, &steps.start},   {strategy_step::kImage, &steps.image},
        {strategy_step::kMusic, &steps.music},   {strategy_step::kMovie, &steps.movie},
        {strategy_step::kText, &steps.text},     {strategy_step::kDocuments, &steps.documents},
        {strategy_step::kVisibility, &steps.visibility}};
    for (const auto& [index, rules] : popupSteps) {
        auto* popup = assistant.step(index)->findChild<QComboBox*>("popup");
        ASSERT_TRUE(popup) << index;
        const QList<StrategyPopupEntry>& entries = rules->entries();
        // The counts must agree before the loop, which uses one index for both the pop-up and the
        // entries.
        ASSERT_EQ(popup->count(), entries.size()) << index;
        for (int i = 0; i < popup->count(); ++i) {
            // QComboBox marks the rows made by insertSeparator with this text under the accessible
            // description role, which is how a separator is told from an entry.
            const bool separator = popup->itemData(i, Qt::AccessibleDescriptionRole).toString() == u"separator";
            EXPECT_EQ(separator, entries.at(i).isSeparator()) << "step " << index << " entry " << i;
            // Tags are compared for real entries only. itemData without a role reads Qt::UserRole,
            // where the pop-up must keep the tag.
            if (!separator) {
                EXPECT_EQ(popup->itemData(i).toInt(), entries.at(i).tag) << "step " << index << " entry " << i;
            }
        }
    }
}

TEST(StrategyStepWindowFiles, ChoosingAnEntryOrACellSetsTheTagTheStepWrites)
{
    Assistant assistant;
    QVSVStrategySteps& steps = assistant.controller->steps();
    assistant.controller->addView(strategy_step::kStart, true);

    // The start step's folders entry, chosen with the keyboard, leads to the visibility step.
    auto* popup = assistant.step(strategy_step::kStart)->findChild<QComboBox*>("popup");
    popup->setFocus();
    // End moves to the last entry of a closed pop-up, so this holds only while the folders entry
    // is the last one of the start step.
    QTest::keyClick(popup, Qt::Key_End);
    EXPECT_EQ(steps.start.selectedTag(), QVSVSMStartRules::kFolders);
    EXPECT_EQ(steps.start.currChosenValue(), strategy_step::kVisibility);

    struct Cell {
        int step;
        int tag;
        // The function is called after the click and reads the field through a reference, so it
        // gives the new value and not the one from when the table was built.
        std::function<int()> written;
    };
    // The groups step comes twice with different tags, so at least one of its two clicks has to
    // change the tag and cannot pass on a value that was already there.
    const Cell cells[] = {
        {strategy_step::kMatchKind, QVSVSMMatchKindRules::kNameAndDates, [&] { return steps.matchKind.matrixTag; }},
        {strategy_step::kMusicInfo, QVSVSMMusicInfoRules::kCompareFiles, [&] { return steps.musicInfo.matrixTag; }},
        {strategy_step::kGroups, QVSVSMGroupsRules::kOneOfEachGroup, [&] { return steps.groups.groupTag; }},
        {strategy_step::kGroups, QVSVSMGroupsRules::kAllButOne, [&] { return steps.groups.groupTag; }}};
    for (const Cell& cell : cells) {
        QVSVSMSuperview* step = assistant.step(cell.step);
        // The step is opened by hand instead of through addView, and hidden at the end of the pass
        // so that the next case does not find it still open.
        step->show();
        step->raise();
        auto* matrix = step->findChild<QButtonGroup*>("matrix");
        ASSERT_TRUE(matrix) << cell.step;
        // The group looks a button up by its id and returns null for an unknown one, so finding it
        // proves that the cell's id is its tag.
        QAbstractButton* button = matrix->button(cell.tag);
        ASSERT_TRUE(button) << "step " << cell.step << " has no cell of tag " << cell.tag;
        EXPECT_EQ(button->objectName(), QStringLiteral("matrixCell%1").arg(cell.tag));
        // On the cell's round mark: a radio button answers clicks on its mark and title only.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        EXPECT_EQ(cell.written(), cell.tag) << "step " << cell.step;
        step->hide();
    }
}

TEST(StrategyStepWindowFiles, TheDocumentKindsShowTheirListingWhileItRuns)
{
    Assistant assistant;
    assistant.controller->addView(strategy_step::kStart, true);
    // The documents kind is chosen on the start step before the documents step is added, in the
    // order a person would go through them.
    assistant.controller->steps().start.selectTag(QVSVSMStartRules::kDocuments);
    assistant.controller->addView(strategy_step::kDocuments, true);
    QVSVSMSuperview* step = assistant.step(strategy_step::kDocuments);
    auto* spinning = step->findChild<QWidget*>("spinning");
    auto* text = step->findChild<QLabel*>("text");
    ASSERT_TRUE(spinning && text);
    // isVisibleTo asks whether the control would show if the step did, so the answer does not
    // depend on the windows above the step.
    EXPECT_FALSE(spinning->isVisibleTo(step));
    EXPECT_FALSE(text->isVisibleTo(step));

    auto* popup = step->findChild<QComboBox*>("popup");
    // findData returns -1 when no entry carries the tag, and the assertion stops the test before
    // that index is used.
    const int documentKinds = popup->findData(int(QVSVSMDocumentRules::kDocumentKinds));
    ASSERT_GE(documentKinds, 0);
    popup->setCurrentIndex(documentKinds);
    // setCurrentIndex does not emit activated, which QComboBox keeps for choices made by a person,
    // so the signal is sent by hand.
    emit popup->activated(documentKinds);
    // The worker's end reaches the step only through the event loop, so the listing shows until then.
    EXPECT_TRUE(spinning->isVisibleTo(step));
    EXPECT_TRUE(text->isVisibleTo(step));
    const int heightWhileListing = step->height();
    // The macro turns the event loop while it waits, up to ten seconds, which lets the end of the
    // listing be delivered.
    QTRY_VERIFY_WITH_TIMEOUT(!spinning->isVisibleTo(step), 10000);
    EXPECT_FALSE(text->isVisibleTo(step));
    EXPECT_LT(step->height(), heightWhileListing) << "the step gives back the room of the listing";
    EXPECT_TRUE(step->findChild<QTableView*>("list")->isVisibleTo(step));
}

TEST(StrategyStepWindowFiles, DropListsEnableRemoveOnlyWithASelection)
{
    Assistant assistant;
    QVSVStrategySteps& steps = assistant.controller->steps();
    // The paths go straight to the rules, without a drop on the widget, so the list shows them
    // only after reloadData below.
    steps.markCopy.acceptDrop({QStringLiteral("/data/Photos/Imported twice"), QStringLiteral("/data/Photos/Old")});
    auto* markCopy = qobject_cast<QVSVSMMarkCopy*>(assistant.step(strategy_step::kMarkCopy));
    ASSERT_TRUE(markCopy);
    markCopy->show();
    markCopy->raise();
    markCopy->reloadData();
    auto* list = markCopy->findChild<QListWidget*>("list");
    auto* remove = markCopy->findChild<QPushButton*>("removebtn");
    ASSERT_TRUE(list && remove);
    // In a scroll area the viewport receives the drag events, so that is where accepting drops has
    // to be set.
    EXPECT_TRUE(list->viewport()->acceptDrops());
    EXPECT_FALSE(remove->isEnabled());
    list->item(0)->setSelected(true);
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(steps.markCopy.items(), QStringList{QStringLiteral("/data/Photos/Old")});
    // One path is still listed, but nothing is selected any more, and the button follows the
    // selection and not the number of items.
    EXPECT_FALSE(remove->isEnabled());

    auto* keep = assistant.step(strategy_step::kKeep);
    auto* tree = keep->findChild<QTreeWidget*>("list");
    // findChild compares names with case: this button is "removeBtn", while the one on the mark
    // copy step is "removebtn".
    ASSERT_TRUE(tree && keep->findChild<QPushButton*>("removeBtn"));
    EXPECT_TRUE(tree->viewport()->acceptDrops());
    EXPECT_FALSE(keep->findChild<QPushButton*>("removeBtn")->isEnabled());
}
