#include "baskets/QVSVLabelBaskets.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "engine/search/QVSVSearchController.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVFoundItemsModel.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/engine_music_libraries/library_fixtures.h"
#include "tests/common/window_thread_looks.h"
#include "tests/results/results_support.h"

#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QImage>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace results_testing;
namespace k = location_keys;

namespace {

QByteArray song(int size = 3000)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + 7) & 0xff);
    return b;
}

struct Libraries {
    QString root, library, database, onPod;
    QStringList songs;  // one per playlist, in playlist order
    QVariantMap record;
};

// An iTunes library whose tracks each sit in a playlist of their own, all chosen for the search, and an
// iPod, searched together as one library location. Every file holds the same bytes.
Libraries makeLibraries(int playlists)
{
    Libraries l;
    l.root = testing_support::makeScratchFolder(QStringLiteral("library-baskets"));
    QVariantMap tracks;
    QVariantList chosen;
    for (int id = 1; id <= playlists; ++id) {
        const QString path = l.root + QStringLiteral("/Music/song %1.mp3").arg(id);
        testing_support::writeFile(path, song());
        l.songs.append(path);
        tracks.insert(QString::number(id), QVariantMap{{"Track ID", id}, {"Name", QStringLiteral("Song %1").arg(id)},
                                                       {"Track Type", "File"},
                                                       {"Location", library_fixtures::fileURL(path)}});
        chosen.append(QVariantMap{{"name", QStringLiteral("List %1").arg(id)}, {kContainerChildKey, QVariantList{id}}});
    }
    l.library = l.root + "/iTunes Music Library.xml";
    testing_support::writeFile(l.library, library_fixtures::plistXml({{"Tracks", tracks}}));
    const QString volume = l.root + "/POCKET";
    l.onPod = volume + "/iPod_Control/Music/F00/SONG.mp3";
    testing_support::writeFile(l.onPod, song());
    IPodTrack track;
    track.trackId = 900;
    track.name = "Pocket Song";
    track.location = ":iPod_Control:Music:F00:SONG.mp3";
    l.database = volume + "/iPod_Control/iTunes/iTunesDB";
    testing_support::writeFile(l.database, library_fixtures::iPodDatabase({track}));
    l.record = {{k::isAppSupport, true}, {k::isiTunes, true}, {k::iTunesPath, l.library}, {k::iTunesName, "iTunes"},
                {k::iTunesIconPath, QString(l.root + "/Music")}, {k::itPlaylists, chosen}, {k::isAlliTunesSongs, false},
                {k::isiPod, true}, {k::iPodPath, l.database}, {k::iPodName, "Pocket"}, {k::iPodIconPath, volume}};
    return l;
}

std::unique_ptr<QVSVResultPanel> show(const QVariantList& locations)
{
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(duplicateCriteria(), locations, progress, window);
    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    return panel;
}

QVSVBasketCntrl& column(QVSVResultPanel& panel)
{
    return *static_cast<QVSVBasketCntrl*>(panel.basketCntrl());
}

bool settled(QVSVResultPanel& panel, int baskets)
{
    return panel.resultList()->jobDidTerminate() && column(panel).basketsCount() == baskets && !column(panel).isWorking();
}

}  // namespace

// Nine chosen playlists, the iPod and a folder: the search gives out labels 0 to 10 and the column one
// basket for each, in that order, each holding the items of its label; labels above 7 have no image.
TEST(LibraryLabelBaskets, ALibrarySearchGetsABasketPerEntryNumberedAsItsItems)
{
    const Libraries l = makeLibraries(9);
    const QString folder = makeTree({{"copy.mp3", song()}});
    std::unique_ptr<QVSVResultPanel> panel = show({l.record, testing_support::folderLocation(folder)});
    // All items, 11 label baskets and the two default baskets.
    ASSERT_TRUE(waitUntil([&] { return settled(*panel, 14); }, 60000)) << column(*panel).basketsCount();
    waitUntil([&] { return !column(*panel).isWorking() && panel->resultList()->jobDidTerminate(); });
    QVSVBasketCntrl& c = column(*panel);
    QStringList titles;
    for (int label = 0; label <= 10; ++label) {
        const int index = label + 1;
        ASSERT_TRUE(c.isBasketLabelAtIndex(index)) << index;
        EXPECT_EQ(c.labelIDAtIndex(index), label);
        EXPECT_EQ(c.basketAtIndex(index)->basketId(), QVSVBasketCntrl::kLabelBasketIdBase + label);
        titles.append(c.basketTitleAtIndex(index));
        EXPECT_EQ(c.basketAtIndex(index)->totals().values().count, 1) << "label " << label;
        QWidget* row = c.basketList()->itemWidget(c.basketList()->item(index));
        const bool hasImage = !row->findChild<QLabel*>(QStringLiteral("labelImage"))->property("imageName").toString().isEmpty();
        EXPECT_EQ(hasImage, label <= 7) << "label " << label;
    }
    EXPECT_EQ(titles, (QStringList{"List 1", "List 2", "List 3", "List 4", "List 5", "List 6", "List 7", "List 8",
                                   "List 9", "Pocket", QFileInfo(folder).fileName()}));
    EXPECT_EQ(c.basketAtIndex(10)->basketIdString(), l.root + "/POCKET") << "the iPod basket's id string is its volume";
    EXPECT_TRUE(c.basketList()->item(11)->toolTip().endsWith(": " + pl::volumesPathFromNativePath(folder)));
    EXPECT_TRUE(c.basketList()->item(10)->toolTip().endsWith("."));

    // Each basket shows the items of its own label.
    struct Case {
        int index;
        QString path;
    };
    for (const Case& e : {Case{1, l.songs[0]}, Case{9, l.songs[8]}, Case{10, l.onPod}, Case{11, folder + "/copy.mp3"}}) {
        c.selectBasketAtIndex(e.index);
        ASSERT_TRUE(waitUntil([&] {
            return panel->resultList()->jobDidTerminate() && panel->resultList()->model()->rowCount() == 1
                && panel->resultList()->foundItemsCntrl()->items().front()->storedRef().path() == e.path;
        })) << e.index;
    }
    std::unique_ptr<QMenu> menu(c.contextualMenuForBasketAtIndex(11));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 1) << "a label basket offers to show its location";
}

// A search of two folders gives a label basket for each; the rows' pictures come from the baskets'
// records, a location's folder, and the window's thread never asks the status of a folder searched or
// of anything in it, whatever its volume does. Each row shows the folder's picture.
TEST(LibraryLabelBaskets, ALabelBasketsRowShowsItsFolderWithoutALookAtIt)
{
    const QString root = testing_support::makeScratchFolder(QStringLiteral("label-rows"));
    const QString first = root + "/First";
    const QString second = root + "/Second.d";
    testing_support::writeFile(first + "/copy.mp3", song());
    testing_support::writeFile(second + "/copy.mp3", song());
    std::unique_ptr<QVSVResultPanel> panel;
    QStringList looks;
    {
        testing_support::WindowThreadLooks watcher(root);
        panel = show({testing_support::folderLocation(first), testing_support::folderLocation(second)});
        // All items, then the two label baskets, then the default ones.
        ASSERT_TRUE(waitUntil([&] {
            return panel->resultList()->jobDidTerminate() && column(*panel).basketsCount() > 3 && !column(*panel).isWorking();
        }, 60000)) << column(*panel).basketsCount();
        looks = watcher.looks();
    }
    QVSVBasketCntrl& c = column(*panel);
    for (int index : {1, 2}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(c.isBasketLabelAtIndex(index));
        auto* image = c.basketList()->itemWidget(c.basketList()->item(index))->findChild<QLabel*>(QStringLiteral("image"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->property("imageName").toString(), QStringLiteral("location"));
        QPixmap expected(QSize(32, 32));
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            QFileIconProvider().icon(QFileInfo(index == 1 ? first : second)).paint(&painter, QRect(0, 0, 32, 32));
        }
        const QImage shown = image->pixmap().toImage();
        EXPECT_EQ(shown, expected.scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());
    }
    EXPECT_TRUE(looks.isEmpty()) << "the window's thread looked at a searched folder: " << looks.join(QLatin1Char('\n')).toStdString();
}

// A playlist's own picture is the user's file: it is drawn into its label basket's row once a reader has
// read it, and a picture that cannot be read at once (here a pipe nobody writes, which the window's thread
// would wait on for good) never holds the window.
TEST(LibraryLabelBaskets, APlaylistsPictureIsReadOffTheWindowsThreadAndDrawnInWhenItArrives)
{
    struct Case {
        const char* what;
        bool pipe;
        bool drawnIn;
    };
    for (const Case& c : {Case{"a picture file", false, true}, Case{"a pipe nobody writes", true, false}}) {
        SCOPED_TRACE(c.what);
        Libraries l = makeLibraries(2);
        const QString picture = l.root + "/cover.png";
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(picture).constData(), 0600), 0);
        } else {
            QImage red(8, 8, QImage::Format_ARGB32);
            red.fill(Qt::red);
            ASSERT_TRUE(red.save(picture, "PNG"));
        }
        QVariantList chosen = l.record.value(k::itPlaylists).toList();
        QVariantMap first = chosen.first().toMap();
        first.insert(label_baskets::kImagePathKey, picture);
        chosen[0] = first;
        l.record.insert(k::itPlaylists, chosen);

        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longestGap = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        ticks.start(20);
        // After 3 s, whoever waits on the pipe is given its end, so that a wait shows as a failure.
        std::thread freer;
        if (c.pipe)
            freer = std::thread([picture] {
                std::this_thread::sleep_for(std::chrono::seconds(3));
                for (int attempt = 0; attempt < 40; ++attempt) {
                    const int writer = ::open(QFile::encodeName(picture).constData(), O_WRONLY | O_NONBLOCK);
                    if (writer >= 0) {
                        ::close(writer);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
        std::unique_ptr<QVSVResultPanel> panel = show({l.record});
        ASSERT_TRUE(waitUntil([&] { return settled(*panel, 6); }, 60000)) << column(*panel).basketsCount();
        QVSVBasketCntrl& c1 = column(*panel);
        ASSERT_TRUE(c1.isBasketLabelAtIndex(1));
        auto* image = c1.basketList()->itemWidget(c1.basketList()->item(1))->findChild<QLabel*>(QStringLiteral("image"));
        ASSERT_TRUE(image);
        const bool drawnIn = waitUntil([&] { return image->property("composite").toBool(); }, c.drawnIn ? 10000 : 500);
        EXPECT_EQ(drawnIn, c.drawnIn);
        ticks.stop();
        EXPECT_LT(longestGap, 1500) << "the window's thread waited";
        if (freer.joinable())
            freer.join();
    }
}
