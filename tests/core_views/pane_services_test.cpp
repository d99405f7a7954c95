// The kinds table, the end of the sample-application panel, the date macro and the pane drawing.
#include "core/ui_text/QVDateUtilities.h"
#include "core/ui/views/CocoaGeometry.h"
#include "core/ui/views/NSView_extension.h"
#include "core/ui/views/QVKindsTableDelegate.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "core/ui/views/ViewHandles.h"
#include "platform/notify.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Observers find the notification by this text, so the pane that posts it and the test that
// listens share one constant.
const QString kSubviewChangedFrame = QStringLiteral("subviewChangedFrame");
constexpr int kKindsListHeight = 129;
constexpr int kChooseApplicationTag = 7;

// Stands for a strategy pane with a kinds table: grows by the list's height when the list is shown.
class KindsPane : public QVSubview, public QVKindsTableDelegate {
public:
    using QVSubview::QVSubview;
    // Notes the popup's choice first, even when the list needs no change, then grows or shrinks
    // the pane by the list's height and tells observers.
    void showTable(QAbstractItemView*, bool showFlag) override
    {
        if (popup && popup->currentData().toInt() == kChooseApplicationTag)
            currentChoice = kChooseApplicationTag;
        // A repeated request must not grow the pane a second time or post again.
        if (showFlag == listShown)
            return;
        listShown = showFlag;
        QRect frame = this->frame();
        const int change = showFlag ? kKindsListHeight : -kKindsListHeight;
        // Frames are y-up, so the origin moves against the height to hold the top edge: (0, 300,
        // 400, 150) becomes (0, 171, 400, 279), and the top stays at 450.
        setFrame(QRect(frame.x(), frame.y() - change, frame.width(), frame.height() + change));
        // Posted after setFrame, so that an observer reading the frame finds the new one.
        pl::NotificationCenter::defaultCenter().post(kSubviewChangedFrame, HandleForView(this));
    }
    QComboBox* popup = nullptr;
    bool listShown = false;
    int currentChoice = 0;
};

// Answers with a plain flag, so a test can switch the window between active and inactive without
// depending on the real focus.
class FixedActivity : public QVWindowActivityDelegate {
public:
    bool windowIsActive() const override { return active; }
    bool active = false;
};

// Builds a table with one single-column row for each text. The model belongs to the table and the
// table to the parent, so callers delete neither.
QTableView* tableWithRows(QWidget* parent, const QStringList& rows)
{
    auto* table = new QTableView(parent);
    auto* model = new QStandardItemModel(table);
    for (const QString& row : rows)
        model->appendRow(new QStandardItem(row));
    table->setModel(model);
    // With MultiSelection, selectRow adds to the selection. In the usual extended mode a second
    // call would replace the first row.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    return table;
}

TEST(KindsTable, SelectionListsKeepCodesQuoteExtensionsAndDropTheLastComma)
{
    NSView_extension pane;
    const QVariantMap kinds = {
        {QStringLiteral("Alpha document"),
         QVariantMap{{NSView_extension::kTypesKey, QStringList{"'ABCD'", "'EFGH'"}},
                     {NSView_extension::kExtensionsKey, QStringList{"abc"}}}},
        {QStringLiteral("Beta picture"),
         QVariantMap{{NSView_extension::kTypesKey, QStringList{"'BETA'"}},
                     {NSView_extension::kExtensionsKey, QStringList{"bp", "bpx"}}}},
    };
    // keys() of a QVariantMap come sorted, so row 0 is "Alpha document" and row 1 "Beta picture".
    QTableView* table = tableWithRows(&pane, kinds.keys());
    // The last argument picks the list: false for the type codes, true for the extensions.
    // QString() compares equal to an empty string as well as to a null one.
    EXPECT_EQ(pane.kindFromSelection(table, kinds, false), QString());
    EXPECT_EQ(pane.kindFromSelection(table, kinds, true), QString());

    table->selectRow(0);
    EXPECT_EQ(pane.kindFromSelection(table, kinds, false), QStringLiteral("'ABCD','EFGH'"));
    EXPECT_EQ(pane.kindFromSelection(table, kinds, true), QStringLiteral("\"abc\""));
    table->selectRow(1);
    // The lists of the selected rows are joined in row order. The codes already carry their single
    // quotes and pass unchanged, while the extensions get double quotes added.
    EXPECT_EQ(pane.kindFromSelection(table, kinds, false), QStringLiteral("'ABCD','EFGH','BETA'"));
    EXPECT_EQ(pane.kindFromSelection(table, kinds, true), QStringLiteral("\"abc\",\"bp\",\"bpx\""));
    // The pane's own table is untouched by the call.
    EXPECT_TRUE(pane.kindsArray().isEmpty());
    // Two rows are still selected, but this call looks them up in the pane's own kinds, which are
    // empty here. A null table gives the same empty answer.
    EXPECT_EQ(pane.typesFromSelection(table), QString());
    EXPECT_EQ(pane.typesFromSelection(nullptr), QString());
}

TEST(KindsTable, RebuiltTableIsSortedAndShownByTheKindsModel)
{
    NSView_extension pane;
    pane.dataToShowWithTypes(QStringLiteral("'JPEG','TEXT','MPG3'"), QStringLiteral("\"png\",\"txt\""));
    // Which kind names come out depends on the machine, so the test compares the pane's
    // dictionary, array and model with each other instead of with fixed names.
    QStringList sorted = pane.kindsDict().keys();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(pane.kindsArray(), sorted);
    ASSERT_EQ(pane.kindsModel()->rowCount(), pane.kindsArray().size());
    for (int row = 0; row < pane.kindsArray().size(); ++row)
        EXPECT_EQ(pane.kindsModel()->item(row)->text(), pane.kindsArray().at(row));

    QTableView table;
    table.setModel(pane.kindsModel());
    table.setSelectionMode(QAbstractItemView::MultiSelection);
    EXPECT_EQ(pane.typesFromSelection(&table), QString());
    // Without any kind there is no row to select, and first() on an empty list is not allowed.
    if (pane.kindsArray().isEmpty())
        GTEST_SKIP() << "no kind names known for these types here";
    table.selectRow(0);
    const QVariantMap first = pane.kindsDict().value(pane.kindsArray().first()).toMap();
    // A single selected row has to give exactly its own codes, joined by commas with none at the
    // end.
    EXPECT_EQ(pane.typesFromSelection(&table), first.value(NSView_extension::kTypesKey).toStringList().join(','));
}

// Fixture for the moment the application panel closes: the popup already stands on "Choose
// application", and the context carries what is needed to go through with the choice or to take it
// back.
class SamplePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 500);
        container = new QVSubview(&window);
        container->setGeometry(0, 0, 400, 500);
        pane = new KindsPane(container);
        // In the container 500 high this y-up frame has its top at 500 - 300 - 150 = 50 in Qt's
        // coordinates.
        SetViewFrame(pane, QRect(0, 300, 400, 150));
        popup = new QComboBox(pane);
        popup->addItem(QStringLiteral("Documents"), 1);
        popup->addItem(QStringLiteral("Pictures"), 2);
        popup->addItem(QStringLiteral("Choose application"), kChooseApplicationTag);
        pane->popup = popup;
        table = new QTableView(pane);
        table->setModel(pane->kindsModel());
        popup->setCurrentIndex(2);
        context.list = table;
        context.string = QStringLiteral("Kinds");
        context.popup = popup;
        // Tag of "Pictures", the entry to return to on cancel. It is a tag and not an index:
        // "Pictures" has the index 1.
        context.oldPopupMenuItemTag = 2;
    }

    QWidget window;
    QVSubview* container = nullptr;
    KindsPane* pane = nullptr;
    QComboBox* popup = nullptr;
    QTableView* table = nullptr;
    MultipleTypesPanelContext context;
};

TEST_F(SamplePanel, CancellingPutsThePopupBackAndLeavesTheTable)
{
    QObject observer;
    int posts = 0;
    pl::NotificationCenter::defaultCenter().addObserver(&observer, NSView_extension::kUpdateContinueBtnNotification, {},
                                                        [&](const pl::Notification&) { ++posts; });
    // A result of 0 with no files is a cancel; the choosing test passes 1 and a path. The context
    // travels inside a QVariant, as it does there.
    pane->multipleTypesPanelWillEnd({}, 0, QVariant::fromValue(context));
    EXPECT_EQ(popup->currentData().toInt(), 2);
    EXPECT_FALSE(pane->listShown);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(ViewFrame(pane), QRect(0, 300, 400, 150));
}

TEST_F(SamplePanel, ChoosingShowsTheListTitlesItAndUpdatesTheContinueButton)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("panel"));
    const QString application = folder + QStringLiteral("/Sample Viewer.desktop");
    // A small desktop entry stands in for an application: its Name ends up in the table's header.
    ASSERT_TRUE(testing_support::writeFile(application, "[Desktop Entry]\nType=Application\nName=Sample Viewer\n"
                                                         "MimeType=image/png;\nExec=true\n"));

    QList<pl::Notification> continueNotes;
    QList<pl::Notification> frameNotes;
    QObject observer;
    auto& center = pl::NotificationCenter::defaultCenter();
    center.addObserver(&observer, NSView_extension::kUpdateContinueBtnNotification, {},
                       [&](const pl::Notification& note) { continueNotes.append(note); });
    center.addObserver(&observer, kSubviewChangedFrame, {},
                       [&](const pl::Notification& note) { frameNotes.append(note); });
    const int topBefore = pane->geometry().top();

    {
        // The application is the user's file: the window's thread never looks at it; a thread reads it
        // and the table follows.
        testing_support::WindowThreadLooks looks(folder);
        pane->multipleTypesPanelWillEnd({application}, 1, QVariant::fromValue(context));
        // The call returns before the file has been read, so the test lets events run until the
        // list appears, for at most 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->listShown; }, 10000));
        EXPECT_TRUE(looks.looks().isEmpty()) << looks.looks().join(QLatin1Char('\n')).toStdString();
    }

    EXPECT_TRUE(pane->listShown);
    EXPECT_EQ(pane->currentChoice, kChooseApplicationTag);
    EXPECT_EQ(ViewFrame(pane), QRect(0, 300 - kKindsListHeight, 400, 150 + kKindsListHeight));
    EXPECT_EQ(pane->geometry().top(), topBefore);  // grows downwards on the screen
    // One change of frame gives one note, posted by the pane itself.
    ASSERT_EQ(frameNotes.size(), 1);
    EXPECT_EQ(ViewForHandle(frameNotes.first().object), pane);

    const QVariant header = table->model()->headerData(0, Qt::Horizontal, NSView_extension::kAttributedHeaderRole);
    const auto attributed = header.value<QVAttributedString>();
    EXPECT_EQ(attributed.attachmentCount(), 1);
    // The attributed title has a placeholder character for the attachment, followed by a space,
    // before the name. The plain title further down leaves both out.
    EXPECT_EQ(attributed.string(), QStringLiteral("Kinds - ") + QVAttributedString::kAttachmentCharacter +
                                       QStringLiteral(" Sample Viewer -"));
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Kinds - Sample Viewer -"));

    ASSERT_EQ(continueNotes.size(), 1);
    // This note names the window as its object and not the pane, so an observer filtering by
    // object has to use the window's handle.
    EXPECT_EQ(ViewForHandle(continueNotes.first().object), &window);
    EXPECT_EQ(continueNotes.first().userInfo.value(NSView_extension::kEnableKey), QVariant(false));
    EXPECT_EQ(pane->kindsModel()->rowCount(), pane->kindsArray().size());
}

TEST(DateMacro, DaysBeforeTodayAsAShortDate)
{
    NSView_extension pane;
    QVDateUtilities& dates = QVDateUtilities::sharedControl();
    // Builds the expected text from the start of the day, going back by calendar days rather than
    // by 24 hours, so a change of clocks cannot shift the date.
    auto dayText = [&](int daysBack) {
        const QDateTime dayStart = QDate::currentDate().addDays(-daysBack).startOfDay();
        return dates.stringWithSeconds(QVDateUtilities::macTimeFromDateTime(dayStart), 1, true, false);
    };
    EXPECT_EQ(pane.performMacro(NSView_extension::kDaysSubtractFromTodayMacro, 0), dayText(0));
    EXPECT_EQ(pane.performMacro(NSView_extension::kDaysSubtractFromTodayMacro, 1), dayText(1));
    EXPECT_NE(dayText(0), dayText(1));
    // An unknown macro name gives a null string, not merely an empty one.
    EXPECT_TRUE(pane.performMacro(QStringLiteral("days_add_to_today"), 1).isNull());
}

// A pane that draws its background box and title strip as the panes of the windows do.
class DrawnPane : public QVSubview {
public:
    using QVSubview::QVSubview;
    QRectF titleRect{0, 0, 10, 20};
    qreal boxHeight = 40;

protected:
    // Flips the painter first, because both rectangles are given y-up: the box keeps its bottom at
    // 10.5 and gains height at the top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        CocoaGeometry::flipPainter(painter, height());
        drawTitleBackRect(painter, titleRect, 0.0f, 0.0f, 1.0f);
        drawBackgroundBox(painter, QRectF(10.5, 10.5, 120, boxHeight), 1.0f, 0.0f, 0.0f);
    }
};

TEST(PaneDrawing, TitleFrameShowsOnlyWhileTheWindowIsActive)
{
    QWidget window;
    window.resize(200, 120);
    auto* pane = new DrawnPane(&window);
    pane->setGeometry(0, 0, 200, 120);
    FixedActivity activity;
    // The window is only told where the activity object is, so changing the flag later takes
    // effect at the next drawing.
    QVWindowActivityDelegate::setDelegateForWindow(&window, &activity);

    const QImage inactive = pane->grab().toImage();
    activity.active = true;
    const QImage active = pane->grab().toImage();
    // The frame runs along the left edge below the title strip (the top 20 points are left out).
    EXPECT_EQ(inactive.pixel(0, 60), qRgb(230, 230, 230));
    EXPECT_GT(active.pixelColor(0, 60).blue(), active.pixelColor(0, 60).red());
    // Row 10 lies in the title strip, which looks the same whether the window is active or not.
    EXPECT_EQ(active.pixelColor(0, 10), inactive.pixelColor(0, 10));
    // Box: red outline at its left edge, the light shading inside, all under the title frame.
    // The box spans y-up 10.5 to 51.5, that is rows 68.5 to 109.5, from x 14.5.
    const QColor outline = active.pixelColor(14, 90);
    EXPECT_GT(outline.red(), 150);
    EXPECT_LT(outline.green(), 150);
    // The box is 41 rows high, so its flat third runs from row 68.5 to about 82, and row 75 is
    // inside it.
    const QColor flat = active.pixelColor(60, 75);  // upper third: flat 0.9
    EXPECT_NEAR(flat.red(), 230, 2);
    const QColor darker = active.pixelColor(60, 105);
    // Below the flat third the gray falls evenly from about 230 to 177. Row 105 is about 0.85 of
    // the way down, which gives 230 - 0.85 * 53, or roughly 185.
    EXPECT_NEAR(darker.red(), 185, 6);
    EXPECT_EQ(darker.red(), darker.blue());

    // Takes the delegate away while the local activity object still exists. Its flag is still
    // true, so the false answer below comes from there being no delegate.
    QVWindowActivityDelegate::setDelegateForWindow(&window, nullptr);
    EXPECT_FALSE(WindowIsActive(pane));
}

// A box's shadow is drawn once and then kept: a box grown or moved gets the shadow of its new size and
// place, whichever box came before it. The box grows upwards from its bottom at y-up 10.5; its right edge
// is at x 126.5, its shadow falls 2 points to the right of it and 2 below.
TEST(PaneDrawing, TheShadowOfABoxFollowsItsSizeAndPlace)
{
    QWidget window;
    window.resize(200, 160);
    auto* pane = new DrawnPane(&window);
    pane->setGeometry(0, 0, 200, 160);
    // Column 128 lies just right of the box's edge, where the shadow falls. Row 20 is above the
    // box at all the heights used here and gives the unshaded level, with a margin of 10.
    const auto shadedBesideRow = [](const QImage& image, int row) {
        return image.pixelColor(128, row).red() < image.pixelColor(128, 20).red() - 10;
    };
    // One smaller and one larger box go first, since a kept shadow could be wrong either way. The
    // box of 40 starts at row 108.5, so its shadow would miss row 90; that of 100 starts at row
    // 48.5 and would still darken row 60.
    for (const qreal before : {40.0, 100.0}) {
        SCOPED_TRACE(before);
        pane->boxHeight = before;
        // Drawn just to have a shadow of the earlier size kept; the picture itself is not needed.
        static_cast<void>(pane->grab());
        pane->boxHeight = 70;  // rows 78.5 to 149.5
        const QImage grown = pane->grab().toImage();
        EXPECT_TRUE(shadedBesideRow(grown, 90));
        EXPECT_TRUE(shadedBesideRow(grown, 140));
        EXPECT_FALSE(shadedBesideRow(grown, 60));
    }
}

}  // namespace
