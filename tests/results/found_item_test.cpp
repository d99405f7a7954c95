#include "engine/records/TreeToCheck.h"
#include "platform/fileaccess.h"
#include "platform/launchservices.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/volumes.h"
#include "results/QVSVFoundItem.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVContentReader.h"
#include "results/QVSVPathChecks.h"
#include "tests/common/finder_info.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Services that answer fixed preferences and count the path alerts.
class ScriptedServices : public QVSVFoundItemServices {
public:
    ScriptedServices() { QVSVFoundItemServices::install(this); }
    ~ScriptedServices() override { QVSVFoundItemServices::install(nullptr); }
    bool showSorvaneLabel() const override { return labels; }
    bool calculateFolderSize() const override { return folderSizes; }
    void showPathError(const QString& oldPath) const override { alerts.append(oldPath); }
    bool labels = true;
    bool folderSizes = false;
    mutable QStringList alerts;
};

struct NodeSpec {
    QString name;
    uint64_t size = 0;
    bool folder = false;
    bool package = false;
    uint32_t type = 0;
    uint16_t finderFlags = 0;
    int16_t label = 0;
    uint32_t group = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
};

TreeToCheck makeNode(const NodeSpec& spec)
{
    TreeToCheck node;
    node.info.originalName = spec.name;
    node.info.dataSize = spec.size;
    node.info.isDirectory = spec.folder || spec.package;
    node.info.isPackage = spec.package;
    node.info.setFInfo(testing_support::finderInfo(spec.type, 0, spec.finderFlags));
    node.info.label = spec.label;
    node.info.dateCreated = spec.created;
    node.info.dateMod = spec.modified;
    node.groupId = spec.group;
    return node;
}

QVSVFoundItemPtr makeItem(const NodeSpec& spec, std::shared_ptr<QVSVGroupCounter> counter = {})
{
    return QVSVFoundItem::itemWithTreeNode(makeNode(spec), std::move(counter));
}

// Names of the items in the order a sort by one key gives.
QStringList sortedNames(const std::vector<NodeSpec>& specs, const QString& key, bool ascending)
{
    QVSVFoundItemsController model(nullptr, nullptr);
    for (const NodeSpec& spec : specs)
        model.addFoundItem(makeNode(spec));
    model.displayCurrentList(0);
    model.sortDataUsingDescriptors({{key, ascending}});
    QStringList names;
    for (const QVSVFoundItemPtr& item : model.items())
        names.append(item->name());
    return names;
}

// The checks the window's thread asked for end within the test that asked: one left queued would run
// in a later test, with that test's services and seams. An item not where it was is looked for through
// the folders around it, a walk bounded by entries and not by time: on a busy machine with a crowded /tmp
// it takes seconds.
void settlePathChecks()
{
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    } while (!QVSVPathChecks::shared().atRest() && waited.elapsed() < 30000);
    EXPECT_TRUE(QVSVPathChecks::shared().atRest());
}

}  // namespace

// Items lacking a value sort last in both directions, whatever the magnitude of the real values.
TEST(FoundItemSort, MissingValuesSortLastInBothDirections)
{
    ScriptedServices services;
    constexpr uint64_t kThreeGigabytes = 3'000'000'000ULL;
    constexpr uint64_t kFiveTerabytes = 5'000'000'000'000ULL;
    const std::vector<NodeSpec> sizes = {
        {.name = "folder", .folder = true}, {.name = "big", .size = kThreeGigabytes},
        {.name = "small", .size = 10}, {.name = "huge", .size = kFiveTerabytes}};
    const std::vector<NodeSpec> codes = {
        {.name = "none", .type = 0}, {.name = "high", .type = 0x90000000u}, {.name = "text", .type = 0x54455854},
        {.name = "blank", .type = 0x20202020}};
    const std::vector<NodeSpec> extensions = {{.name = "b.zip"}, {.name = "plain"}, {.name = "a.txt"}};
    struct Case {
        const std::vector<NodeSpec>* specs;
        QString key;
        bool ascending;
        QStringList expected;
    } cases[] = {
        {&sizes, "Size", true, {"small", "big", "huge", "folder"}},
        {&sizes, "Size", false, {"huge", "big", "small", "folder"}},
        {&codes, "Type", true, {"text", "high", "none", "blank"}},
        {&codes, "Type", false, {"high", "text", "none", "blank"}},
        {&extensions, "Extension", true, {"a.txt", "b.zip", "plain"}},
        {&extensions, "Extension", false, {"b.zip", "a.txt", "plain"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sortedNames(*c.specs, c.key, c.ascending), c.expected) << c.key.toStdString() << " " << c.ascending;
}

TEST(FoundItemSort, SortSetsTheAscendingFlagsAndNamesSortWithoutCase)
{
    const std::vector<NodeSpec> names = {{.name = "beta"}, {.name = "Alpha"}, {.name = "gamma"}};
    EXPECT_EQ(sortedNames(names, "Name", true), QStringList({"Alpha", "beta", "gamma"}));
    QVSVFoundItemsController model(nullptr, nullptr);
    model.addFoundItem(makeNode({.name = "x"}));
    model.displayCurrentList(0);
    model.sortDataUsingDescriptors({{"Size", true}, {"Name", false}});
    EXPECT_EQ(AscendingDict(), (QVariantMap{{"Size", true}, {"Name", false}}));
    // A key the last sort did not use counts as descending: its filler is the low one.
    EXPECT_EQ(makeItem({.name = "plain"})->valueForUndefinedKey("Extension").toString(), QString());
}

TEST(FoundItem, ValuesMadeFromTheNode)
{
    ScriptedServices services;
    struct Case {
        QString name;
        QString extension;
        uint16_t flags;
        bool invisible;
    } cases[] = {
        {"photo.JPG", "JPG", 0, false}, {"noext", "", 0, false}, {"", "", 0, false},
        {".hidden", "", 0, true},       {"seen.txt", "txt", 0x4000, true}, {"trail.", "", 0, false},
    };
    for (const Case& c : cases) {
        QVSVFoundItemPtr item = makeItem({.name = c.name, .finderFlags = c.flags});
        EXPECT_EQ(item->extension(), c.extension) << c.name.toStdString();
        EXPECT_EQ(item->isInvisible(), c.invisible) << c.name.toStdString();
    }
    EXPECT_EQ(makeItem({.name = "f", .size = 99, .folder = true})->size(), 0u);
    EXPECT_EQ(makeItem({.name = "f", .size = 99})->size(), 99u);
    EXPECT_EQ(makeItem({.name = "f", .label = 3})->sorvaneLabel(), 3);
    services.labels = false;
    EXPECT_EQ(makeItem({.name = "f", .label = 3})->sorvaneLabel(), -1);
    EXPECT_EQ(QVSVFoundItem().name(), QString());
}

// The fields the engine holds apart (resource fork, Finder information) reach the item as before:
// the size counts both forks, a folder's none; type and creator are a file's or a package's.
// A file system that keeps no birth time (FAT, NFS) gives 0: the drawer shows nothing, as the list does,
// never the first day of the clock.
TEST(FoundItem, ADateTheFileSystemDoesNotKeepReadsAsNothing)
{
    const QVSVFoundItemPtr unknown = makeItem({.name = "f"});
    EXPECT_EQ(unknown->formattedDateCreated(), QString());
    EXPECT_EQ(unknown->formattedDateModified(), QString());
    const QVSVFoundItemPtr known = makeItem({.name = "f", .created = 3'800'000'000u, .modified = 3'800'000'000u});
    EXPECT_FALSE(known->formattedDateCreated().isEmpty());
    EXPECT_FALSE(known->formattedDateCreated().contains(QLatin1String("1904")));
    EXPECT_EQ(known->formattedDateCreated(), known->formattedDateModified());
}

TEST(FoundItem, ResourceForkAndFinderInformationFromTheNode)
{
    ScriptedServices services;
    struct Case {
        const char* label;
        uint64_t data, resource;
        bool folder, package;
        uint64_t size;
        uint32_t type, creator;
    } cases[] = {
        {"both forks", 10, 5, false, false, 15, 0x54455854, 0x74747874},
        {"resource fork only", 0, 7'000'000'000ULL, false, false, 7'000'000'000ULL, 0x54455854, 0},
        {"no resource fork", 9, 0, false, false, 9, 0, 0x74747874},
        {"folder", 10, 5, true, false, 0, 0, 0},
        {"package (measured when shown)", 10, 5, false, true, 0, 0x4150504C, 0x3F3F3F3F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TreeToCheck node = makeNode({.name = "f", .size = c.data, .folder = c.folder, .package = c.package});
        node.info.setResSize(c.resource);
        FileInfo finder = testing_support::finderInfo(0x54455854, 0x74747874, 0x8000 | 0x4000);
        if (!c.folder) {
            finder.fileType = c.type;
            finder.fileCreator = c.creator;
        }
        node.info.setFInfo(finder);
        QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, {});
        EXPECT_EQ(item->size(), c.size);
        EXPECT_EQ(item->type(), c.type);
        EXPECT_EQ(item->creator(), c.creator);
        EXPECT_EQ(item->finderFlags(), 0xC000);
        EXPECT_TRUE(item->isAlias());
        EXPECT_TRUE(item->isInvisible());
    }
}

TEST(FoundItem, GroupCounterIsLoweredOnceByEachRemovedMember)
{
    auto counter = std::make_shared<QVSVGroupCounter>();
    counter->members = 3;
    std::weak_ptr<QVSVGroupCounter> watch = counter;
    QVSVFoundItemPtr a = makeItem({.name = "a", .group = 1}, counter);
    QVSVFoundItemPtr b = makeItem({.name = "b", .group = 1}, counter);
    QVSVFoundItemPtr c = makeItem({.name = "c", .group = 1}, counter);
    counter.reset();
    a->itemWillRemoveWithFlag();
    a->itemWillRemoveWithFlag();  // a second mark changes nothing
    EXPECT_EQ(a->groupCount(), -1);
    EXPECT_EQ(b->itemsInGroup(), 2u);
    b->subtractUnitItemsInGroup();  // the move engine lowers and restores during a job
    EXPECT_EQ(c->itemsInGroup(), 1u);
    b->addUnitItemsInGroup();
    b->itemWillRemoveWithFlag();
    c->itemWillRemoveWithFlag();
    EXPECT_EQ(c->itemsInGroup(), 0u);
    a.reset();
    b.reset();
    EXPECT_TRUE(watch.expired()) << "the counter lives while a member refers to it";
}

TEST(FoundItem, PathOfAnItemThatWentAwayAlertsOnce)
{
    ScriptedServices services;
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("gone"));
    const QString file = folder + QStringLiteral("/doc.txt");
    ASSERT_TRUE(testing_support::writeFile(file, "text"));
    TreeToCheck node = makeNode({.name = "doc.txt", .size = 4});
    node.info.ref = pl::makeFSRef(file);
    QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, nullptr);
    const QString stored = pl::volumesPathFromNativePath(file);
    EXPECT_EQ(item->checkedPath(), stored);
    EXPECT_EQ(item->storedPath(), stored);
    EXPECT_EQ(item->parent(), QFileInfo(folder).fileName());
    settlePathChecks();  // the parent asked on the window's thread asks for a check
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(item->checkedPath(), QString());
    EXPECT_EQ(item->checkedPath(), QString());
    EXPECT_EQ(services.alerts, QStringList{stored});
    EXPECT_FALSE(item->presentRef().has_value());
    // Put back under the same name it is another file: the item stays gone.
    ASSERT_TRUE(testing_support::writeFile(file, "text"));
    EXPECT_EQ(item->checkedPath(), QString());
}

// A file gone since the search is said once: by the window's alert when its check finds it gone first,
// else by the report of the job that finds it gone (the job asks when it finds it, on its worker).
TEST(FoundItem, WhicheverFindsAnItemGoneFirstIsTheOneThatSaysIt)
{
    ScriptedServices services;
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("said"));
    const struct {
        const char* name;
        bool jobFirst;
        bool takenByJob;  // a job of this window has it: the window never says it
    } cases[] = {{"window-first.txt", false, false}, {"job-first.txt", true, false}, {"taken.txt", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.alerts.clear();
        const QString file = folder + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(testing_support::writeFile(file, "text"));
        TreeToCheck node = makeNode({.name = c.name, .size = 4});
        node.info.ref = pl::makeFSRef(file);
        QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, nullptr);
        item->setTakenByOwnJob(c.takenByJob);
        ASSERT_TRUE(QFile::remove(file));
        const bool jobSays = c.jobFirst ? item->claimSayingGone() : false;
        EXPECT_EQ(item->checkedPath(), QString());
        const bool jobSaysAfter = c.jobFirst ? false : item->claimSayingGone();
        const bool windowSaid = !services.alerts.isEmpty();
        EXPECT_EQ(windowSaid, !c.jobFirst && !c.takenByJob);
        EXPECT_EQ(jobSays || jobSaysAfter, !windowSaid) << "said exactly once";
        EXPECT_FALSE(item->claimSayingGone()) << "and never again";
    }
}

// A volume that fails instead of answering (a FUSE volume whose server went away after its calls hung:
// ENOTCONN; a dying disk: EIO; a soft NFS mount: ETIMEDOUT, ESTALE) tells nothing of its items: the
// window's check keeps the recorded path and says nothing, and the item is checked as before once the
// volume answers. Only a volume that says the path names nothing has the item said gone, once.
TEST(FoundItem, AnItemOnAVolumeThatFailsIsNeverSaidGoneByTheWindowsCheck)
{
    ScriptedServices services;
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("failing"));
    const struct {
        int error;
        bool saidGone;
    } cases[] = {{ENOTCONN, false}, {ECONNABORTED, false}, {EIO, false}, {ETIMEDOUT, false}, {ESTALE, false}, {ENOENT, true}};
    const auto settle = settlePathChecks;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        services.alerts.clear();
        const QString name = QStringLiteral("item-%1.txt").arg(++n);
        const QString file = folder + QLatin1Char('/') + name;
        ASSERT_TRUE(testing_support::writeFile(file, "text"));
        TreeToCheck node = makeNode({.name = name, .size = 4});
        node.info.ref = pl::makeFSRef(file);
        QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, nullptr);
        const QString recorded = pl::volumesPathFromNativePath(file);

        pl::failLooksUnder(pl::encodeNativePath(folder), c.error);
        EXPECT_EQ(item->path(), recorded);  // the window's thread: asks for a check
        settle();
        pl::failLooksUnder({}, 0);
        EXPECT_EQ(services.alerts, c.saidGone ? QStringList{recorded} : QStringList());
        // The volume answers again: the file is where it was, unless the item was said gone.
        EXPECT_EQ(item->path(), c.saidGone ? QString() : recorded);
        settle();
        EXPECT_EQ(item->checkedPath(), c.saidGone ? QString() : recorded);
        EXPECT_EQ(services.alerts.size(), c.saidGone ? 1 : 0) << "said once at most";
    }
}

// On the window's thread the path is the recorded one, at once; a worker checks it and reports what
// changed: the item said gone once when it went, untouched otherwise.
TEST(FoundItem, TheWindowsThreadShowsTheRecordedPathAndAWorkerChecksIt)
{
    ScriptedServices services;
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("checked"));
    enum class Then { stays, removed };
    const struct {
        const char* name;
        Then then;
        const char* pathAfter;  // "" for gone
    } cases[] = {{"stays.txt", Then::stays, "stays.txt"}, {"gone.txt", Then::removed, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.alerts.clear();
        const QString file = folder + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(testing_support::writeFile(file, QByteArray(c.name)));
        TreeToCheck node = makeNode({.name = c.name, .size = qstrlen(c.name)});
        node.info.ref = pl::makeFSRef(file);
        QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, nullptr);
        if (c.then == Then::removed)
            ASSERT_TRUE(QFile::remove(file));
        QList<QVSVFoundItemId> reported;
        const QMetaObject::Connection connection = QObject::connect(
            &QVSVPathChecks::shared(), &QVSVPathChecks::pathsChanged,
            [&](const QList<QVSVFoundItemId>& ids) { reported += ids; });
        EXPECT_EQ(item->path(), pl::volumesPathFromNativePath(file)) << "recorded, not looked at";
        const QString expected = *c.pathAfter ? pl::volumesPathFromNativePath(folder + QLatin1Char('/') + QLatin1String(c.pathAfter)) : QString();
        QElapsedTimer waited;
        waited.start();
        while (reported.isEmpty() && waited.elapsed() < (c.then == Then::stays ? 300 : 5000)) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        QObject::disconnect(connection);
        EXPECT_EQ(item->path(), expected);
        EXPECT_EQ(reported.contains(item->id()), c.then != Then::stays);
        // The alert was raised on the worker before it reported.
        EXPECT_EQ(services.alerts, c.then == Then::removed ? QStringList{pl::volumesPathFromNativePath(file)} : QStringList());
        settlePathChecks();
    }
}

// Asked for again while its check runs, an item is checked once more after it: that check may have
// looked just before the file went, and the window asked because something changed.
TEST(FoundItem, AnItemAskedForWhileItsCheckRunsIsCheckedAgainAfterIt)
{
    ScriptedServices services;
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("again"));
    const QString file = folder + QStringLiteral("/late.txt");
    ASSERT_TRUE(testing_support::writeFile(file, "late"));
    TreeToCheck node = makeNode({.name = "late.txt", .size = 4});
    node.info.ref = pl::makeFSRef(file);
    QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, nullptr);
    QVSVPathChecks& checks = QVSVPathChecks::shared();
    ASSERT_TRUE(checks.atRest());
    item->path();
    // The batch starts; its worker finds the file in place; its end is not handed back yet.
    QCoreApplication::processEvents();
    windowFileReaders().waitForDone(5000);
    EXPECT_FALSE(checks.atRest());
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(item->path(), pl::volumesPathFromNativePath(file)) << "still the recorded path";
    QElapsedTimer waited;
    waited.start();
    while (!checks.atRest() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_TRUE(checks.atRest());
    EXPECT_TRUE(item->wasFoundGone());
    EXPECT_EQ(services.alerts, QStringList{pl::volumesPathFromNativePath(file)});
}

// The budget is for a call that does not return, not for a wait for a free reader: a check queued behind
// busy readers for longer than the budget still looks, and finds the file gone.
TEST(FoundItem, ACheckWaitingForABusyReaderIsNotTakenForOneStuckOnItsVolume)
{
    ScriptedServices services;
    const QString folder = testing_support::makeScratchFolder(QStringLiteral("busy"));
    const QString file = folder + QStringLiteral("/gone.txt");
    ASSERT_TRUE(testing_support::writeFile(file, "busy"));
    TreeToCheck node = makeNode({.name = "gone.txt", .size = 4});
    node.info.ref = pl::makeFSRef(file);
    QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, nullptr);
    QVSVPathChecks& checks = QVSVPathChecks::shared();
    ASSERT_TRUE(checks.atRest());
    ASSERT_TRUE(QFile::remove(file));

    std::atomic<bool> release{false};
    QThreadPool& readers = windowFileReaders();
    const int busy = readers.maxThreadCount();
    for (int i = 0; i < busy; ++i)
        readers.start([&release] {
            while (!release.load())
                QThread::msleep(5);
        });
    item->path();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < QVSVPathChecks::kBudgetMs * 3 / 2) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    release = true;
    waited.restart();
    while (!checks.atRest() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    readers.waitForDone(5000);
    EXPECT_TRUE(checks.atRest());
    EXPECT_TRUE(item->wasFoundGone());
    EXPECT_EQ(services.alerts, QStringList{pl::volumesPathFromNativePath(file)});
}

TEST(FoundItem, OrientationFollowsThePixelSize)
{
    struct Case {
        int width, height;
        QString expected;
    } cases[] = {{4000, 3000, pl::localizedString("Landscape")},
                 {3000, 4000, pl::localizedString("Portrait")},
                 {500, 500, pl::localizedString("Landscape")},
                 {0, 300, QString()}};
    for (const Case& c : cases) {
        TreeToCheck node = makeNode({.name = "image.raw"});
        ExifInfo exif;
        exif.pixelWidth = c.width;
        exif.pixelHeight = c.height;
        exif.camera = QStringLiteral("Maker, Model");
        node.info.setExifInfo(&exif);
        QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, nullptr);
        node.info.setExifInfo(nullptr);
        EXPECT_EQ(item->orientation(), c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(item->camera(), QStringLiteral("Maker, Model"));
    }
}

// The name is the node's, whether or not it is the last component of the item's path; a rename in
// place or a new reference gives the new one, and the extension follows the name.
TEST(FoundItem, NameComesFromTheNodeOrTheLastComponentOfThePath)
{
    ScriptedServices services;
    struct Case {
        QString path;
        QString name;
        QString extension;
    } cases[] = {
        {"/data/photos/photo.JPG", "photo.JPG", "JPG"},
        {"/data/songs/track01.mp3", "Song Title", ""},  // the node names it otherwise
        {pl::decodeNativePath(QByteArray("/data/caf\xE9.txt")), pl::decodeNativePath(QByteArray("caf\xE9.txt")), "txt"},
        {"/data/folder/", "folder", ""},
        {"/data/long name that no inline place holds.text", "long name that no inline place holds.text", "text"},
        {"", "orphan.dat", "dat"},
    };
    for (const Case& c : cases) {
        TreeToCheck node = makeNode({.name = c.name});
        node.info.ref.setPath(c.path);
        QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, {});
        EXPECT_EQ(item->name(), c.name) << c.path.toStdString();
        EXPECT_EQ(item->extension(), c.extension) << c.path.toStdString();
    }
    TreeToCheck node = makeNode({.name = "a.txt"});
    node.info.ref.setPath("/data/a.txt");
    QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, {});
    item->changeOtherInfoWithPath("/data/renamed.png");
    EXPECT_EQ(item->name(), "renamed.png");
    EXPECT_EQ(item->extension(), "png");
    pl::FSRef moved;
    moved.setPath("/elsewhere/moved.jpeg");
    item->setNewValues(moved);
    EXPECT_EQ(item->name(), "moved.jpeg");
    EXPECT_EQ(item->extension(), "jpeg");
}

// An item's baskets keep the order they were added in, whichever one leaves.
TEST(FoundItem, BasketsKeepTheirOrderAsTheyLeave)
{
    struct Basket : QVSVItemBasket {
        void removeFoundItem(QVSVFoundItem&, bool) override {}
    } one, two, three, other;
    QVSVFoundItem item;
    using List = std::vector<QVSVItemBasket*>;
    EXPECT_EQ(item.baskets(), List{});
    item.removeBasket(&one);
    EXPECT_EQ(item.baskets(), List{});
    item.addBasket(&one);
    item.addBasket(&two);
    item.addBasket(&three);
    EXPECT_EQ(item.baskets(), (List{&one, &two, &three}));
    item.removeBasket(&other);
    EXPECT_EQ(item.baskets(), (List{&one, &two, &three}));
    item.removeBasket(&one);
    EXPECT_EQ(item.baskets(), (List{&two, &three}));
    item.removeBasket(&three);
    EXPECT_EQ(item.baskets(), List{&two});
    item.addBasket(&one);
    EXPECT_EQ(item.baskets(), (List{&two, &one}));
    item.removeBasket(&two);
    item.removeBasket(&one);
    EXPECT_EQ(item.baskets(), List{});
    item.addBasket(&three);
    EXPECT_EQ(item.baskets(), List{&three});
}

// On the window's thread the kind is told from the name and the search's record alone; a worker reads
// the content once and every thread sees that from then on.
TEST(FoundItem, TheKindIsToldFromTheNameUntilAWorkerReadsTheContent)
{
    const QString octet = QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream")).comment();
    const struct {
        NodeSpec spec;
        QString kind;
    } cases[] = {
        {{.name = "Photos", .folder = true}, pl::folderKind()},
        {{.name = "Tool.app", .package = true}, pl::localizedString(QStringLiteral("Application_Kind"))},
        {{.name = "report.pdf"}, QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment()},
        {{.name = "shortcut", .finderFlags = 0x8000}, *pl::kindStringForTypeInfo(pl::fourCharCode("alis"), 0, {})},
        {{.name = "notes"}, octet},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeItem(c.spec)->kindFromName(), c.kind) << c.spec.name.toStdString();

    const QString root = testing_support::makeScratchFolder(QStringLiteral("kind"));
    testing_support::writeFile(root + "/notes", "words without an extension\n");
    TreeToCheck node = makeNode({.name = "notes"});
    node.info.ref = pl::makeFSRef(root + "/notes");
    const QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, {});
    EXPECT_EQ(item->kind(), octet) << "the window's thread does not read";
    EXPECT_FALSE(item->kindIfKnown(nullptr));
    std::thread([&] { EXPECT_TRUE(item->refineKind()); }).join();
    const QString text = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
    EXPECT_EQ(item->kind(), text);
    EXPECT_EQ(item->kindToShow(), text);
}

// A freed inode number is soon another item's (ext4 gives it out again at once): a folder deleted and
// its number given to a new file beside it is gone, never followed to the file.
TEST(FoundItem, AFolderWhoseInodeNumberANewFileTookIsGoneAndNotTheFile)
{
    ScriptedServices services;
    const QString root = testing_support::makeScratchFolder(QStringLiteral("taken-number"));
    const QString folder = root + QStringLiteral("/Album");
    ASSERT_TRUE(QDir().mkpath(folder));
    TreeToCheck node = makeNode({.name = "Album", .folder = true});
    node.info.ref = pl::makeFSRef(folder);
    QVSVFoundItemPtr item = QVSVFoundItem::itemWithTreeNode(node, nullptr);
    EXPECT_EQ(item->checkedPath(), folder);
    const ino_t number = node.info.ref.inode;
    ASSERT_TRUE(QDir().rmdir(folder));
    QString taker;
    for (int i = 0; i < 64 && taker.isEmpty(); ++i) {
        const QString file = root + QStringLiteral("/photo %1.jpg").arg(i);
        ASSERT_TRUE(testing_support::writeFile(file, "a picture"));
        if (pl::makeFSRef(file).inode == number)
            taker = file;
    }
    if (taker.isEmpty())
        GTEST_SKIP() << "the file system gave the number to no new file";
    EXPECT_EQ(item->checkedPath(), QString());
    EXPECT_EQ(services.alerts, QStringList{folder});
    settlePathChecks();
}
