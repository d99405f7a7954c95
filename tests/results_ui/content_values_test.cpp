// What a worker reads from a found item's content reaches the window as it arrives: the row that shows a
// tag or a photo value and the drawer's photo fields are drawn again with it, also for a file whose kind
// could not be told from its content.
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "results/QVSVColumnSessions.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ResultPreferences.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/answering_alerts.h"
#include "tests/results/results_support.h"
#include "tests/results_ui/id3_songs.h"
#include "ui_ResultPanel.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTest>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <gtest/gtest.h>

using namespace results_testing;

namespace {

// The kind by content is never told: what else the content holds is still read.
class NoKindServices : public QVSVFoundItemServices {
public:
    NoKindServices() { QVSVFoundItemServices::install(this); }
    ~NoKindServices() override { QVSVFoundItemServices::install(nullptr); }
    QString kindOfItem(const QString&) const override { return QString(); }
    bool showSongTag() const override { return true; }
};

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A few silent MPEG frames under an ID3v2 title.
QByteArray taggedSong(const QString& scratchPath, const char* title)
{
    return testing_support::id3Song(scratchPath, 20, [title](TagLib::ID3v2::Tag& tag) { tag.setTitle(title); });
}

}  // namespace

TEST(ContentValuesInTheWindow, TagsAndPhotoValuesReadWithoutAKindAreDrawnAsTheyArrive)
{
    auto prefs = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.content-values-test")}, nullptr);
    SetGlobalPrefs(prefs.get());
    QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<AnsweringAlerts>());
    NoKindServices services;

    const QString scratch = QDir::tempPath() + QStringLiteral("/sorvane-content-values-%1.mp3").arg(QCoreApplication::applicationPid());
    const QByteArray song = taggedSong(scratch, "Harbour Song");
    QFile::remove(scratch);
    ASSERT_FALSE(song.isEmpty());
    const QByteArray picture = pngBytes(40, 30);
    const QString root = makeTree({{"a/song.mp3", song}, {"b/song.mp3", song}, {"a/pic.png", picture}, {"b/pic.png", picture}});
    // The list first shows no content column: the drawer's own read is the only one.
    QVariantMap sessions = QVSVColumnSessions::defaultListViewSessions();
    sessions.insert(QString::number(QVSVColumnSessions::kGeneralSession),
                    QVSVColumnSessions::columnArray({{QStringLiteral("Name"), 200}, {QStringLiteral("Size"), 80}}));
    result_prefs::setValue(result_prefs::listViewSessions, sessions);
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(duplicateCriteria(), {testing_support::folderLocation(root)}, progress, window);
    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    QVSVResultList* list = panel->resultList();
    QVSVFoundItemsModel* model = list->model();
    // What each cell holds each time the list is told to draw it again, from the first drawing on.
    std::map<std::pair<int, int>, QStringList> drawnWith;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row)
            for (int column = from.column(); column <= to.column(); ++column)
                drawnWith[{row, column}].append(model->data(model->index(row, column), Qt::DisplayRole).toString());
    });
    panel->panel()->resize(1200, 760);
    panel->panel()->show();
    QApplication::setActiveWindow(panel->panel());
    ASSERT_TRUE(waitUntil([&] { return list->jobDidTerminate() && model->rowCount() == 4; }));
    panel->setShowWindowTerminated(true);
    ASSERT_TRUE(waitUntil([&] { return panel->drawer()->drawerState() != QVSVResultDrawer::DrawerState::Opening; }));
    QVSVResultDrawer* drawer = panel->drawer();

    const auto rowOf = [&](const char* file) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->itemAtRow(row)->nativePath() == root + QLatin1Char('/') + QLatin1String(file))
                return row;
        return -1;
    };

    // A click on a picture's row: the drawer's photo fields fill in as the worker's read arrives.
    QVSVFoundListView* view = panel->outlets().list;
    const int pictureRow = rowOf("a/pic.png");
    ASSERT_GE(pictureRow, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(pictureRow, 0)).center());
    ASSERT_TRUE(view->selectionModel()->isRowSelected(pictureRow, {}));
    EXPECT_TRUE(waitUntil([&] { return drawer->pixelsFld->text() == QLatin1String("(40 x 30)"); }, 10000))
        << drawer->pixelsFld->text().toStdString();

    // Then the tag and photo columns: each row is drawn again with its values as they arrive.
    list->changeChosenColumns(QVSVColumnSessions::columnArray(
        {{QStringLiteral("Name"), 200}, {QStringLiteral("Song_Name"), 150}, {QStringLiteral("Pixels_Width"), 80}}));
    const struct {
        const char* file;
        const char* column;
        QString value;
    } cases[] = {
        {"b/pic.png", "Pixels_Width", QStringLiteral("40")},
        {"a/song.mp3", "Song_Name", QStringLiteral("Harbour Song")},
        {"b/song.mp3", "Song_Name", QStringLiteral("Harbour Song")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const int row = rowOf(c.file);
        const int column = model->columnOf(QLatin1String(c.column));
        ASSERT_GE(row, 0);
        ASSERT_GE(column, 0);
        EXPECT_TRUE(waitUntil([&] { return drawnWith[{row, column}].contains(c.value); }, 10000))
            << "the row was drawn again with: " << drawnWith[{row, column}].join(QLatin1String(", ")).toStdString();
    }
    panel.reset();
    QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    SetGlobalPrefs(nullptr);
}
