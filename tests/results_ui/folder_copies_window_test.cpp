// A search for folders that are copies shown in a real result window: each folder a row of its group, with
// its size and the items it holds, and the folders it could not compare whole said beside the count.
#include "results/ui/QVSVResultPanel.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVResultList.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/notify.h"
#include "tests/results/results_support.h"
#include "ui_ResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/common/test_support.h"

#include <QFile>
#include <QLabel>
#include <QSet>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace results_testing;

namespace {

QStringList column(QVSVResultPanel& panel, const QString& identifier)
{
    QVSVFoundItemsModel* model = panel.resultList()->model();
    const int section = model->columnOf(identifier);
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values.append(model->index(row, section).data().toString());
    return values;
}

TEST(FolderCopiesWindow, EachCopiedFolderIsARowWithItsItemsAndTheLeftOutAreSaid)
{
    QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<AnsweringAlerts>());
    const QString root = makeTree({{"photos/2019/beach.jpg", QByteArray(3000, 'b')}, {"photos/cover.jpg", QByteArray(700, 'c')},
                                   {"copy/2019/beach.jpg", QByteArray(3000, 'b')}, {"copy/cover.jpg", QByteArray(700, 'c')},
                                   {"linked/2019/beach.jpg", QByteArray(3000, 'b')}, {"linked/cover.jpg", QByteArray(700, 'c')}});
    ASSERT_EQ(::symlink("cover.jpg", QFile::encodeName(root + "/linked/link.jpg").constData()), 0);
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch({{"isFolderCopies", true}, {"folderCopiesStruct", QVariantMap{{"whichItem", 1}}}},
                                    {testing_support::folderLocation(root)}, progress, window);
    auto panel = std::make_unique<QVSVResultPanel>();
    QObject context;
    bool loaded = false;
    pl::NotificationCenter::defaultCenter().addObserver(&context, "loadFoundItemsDidTerminate",
                                                        QString::number(panel->windowId()),
                                                        [&](const pl::Notification&) { loaded = true; });
    panel->showResult(run.info, std::move(run.engine));
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    // linked holds a link, which is not compared: only its subfolder is a copy, of the others' subfolders,
    // which lie inside copies and are not listed. photos and copy are the one group.
    QStringList names = column(*panel, "Name");
    names.sort();
    EXPECT_EQ(names, (QStringList{"copy", "photos"}));
    EXPECT_EQ(column(*panel, "Kind"), (QStringList{"Folder of 3 items", "Folder of 3 items"}));
    const QStringList groups = column(*panel, "DuplicateGroup");
    EXPECT_EQ(QSet<QString>(groups.begin(), groups.end()).size(), 1);
    const QString info = panel->outlets().itemsInfoFld->text();
    EXPECT_TRUE(info.contains(QStringLiteral("1 folder not compared whole: it holds links"))) << info.toStdString();
    panel->setShowWindowTerminated(true);
    EXPECT_TRUE(waitUntil([&] { return panel->windowShouldClose(); }));
    QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
}

}  // namespace
