/*
 * Checks the updater window from its data upwards: what the item model gives for each column,
 * where a cell puts its icon, and how the window follows the selection, the button title and the
 * hiding of its progress area. The window works on a model that the test owns, so the model is
 * declared first and outlives it. Results are read straight after each call, without running an
 * event loop.
 */
#include "updater/check/UpdateFeed.h"
#include "updater/window/QVUCells.h"
#include "updater/window/QVUFoundItemsModel.h"
#include "updater/window/QVUpdateStrings.h"
#include "updater/window/QVUpdateWindow.h"

#include <QBuffer>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

QByteArray pngOfSize(int side)
{
    // A new QImage has undefined pixels, so it is filled before it is encoded.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(UpdateWindowList, TicksNamesAndIcons)
{
    QVUFoundItemsModel model;
    model.setLanguage(QStringLiteral("fr"));
    // The first item has a name by language, a size and an icon; the second lacks size and icon,
    // to show what the model gives for a missing entry.
    model.appendItem({{kQVUName, QVariantMap{{"en", "Sorvane"}, {"fr", "Sorvane FR"}}}, {kQVUVersion, "2.0"},
                      {kQVUFileSize, "3 MB"}, {kQVUIcon, pngOfSize(128)}, {kIsCheckedKey, true}});
    model.appendItem({{kQVUName, "Extras"}, {kQVUVersion, "1.1"}, {kIsCheckedKey, true}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, QVUFoundItemsModel::NameColumn).data().toString(), QStringLiteral("Sorvane FR"));
    EXPECT_EQ(model.index(0, QVUFoundItemsModel::FileSizeColumn).data().toString(), QStringLiteral("3 MB"));
    // The 128 pixel icon is handed out scaled to 32 by 32.
    EXPECT_EQ(model.index(0, QVUFoundItemsModel::NameColumn).data(Qt::DecorationRole).value<QImage>().size(), QSize(32, 32));
    EXPECT_TRUE(model.itemAt(0).contains(kIconKey));  // made once and kept
    EXPECT_FALSE(model.index(1, QVUFoundItemsModel::NameColumn).data(Qt::DecorationRole).isValid());

    const QModelIndex tick = model.index(0, QVUFoundItemsModel::CheckColumn);
    EXPECT_TRUE(model.flags(tick) & Qt::ItemIsUserCheckable);
    // A tick set through the model has to reach the item's own kIsCheckedKey value, in both
    // directions.
    model.setData(tick, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(model.itemAt(0).value(kIsCheckedKey).toBool());
    model.setData(tick, Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(model.itemAt(0).value(kIsCheckedKey).toBool());
    // The name cannot be edited through the model, which reports this by returning false.
    EXPECT_FALSE(model.setData(model.index(0, QVUFoundItemsModel::NameColumn), "x", Qt::EditRole));
    EXPECT_EQ(QVUFoundItemsModel::columnIdentifiers(),
              (QStringList{"check_column", "QVUName", "QVUVersion", "QVUFileSize"}));
}

TEST(UpdateWindowList, ImageFrameGeometry)
{
    // The icon sits 3 pixels from the left and is centred in height: 10 + 3 = 13 and 20 + (40 -
    // 32) / 2 = 24. In the 35 pixel cell the spare 3 pixels halve to 1.5, which is rounded up to
    // 2.
    EXPECT_EQ(QVImageAndTextCell::imageFrameForCellFrame(QRect(10, 20, 200, 40), QSize(32, 32)), QRect(13, 24, 32, 32));
    EXPECT_EQ(QVImageAndTextCell::imageFrameForCellFrame(QRect(0, 0, 200, 35), QSize(32, 32)), QRect(3, 2, 32, 32));
    EXPECT_TRUE(QVImageAndTextCell::imageFrameForCellFrame(QRect(0, 0, 200, 35), QSize()).isEmpty());
}

TEST(UpdateWindow, ReleaseNotesFollowTheSelection)
{
    QVUFoundItemsModel model;
    // These notes come as bytes, and their brackets and ampersand must show literally; the next
    // item's string has its tags rendered.
    model.appendItem({{kQVUName, "Plain"}, {kQVUWhatNew, QByteArray("Fixes <things> & more")}});
    model.appendItem({{kQVUName, "Markup"}, {kQVUWhatNew, "<p>New <b>search</b></p>"}});
    model.appendItem({{kQVUName, "None"}});
    QVUpdateWindow window(&model);
    QTextBrowser* notes = window.infoWhatNewUFld();
    EXPECT_TRUE(notes->toPlainText().isEmpty());  // nothing selected
    const auto select = [&](int row) {
        // Replaces the earlier selection and takes the whole row; a plain Select would leave the
        // previous row selected too.
        window.foundUList()->selectionModel()->select(model.index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    select(0);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Fixes <things> & more"));
    select(1);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("New search"));
    select(2);
    // A selected item without notes gets a text saying so, unlike an empty selection, which leaves
    // the pane blank.
    EXPECT_EQ(notes->toPlainText(), updaterString(kNoDescriptionKey));
    window.foundUList()->selectionModel()->clearSelection();
    EXPECT_TRUE(notes->toPlainText().isEmpty());
}

TEST(UpdateWindow, ButtonWidthAndProgressArea)
{
    QVUFoundItemsModel model;
    QVUpdateWindow window(&model);
    window.resize(560, 436);
    // Needed for the visibility checks below: a child of a hidden window is never visible.
    window.show();
    QPushButton* button = window.downloadUBtn();
    for (const QString& key : {kInstallKey, kCancelKey, kDownloadKey}) {
        window.changeDownladButtonTitle(key);
        EXPECT_EQ(button->text(), updaterString(key));
        // The width has to be worked out anew for each title: the text's own width plus 40 pixels.
        EXPECT_EQ(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 40);
    }
    // Taken while the progress area still shows. Hiding it takes 56 pixels off; a second hide that
    // was not ignored would take off 112, and showing it again has to give back exactly the 56.
    const int shown = window.height();
    window.showHideUProgress(false);
    EXPECT_EQ(window.height(), shown - 56);
    EXPECT_FALSE(window.progressArea()->isVisible());
    window.showHideUProgress(false);  // already hidden: no change
    EXPECT_EQ(window.height(), shown - 56);
    window.showHideUProgress(true);
    EXPECT_EQ(window.height(), shown);
    EXPECT_TRUE(window.progressArea()->isVisible());
}

}  // namespace
