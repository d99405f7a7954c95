// The label baskets of a search of an Aperture library beside a folder: the Aperture basket's picture
// comes from the Aperture application, which only the search thread (or the list's creation thread, for
// a list the search did not hand it with) looks for; the window's thread never walks the application
// folders nor reads the library's version.
#include "baskets/QVSVLabelBaskets.h"
#include "baskets/ui/QVSVBasketCntrl.h"
#include "engine/readers/QVApertureSupport.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/launchservices.h"
#include "platform/plist.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/common/test_support.h"
#include "tests/common/window_thread_looks.h"
#include "tests/engine_aperture/aperture_fixture.h"
#include "tests/results/results_support.h"

#include <QDir>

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

}  // namespace

TEST_P(ApertureLabelBaskets, TheApertureBasketsPictureComesFromTheApplicationWithoutALookFromTheWindow)
{
    const Case& c = GetParam();
    const QString root = testing_support::makeScratchFolder(QStringLiteral("aperture-baskets"));
    const QString library = makeLibrary(root, QStringLiteral("Harbour"), QStringLiteral("3.0"));
    writeDataFile(library + QStringLiteral("/ApertureData.xml"), {});
    writePreferences({{QVApertureSupport::kLibraryPathKey, library}});
    const QString masters = library + QStringLiteral("/Masters/2011/Pier/");
    ASSERT_TRUE(testing_support::writeFile(masters + QStringLiteral("buoy.jpg"), photo('a')));
    ASSERT_TRUE(testing_support::writeFile(masters + QStringLiteral("buoy copy.jpg"), photo('a')));
    makeDatabase(library,
                 {{QStringLiteral("M-1"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy.jpg"), QString()},
                  {QStringLiteral("M-2"), QStringLiteral("P-A"), QStringLiteral("2011/Pier/buoy copy.jpg"), QString()}},
                 {{QStringLiteral("V-1"), QStringLiteral("M-1"), 1}, {QStringLiteral("V-2"), QStringLiteral("M-2"), 1}});
    const QString folder = root + QStringLiteral("/Loose");
    ASSERT_TRUE(testing_support::writeFile(folder + QStringLiteral("/buoy.jpg"), photo('a')));
    const QString applications = root + QStringLiteral("/Applications");
    const QString bundle = applications + QStringLiteral("/Photo Tools/Aperture.app");
    ASSERT_TRUE(QDir().mkpath(applications));
    if (c.installed)
        ASSERT_TRUE(pl::writePlistFile(bundle + QStringLiteral("/Contents/Info.plist"), QVariantMap{{"CFBundleSignature", "fstp"}}));
    pl::setApplicationFolders({applications});

    const QVariantMap aperture{{location_keys::isAppSupport, true},
                               {location_keys::isAperture, true},
                               {location_keys::aperturePath, QString()},
                               {location_keys::apertureName, QStringLiteral("Aperture")},
                               {location_keys::isMasterImages, true},
                               {location_keys::isAllProjects, true}};
    QObject window;
    testing_support::QuietSearchDelegate progress;
    SearchIntoModel run = runSearch(duplicateCriteria(), {aperture, testing_support::folderLocation(folder)}, progress, window);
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

INSTANTIATE_TEST_SUITE_P(Applications, ApertureLabelBaskets,
                         ::testing::Values(Case{"installed, handed over by the search", true, true},
                                           Case{"none installed, handed over by the search", false, true},
                                           Case{"installed, a list without the search's facts", true, false}));
