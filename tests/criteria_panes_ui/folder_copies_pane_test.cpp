// The Miscellaneous pane's "Folders that are copies" row, set by a user's clicks: what it searches, what
// the summary says of it, and a criteria set that keeps it.
#include "pane_window.h"

#include "criteria_panes/CriteriaFileCheck.h"
#include "criteria_panes/CriteriaTable.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaSetFile.h"
#include "platform/paths.h"
#include "platform/plist.h"
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Writes the same two files with the same bytes on each call, one of them in a subfolder, so
// folders filled by it are copies of each other at both levels. A failed ASSERT returns from this
// helper alone; the calling test goes on.
void writePhotos(const QString& folder)
{
    ASSERT_TRUE(writeFile(folder + "/2019/beach.jpg", QByteArray(3000, 'b')));
    ASSERT_TRUE(writeFile(folder + "/cover.jpg", QByteArray(700, 'c')));
}

// The folders found, each group's paths below root sorted, the groups by first path.
std::vector<QStringList> foundFolders(const QVariantMap& criteria, const QString& root)
{
    std::map<uint32_t, QStringList> byGroup;
    testing_support::QuietSearchDelegate delegate;
    testing_support::runSearchToEnd(criteria, {testing_support::folderLocation(root)}, delegate,
                                    [&](const TreeToCheck& node) {
                                        // The node carries its path as native bytes, which are
                                        // decoded before the root is cut off, so a result reads
                                        // "copy" and not the full scratch path.
                                        byGroup[node.groupId].append(
                                            QDir(root).relativeFilePath(pl::decodeNativePath(node.info.ref.nativePath.toByteArray())));
                                    });
    std::vector<QStringList> groups;
    for (auto& [id, paths] : byGroup) {
        paths.sort();
        groups.push_back(paths);
    }
    // Group numbers and the order in which folders arrive are not part of what is tested, so
    // sorting makes the result comparable with a fixed list.
    std::sort(groups.begin(), groups.end());
    return groups;
}

void clickCheck(QAbstractButton* check)
{
    // Clicks near the left edge, on the box itself: a check box stretched by its layout may not
    // react to a click at its centre, beyond the label.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
}

TEST(FolderCopiesPane, TheRowClickedSearchesFoldersAndSaysSo)
{
    const QString root = makeScratchFolder("folder-copies-pane");
    writePhotos(root + "/photos");
    writePhotos(root + "/copy");
    writePhotos(root + "/renamed");
    // The bytes stay equal and one name differs, which is what separates the two choices of the
    // pop-up below.
    ASSERT_TRUE(QFile::rename(root + "/renamed/cover.jpg", root + "/renamed/front.jpg"));

    PaneWindow w;
    w.scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.scroll));
    // The row can lie below the visible part of the scroll area, so it is brought into view before
    // the click.
    w.scroll.ensureWidgetVisible(w.m().folderCopiesCheck);
    clickCheck(w.m().folderCopiesCheck);
    ASSERT_TRUE(w.m().folderCopiesCheck->isChecked());
    ASSERT_TRUE(w.m().folderCopiesPopup->isEnabled());
    const QString summary = w.hosting.summary()->summary().text;
    EXPECT_TRUE(summary.contains(QStringLiteral("Folders that are copies with the same names"))) << summary.toStdString();
    QVariantMap criteria = w.hosting.criteriaDictionary(true);
    ASSERT_TRUE(criteriaIsValid(criteria));
    // "renamed" is missing because its front.jpg has no counterpart of that name in the other two.
    EXPECT_EQ(foundFolders(criteria, root), (std::vector<QStringList>{{"copy", "photos"}}));

    // Whatever the names, chosen from the keyboard as a user does on the pop-up.
    w.m().folderCopiesPopup->setFocus();
    QTest::keyClick(w.m().folderCopiesPopup, Qt::Key_Down);
    EXPECT_EQ(w.m().folderCopiesPopup->currentData().toInt(), 2);
    EXPECT_TRUE(w.hosting.summary()->summary().text.contains(QStringLiteral("Folders that are copies whatever the names")));
    // The dictionary is a snapshot, so it has to be collected again after the pop-up changes.
    criteria = w.hosting.criteriaDictionary(true);
    EXPECT_EQ(foundFolders(criteria, root), (std::vector<QStringList>{{"copy", "photos", "renamed"}}));

    // Kept in a criteria set and put back in another window.
    const QString set = makeScratchFolder("sets") + "/folders.svcri";
    ASSERT_TRUE(pl::writePlistFile(set, QVariantMap{{kCriteriaSetCriteriaKey, criteria}}));
    const CriteriaSetFileContents read = readCriteriaSetFileForPanes(set);
    ASSERT_TRUE(read.criteria.has_value()) << read.error.toStdString();
    // A second window has controls of its own, so what it shows can come only from the file just
    // read.
    PaneWindow other;
    other.hosting.setControlsValueFromCriteria(*read.criteria);
    EXPECT_TRUE(other.m().folderCopiesCheck->isChecked());
    EXPECT_EQ(other.m().folderCopiesPopup->currentData().toInt(), 2);
    EXPECT_EQ(other.hosting.criteriaDictionary(true).value(criteria_keys::folderCopiesStruct),
              criteria.value(criteria_keys::folderCopiesStruct));
}

}  // namespace
