// Times the smart-basket evaluation of the default baskets over a large result: N found items in
// N / 2 duplicate groups of two, in shuffled order, every item's file present on disk.
//
//   sorvane_bench_smart_baskets [--items N] [--runs R] [--dir PATH]
//
// Prints the median, minimum and maximum wall time of R evaluations of "all but one item of each
// duplicate group", of "an item of each duplicate group" and of "inside one of 20 folders" (the items
// lie in 20 folders of 10 sub-folders each), and checks the number of items taken.
#include "engine/records/TreeToCheck.h"
#include "platform/fileref.h"
#include "results/QVSVFoundItem.h"
#include "smart_baskets/QVSVSmartBasketSearch.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

namespace {

// Gives fixed answers without touching the disk, so that looking up kinds and folder sizes takes
// no part in the measured times.
class BenchServices : public QVSVFoundItemServices {
public:
    bool showSorvaneLabel() const override { return true; }
    bool showSongTag() const override { return false; }
    bool calculateFolderSize() const override { return false; }
    QString kindOfItem(const QString&) const override { return {}; }
    uint64_t folderSize(const QString&) const override { return 0; }
    void showPathError(const QString&) const override {}
};

// Stands for a result without items from other libraries and without filled user baskets, so the
// evaluation works on the list passed to it.
class BenchDelegate : public QVSVSmartBasketSearchDelegate {
public:
    QVSVFoundItemList iTunesItems() const override { return {}; }
    QVSVFoundItemList iPodItems() const override { return {}; }
    QVSVFoundItemList iPhotoItems() const override { return {}; }
    QVSVFoundItemList apertureItems() const override { return {}; }
    QVSVFoundItemList mailItems() const override { return {}; }
    void songHeadersInfoWithArray(const QVSVFoundItemList&) override {}
    std::vector<QVSVItemBasket*> allNotEmptyUsersBaskets() const override { return {}; }
    std::recursive_mutex& basketsLock() const override { return lock; }
    // Mutable because basketsLock() is const and still hands out a reference that can be locked.
    mutable std::recursive_mutex lock;
};

// Builds criteria with a single condition: the flag switches it on, and the nested map under its
// structKey says which items of a group to take.
QVariantMap reportGroup(int code)
{
    return {{sbcriteria::kBasketNameKey, QStringLiteral("bench")},
            {sbcriteria::kReportGroup.flag, true},
            {sbcriteria::kReportGroup.structKey, QVariantMap{{sbcriteria::kWhichItemKey, code}}}};
}

// Used both to lay out the files and to build the location criteria, so the two agree. It has to
// divide the 200 sub-folders evenly: only then does each sub-folder belong to one location, and do
// the first 200 groups make every folder that later groups write into.
constexpr int kLocationCount = 20;

QVariantMap insideLocations(const QStringList& folders)
{
    QVariantList locations;
    for (const QString& folder : folders)
        locations.append(folder);
    return {{sbcriteria::kBasketNameKey, QStringLiteral("bench")},
            {sbcriteria::kLocation.flag, true},
            {sbcriteria::kLocation.structKey,
             QVariantMap{{sbcriteria::kWhichItemKey, 1}, {sbcriteria::kSearchSubFolderKey, true},
                         {sbcriteria::kPathsKey, locations}}}};
}

// The times are in seconds. The taken count is that of the last run, since each run overwrites it.
struct Timing {
    double median = 0, minimum = 0, maximum = 0;
    std::size_t taken = 0;
};

// Needs at least one run, because the first, middle and last values are read without a check; main
// raises the option to 1 or more.
Timing timeEvaluation(const QVSVFoundItemList& items, const QVariantMap& criteria, int runs)
{
    BenchDelegate delegate;
    std::vector<double> seconds;
    Timing timing;
    for (int run = 0; run < runs; ++run) {
        // Each run gets a new search object, made before the timer starts, so nothing it holds
        // carries over from the run before and its construction is not timed.
        QVSVSmartBasketSearch search({{kMaxSorvaneLabelKey, 1}, {kSongsTagAleadyTakenKey, true}, {kIsSameSearchKey, true}},
                                     &delegate);
        bool isSongTags = false;
        QElapsedTimer timer;
        timer.start();
        const QVSVFoundItemList result = search.prepareToSearchIn(items, criteria, &isSongTags);
        // The time is taken while the result is still alive, so freeing the list is not counted.
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        timing.taken = result.size();
    }
    std::sort(seconds.begin(), seconds.end());
    // The list is sorted, so the middle index gives the median: of five runs the third, of four
    // also the third, the upper of the middle two.
    timing.median = seconds[seconds.size() / 2];
    timing.minimum = seconds.front();
    timing.maximum = seconds.back();
    return timing;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    int itemCount = 200000;
    int runs = 5;
    QString base = QDir::tempPath();
    const QStringList arguments = application.arguments();
    // Options are read in pairs of name and value. A pair with an unknown name is skipped, and so
    // is a last argument without a partner.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--items"))
            itemCount = std::max(2, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--runs"))
            runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--dir"))
            base = arguments[i + 1];
    }
    // An odd item count loses one: 200,001 gives 100,000 groups and 200,000 items. The checks at
    // the end therefore use the group count and the list's real size.
    const int groupCount = itemCount / 2;
    BenchServices services;
    // Installed before the first item is made. What is installed is the address of a local object,
    // so it is taken out again before main ends.
    QVSVFoundItemServices::install(&services);

    // The folder and the files in it are removed when this object is destroyed, on the early
    // returns too.
    QTemporaryDir dir(base + QStringLiteral("/sorvane-bench-baskets-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder below %s\n", qPrintable(base));
        return 1;
    }
    QVSVFoundItemList items;
    items.reserve(std::size_t(groupCount) * 2);
    QVSVFoundItemId lastId = 0;
    for (int group = 1; group <= groupCount; ++group) {
        // Both members of a group share this one counter, which already says two when the first is
        // created.
        auto counter = std::make_shared<QVSVGroupCounter>();
        counter->members = 2;
        for (int member = 0; member < 2; ++member) {
            // Group 137 goes to p17/d137, and group 337 to the same place, since both remainders
            // repeat after 200 groups.
            const QString folder = dir.path() + QStringLiteral("/p%1/d%2").arg(group % kLocationCount, 2, 10, QLatin1Char('0'))
                                                    .arg(group % 200, 3, 10, QLatin1Char('0'));
            // Groups 1 to 200 meet each sub-folder once (group 200 is d000), so the folders are
            // made there, by the first member, and later groups find them ready.
            if (group <= 200 && member == 0)
                QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/f%1-%2.bin").arg(group).arg(member);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            file.close();
            TreeToCheck node;
            node.info.ref = pl::makeFSRef(path);
            node.info.originalName = path.section(u'/', -1);
            // The file on disk is empty; this size exists only in the record.
            node.info.dataSize = 4096;
            // The two members get labels 0 and 1, in step with the highest label of 1 passed to
            // the search in timeEvaluation.
            node.info.label = int16_t(member);
            node.groupId = uint32_t(group);
            items.push_back(QVSVFoundItem::itemWithTreeNode(node, counter, ++lastId));
        }
    }
    // A fixed seed keeps the shuffled order the same from one start to the next, so times can be
    // compared. Shuffling pulls the two members of a group apart in the list.
    std::mt19937 random(1);
    std::shuffle(items.begin(), items.end(), random);

    // The floor: asking one item of every group whether its file is still there.
    std::vector<double> presence;
    for (int run = 0; run < runs; ++run) {
        // Indexed by the group number, which starts at 1, hence the extra slot. It is made anew
        // for each run and before the timer, so every run asks once per group.
        std::vector<bool> seen(std::size_t(groupCount) + 1);
        std::size_t present = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QVSVFoundItemPtr& item : items)
            if (!seen[std::size_t(item->groupCount())]) {
                seen[std::size_t(item->groupCount())] = true;
                // Adds 1 when the item's file was found and 0 when not.
                present += item->presentRef().has_value();
            }
        presence.push_back(double(timer.nsecsElapsed()) / 1e9);
        // A shortfall is reported but does not stop the bench or change its exit code.
        if (present != std::size_t(groupCount))
            std::fprintf(stderr, "files missing: %zu of %d present\n", present, groupCount);
    }
    std::sort(presence.begin(), presence.end());

    const Timing allButOne = timeEvaluation(items, reportGroup(sbcriteria::kReportAllButOne), runs);
    const Timing anItem = timeEvaluation(items, reportGroup(sbcriteria::kReportAnItem), runs);
    QStringList locations;
    // The names must be formed like those of the item folders, p00 to p19, or the criteria would
    // miss items.
    for (int i = 0; i < kLocationCount; ++i)
        locations.append(dir.path() + QStringLiteral("/p%1").arg(i, 2, 10, QLatin1Char('0')));
    const Timing inside = timeEvaluation(items, insideLocations(locations), runs);
    std::printf("found items %zu, groups %d, runs %d\n", items.size(), groupCount, runs);
    std::printf("all but one:  median %.3f s  min %.3f  max %.3f  taken %zu\n", allButOne.median, allButOne.minimum,
                allButOne.maximum, allButOne.taken);
    std::printf("presence of one item per group: median %.3f s\n", presence[presence.size() / 2]);
    std::printf("an item each: median %.3f s  min %.3f  max %.3f  taken %zu\n", anItem.median, anItem.minimum,
                anItem.maximum, anItem.taken);
    std::printf("inside %d folders: median %.3f s  min %.3f  max %.3f  taken %zu\n", kLocationCount, inside.median,
                inside.minimum, inside.maximum, inside.taken);
    QVSVFoundItemServices::install(nullptr);
    // By default 100,000 items are expected from each of the two group criteria and all 200,000
    // from the locations, which cover every p folder. A mismatch ends with code 2, while a failed
    // setup ends with 1.
    const bool right = allButOne.taken == std::size_t(groupCount) && anItem.taken == std::size_t(groupCount)
                       && inside.taken == items.size();
    if (!right)
        std::fprintf(stderr, "wrong number of items taken\n");
    return right ? 0 : 2;
}
