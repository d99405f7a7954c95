// Which copy of each duplicate group stays: on a usual tree of documents, pictures and songs with copies
// in backup folders and a link to one of them, "All but one" leaves out the copy a person would keep,
// the list marks it, and Preferences can bring back the order of the paths.
#include "actions/ui/QVSVMovePanel.h"
#include "actions/ui/QVSVResultListActions.h"
#include "app/ui/QVSVPreferencesPanel.h"
#include "tests/common/folder_panels.h"
#include "ui_MoveOptions.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "platform/strings.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/results/results_support.h"
#include "tests/results/settle_result_panel.h"
#include "ui_Preferences.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// Silent MPEG-1 layer III frames at 44.1 kHz of one bit rate (128 or 192 kbit/s).
QByteArray mp3Frames(int kbits, int frames)
{
    const int length = 144 * kbits * 1000 / 44100;
    QByteArray bytes;
    for (int i = 0; i < frames; ++i) {
        QByteArray frame(length, '\0');
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(kbits == 192 ? 0xB0 : 0x90);
        frame[3] = char(0x64);
        bytes.append(frame);
    }
    return bytes;
}

QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The file's modification time set this many days back.
void ageFile(const QString& path, int days)
{
    const time_t when = ::time(nullptr) - time_t(days) * 86400;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

const QByteArray kNotes = "notes\n" + QByteArray(2000, 'n');

struct Search {
    const char* name;
    QVariantMap criteria;
    std::map<QString, QByteArray> files;
    std::map<QString, int> ages;  // days
    std::map<QString, QString> links;  // link -> what it holds
    // The member each group keeps, best copy first and in the order of the paths.
    QStringList keptBest;
    QStringList keptByPath;
};

class KeptCopy : public ::testing::Test {
protected:
    app_ui_testing::ScopedAppPrefs prefs;
    app_ui_testing::ScopedAlerts alerts;
    std::unique_ptr<QVSVResultPanel> panel;
    QString root;

    void open(const Search& search)
    {
        panel.reset();
        root = makeTree(search.files);
        for (const auto& [relative, days] : search.ages)
            ASSERT_NO_FATAL_FAILURE(ageFile(root + '/' + relative, days));
        for (const auto& [link, target] : search.links) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(root + '/' + link).path()));
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + '/' + link).constData()), 0);
        }
        QObject window;
        testing_support::QuietSearchDelegate progress;
        SearchIntoModel run = runSearch(search.criteria, {testing_support::folderLocation(root)}, progress, window);
        panel = std::make_unique<QVSVResultPanel>();
        panel->showResult(run.info, std::move(run.engine));
        ASSERT_TRUE(waitUntil([&] { return list()->jobDidTerminate() && list()->model()->rowCount() > 0; }));
        panel->setShowWindowTerminated(true);
        panel->panel()->resize(1000, 640);
        panel->panel()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
        settleResultPanel(*panel);
    }
    QVSVResultList* list() const { return panel->resultList(); }
    QVSVBasketCntrl& column() const { return *static_cast<QVSVBasketCntrl*>(panel->basketCntrl()); }
    // A click on the basket's row in the column, then the list of what it shows.
    QStringList rowsOfBasket(const QString& start)
    {
        int index = -1;
        for (int i = 0; i < column().basketsCount() && index < 0; ++i)
            if (column().basketTitleAtIndex(i).startsWith(start))
                index = i;
        EXPECT_GE(index, 0) << start.toStdString();
        QListWidget* baskets = column().basketList();
        const QRect row = baskets->visualItemRect(baskets->item(index));
        QTest::mouseClick(baskets->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_TRUE(waitUntil([&] { return column().currSelected() == index; }));
        settleResultPanel(*panel);
        QStringList shown;
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            shown << list()->model()->itemAtRow(r)->storedRef().path().mid(root.size() + 1);
        shown.sort();
        return shown;
    }
    // The members of groups that the list underlines with the "Kept" tip.
    QStringList markedKept()
    {
        rowsOfBasket(QStringLiteral("All Items"));
        const int nameColumn = list()->model()->columnOf(QStringLiteral("Name"));
        EXPECT_GE(nameColumn, 0);
        QStringList kept;
        for (int r = 0; r < list()->model()->rowCount(); ++r) {
            const QModelIndex cell = list()->model()->index(r, nameColumn);
            const bool bold = cell.data(Qt::FontRole).value<QFont>().underline();
            const bool tip = cell.data(Qt::ToolTipRole).toString().startsWith(pl::localizedString(QStringLiteral("Kept_Copy_Tip")));
            EXPECT_EQ(bold, tip) << r;
            if (bold)
                kept << list()->model()->itemAtRow(r)->storedRef().path().mid(root.size() + 1);
        }
        kept.sort();
        return kept;
    }
    // Every grouped member but the kept ones.
    static QStringList allBut(const Search& search, const QStringList& kept)
    {
        QStringList rest;
        for (const auto& [relative, bytes] : search.files)
            if (!kept.contains(relative))
                rest << relative;
        for (const auto& [link, target] : search.links)
            if (!kept.contains(link))
                rest << link;
        for (const QString& k : kept)
            rest.removeAll(k);
        rest.sort();
        return rest;
    }
    void choosePathOrderInPreferences(bool pathOrder)
    {
        QVSVPreferencesPanel preferences;
        preferences.showPanelAndShowPane(QStringLiteral("safety"));
        QComboBox* popup = preferences.outlets().keepOrderPopup;
        EXPECT_EQ(popup->currentData().toInt(), pathOrder ? 0 : 1) << "the order in force is shown";
        popup->setCurrentIndex(popup->findData(pathOrder ? QStringLiteral("1") : QStringLiteral("0")));
        QTest::mouseClick(preferences.outlets().doneBtn, Qt::LeftButton);
        EXPECT_FALSE(preferences.window()->isVisible());
        waitUntil([] { return false; }, 100);
        settleResultPanel(*panel);
    }
};

}  // namespace

TEST_F(KeptCopy, AllButOneLeavesOutTheCopyAPersonWouldKeepMarksItAndPathOrderComesBackFromPreferences)
{
    const QByteArray report = "Quarterly report\n" + QByteArray(3000, 'r');
    const QByteArray notes = "notes\n" + QByteArray(2000, 'n');
    const QVariantMap byName{{"isName", true}, {"nameStruct", QVariantMap{{"isSame", true}}}};
    const Search searches[] = {
        {"documents, a backup and a link, by content",
         duplicateCriteria(),
         {{"Archive/Reports/Q3-report.txt", report},
          {"Documents/Reports/Q3-report.txt", report},
          {"Backup/Q3-report.txt", report},
          {"Desk/notes.md", notes},
          {"Documents/notes.md", notes}},
         // The original is the oldest; the link's target is the newer copy of the notes.
         {{"Documents/Reports/Q3-report.txt", 30}, {"Desk/notes.md", 40}},
         // Two links to the notes, found as copies of each other.
         {{"Misc/notes-link.md", "../Documents/notes.md"}, {"Desk/notes-link.md", "../Documents/notes.md"}},
         {"Desk/notes-link.md", "Documents/Reports/Q3-report.txt", "Documents/notes.md"},
         {"Archive/Reports/Q3-report.txt", "Desk/notes-link.md", "Desk/notes.md"}},
        {"pictures of two sizes and songs of two bit rates, by name",
         byName,
         {{"Photos/Shared/beach.png", pngOfSize(400, 300)},
          {"Photos/Trip/beach.png", pngOfSize(800, 600)},
          {"Music/Album/noon.mp3", mp3Frames(128, 60)},
          {"Music/Player/noon.mp3", mp3Frames(192, 50)}},
         // The smaller and lower ones are the older: the size and the bit rate come before the date.
         {{"Photos/Shared/beach.png", 20}, {"Music/Album/noon.mp3", 20}},
         {},
         {"Music/Player/noon.mp3", "Photos/Trip/beach.png"},
         {"Music/Album/noon.mp3", "Photos/Shared/beach.png"}},
    };
    for (const Search& search : searches) {
        SCOPED_TRACE(search.name);
        prefs.prefs().setObject(0, QVSVPreferencesPanel::kKeepOrderKey);
        ASSERT_NO_FATAL_FAILURE(open(search));

        EXPECT_EQ(markedKept().join(", ").toStdString(), search.keptBest.join(", ").toStdString());
        EXPECT_EQ(rowsOfBasket(QStringLiteral("All but one")).join(", ").toStdString(),
                  allBut(search, search.keptBest).join(", ").toStdString());

        ASSERT_NO_FATAL_FAILURE(choosePathOrderInPreferences(true));
        EXPECT_EQ(rowsOfBasket(QStringLiteral("All but one")).join(", ").toStdString(),
                  allBut(search, search.keptByPath).join(", ").toStdString());
        EXPECT_EQ(markedKept().join(", ").toStdString(), search.keptByPath.join(", ").toStdString());

        ASSERT_NO_FATAL_FAILURE(choosePathOrderInPreferences(false));
        EXPECT_EQ(markedKept().join(", ").toStdString(), search.keptBest.join(", ").toStdString());
        panel.reset();
    }
}

// The sheet of a Trash or a Move whose items hold what a link found in the search leads to says, before
// Continue, that the link will lead nowhere; with the best copy kept, "All but one" leaves the target out.
TEST_F(KeptCopy, TheSheetSaysWhenALinkFoundInTheSearchWouldLeadNowhere)
{
    const Search notes{"notes and two links", duplicateCriteria(),
                       {{"Desk/notes.md", kNotes}, {"Documents/notes.md", kNotes}},
                       {},
                       {{"Misc/notes-link.md", "../Documents/notes.md"}, {"Desk/notes-link.md", "../Documents/notes.md"}},
                       {},
                       {}};
    const struct {
        int keepOrder;
        bool isTrash;
        bool said;
    } cases[] = {{1, true, true}, {1, false, true}, {0, true, false}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keepOrder ? "path order, " : "best copy, ") + (c.isTrash ? "Trash" : "Move"));
        prefs.prefs().setObject(c.keepOrder, QVSVPreferencesPanel::kKeepOrderKey);
        ASSERT_NO_FATAL_FAILURE(open(notes));
        EXPECT_EQ(rowsOfBasket(QStringLiteral("All but one")).contains(QStringLiteral("Documents/notes.md")), c.said);
        std::optional<testing_support::FolderPanelAnswer> destination;
        if (!c.isTrash) {
            destination.emplace(testing_support::makeScratchFolder(QStringLiteral("moved")));
            list()->moveActionCommand();
            ASSERT_TRUE(destination->answered());
        } else {
            list()->trashActionCommand();
        }
        QVSVMovePanel* sheet = list()->moveActions()->movePanel();
        ASSERT_TRUE(waitUntil([&] { return sheet->panel()->isVisible(); }, 10000));
        QLabel* note = sheet->ui()->linkTargetsNoteFld;
        EXPECT_EQ(note->isVisible(), c.said);
        if (c.said)
            EXPECT_EQ(note->text().toStdString(), pl::localizedString(QStringLiteral("Link_Targets_Go_Sing")).toStdString());
        QTest::mouseClick(sheet->ui()->closeBtn, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !sheet->panel()->isVisible(); }));
        panel.reset();
    }
}
