// The label baskets of a search of an Aperture library beside a folder: the Aperture basket's picture
// comes from the Aperture application, which only the search thread (or the list's creation thread, for
// a list the search did not hand it with) looks for; the window's thread never walks the application
// folders nor reads the library's version.
#include "baskets/QVSVLabelBaskets.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/fileaccess.h"
#include "platform/launchservices.h"
#include "platform/paths.h"
#include "platform/plist.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"
#include "tests/engine_aperture/aperture_fixture.h"
#include "tests/results/results_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace results_testing;
using namespace aperture_fixture;

namespace {

QByteArray photo(char seed)
{
    QByteArray bytes(3000, seed);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13 + seed) & 0xff);
    return bytes;
}

struct Case {
    const char* what;
    bool installed;      // an Aperture application in the application folders
    bool handedOver;     // the result comes with what the search read (a saved result does not)
};

// Case names in the test's output, not their bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ApertureLabelBaskets : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override
    {
        pl::setApplicationFolders({});
        removePreferences();
    }
};


// An Aperture library of two equal masters beside a folder holding a third, and an application folder
// with Aperture in it when installed.
struct Library {
    QString root, applications, bundle, folder;
};

Library makeLibrary(bool installed)
{
    Library l;
    l.root = testing_support::makeScratchFolder(QStringLiteral("aperture-baskets"));
    const QString library = aperture_fixture::makeLibrary(l.root, QStringLiteral("Harbour"), QStringLiteral("3.0"));
    writeDataFile(library + QStringLiteral("/ApertureData.xml"), {});
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}});
    const QString masters = library + QStringLiteral("/Masters/2011/Pier/");
    EXPECT_TRUE(testing_support::writeFile(masters + QStringLiteral("buoy.jpg"), photo('a')));
    EXPECT_TRUE(testing_support::writeFile(masters + QStringLiteral("buoy copy.jpg"), photo('a')));
    makeDatabase(library,
                 {{QStringLiteral("M-1"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy.jpg"), QString()},
                  {QStringLiteral("M-2"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy copy.jpg"), QString()}},
                 {{QStringLiteral("V-1"), QStringLiteral("M-1"), 1}, {QStringLiteral("V-2"), QStringLiteral("M-2"), 1}});
    l.folder = l.root + QStringLiteral("/Loose");
    EXPECT_TRUE(testing_support::writeFile(l.folder + QStringLiteral("/buoy.jpg"), photo('a')));
    l.applications = l.root + QStringLiteral("/Applications");
    l.bundle = l.applications + QStringLiteral("/Photo Tools/Aperture.app");
    EXPECT_TRUE(QDir().mkpath(l.applications));
    if (installed)
        EXPECT_TRUE(pl::writePlistFile(l.bundle + QStringLiteral("/Contents/Info.plist"), QVariantMap{{"CFBundleSignature", "fstp"}}));
    pl::setApplicationFolders({l.applications});
    return l;
}

SearchIntoModel searchLibrary(const Library& l, QObject& window, testing_support::QuietSearchDelegate& progress)
{
    const QVariantMap aperture{{location_keys::isAppSupport, true},
                               {location_keys::isAperture, true},
                               {location_keys::aperturePath, QString()},
                               {location_keys::apertureName, QStringLiteral("Aperture")},
                               {location_keys::isMasterImages, true},
                               {location_keys::isAllProjects, true}};
    return runSearch(duplicateCriteria(), {aperture, testing_support::folderLocation(l.folder)}, progress, window);
}

// A window whose look at the application is stuck.
class ApertureLabelBasketsStuck : public ::testing::Test {
protected:
    void TearDown() override
    {
        pl::setFileAccessWatcher({});
        pl::setApplicationFolders({});
        removePreferences();
    }
};

}  // namespace

TEST_P(ApertureLabelBaskets, TheApertureBasketsPictureComesFromTheApplicationWithoutALookFromTheWindow)
{
    const Case& c = GetParam();
    const Library l = makeLibrary(c.installed);
    const QString& root = l.root;
    const QString& bundle = l.bundle;
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = searchLibrary(l, window, progress);
    EXPECT_EQ(run.info.value(search_result_keys::apertureApplication).toString(), c.installed ? bundle : QString());
    EXPECT_EQ(run.info.value(search_result_keys::apertureVersion).toInt(), 300);
    if (!c.handedOver) {
        run.info.remove(search_result_keys::apertureApplication);
        run.info.remove(search_result_keys::apertureVersion);
    }

    auto panel = std::make_unique<QVSVResultPanel>();
    auto& column = *static_cast<QVSVBasketCntrl*>(panel->basketCntrl());
    QStringList looks;
    {
        testing_support::WindowThreadLooks watcher(root);
        panel->showResult(run.info, std::move(run.engine));
        // All items, the two label baskets, then the default ones.
        ASSERT_TRUE(waitUntil([&] {
            return panel->resultList()->jobDidTerminate() && column.basketsCount() > 3 && !column.isWorking();
        }, 60000)) << column.basketsCount();
        looks = watcher.looks();
    }
    ASSERT_TRUE(column.isBasketLabelAtIndex(1));
    ASSERT_TRUE(column.isBasketLabelAtIndex(2));
    const label_baskets::LabelBasketInfo& shown = column.basketAtIndex(1)->labelInfo();
    EXPECT_TRUE(shown.isAperture);
    EXPECT_EQ(shown.containerImagePath,
              c.installed ? bundle + QStringLiteral("/Contents/Resources/a_showAllProjects.tiff") : QString());
    EXPECT_EQ(column.basketAtIndex(1)->totals().values().count, 2);
    EXPECT_EQ(column.basketAtIndex(2)->totals().values().count, 1);
    EXPECT_TRUE(looks.isEmpty()) << "the window's thread looked: " << looks.join(QLatin1Char('\n')).toStdString();
}

// A list given without the search's facts learns them on a thread; while that look is stuck on the
// application folders' volume, the window still closes at once and is not held by it.
TEST_F(ApertureLabelBasketsStuck, AWindowClosesWhileItsLookAtTheApplicationIsStuck)
{
    const Library l = makeLibrary(true);
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = searchLibrary(l, window, progress);
    run.info.remove(search_result_keys::apertureApplication);
    run.info.remove(search_result_keys::apertureVersion);
    std::atomic<bool> released{false};
    std::atomic<int> stuck{0};
    const QByteArray applications = pl::encodeNativePath(l.applications);
    pl::setFileAccessWatcher([&](pl::FileAccess, const QByteArray& path) {
        if (path != applications || QThread::currentThread() == QCoreApplication::instance()->thread())
            return;
        ++stuck;
        while (!released.load())  // a volume that does not answer, until the test lets it
            QThread::msleep(5);
    });
    // Should the window wait for the look after all, the look is let go after a while, so that the
    // wait shows as a failure instead of a test that never ends.
    std::thread release([&] {
        for (int waited = 0; waited < 600 && !released.load(); ++waited)
            QThread::msleep(10);
        released = true;
    });
    auto panel = std::make_unique<QVSVResultPanel>();
    panel->showResult(run.info, std::move(run.engine));
    ASSERT_TRUE(waitUntil([&] { return stuck.load() > 0; }, 30000));
    QElapsedTimer closing;
    closing.start();
    panel.reset();
    const qint64 took = closing.elapsed();
    const bool wasStillStuck = !released.load();
    released = true;
    release.join();
    pl::setFileAccessWatcher({});
    EXPECT_TRUE(wasStillStuck) << "the window waited " << took << " ms for the stuck look";
}

INSTANTIATE_TEST_SUITE_P(Applications, ApertureLabelBaskets,
                         ::testing::Values(Case{"installed, handed over by the search", true, true},
                                           Case{"none installed, handed over by the search", false, true},
                                           Case{"installed, a list without the search's facts", true, false}));
