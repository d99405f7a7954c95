/*
 * Checks the shared utilities object that fits and measures text, places labels, fills menus and
 * popups, builds attributed table items and opens file panels. The tests reach it through
 * utilities() on the main thread, apart from the calls that onWorker moves to another thread. What
 * the object reads from outside, such as preferences, the label file or items on disk, is prepared
 * before the call under test. Panels answer through callbacks that write to locals of the test, so
 * each panel is ended before its test returns.
 */
#include "core/ui/state/FinderLabels.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "core/ui/views/CocoaGeometry.h"
#include "platform/folders.h"
#include "platform/plist.h"
#include "platform/strings.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"
#include "tests/core_ui/core_ui_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QFontMetricsF>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QApplication>

namespace {

QVInterfaceUtilities& utilities()
{
    return QVInterfaceUtilities::sharedControl();
}

// Runs fn on a new thread and blocks until it has finished, so what fn captures by reference stays
// alive and answer is read after it was written. The caller turns no event loop meanwhile: an fn
// that waits for the main thread would hang. The result type needs a default value and assignment.
template <typename Fn>
auto onWorker(Fn fn)
{
    decltype(fn()) answer{};
    std::unique_ptr<QThread> worker(QThread::create([&] { answer = fn(); }));
    worker->start();
    worker->wait();
    return answer;
}

TEST(InterfaceUtilities, TruncationKeepsWhatFitsAndCutsTheRestWithAnEllipsis)
{
    const QString text = QStringLiteral("A rather long file name that will not fit.txt");
    const QFontMetricsF metrics(QVInterfaceUtilities::themeFont(1));
    // Rounded up, and with 1 added in the call below, the limit is sure to be wider than the text,
    // which must then come back unchanged.
    const int full = int(std::ceil(metrics.horizontalAdvance(text)));
    EXPECT_EQ(utilities().truncateString(text, 0, 1, full + 1), text);

    const int narrow = full / 2;
    const QString cut = utilities().truncateString(text, 0, 1, narrow);
    ASSERT_TRUE(cut.endsWith(QVInterfaceUtilities::kEllipsis));
    // The ellipsis counts as one character here, so dropping one leaves the part of the name that
    // was kept.
    const QString kept = cut.chopped(1);
    EXPECT_TRUE(text.startsWith(kept));
    EXPECT_LE(metrics.horizontalAdvance(cut), narrow);
    // One more character of the name would pass the limit. Together with the check above this pins
    // the longest cut that fits, not just one that fits.
    EXPECT_GT(metrics.horizontalAdvance(text.left(kept.size() + 1) + QVInterfaceUtilities::kEllipsis), narrow);
    // In a width of 1 no character of the name is left and the ellipsis stands alone. Empty text
    // stays empty even at width 0 and gains no ellipsis.
    EXPECT_EQ(utilities().truncateString(text, 0, 1, 1), QVInterfaceUtilities::kEllipsis);
    EXPECT_EQ(utilities().truncateString(QString(), 0, 1, 0), QString());
}

TEST(InterfaceUtilities, OffTheMainThreadNothingIsMeasured)
{
    const QString text = QString(500, QLatin1Char('w'));
    // 500 letters cannot fit in a width of 10, so getting the whole text back shows that the
    // worker skipped the cut. The size comes back as zero there, which callers must not take for a
    // real measurement.
    EXPECT_EQ(onWorker([&] { return utilities().truncateString(text, 0, 1, 10); }), text);
    EXPECT_EQ(onWorker([&] { return utilities().sizeOfString(text, 0, 0); }), QSizeF(0, 0));
    const QSizeF onMain = utilities().sizeOfString(QStringLiteral("Do not show me again"), 0, 0);
    EXPECT_GT(onMain.width(), 0);
    EXPECT_GT(onMain.height(), 0);
    // Within a width the text wraps: narrower and taller.
    const QSizeF wrapped = utilities().sizeOfString(QStringLiteral("Do not show me again"), 0, float(onMain.width() / 2));
    // The extra 1 leaves room for rounding in the wrapped width.
    EXPECT_LE(wrapped.width(), onMain.width() / 2 + 1);
    EXPECT_GT(wrapped.height(), onMain.height());
}

TEST(InterfaceUtilities, CapitalizeFirstCharTouchesOnlyAsciiLowerCase)
{
    // Input and expected result. An accented letter, a digit and the empty string pass unchanged,
    // and "{" is the character right after "z" in ASCII, so a range check that reaches one too far
    // would show here.
    const std::pair<QString, QString> cases[] = {
        {"zebra", "Zebra"}, {"a", "A"}, {"Zebra", "Zebra"}, {"\u00e9t\u00e9", "\u00e9t\u00e9"},
        {"1st", "1st"},     {"", ""},   {"{x", "{x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(utilities().capitalizeFirstChar(in), out) << qPrintable(in);
    // The text holds a %@ placeholder, which must come through as it is.
    EXPECT_EQ(utilities().replaceSorvaneName("Sorvane %@"), "Sorvane %@");
}

TEST(InterfaceUtilities, LabelRectangleGoesBelowAndStaysInsideTheBounds)
{
    // The same numbers in the y-up frame: r = (10, 50, 100, 20) in bounds (0, 0, 200, 100) gives
    // (14, 30, 182, 20), then cut to the bounds.
    const QRectF bounds(0, 0, 200, 100);
    // Turned over in a height of 100, the rectangle lies at y 30 (100 - 50 - 20) and the expected
    // one at y 50 (100 - 30 - 20). The label's top therefore meets the lower edge of the
    // rectangle, 30 + 20.
    const QRectF cocoaRect(10, 50, 100, 20);
    const QRectF cocoaExpected(14, 30, 182, 20);
    const QRectF placed = utilities().rectForString("x", CocoaGeometry::toQt(cocoaRect, 100), bounds);
    EXPECT_EQ(placed, CocoaGeometry::toQt(cocoaExpected, 100));
    // Bounds that do not start at 0: the width is reduced by what passes the right edge.
    const QRectF narrow = utilities().rectForString("x", QRectF(10, 0, 50, 20), QRectF(-20, 0, 100, 60));
    // The left edge moves in by 4 (10 + 4) and the top is the rectangle's lower edge (0 + 20). The
    // bounds end at -20 + 100 = 80, so the width left is 66; taking the bounds' width for their
    // right edge would give 100 instead of 80.
    EXPECT_EQ(narrow.x(), 14);
    EXPECT_EQ(narrow.y(), 20);
    EXPECT_EQ(narrow.x() + narrow.width(), 80);
}

TEST(InterfaceUtilities, TypesPopupKeepsItsFixedItemsAroundTheSortedNames)
{
    ScopedTestPrefs prefs({{"Saved Types", QVariantMap{{"beta", 1}, {"Alpha", 2}, {"gamma", 3}}}, {"Empty", QVariantMap()}});
    struct Case {
        int items;
        QString key;
        QStringList expected;
    };
    const auto popupOf = [](int items) {
        auto* popup = new QComboBox;
        for (int i = 0; i < items; ++i)
            popup->addItem(QStringLiteral("item %1").arg(i));
        return popup;
    };
    // Item 0 and the last six items survive in each case, and the saved names go between them. Of
    // 7 items none is lost; of 10, items 1 to 3 give way to the names. An empty map adds nothing,
    // yet items 1 to 3 still go.
    const Case cases[] = {
        {7, "Saved Types", {"item 0", "Alpha", "beta", "gamma", "item 1", "item 2", "item 3", "item 4", "item 5", "item 6"}},
        {10, "Saved Types", {"item 0", "Alpha", "beta", "gamma", "item 4", "item 5", "item 6", "item 7", "item 8", "item 9"}},
        {10, "Empty", {"item 0", "item 4", "item 5", "item 6", "item 7", "item 8", "item 9"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QComboBox> popup(popupOf(c.items));
        utilities().setupTypesPopupMenu(popup.get(), c.key);
        QStringList titles;
        for (int i = 0; i < popup->count(); ++i)
            titles << popup->itemText(i);
        EXPECT_EQ(titles, c.expected) << c.items;
        // A saved name is also stored as its row's data. With the empty map row 1 is a fixed item,
        // so the check is skipped.
        if (c.key == "Saved Types")
            EXPECT_EQ(popup->itemData(1).toString(), "Alpha");
    }
}

TEST(InterfaceUtilities, LabelMenuTakesTheUserNamesAndKeepsItemsWithoutImages)
{
    QMenu menu;
    // Entry i of the label table is compared with action i + 2 below, so the menu needs at least
    // two actions more than the table has entries.
    for (int i = 0; i < 9; ++i)
        menu.addAction(QStringLiteral("item %1").arg(i));
    const QString plistPath = QDir(pl::macHomeFolder()).filePath(QVInterfaceUtilities::kLabelsPreferenceFile);
    // The file has to be in place before the table is reset, because the names loaded after the
    // reset come from it.
    ASSERT_TRUE(pl::writePlistFile(plistPath, QVariantMap{{"Label_Name_6", "Urgent"}}));
    ResetSystemLabelTable();  // the names are read once, into the label table
    // They come from a thread, which the first use of the table starts.
    ASSERT_TRUE(QTest::qWaitFor([] { return UserLabelNameWithKey(12) == QStringLiteral("Urgent"); }, 10000));
    // Filled after the wait has seen the name arrive; earlier the item could still get its default
    // name.
    utilities().setupLabelMenu(&menu);
    // The menu already holds its texts, so the file can go now. The second reset drops "Urgent"
    // from the table so that later tests do not meet it.
    QFile::remove(plistPath);
    ResetSystemLabelTable();
    const QList<QAction*> items = menu.actions();
    for (int i = 0; i < QVInterfaceUtilities::labelTable().size(); ++i) {
        const auto& entry = QVInterfaceUtilities::labelTable().at(i);
        QAction* item = items.at(i + 2);
        if (item->icon().isNull()) {  // no image for this label: the item stays as it was
            EXPECT_EQ(item->text(), QStringLiteral("item %1").arg(i + 2));
            continue;
        }
        // The tag stored as data identifies the label, whatever its text. The file names a single
        // label, so the others must show their localized default.
        EXPECT_EQ(item->data().toInt(), entry.tag);
        EXPECT_EQ(item->text(), entry.key == "Label_Name_6" ? QStringLiteral("Urgent") : pl::localizedString(entry.defaultName));
    }
    EXPECT_EQ(items.at(0)->text(), "item 0");
    EXPECT_EQ(items.at(1)->text(), "item 1");
}

TEST(InterfaceUtilities, TextsWithIconsPutTheAttachmentsBeforeThePath)
{
    // The path contains "[image]" and "%@" on purpose: text that looks like a placeholder has to
    // reach the result as plain characters.
    const QString path = QStringLiteral("/tmp/[image] %@.txt");
    const QVAttributedString item = utilities().attributedItemForTableView(path);
    EXPECT_EQ(item.string(), QString(" ") + QVAttributedString::kAttachmentCharacter + " " + path);
    EXPECT_EQ(item.attachmentCount(), 1);
    // The label's attachment comes first and the item's second, each followed by a space. A null
    // label icon still takes its place, so the layout does not depend on the item having a label.
    const QVAttributedString labelled = utilities().attributedItemWithLabelForTableView(path, QIcon());
    EXPECT_EQ(labelled.string(), QString(QVAttributedString::kAttachmentCharacter) + " " +
                                     QVAttributedString::kAttachmentCharacter + " " + path);
    ASSERT_TRUE(labelled.runs().first().attachment.has_value());
    // The first run is the label's picture: 7 by 16, with a baseline offset of -3.
    EXPECT_EQ(labelled.runs().first().attachment->size, QSize(7, 16));
    EXPECT_EQ(labelled.runs().first().baselineOffset, -3);
    EXPECT_EQ(utilities().attributedImageFromIcon(QIcon(), QSize(16, 16), -5).runs().first().attachment->fileName,
              QVInterfaceUtilities::kSmallIconFileName);

    // With the third argument true, white replaces the red that was passed; with false the red is
    // used.
    const QVAttributedString row = utilities().attributedStringWithString("name", 500, true, Qt::red);
    EXPECT_EQ(row.string(), "name");
    EXPECT_EQ(row.runs().first().foreground, QColor(Qt::white));
    EXPECT_EQ(utilities().attributedStringWithString("name", 500, false, Qt::red).runs().first().foreground, QColor(Qt::red));
}

// A table's item shows its icon told from the path's name, never from the item: the window's thread
// does not ask its status (its volume may not answer). A folder shows a folder's picture, a file its
// extension's type.
TEST(InterfaceUtilities, ATablesItemIconComesFromItsNameWithoutALookAtTheItem)
{
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("table-items"));
    // The bytes are no picture although the name ends in .png. A type told from the contents would
    // differ from the image/png expected below.
    testing_support::writeFile(folder + "/Photos/one.png", QByteArray("not really a picture"));
    testing_support::writeFile(folder + "/notes.txt", QByteArray("words"));
    QFileIconProvider provider;
    // QIcon has no comparison of its own, so icons are compared as images drawn at 16 by 16.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const auto itemIcon = [](const QVAttributedString& text) {  // the last attachment: the item's
        QIcon icon;
        // Later attachments overwrite earlier ones, so with a label present its picture is dropped
        // and the item's is returned.
        for (const QVAttributedRun& run : text.runs())
            if (run.attachment)
                icon = run.attachment->image;
        return icon;
    };
    // Falls back from the type's theme icon to its generic one and then to the plain file icon, so
    // that there is a picture to expect even where the theme has none for the type.
    const auto typePicture = [&](const char* mime) {
        const QMimeType type = QMimeDatabase().mimeTypeForName(QLatin1String(mime));
        return picture(QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                                           provider.icon(QAbstractFileIconProvider::File))));
    };
    const struct {
        const char* item;
        QImage picture;
    } cases[] = {{"Photos", picture(provider.icon(QAbstractFileIconProvider::Folder))},
                 {"Photos/one.png", typePicture("image/png")},
                 {"notes.txt", typePicture("text/plain")}};
    // Created after the files and the expected pictures, so that the disk access of this
    // preparation does not count as a look at the items.
    testing_support::WindowThreadLooks looks(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.item);
        const QVAttributedString item = utilities().attributedItemForTableView(path);
        ASSERT_EQ(item.attachmentCount(), 1);
        EXPECT_EQ(picture(itemIcon(item)), c.picture);
        const QVAttributedString labelled = utilities().attributedItemWithLabelForTableView(path, QIcon());
        // One attachment for the label and one for the item; the label must not change the item's
        // picture.
        ASSERT_EQ(labelled.attachmentCount(), 2);
        EXPECT_EQ(picture(itemIcon(labelled)), c.picture);
    }
    EXPECT_TRUE(looks.looks().isEmpty()) << "the window's thread looked at a table's item: " << looks.looks().join(QLatin1Char('\n')).toStdString();
}

TEST(InterfaceUtilities, FolderPanelIsASheetThatPicksFoldersOnly)
{
    QWidget window;
    window.show();
    // Cancelling reports 0 and accepting 1, so -1 means that the callback has not run. The context
    // likewise starts with a value that the callback must replace.
    int ended = -1;
    QVariant context = "untouched";
    // The callback writes to locals by reference, so it has to run before the test returns;
    // rejecting the panel below sees to that.
    utilities().askForDirectories([&](const QStringList&, int code, const QVariant& info) {
        ended = code;
        context = info;
    }, &window, QStringLiteral("no such prompt"), false);
    EXPECT_EQ(ended, -1);  // returns while the sheet is open
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(panel->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    // A prompt without a translation is shown as it was passed.
    EXPECT_EQ(panel->windowTitle(), "no such prompt");
    panel->reject();
    // No events are turned after reject(), so the callback must run inside it. No context was
    // given, so an invalid QVariant arrives.
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(context.isValid());

    utilities().askForTypes([&](const QStringList&, int code, const QVariant& info) {
        ended = code;
        context = info;
    }, &window, {"app", "'APPL'", "savedSearch"}, QString(), QVariant(42));
    QFileDialog* typesPanel = testing_support::waitForFilePanel();
    ASSERT_NE(typesPanel, nullptr);
    EXPECT_EQ(typesPanel->fileMode(), QFileDialog::ExistingFile);
    // The extensions are joined into one filter, so both kinds show at once. The quoted type code
    // 'APPL' is not an extension and yields no pattern.
    EXPECT_EQ(typesPanel->nameFilters(), QStringList{"*.app *.savedSearch"});
    typesPanel->reject();
    // The caller's context value comes back unchanged, even after a cancel.
    EXPECT_EQ(context, QVariant(42));
}

}  // namespace

namespace {

TEST(InterfaceUtilities, SmartFolderPanelAlsoAcceptsSavedSearchFiles)
{
    const QString folder = testing_support::makeScratchFolder("smart");
    ASSERT_TRUE(testing_support::writeFile(folder + "/Recent.savedSearch", "<plist/>"));
    QWidget window;
    window.show();
    int ended = -1;
    QStringList chosen;
    utilities().askForDirectories([&](const QStringList& paths, int code, const QVariant&) {
        ended = code;
        chosen = paths;
    }, &window, QString(), true);
    QFileDialog* panel = testing_support::waitForFilePanel();
    ASSERT_NE(panel, nullptr);
    // With the last argument true the panel must list files too, or a saved search could not be
    // picked; the name filter keeps other files out.
    EXPECT_FALSE(panel->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(panel->nameFilters(), QStringList{"*.savedSearch"});
    testing_support::chooseInFilePanel(panel, folder + "/Recent.savedSearch");
    // The callback's results are read after the panel has ended, since they are not set before
    // that.
    ASSERT_TRUE(testing_support::waitForFilePanelEnd());
    EXPECT_EQ(ended, 1);
    // The path of the saved search itself is reported, not folders that it stands for.
    EXPECT_EQ(chosen, QStringList{folder + "/Recent.savedSearch"});
}

TEST(InterfaceUtilities, PanelWithoutWindowRunsModallyThenCallsBack)
{
    int ended = -1;
    // Queued before the call because, without a window, askForTypes does not return until the
    // panel is closed. The timer fires in the panel's own event loop; rejecting after the call
    // would come too late.
    QTimer::singleShot(0, [] {
        if (QFileDialog* panel = testing_support::waitForFilePanel())
            panel->reject();
    });
    utilities().askForTypes([&](const QStringList&, int code, const QVariant&) { ended = code; }, nullptr, {"txt"}, QString(), {});
    // No wait is needed: the callback has run by the time the call returns.
    EXPECT_EQ(ended, 0);
}

}  // namespace
