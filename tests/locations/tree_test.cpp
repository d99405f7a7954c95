/*
 * Tests how the contents of a location are read from disk and handed to the outline.
 * QVSVLocationTreeNode reads one level of a folder, or starts the query of a smart folder and
 * reports to a delegate when results come in. LocationContentsModel sits above it, exposes the
 * lines in slices through canFetchMore and fetchMore, reads lower levels on demand and decides
 * what can be dragged out. Reading through setRootToRead and filling by a query depend on the
 * event loop, so those tests turn it themselves until the work is done.
 */
#include "locations/LocationContentsModel.h"
#include "locations/QVSVLocationTreeNode.h"
#include "engine/walk/SavedSearch.h"
#include "platform/catalog.h"
#include "platform/paths.h"
#include "platform/plist.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

using testing_support::makeScratchFolder;
using testing_support::writeFile;

namespace {

QStringList namesOf(const QVSVTreeNode& node)
{
    QStringList names;
    for (qsizetype i = 0; i < node.numberOfChildren(); ++i)
        names.append(node.childAtIndex(i)->nodeData()->name());
    return names;
}

// Returns null when no child has the name, which the exclusion test uses as its proof. Names are
// the shown ones, so Editor.app is found as "Editor".
const QVSVTreeNode* childNamed(const QVSVTreeNode& node, const QString& name)
{
    for (qsizetype i = 0; i < node.numberOfChildren(); ++i) {
        if (node.childAtIndex(i)->nodeData()->name() == name)
            return node.childAtIndex(i);
    }
    return nullptr;
}

// A folder with an ordinary folder, an application, a package folder, a dot file, a file marked
// invisible by its Finder flag, and a folder whose items are excluded.
QString makeMixedFolder()
{
    const QString root = makeScratchFolder(QStringLiteral("mixed"));
    QDir(root).mkpath("Photos/2020");
    QDir(root).mkpath("Editor.app/Contents");
    QDir(root).mkpath("Album.rtfd");
    QDir(root).mkpath("Skipped/inside");
    writeFile(root + "/Skipped/file.txt", "x");
    writeFile(root + "/.hidden", "x");
    writeFile(root + "/flagged.txt", "x");
    writeFile(root + "/notes.txt", "x");
    pl::changeFinderFlags(root + "/flagged.txt", pl::kIsInvisible, 0);
    return root;
}

}  // namespace

TEST(LocationTree, OneLevelWithPackagesAsFilesAndInvisiblesAsAsked)
{
    const QString root = makeMixedFolder();
    // The arguments after the path are the excluded items, whether invisible items are shown,
    // whether the path is a smart folder, and the delegate for query results.
    auto tree = QVSVLocationTreeNode::treeWithPath(root, {}, false, false, nullptr);
    QStringList names = namesOf(*tree);
    names.sort();
    // The flag is read back from the file instead of trusting the write, as the result decides
    // which names are expected.
    const bool flagWritten = [&] {
        pl::FinderInfo info;
        return pl::readFinderInfo(root + "/flagged.txt", &info) == 0 && (info.finderFlags & pl::kIsInvisible);
    }();
    QStringList expected{"Album.rtfd", "Editor", "Photos", "Skipped", "notes.txt"};
    if (!flagWritten)
        expected.append("flagged.txt");  // a file system without extended attributes keeps no Finder flag
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(childNamed(*tree, "Photos")->nodeData()->isFolder());
    EXPECT_TRUE(childNamed(*tree, "Editor")->nodeData()->isFile());
    // The shown name drops .app, but the path must keep it or the item could not be found on disk
    // again. Album.rtfd keeps its extension even in the shown name.
    EXPECT_EQ(childNamed(*tree, "Editor")->nodeData()->fullPath(), root + "/Editor.app");
    EXPECT_TRUE(childNamed(*tree, "Album.rtfd")->nodeData()->isFile());
    EXPECT_EQ(childNamed(*tree, "Photos")->numberOfChildren(), 0);  // lower levels are read when asked

    // The same folder once more, now with invisible items. They appear, but marked, so that a view
    // can tell them from notes.txt.
    auto shown = QVSVLocationTreeNode::treeWithPath(root, {}, true, false, nullptr);
    ASSERT_NE(childNamed(*shown, ".hidden"), nullptr);
    EXPECT_TRUE(childNamed(*shown, ".hidden")->nodeData()->isInvisible());
    if (flagWritten)
        EXPECT_TRUE(childNamed(*shown, "flagged.txt")->nodeData()->isInvisible());
    EXPECT_FALSE(childNamed(*shown, "notes.txt")->nodeData()->isInvisible());
}

TEST(LocationTree, ExclusionCoversTheItemAndWhatLiesDirectlyInIt)
{
    const QString root = makeMixedFolder();
    const QStringList excluded{root + "/Skipped"};
    auto tree = QVSVLocationTreeNode::treeWithPath(root, excluded, false, false, nullptr);
    EXPECT_EQ(childNamed(*tree, "Skipped"), nullptr);
    // A tree that starts at the excluded folder itself is empty, although file.txt and inside
    // exist there.
    auto inside = QVSVLocationTreeNode::treeWithPath(root + "/Skipped", excluded, false, false, nullptr);
    EXPECT_EQ(inside->numberOfChildren(), 0);
    EXPECT_TRUE(QVSVLocationTreeNode::isItemExcluded(root + "/Skipped/file.txt", excluded));
    // The rule looks at the item and its direct parent. The parent of deeper is Skipped/inside,
    // which is not in the list, so it is not covered; SkippedToo shares only its first letters
    // with the entry.
    EXPECT_FALSE(QVSVLocationTreeNode::isItemExcluded(root + "/Skipped/inside/deeper", excluded));
    EXPECT_FALSE(QVSVLocationTreeNode::isItemExcluded(root + "/SkippedToo", excluded));
    // A "~" in the list stands for the home folder and is expanded before the comparison.
    EXPECT_TRUE(QVSVLocationTreeNode::isItemExcluded(QDir::homePath() + "/x", {"~"}));
}

TEST(LocationTree, MissingFolderAndForeignChildChangeNothing)
{
    auto missing = QVSVLocationTreeNode::treeWithPath("/no/such/folder", {}, false, false, nullptr);
    EXPECT_EQ(missing->numberOfChildren(), 0);
    const QString root = makeScratchFolder();
    writeFile(root + "/a", "1");
    writeFile(root + "/b", "2");
    auto tree = QVSVLocationTreeNode::treeWithPath(root, {}, false, false, nullptr);
    // Has the same name and path as a real child but is another node. Children are removed by
    // identity, so the tree must keep both of its own.
    QVSVTreeNode stranger(QVSVLocationFileSystem::fileDataWithName("a", root + "/a", false), nullptr);
    tree->removeChild(&stranger);
    EXPECT_EQ(tree->numberOfChildren(), 2);
    tree->removeChild(tree->childAtIndex(0));
    EXPECT_EQ(tree->numberOfChildren(), 1);
}

namespace {

// Keeps the roots it is told about as plain pointers. They serve only for comparison and are not
// owned here.
class RecordingRoot final : public LocationTreeUpdateDelegate {
public:
    void updateQueryResult(QVSVLocationTreeNode* root) override { roots.append(root); }
    QList<QVSVLocationTreeNode*> roots;
};

}  // namespace

TEST(LocationTree, ASmartFolderIsFilledByItsQuery)
{
    const QString scope = makeScratchFolder(QStringLiteral("scope"));
    writeFile(scope + "/report.txt", "x");
    writeFile(scope + "/photo.jpg", "x");
    QDir(scope).mkpath("sub");
    writeFile(scope + "/sub/notes.txt", "x");
    const QString smart = makeScratchFolder(QStringLiteral("searches")) + "/Texts.savedSearch";
    // The pattern takes report.txt and, one level down, notes.txt, but not photo.jpg. This proves
    // both the filter and the search in subfolders.
    const QVariantMap query{{kRawQueryKey, QStringLiteral("kMDItemFSName == \"*.txt\"")}, {kSearchScopesKey, QStringList{scope}}};
    ASSERT_TRUE(pl::writePlistFile(smart, QVariantMap{{kRawQueryDictKey, query}}, nullptr));

    // Declared before the tree, so it is destroyed after it and the tree never holds a dead
    // delegate.
    RecordingRoot delegate;
    auto tree = QVSVLocationTreeNode::treeWithPath(smart, {}, false, true, &delegate);
    EXPECT_EQ(tree->numberOfChildren(), 0);  // answered at once, filled later
    // The query runs on a thread of its own; a bound of 20 s only keeps a hang from stalling the run.
    QElapsedTimer waited;
    waited.start();
    // The answer is delivered through the event loop, so a plain sleep would wait in vain. The
    // short pause keeps the loop from using a whole processor.
    while (delegate.roots.isEmpty() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_FALSE(delegate.roots.isEmpty());
    EXPECT_EQ(delegate.roots.last(), tree.get());
    ASSERT_EQ(tree->numberOfChildren(), 1);  // one child holding the query, replaced at each answer
    const SmartFolderQueryRef& results = tree->childAtIndex(0)->nodeData()->smartQuery();
    ASSERT_TRUE(results);
    QStringList found;
    // Results may arrive in any order and with full paths, so the file names alone are collected
    // and sorted.
    for (qsizetype i = 0; i < results->resultCount(); ++i)
        found.append(QFileInfo(results->resultAt(i).path).fileName());
    found.sort();
    EXPECT_EQ(found, (QStringList{"notes.txt", "report.txt"}));

    // The outline lists the results as lines that cannot be opened or dragged out.
    LocationContentsModel model;
    // The model takes the tree over, so the tree pointer is empty from here on. The second
    // argument marks the root as a smart folder.
    model.setRoot(std::move(tree), true);
    while (model.canFetchMore({}))
        model.fetchMore({});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.index(0, 0).data(LocationContentsModel::IsQueryResultRole).toBool());
    EXPECT_FALSE(model.hasChildren(model.index(0, 0)));
    EXPECT_EQ(model.mimeData({model.index(0, 0)}), nullptr);
}

TEST(LocationContents, LargeFolderReachesTheOutlineInSlices)
{
    const QString root = makeScratchFolder(QStringLiteral("large"));
    for (int i = 0; i < 10000; ++i)
        writeFile(root + QStringLiteral("/item%1").arg(i), "");
    LocationContentsModel model;
    // The tree is complete at once with 10000 children, but the model shows no line until the
    // first fetch. A view is thus not made to lay out all of them together.
    model.setRoot(QVSVLocationTreeNode::treeWithPath(root, {}, false, false, nullptr), false);
    EXPECT_EQ(model.root()->numberOfChildren(), 10000);
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), LocationContentsModel::kSliceSize);
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 10000);
    // The count alone would not notice a slice handed out twice in place of another; 10000
    // different names rule that out.
    QSet<QString> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.insert(model.index(row, 0).data().toString());
    EXPECT_EQ(names.size(), 10000);
}

// Names that are not UTF-8 read as their bytes, as in every other view: two of them that differ only
// there never look alike.
TEST(LocationContents, ANameThatIsNotUtf8ShowsItsBytes)
{
    const QString root = makeScratchFolder(QStringLiteral("odd names"));
    // The bytes FF and FE never occur in UTF-8. The escapes end where they should because the
    // letter after them, n, is not a hexadecimal digit.
    for (const QByteArray name : {QByteArray("bad\xFF\xFEname.txt"), QByteArray("bad\xFE\xFFname.txt")}) {
        // The path is put together as bytes and opened with the system call, as a QString could
        // not carry these two bytes faithfully.
        const QByteArray path = pl::encodeNativePath(root) + '/' + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    LocationContentsModel model;
    model.setRoot(QVSVLocationTreeNode::treeWithPath(root, {}, false, false, nullptr), false);
    // One fetch is enough for two lines.
    model.fetchMore({});
    QStringList shown;
    QStringList tips;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown.append(model.index(row, 0).data().toString());
        tips.append(model.index(row, 0).data(Qt::ToolTipRole).toString());
    }
    shown.sort();
    // The doubled backslash is a real one in the shown text: the reader sees \xFE spelled out as
    // four characters.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("bad\\xFE\\xFFname.txt"), QStringLiteral("bad\\xFF\\xFEname.txt")}));
    for (const QString& tip : tips)
        EXPECT_TRUE(tip.startsWith(pl::displayPath(root) + "/bad\\xF")) << tip.toStdString();
}

TEST(LocationContents, ALargeFolderIsReadWhileTheEventLoopTurns)
{
    const QString root = makeScratchFolder(QStringLiteral("huge"));
    for (int i = 0; i < 10000; ++i)
        writeFile(root + QStringLiteral("/item%1").arg(i), "");
    LocationContentsModel model;
    // Counted to show that the end of a level is announced once, not once for each portion read.
    int levelsLoaded = 0;
    QObject::connect(&model, &LocationContentsModel::rootLevelLoaded, [&] { ++levelsLoaded; });
    // Counts the turns of the event loop while the level comes in.
    int turns = 0;
    QTimer ticker;
    // A timer with interval 0 fires whenever the event loop has nothing else to do, so its count
    // tells how often the loop came round.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();

    model.setRootToRead(root);
    EXPECT_EQ(model.root()->numberOfChildren(), 0);  // nothing read before the loop turns
    int turnsWithSomeLines = 0;
    while (model.isReading()) {
        QCoreApplication::processEvents();
        // Lines are visible while the tree is still short of 10000 children, so the level is being
        // shown before it is complete.
        if (model.rowCount() > 0 && model.root()->numberOfChildren() < 10000)
            ++turnsWithSomeLines;
    }
    // The window went on (many turns) and showed lines before the whole level was in.
    EXPECT_GT(turns, 10);
    EXPECT_GT(turnsWithSomeLines, 0);
    EXPECT_EQ(levelsLoaded, 1);
    EXPECT_EQ(model.root()->numberOfChildren(), 10000);
    EXPECT_EQ(model.rowCount(), LocationContentsModel::kSliceSize);  // the outline asks for the rest as it scrolls
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 10000);

    // Starting again over a level being read forgets the old one cleanly.
    model.setRootToRead(root);
    // Gives the second reading a chance to begin, so that the next call really interrupts one
    // under way.
    QCoreApplication::processEvents();
    model.setRootToRead(root + "/item1");  // a file: an empty level
    while (model.isReading())
        QCoreApplication::processEvents();
    // No line of the interrupted reading may turn up in the new, empty level.
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(LocationContents, FoldersOpenOnDemandAndForgetTheirLevelWhenClosed)
{
    const QString root = makeMixedFolder();
    LocationContentsModel model;
    // The exclusions are given to the model and not to the tree below, because the model itself
    // reads the lower levels later.
    model.setExcludedItems({root + "/Photos/2020"});
    model.setRoot(QVSVLocationTreeNode::treeWithPath(root, {}, false, false, nullptr), false);
    model.fetchMore({});
    QModelIndex photos;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data().toString() == "Photos")
            photos = model.index(row, 0);
    }
    ASSERT_TRUE(photos.isValid());
    // A folder not yet read counts as having children, so the outline offers to open it. Only
    // reading can show that it is empty.
    EXPECT_TRUE(model.hasChildren(photos));
    EXPECT_EQ(model.rowCount(photos), 0);
    model.fetchMore(photos);
    while (model.isReading())
        QCoreApplication::processEvents();
    // The only item of Photos is excluded: an opened level without it.
    EXPECT_EQ(model.rowCount(photos), 0);
    EXPECT_FALSE(model.hasChildren(photos));
    model.forgetChildren(photos);
    // Forgetting the level returns the folder to the unread state, so it can be opened and read
    // again.
    EXPECT_TRUE(model.hasChildren(photos));
}

TEST(LocationContents, DraggingOutWritesOnlyFoldersUnderBothTypes)
{
    const QString root = makeMixedFolder();
    LocationContentsModel model;
    model.setRoot(QVSVLocationTreeNode::treeWithPath(root, {}, false, false, nullptr), false);
    model.fetchMore({});
    QModelIndex folder, file;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data().toString() == "Photos")
            folder = index;
        if (index.data().toString() == "notes.txt")
            file = index;
    }
    // With no folder among the lines there is nothing to drag, and the answer is null rather than
    // an empty object.
    EXPECT_EQ(model.mimeData({file}), nullptr);
    // The caller owns the returned object. Of the two lines only the folder gets in, so a single
    // URL is expected.
    std::unique_ptr<QMimeData> mime(model.mimeData({folder, file}));
    ASSERT_NE(mime, nullptr);
    ASSERT_EQ(mime->urls().size(), 1);
    EXPECT_EQ(mime->urls().first().toLocalFile(), root + "/Photos");
    EXPECT_TRUE(mime->hasFormat(LocationContentsModel::kSublocationItemsMimeType));
    // The URL carries the native path, while this list uses the stored form, the same path with
    // its volume in front.
    const QStringList stored = model.sublocationPaths({folder});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().startsWith("/Volumes/"));
    EXPECT_TRUE(stored.first().endsWith(root + "/Photos"));
}
