// The user's own label names, read once when the application starts, in every place that names a label.
#include "actions/ui/QVColorLabelPanel.h"
#include "app/ui/QVSorvaneApp.h"
#include "core/ui/state/FinderLabels.h"
#include "core/ui/ui_text/QVInterfaceUtilities.h"
#include "criteria_panes/ui/QVSVOtherCommonView.h"
#include "platform/fileaccess.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/plist.h"
#include "platform/prefdomain.h"
#include "platform/system.h"
#include "tests/app_ui/app_ui_support.h"
#include "tests/common/window_thread_looks.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <atomic>

namespace {

QString itemTextWithData(const QComboBox& popup, int data)
{
    const int index = popup.findData(data);
    return index < 0 ? QString() : popup.itemText(index);
}

TEST(LabelNames, TheNamesTheUserGaveAreShownByTheMenuThePaneAndThePanel)
{
    QFile::remove(pl::PreferenceDomain::filePath(pl::bundleIdentifier()));
    const QString labelsFile = QDir(pl::macHomeFolder()).filePath(kFinderLabelsFile);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(labelsFile).path()));
    ASSERT_TRUE(pl::writePlistFile(labelsFile, QVariantMap{{"Label_Name_6", "Urgent"}, {"Label_Name_1", "Archive"}}));
    ResetSystemLabelTable();
    app_ui_testing::ScopedAlerts alerts;
    auto app = std::make_unique<QVSorvaneApp>();
    {
        // The file lies in the user's home, which may be on a volume that does not answer: the start-up
        // reads it on a thread, and the names arrive from there.
        testing_support::WindowThreadLooks looks(QFileInfo(labelsFile).path());
        ASSERT_TRUE(app->finishLaunching());
        EXPECT_TRUE(QTest::qWaitFor([] { return UserLabelNameWithKey(12) == QStringLiteral("Urgent"); }, 10000));
        EXPECT_TRUE(looks.looks().isEmpty()) << "the window's thread read the labels file: "
                                             << looks.looks().join(QLatin1Char('\n')).toStdString();
    }
    // The names are read at start-up: a later change of the file is seen at the next start.
    QFile::remove(labelsFile);

    // The Miscellaneous pane's label pop-up: grey is the first label item, the one read first.
    QVSVOtherCommonView pane;
    const auto* labels = pane.findChild<QComboBox*>(QStringLiteral("labelPopup2"));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(itemTextWithData(*labels, 2), "Archive");
    EXPECT_EQ(itemTextWithData(*labels, 12), "Urgent");
    EXPECT_EQ(itemTextWithData(*labels, 4), "Green");

    // The label menu.
    QMenu menu;
    for (int i = 0; i < 9; ++i)
        menu.addAction(QStringLiteral("item %1").arg(i));
    QVInterfaceUtilities::sharedControl().setupLabelMenu(&menu);
    QStringList named;
    for (QAction* item : menu.actions())
        if (item->data().toInt() == 6 || item->data().toInt() == 1)
            named.append(item->text());
    EXPECT_EQ(named, (QStringList{"Urgent", "Archive"}));

    // The label panel, as the result window shows it: the chosen swatch names its label.
    QWidget window;
    QVColorLabelPanel panel;
    panel.showPanelWithDict({&window, QStringLiteral("Label the items"), 2, {}});
    ASSERT_NE(panel.panel(), nullptr);
    QToolButton* red = panel.labelView()->swatch(6);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->accessibleName(), "Urgent");
    QTest::mouseClick(red, Qt::LeftButton);
    const auto* field = panel.panel()->findChild<QLabel*>(QStringLiteral("labelFld"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "\"Urgent\"");
    // The label job names the label it writes as the panel does.
    EXPECT_EQ(QVColorLabelView::labelName(6), "Urgent");

    panel.panel()->close();
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetSystemLabelTable();
}

// A pane made while the names are still being read names its labels again when they arrive.
TEST(LabelNames, APaneMadeBeforeTheNamesArriveNamesItsLabelsWhenTheyCome)
{
    const QString labelsFile = QDir(pl::macHomeFolder()).filePath(kFinderLabelsFile);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(labelsFile).path()));
    ASSERT_TRUE(pl::writePlistFile(labelsFile, QVariantMap{{"Label_Name_6", "Urgent"}}));
    ResetSystemLabelTable();
    // The read waits, on its own thread, until the pane stands.
    std::atomic<bool> paneMade{false};
    const QByteArray watched = pl::encodeNativePath(labelsFile);
    pl::setFileAccessWatcher([&](pl::FileAccess, const QByteArray& path) {
        if (path == watched && QThread::currentThread() != QCoreApplication::instance()->thread())
            while (!paneMade.load())
                QThread::msleep(5);
    });
    auto pane = std::make_unique<QVSVOtherCommonView>();
    const auto* labels = pane->findChild<QComboBox*>(QStringLiteral("labelPopup2"));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(itemTextWithData(*labels, 12), "Red") << "the names are not there yet";
    paneMade = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return itemTextWithData(*labels, 12) == "Urgent"; }, 10000))
        << itemTextWithData(*labels, 12).toStdString();
    pl::setFileAccessWatcher({});
    pane.reset();
    QFile::remove(labelsFile);
    ResetSystemLabelTable();
}

}  // namespace
