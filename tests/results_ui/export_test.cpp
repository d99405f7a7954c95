// The report of a result window, from its toolbar's Export through the save sheet to the file read back.
#include "actions/QVSVExportJob.h"
#include "actions/ui/QVSVExportHtml.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/checkedfilewriter.h"
#include "platform/mainthread.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "platform/notify.h"
#include "platform/system.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/QVSVListColumns.h"
#include "results/ResultPreferences.h"
#include "platform/strings.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/ui/QVSVResultToolbar.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/refusing_volume.h"
#include "tests/results/results_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include "tests/common/file_panels.h"
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

#include <atomic>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace results_testing;

namespace {

// A non-UTF-8 name: Latin-1 "café".
const QByteArray kLatin1Name("caf\xe9.txt");
// Holds the three characters that HTML must write as entities. The HTML report has to show it as
// a&lt;b&gt;&amp;c.txt, while the text report keeps it as it stands.
const QString kSpecialName = QStringLiteral("a<b>&c.txt");
// A name holding a terminal's colour escape, a bell, a tab and DEL.
const QString kControlName = QStringLiteral("\x1B[31mred\x07\tbell\x7F.txt");

// Uses the POSIX calls with raw bytes, so a name that is not UTF-8 reaches the disk unchanged. An
// existing file is emptied first.
bool writeNative(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure. With 40 bytes free, a request for 100 may return 40 or
    // -1, and both differ from 100. The full-disk test relies on this for its probe.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

// Runs a real search over a small scratch tree and shows the finished result in a panel. Tests
// then work the window as a person would: clickExport() opens the sheet, save() ends it, and the
// file on disk is compared with what the list holds.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global pointer does not own the preferences; the fixture's prefs member does.
        // TearDown therefore clears the global before the member is destroyed.
        prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.export-test")}, nullptr);
        SetGlobalPrefs(prefs.get());
        auto made = std::make_unique<AnsweringAlerts>();
        // The raw pointer is taken before the move, since the error delegate owns the presenter
        // afterwards. Tests read the alert titles through it.
        presenter = made.get();
        QVSVErrorDelegate::sharedControl().setPresenter(std::move(made));
        // Three duplicates, one with markup characters and one whose name is not UTF-8; a pair apart.
        root = makeTree({{"one/" + kSpecialName, QByteArray(300, 'x')}, {"two/plain.txt", QByteArray(300, 'x')},
                         {"four/p.bin", QByteArray(120, 'y')}, {"five/q.bin", QByteArray(120, 'y')},
                         {"six/" + kControlName, QByteArray(77, 'r')}, {"seven/red.txt", QByteArray(77, 'r')}});
        ASSERT_TRUE(QDir().mkpath(root + "/three"));
        // The name is joined as bytes after the folder's path has been encoded, because a lone
        // 0xE9 is not valid UTF-8. Its 300 bytes of 'x' make it the third member of the first
        // duplicate group.
        ASSERT_TRUE(writeNative(pl::encodeNativePath(root + "/three/") + kLatin1Name, QByteArray(300, 'x')));
        // Reports get a folder of their own, so a test that lists it sees what the exports left
        // there and nothing of the searched tree.
        reports = testing_support::makeScratchFolder(QStringLiteral("reports"));

        QObject window;
        testing_support::QuietSearchDelegate progress;
        // locationsToSearch() is virtual and is called here rather than in a constructor, so a
        // derived fixture's version takes effect. It needs root, which must be made before this
        // point.
        SearchIntoModel run = runSearch(duplicateCriteria(), locationsToSearch(), progress, window);
        panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        panel->panel()->resize(1000, 640);
        QApplication::setActiveWindow(panel->panel());
        // The list fills while events run, so the wait asks both for the end of its job and for at
        // least one row. A failed assertion here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(waitUntil([&] { return list()->jobDidTerminate() && list()->model()->rowCount() > 0; }));
        panel->setShowWindowTerminated(true);
    }
    void TearDown() override
    {
        // The panel goes first, while the presenter and the preferences it may still reach are in
        // place. Only then are the two globals cleared.
        panel.reset();
        QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
        SetGlobalPrefs(nullptr);
    }

    // The rows of the location list the search goes through: the tree's folder.
    virtual QVariantList locationsToSearch() { return {testing_support::folderLocation(root)}; }

    QVSVResultList* list() const { return panel->resultList(); }

    // Export on the toolbar: the save sheet on the window.
    QFileDialog* clickExport()
    {
        // qobject_cast gives null for a missing item or one of another class, and the checks below
        // allow for that.
        auto* button = qobject_cast<QToolButton*>(panel->toolbar()->itemView(QVSVResultToolbar::kExportTag));
        QApplication::setActiveWindow(panel->panel());
        // The function returns a value, so the fatal ASSERT macros cannot be used here. The
        // failure is recorded with EXPECT, and the null return lets the caller stop with its own
        // ASSERT.
        EXPECT_TRUE(waitUntil([&] { return button && button->isEnabled(); }, 3000));
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        QFileDialog* sheet = testing_support::waitForFilePanel();
        // Makes sure that the dialog found is the panel of this list's exporter, not some other
        // file dialog left open.
        EXPECT_TRUE(sheet && list()->exportHtml() && list()->exportHtml()->panel() == sheet);
        return sheet;
    }

    // Types the name in the sheet and presses its Save button; answers the finished export.
    QVSVExportJob::Result save(QFileDialog* sheet, const QString& folder, const QString& name)
    {
        // The spy has to exist before Save is pressed, or an export that ends quickly would send
        // its signal unseen.
        QSignalSpy ended(list()->exportHtml(), &QVSVExportHtml::exportDidEnd);
        EXPECT_TRUE(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)) << "a save panel";
        testing_support::chooseInFilePanel(sheet, folder + "/" + name);
        EXPECT_TRUE(waitUntil([&] { return ended.count() == 1; }));
        // After a timeout the spy is empty and there is no first signal to read. A default result
        // is returned instead, with the failed wait already recorded.
        return ended.isEmpty() ? QVSVExportJob::Result{} : ended.front().front().value<QVSVExportJob::Result>();
    }

    // Reads the items from the list's controller, in list order. Group header rows are not among
    // them, so the count can be compared with the rows of a report.
    QStringList shownNames() const
    {
        QStringList names;
        for (const QVSVFoundItemPtr& item : list()->foundItemsCntrl()->items())
            names.append(item->name());
        return names;
    }

    std::unique_ptr<QVSVPreferences> prefs;
    // Not owned: it belongs to the error delegate and must not be used once TearDown has set
    // another presenter.
    AnsweringAlerts* presenter = nullptr;
    QString root;
    QString reports;
    std::unique_ptr<QVSVResultPanel> panel;
};

// A file that cannot be opened and an empty file both give an empty array. A caller that must tell
// them apart has to check separately.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same tree as a volume of its own, a stick named STICK mounted at the tree's folder, searched
// through its row of the location list: the items' stored paths are "/Volumes/STICK/...".
class ExportThroughAVolumeRow : public ExportTest {
protected:
    QVariantList locationsToSearch() override
    {
        // The text follows the layout of Linux's mountinfo: one line for the root file system and
        // one that makes the tree's folder a mount point of a second device. The map labels that
        // device STICK, so root + "/two/plain.txt" corresponds to /Volumes/STICK/two/plain.txt. No
        // real mount takes place.
        pl::setMountInfoForTesting(QByteArray("1 0 250:1 / / rw - ext4 /dev/sorvane-test-root rw\n"
                                              "2 1 250:2 / ")
                                       + pl::encodeNativePath(root) + " rw - ext4 /dev/sorvane-test-stick rw\n",
                                   {{QStringLiteral("/dev/sorvane-test-stick"), QStringLiteral("STICK")}},
                                   QStringLiteral("Startup"));
        return {QVariantMap{{location_keys::path, QStringLiteral("/Volumes/STICK")},
                            {location_keys::name, QStringLiteral("STICK")},
                            {location_keys::isDisk, true},
                            {location_keys::excluded, QVariantList()}}};
    }
    void TearDown() override
    {
        // The base goes first so that the panel is destroyed while the made-up mounts still stand.
        // The table is replaced afterwards, so later tests do not see the stick.
        ExportTest::TearDown();
        pl::setMountInfoForTesting({});
    }
};

}  // namespace

// Takes the written page apart with regular expressions and compares it with the list: titles
// against the current columns, rows against the shown items, then the row colours.
TEST_F(ExportTest, TheHtmlReportHoldsTheShownItemsCellByCellEscaped)
{
    QFileDialog* sheet = clickExport();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal) << "a sheet on the result window";
    EXPECT_FALSE(list()->exportHtml()->checkBtn()->isVisible()) << "the tab box belongs to the text format";
    // No format is chosen and the name has no ending, so this also checks that the sheet starts
    // with HTML and adds .html.
    const QVSVExportJob::Result result = save(sheet, reports, QStringLiteral("report"));
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    const QByteArray html = readAll(reports + "/report.html");
    ASSERT_FALSE(html.isEmpty());
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"));
    EXPECT_TRUE(html.contains("<title>report</title>"));
    EXPECT_TRUE(html.endsWith("</table>\n<p></p>\n</div>\n</body>\n\n</html>")) << "no final line feed";
    // Decoding replaces each invalid sequence with U+FFFD, which encodes to other bytes. The round
    // trip therefore gives the same bytes only if the input was valid UTF-8.
    EXPECT_TRUE(QString::fromUtf8(html).toUtf8() == html) << "the document is valid UTF-8";

    // Header cells: the shown columns with a title, in order (the mark columns have none).
    const QString text = QString::fromUtf8(html);
    QStringList headers;
    for (const auto& match : QRegularExpression("<td align=\"center\" bgcolor=\"#666666\"><font color=\"white\">(.*?)</font></td>").globalMatch(text))
        headers.append(match.captured(1));
    QStringList expected;
    for (const QVariant& column : list()->foundItemsCntrl()->currentColumns()) {
        // A column the table does not know, or one without a header key, adds no title. Expected
        // titles are escaped because the captured ones come straight from the markup.
        const auto known = QVSVListColumns::column(column.toMap().value("identifier").toString());
        if (known && !known->headerKey.isEmpty())
            expected.append(pl::localizedString(known->headerKey).toHtmlEscaped());
    }
    EXPECT_EQ(headers, expected);
    const int nameColumn = int(expected.indexOf(pl::localizedString("Name")));
    ASSERT_GE(nameColumn, 0);

    // Rows: one per shown item, in list order, grey first and then alternating.
    QStringList rowNames;
    QStringList colours;
    // Matches only rows in which each line begins with a bgcolor cell. The header's cells begin
    // with an align attribute, so that row is passed over.
    for (const auto& row : QRegularExpression("<tr>\n((?:<td bgcolor.*?\n)+)</tr>").globalMatch(text)) {
        QStringList cells;
        for (const auto& cell : QRegularExpression("<td bgcolor=\"(#[0-9a-f]+)\"><font face=\"serif\">(.*?)</font></td>").globalMatch(row.captured(1))) {
            cells.append(cell.captured(2));
            // The colour is taken from the first cell only, which gives one entry per row for the
            // alternation check at the end.
            if (cells.size() == 1)
                colours.append(cell.captured(1));
        }
        // An item without a value for a column must still write a cell. Otherwise the later cells
        // would shift and nameColumn would pick the wrong one.
        ASSERT_EQ(cells.size(), expected.size());
        rowNames.append(cells.at(nameColumn));
    }
    QStringList shown;
    // The order matters: displayPath() first turns odd bytes and control characters into visible
    // text, and the result is then escaped for HTML.
    for (const QString& name : shownNames())
        shown.append(pl::displayPath(name).toHtmlEscaped());
    EXPECT_EQ(rowNames, shown);
    EXPECT_TRUE(rowNames.contains("a&lt;b&gt;&amp;c.txt"));
    EXPECT_TRUE(rowNames.contains(QStringLiteral("caf\\xE9.txt"))) << "a name that is not UTF-8 shows its byte";
    // Counts rows across the whole table, so row 0 is grey, row 1 white and row 2 grey again,
    // whichever duplicate group they belong to.
    for (int i = 0; i < colours.size(); ++i)
        EXPECT_EQ(colours.at(i), i % 2 == 0 ? "#cccccc" : "#ffffff") << i;
}

TEST_F(ExportTest, TheTextReportSeparatesByTabOrSpaceAndKeepsNamesBytes)
{
    struct Case {
        bool tab;
        QByteArray separator;
    };
    // Both separators run in one window, so the second pass also shows that a sheet can be opened
    // again after a finished export.
    for (const Case& c : {Case{true, "\t"}, Case{false, " "}}) {
        SCOPED_TRACE(c.tab ? "tab" : "space");
        QFileDialog* sheet = clickExport();
        ASSERT_TRUE(sheet);
        QVSVExportHtml* exporter = list()->exportHtml();
        ASSERT_TRUE(testing_support::chooseInPopup(exporter->popup(), pl::localizedString("Text (txt)")));
        EXPECT_EQ(exporter->popup()->currentData().toInt(), int(QVSVExportHtml::kTextTag));
        ASSERT_TRUE(exporter->checkBtn()->isVisible());
        // The box is clicked only when its state differs, because a click toggles it and the
        // starting state is not assumed. The point 6 pixels from the left lands on the box itself
        // rather than on empty space beside the label.
        if (exporter->checkBtn()->isChecked() != c.tab)
            QTest::mouseClick(exporter->checkBtn(), Qt::LeftButton, {}, QPoint(6, exporter->checkBtn()->height() / 2));
        const QString name = c.tab ? QStringLiteral("tabbed") : QStringLiteral("spaced");
        const QVSVExportJob::Result result = save(sheet, reports, name);
        ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
        const QByteArray report = readAll(reports + "/" + name + ".txt");
        QList<QByteArray> lines = report.split('\n');
        // Splitting text that ends in a line feed leaves an empty last piece: "a\nb\n" gives "a",
        // "b" and "". Taking it off checks the ending and leaves only real lines.
        ASSERT_EQ(lines.takeLast(), QByteArray()) << "every line ends with a line feed";
        EXPECT_EQ(lines.takeFirst(), name.toUtf8()) << "the title line";
        const QByteArray header = lines.takeFirst();
        // A separator follows each cell, the last one included, so header and rows end with it.
        // The searches below can therefore ask for a name with a separator on both sides.
        EXPECT_TRUE(header.endsWith(c.separator));
        EXPECT_TRUE(header.contains(QByteArray(pl::localizedString("Name").toUtf8() + c.separator)));
        ASSERT_EQ(lines.size(), shownNames().size());
        for (const QByteArray& line : lines)
            EXPECT_TRUE(line.endsWith(c.separator)) << line.toStdString();
        // Here the text report differs from the HTML one: the byte 0xE9 is written as it is, not
        // as the visible form \xE9.
        EXPECT_TRUE(report.contains(QByteArray(c.separator + kLatin1Name + c.separator))) << "the name's own bytes";
        EXPECT_TRUE(report.contains(QByteArray(c.separator + kSpecialName.toUtf8() + c.separator))) << "no entities in text";
        // `cat report.txt` runs no escape: every control character of a name is written visibly.
        EXPECT_TRUE(report.contains(QByteArray(c.separator + "\\x1B[31mred\\x07\\x09bell\\x7F.txt" + c.separator)))
            << report.toStdString();
        // Tab is not in this list because it separates the cells in the first case. The tab inside
        // the name is covered above, where it must appear as \x09.
        for (const char control : {'\x1B', '\x07', '\x7F', '\r'})
            EXPECT_FALSE(report.contains(control)) << int(control);
    }
}

// The pop-up's type decides the format, and the name gets that type unless it already ends with it.
TEST_F(ExportTest, ThePopUpsTypeDecidesTheFormatWhateverDotsTheNameHas)
{
    struct Case {
        QString typed;
        bool html;
        QString written;
    };
    // Only the ending of the chosen format counts as already present. "x.txt" saved as HTML
    // becomes x.txt.html, and the ".12" of "Dupes 25.12" is kept as part of the name.
    const Case cases[] = {
        {"my.report", true, "my.report.html"}, {"Dupes 25.12", true, "Dupes 25.12.html"},
        {"x.html", true, "x.html"},            {"x.txt", true, "x.txt.html"},
        {"my.report", false, "my.report.txt"}, {"Dupes 25.12", false, "Dupes 25.12.txt"},
        {"x.html", false, "x.html.txt"},       {"x.txt", false, "x.txt"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.typed + (c.html ? " as HTML" : " as text")).toStdString());
        // Each case writes into a fresh folder, so the listing must hold exactly one file, and no
        // case can meet a report from an earlier one.
        const QString folder = reports + "/row" + QString::number(++row);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFileDialog* sheet = clickExport();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(testing_support::chooseInPopup(list()->exportHtml()->popup(),
                                                   pl::localizedString(c.html ? "HTML (html)" : "Text (txt)")));
        const QVSVExportJob::Result result = save(sheet, folder, c.typed);
        ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{c.written});
        const QByteArray report = readAll(folder + "/" + c.written);
        // completeBaseName() drops only the last suffix: "Dupes 25.12.html" gives the title "Dupes
        // 25.12", and "x.txt.html" gives "x.txt".
        const QString title = QFileInfo(c.written).completeBaseName();
        if (c.html) {
            EXPECT_TRUE(report.startsWith("<!DOCTYPE html")) << report.left(80).toStdString();
            EXPECT_TRUE(report.contains(QByteArray("<title>" + title.toUtf8() + "</title>")));
        } else {
            EXPECT_TRUE(report.startsWith(QByteArray(title.toUtf8() + "\n"))) << report.left(80).toStdString();
            EXPECT_FALSE(report.contains("<html>"));
        }
    }
}

// Exports three times: with the list's columns, with a choice made on the sheet, and with the
// list's columns again. The first and last reports must agree, which shows that the choice did not
// reach the list.
TEST_F(ExportTest, TheColumnsButtonChoosesTheColumnsOfThatReportOnly)
{
    const auto identifiers = [](const QVariantList& columns) {
        QStringList ids;
        for (const QVariant& column : columns)
            ids.append(column.toMap().value("identifier").toString());
        return ids;
    };
    // The titles of a text report's header line, tab-separated, as column identifiers.
    const auto headerIds = [](const QByteArray& header) {
        // Works backwards from each localized title to its column in the table. The empty title
        // after the closing tab is skipped, as are columns that have no header key.
        QStringList ids;
        for (const QByteArray& title : header.split('\t'))
            for (const QVSVListColumn& column : QVSVListColumns::table())
                if (!title.isEmpty() && !column.headerKey.isEmpty() && pl::localizedString(column.headerKey) == title)
                    ids.append(column.identifier);
        return ids;
    };
    // The columns of a text report exported with the list's own choice.
    const auto reportColumns = [&](const QString& name) {
        QFileDialog* sheet = clickExport();
        EXPECT_TRUE(sheet);
        if (!sheet)
            return QStringList();
        EXPECT_TRUE(testing_support::chooseInPopup(list()->exportHtml()->popup(), pl::localizedString("Text (txt)")));
        EXPECT_TRUE(save(sheet, reports, name).succeeded());
        const QList<QByteArray> lines = readAll(reports + "/" + name + ".txt").split('\n');
        return lines.size() < 2 ? QStringList{"no header"} : headerIds(lines.at(1));
    };
    // These three values are the state before any choice: the controller's columns, the model's
    // columns and the stored sessions. They are compared again at the end.
    const QStringList listColumns = identifiers(list()->foundItemsCntrl()->currentColumns());
    const QStringList shown = list()->model()->columnIdentifiers();
    const QVariant sessions = result_prefs::value(result_prefs::listViewSessions, {});
    // Size must be on and Path off at the start, because the chooser is worked by one click on
    // each: the same click takes Size out and brings Path in.
    ASSERT_TRUE(listColumns.contains("Size"));
    ASSERT_FALSE(listColumns.contains("Path"));
    QStringList titled;  // the list's columns that a report shows: those with a title
    for (const QString& id : listColumns)
        if (const auto known = QVSVListColumns::column(id); known && !known->headerKey.isEmpty())
            titled.append(id);
    ASSERT_EQ(reportColumns("before"), titled);

    // Columns on the save sheet: the chooser comes up above it with the list's columns and no mark boxes.
    QFileDialog* sheet = clickExport();
    ASSERT_TRUE(sheet);
    auto* columnsButton = sheet->findChild<QPushButton*>(QStringLiteral("columnsBtn"));
    ASSERT_TRUE(columnsButton && columnsButton->isVisible());
    QStringList tickedInChooser;
    QStringList markBoxesEnabled;
    bool chose = false;
    // The click on the columns button does not return until the chooser is closed, so the chooser
    // has to be worked from inside its event loop. This timer looks for it every 20 ms.
    QTimer chooser;
    chooser.setInterval(20);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Another modal window, such as the save sheet, may be the active one at first. Without a
        // button named doneButton the callback returns and tries again at the next tick.
        auto* done = modal ? modal->findChild<QPushButton*>(QStringLiteral("doneButton")) : nullptr;
        if (!done)
            return;
        // Stopped before any click, since the clicks below handle events and a further tick could
        // run this code a second time.
        chooser.stop();
        const auto box = [&](const QString& id) -> QAbstractButton* {
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->property("identifier").toString() == id)
                    return b;
            return nullptr;
        };
        // The ticks are recorded before Size and Path are clicked, so they show what the chooser
        // offered and not what the test made of it.
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
            if (!b->property("identifier").toString().isEmpty() && b->isChecked())
                tickedInChooser.append(b->property("identifier").toString());
        // Records only boxes that exist and are enabled, so a mark column may be either absent or
        // greyed out.
        for (const char* mark : {"Flag", "Check", "SorvaneLabel", "SystemLabel"})
            if (box(mark) && box(mark)->isEnabled())
                markBoxesEnabled.append(mark);
        for (const char* id : {"Size", "Path"})
            if (QAbstractButton* b = box(id))
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        // Set before Done is pressed, because that click closes the chooser and lets the outer
        // mouseClick return.
        chose = true;
        QTest::mouseClick(done, Qt::LeftButton);
    });
    chooser.start();
    QTest::mouseClick(columnsButton, Qt::LeftButton);
    // If the chooser never appeared the timer is still running. It is stopped here so that it
    // cannot act on a later dialog.
    chooser.stop();
    ASSERT_TRUE(chose) << "the chooser came up";
    EXPECT_TRUE(tickedInChooser.contains("Size"));
    EXPECT_FALSE(tickedInChooser.contains("Path"));
    EXPECT_TRUE(markBoxesEnabled.isEmpty()) << markBoxesEnabled.join(",").toStdString();
    ASSERT_TRUE(sheet->isVisible()) << "the save sheet waits for its name";
    ASSERT_TRUE(testing_support::chooseInPopup(list()->exportHtml()->popup(), pl::localizedString("Text (txt)")));
    ASSERT_TRUE(save(sheet, reports, QStringLiteral("chosen")).succeeded());
    // The mark columns were offered unticked: the report leaves them out with the Size column.
    QStringList expected = titled;
    // Removing an identifier that is not in the list changes nothing, so it does not matter which
    // mark columns the list had.
    for (const char* left : {"Size", "Flag", "Check", "SorvaneLabel", "SystemLabel"})
        expected.removeAll(left);
    expected.append("Path");
    const QList<QByteArray> lines = readAll(reports + "/chosen.txt").split('\n');
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(headerIds(lines.at(1)), expected);
    // Each row ends with the item's path.
    for (int i = 2; i < lines.size() - 1; ++i) {
        // Each row closes with a tab, so the last piece is empty and the path stands one before
        // it: "a\t/p\t" splits into "a", "/p" and "", with the path at index 1.
        const QList<QByteArray> cells = lines.at(i).split('\t');
        ASSERT_GE(cells.size(), 2);
        EXPECT_TRUE(cells.at(cells.size() - 2).startsWith(root.toUtf8())) << lines.at(i).toStdString();
    }

    // The list keeps its own columns, the stored sessions too, and the next report is the list's again.
    EXPECT_EQ(identifiers(list()->foundItemsCntrl()->currentColumns()), listColumns);
    EXPECT_EQ(list()->model()->columnIdentifiers(), shown);
    EXPECT_EQ(result_prefs::value(result_prefs::listViewSessions, {}), sessions);
    EXPECT_EQ(reportColumns("after"), titled);
}

// The second export is the real check after Cancel: the toolbar button must be usable again and
// the sheet must come up anew.
TEST_F(ExportTest, CancelWritesNothingAndTheNextExportStillWorks)
{
    QFileDialog* sheet = clickExport();
    ASSERT_TRUE(sheet);
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(QDir(reports).entryList(QDir::Files).isEmpty());
    sheet = clickExport();
    ASSERT_TRUE(sheet);
    // The report is written on the job's worker, never on the window's thread.
    std::atomic<int> openedOnMain{-1};
    // The hook may run on another thread, hence the atomic. It filters by the file's ending so
    // that other files opened through the checked writer do not change the answer.
    pl::checked_write_faults::setOpenHook([&](const QString& path) {
        if (path.endsWith(QStringLiteral("/after.html")))
            openedOnMain = pl::isMainThread() ? 1 : 0;
    });
    EXPECT_TRUE(save(sheet, reports, QStringLiteral("after")).succeeded());
    // The hook refers to a local variable, so it must be removed before the test returns.
    pl::checked_write_faults::clear();
    EXPECT_EQ(openedOnMain.load(), 0) << "-1: never opened through the checked writer, 1: on the window's thread";
    EXPECT_EQ(QDir(reports).entryList(QDir::Files), QStringList{"after.html"});
}

TEST_F(ExportTest, AFullDiskIsReportedAndLeavesNoShortReport)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString full = testing_support::makeScratchFolder(QStringLiteral("full"));
    const QByteArray mountPoint = pl::encodeNativePath(full);
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16k"), 0);
    // Unmounts on every way out of the test, including the early return of a failed ASSERT. The
    // filler's descriptor is closed long before, since an open file would keep the mount busy.
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount(at.constData()); }
    } unmount{mountPoint};
    // Fill it to the last byte.
    const int fd = ::open(QByteArray(mountPoint + "/filler").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray block(512, 'f');
    // Whole blocks go first for speed. A short write still counts as progress, and the loop ends
    // when nothing more is accepted; single bytes then use up what is left.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
    // Creating the probe may still work on a full disk. What counts is that its 100 bytes do not
    // all fit, which writeNative() reports as false.
    ASSERT_FALSE(writeNative(mountPoint + "/probe", QByteArray(100, 'p'))) << "the disk is full";
    QFileDialog* sheet = clickExport();
    ASSERT_TRUE(sheet);
    const QVSVExportJob::Result result = save(sheet, full, QStringLiteral("report"));
    EXPECT_FALSE(result.succeeded()) << result.location.toStdString() << " " << QFileInfo(full + "/report.html").size();
    // A failed export must leave nothing under the report's name, as a cut-off page could be taken
    // for a whole one.
    EXPECT_FALSE(QFile::exists(full + "/report.html")) << "no truncated report";
    EXPECT_TRUE(presenter->titles.join(' ').contains("report.html")) << presenter->titles.join('|').toStdString();
}

// Reports on a volume that keeps no modes, owners, times or attributes (a FAT stick, many shares): one is
// written over again, and one in a folder where no file may be made is refused for the folder's
// permission, the report already there left whole.
TEST_F(ExportTest, OnAVolumeThatKeepsNoModesAReportIsWrittenOverAgainAndAShutFolderIsNamed)
{
    // The volume is told to refuse changes of mode, owner, times and extended attributes, and the
    // making of files inside the folder Shut.
    RefusingVolume volume(QStringLiteral("chmod,chown,utimens,xattr,createin=Shut"));
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();
    // The first pass creates the report and the second replaces it. Both must succeed although the
    // volume refuses to set attributes.
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        QFileDialog* sheet = clickExport();
        ASSERT_TRUE(sheet);
        const QVSVExportJob::Result result = save(sheet, volume.path(), QStringLiteral("report"));
        EXPECT_TRUE(result.succeeded()) << result.error.toStdString();
        EXPECT_TRUE(readAll(volume.filePath(QStringLiteral("report.html"))).endsWith("</html>"));
    }
    EXPECT_EQ(presenter->titles.filter(QStringLiteral("could not be written")), QStringList());
    // Hidden files are listed too, so a temporary file left behind by either pass would show up
    // here.
    EXPECT_EQ(QDir(volume.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.html")});

    // The folder and its older report are made through the backing path, because the mounted
    // volume refuses new files in Shut.
    ASSERT_TRUE(QDir().mkpath(volume.backingPath(QStringLiteral("Shut"))));
    ASSERT_TRUE(writeNative(pl::encodeNativePath(volume.backingPath(QStringLiteral("Shut/report.html"))), "older"));
    const QString shut = volume.filePath(QStringLiteral("Shut"));
    QFileDialog* sheet = clickExport();
    ASSERT_TRUE(sheet);
    const QVSVExportJob::Result result = save(sheet, shut, QStringLiteral("report"));
    EXPECT_FALSE(result.succeeded());
    // The reason must name the folder, not the report, as the folder is what refuses the new file.
    EXPECT_EQ(result.error,
              QStringLiteral("you have no permission to create files in the folder “%1”").arg(pl::displayPath(shut)));
    // Together with the listing below, this shows that a refused export neither empties the older
    // report nor leaves a second file beside it.
    EXPECT_EQ(readAll(shut + QStringLiteral("/report.html")), QByteArray("older"));
    EXPECT_EQ(QDir(shut).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.html")});
    EXPECT_TRUE(presenter->titles.join(' ').contains("report.html")) << presenter->titles.join('|').toStdString();
}

// ---- the writer itself ----

TEST(ExportWriter, AStoppedReportIsStillACompleteDocumentAndSongHeadersAreGatheredOnce)
{
    QVSVExportJob::Options options;
    options.location = QStringLiteral("/nowhere/list.html");
    // Each entry is an identifier and a title. Check has an empty title and must be left out, and
    // Bit_Rate is there to make the writer ask for the song headers.
    options.columns = {{"Name", "Name"}, {"Check", ""}, {"Bit_Rate", "Bit rate"}};
    options.items = QVSVFoundItemList(5);  // no items: every cell has its filler
    int gathered = 0;
    options.songHeadersInfo = [&] { ++gathered; };
    QByteArray out;
    int rows = 0;
    // The progress function stores the number of rows done, and the stop function answers true at
    // 2. Of the five items only two are written, yet the call returns true: a stop is not a
    // failure, and the closing tags still follow.
    const bool written = QVSVExportJob::writeReport(
        options, [&](const QByteArray& piece) { out += piece; return true; }, [&] { return rows == 2; },
        [&](int done) { rows = done; }, {});
    EXPECT_TRUE(written);
    EXPECT_EQ(gathered, 1);
    // One header row and two item rows make three. Running on to the end would give six.
    EXPECT_EQ(out.count("<tr>\n"), 3) << "the header and the two rows before Stop";
    EXPECT_EQ(out.count("#666666"), 2) << "the untitled column is left out";
    EXPECT_TRUE(out.endsWith("</html>"));

    // A sink that refuses a piece ends the report as failed.
    int pieces = 0;
    // The sink takes two pieces and refuses the third. Unlike a stop, this must make the writer
    // return false. The other functions are left empty, which the writer has to accept.
    EXPECT_FALSE(QVSVExportJob::writeReport(options, [&](const QByteArray&) { return ++pieces < 3; }, {}, {}, {}));
}

// What a person sees and writes of an item found through a volume row is the path a shell or a file
// manager opens: the Path column chosen in View > Choose Columns..., its tool tip, the Path cells of the
// HTML and the text reports, and the alert of an item gone since; never the stored "/Volumes/STICK/..."
// form, which names nothing here.
TEST_F(ExportThroughAVolumeRow, ThePathColumnAndBothReportsGiveThePathAShellOpens)
{
    // Checks the made-up mount table first. If the tree were not seen as the stick, the later
    // checks for "/Volumes/" would pass without proving anything.
    ASSERT_EQ(pl::volumesPathFromNativePath(root + "/two/plain.txt"), QStringLiteral("/Volumes/STICK/two/plain.txt"));
    ASSERT_GT(list()->model()->rowCount(), 0);
    // Posts the notification for choosing columns instead of opening the menu. The list must
    // answer by showing its chooser.
    pl::NotificationCenter::defaultCenter().post("columnsMenuItemChosen", pl::bundleIdentifier());
    QVSVColumnsPanel* chooser = list()->columnsPanel();
    ASSERT_TRUE(chooser && chooser->panel()->isVisible());
    QTest::mouseClick(chooser->cell("Path"), Qt::LeftButton, {}, QPoint(6, chooser->cell("Path")->height() / 2));
    QTest::mouseClick(chooser->panel()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    QVSVFoundItemsModel* model = list()->model();
    const int pathColumn = model->columnOf("Path");
    ASSERT_GE(pathColumn, 0);
    QStringList natives;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QVSVFoundItemPtr item = model->itemAtRow(row);
        if (!item)
            continue;  // a group's row
        // Here the stored reference already gives the native path under root, which serves as the
        // expected value for the cells, the reports and the alert.
        const QString native = item->storedRef().path();
        ASSERT_TRUE(native.startsWith(root + "/")) << native.toStdString();
        natives.append(native);
        const QModelIndex cell = model->index(row, pathColumn);
        EXPECT_EQ(cell.data().toString(), pl::displayPath(native));
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), pl::displayPath(native));
    }
    // Every shown item must have been met once. This guards against a loop that passed because it
    // skipped rows.
    ASSERT_EQ(natives.size(), shownNames().size());

    for (const bool html : {true, false}) {
        SCOPED_TRACE(html ? "HTML" : "text");
        QFileDialog* sheet = clickExport();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(testing_support::chooseInPopup(list()->exportHtml()->popup(),
                                                   pl::localizedString(html ? "HTML (html)" : "Text (txt)")));
        const QString name = html ? QStringLiteral("stick") : QStringLiteral("stick text");
        ASSERT_TRUE(save(sheet, reports, name).succeeded());
        const QByteArray report = readAll(reports + "/" + name + (html ? ".html" : ".txt"));
        ASSERT_FALSE(report.isEmpty());
        EXPECT_FALSE(report.contains("/Volumes/")) << report.toStdString();
        for (const QString& native : natives) {
            // Bytes that are not UTF-8 and control characters are written as the report writes them in names.
            if (!pl::encodeNativePath(native).isValidUtf8() || native.contains(QRegularExpression("[\\x00-\\x1F\\x7F]")))
                continue;
            // The HTML report holds escaped text, so a path such as root + "/one/a<b>&c.txt" has
            // to be escaped in the same way before the search.
            const QByteArray cell = html ? native.toHtmlEscaped().toUtf8() : native.toUtf8();
            EXPECT_TRUE(report.contains(cell)) << native.toStdString();
        }
    }

    // An item deleted since is said gone under that path too.
    const QString gone = root + "/two/plain.txt";
    // The position is not used further; it only confirms that the file about to be deleted was
    // among the listed items.
    const int row = int(natives.indexOf(gone));
    ASSERT_GE(row, 0);
    QVSVFoundItemPtr item;
    // The item is held by its own pointer before the file goes, so asking for its path does not
    // depend on the row staying in the list.
    for (int r = 0; r < model->rowCount() && !item; ++r)
        if (const QVSVFoundItemPtr at = model->itemAtRow(r); at && at->storedRef().path() == gone)
            item = at;
    ASSERT_TRUE(item);
    ASSERT_TRUE(QFile::remove(gone));
    // Builds the expected alert from the localized template by putting the native path in place of
    // %@. The stored /Volumes form would not match.
    const QString said = pl::localizedString(QStringLiteral("No_item_at_path_sing"), QStringLiteral("Errors"))
                             .replace(QStringLiteral("%@"), gone);
    // The alert comes some time after the call, so one check right after it would be too early.
    // Each poll asks for the path again and ignores the answer; only the presenter's titles
    // decide.
    EXPECT_TRUE(waitUntil([&] {
        item->path();  // the window asks, a worker looks
        return presenter->titles.contains(said);
    }, 10000)) << presenter->titles.join("; ").toStdString();
}
