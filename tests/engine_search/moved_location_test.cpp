// A location moved away while the search walks it: the result leaves out what is no longer at its path,
// names the location as not searched to its end, and keeps what is still in place.
#include "tests/common/search_run.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace {

using testing_support::makeScratchFolder;
using testing_support::writeFile;

// Moves a folder away once the walk has asked this many times whether it should stop.
class MovingDelegate : public testing_support::QuietSearchDelegate {
public:
    MovingDelegate(QString from, QString to, int afterAsks) : from_(std::move(from)), to_(std::move(to)), after_(afterAsks) {}
    bool wasStopped() override
    {
        if (asks_.fetch_add(1) == after_)
            moved = std::rename(QFile::encodeName(from_).constData(), QFile::encodeName(to_).constData()) == 0;
        return QuietSearchDelegate::wasStopped();
    }
    std::atomic<bool> moved{false};

private:
    QString from_;
    QString to_;
    int after_;
    std::atomic<int> asks_{0};
};

TEST(MovedLocation, ItemsNoLongerAtTheirPathsAreLeftOutAndTheLocationIsNamed)
{
    const QString root = makeScratchFolder(QStringLiteral("moved"));
    const QString moving = root + "/moving";
    const QString staying = root + "/staying";
    for (int folder = 0; folder < 20; ++folder) {
        for (int file = 0; file < 10; ++file) {
            const QString name = QStringLiteral("/f%1/twin%2.txt").arg(folder).arg(file);
            ASSERT_TRUE(writeFile(moving + name, QByteArray::number(file)));
        }
    }
    ASSERT_TRUE(writeFile(staying + "/twin0.txt", "0"));
    ASSERT_TRUE(writeFile(staying + "/twin1.txt", "1"));
    ASSERT_TRUE(writeFile(staying + "/lone.txt", "lone"));
    ASSERT_TRUE(writeFile(staying + "/deeper/lone.txt", "lone"));

    const QVariantMap criteria{
        {"isName", true},
        {"nameStruct", QVariantMap{{"isSame", true}}},
        {"isSize", true},
        {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}}};
    // The stopping question comes for every entry the walk meets: 40 asks are well inside the walk.
    MovingDelegate delegate(moving, root + "/elsewhere", 40);
    QStringList listed;
    QMap<unsigned, int> groupSizes;
    const auto run = testing_support::runSearchToEnd(
        criteria, {testing_support::folderLocation(staying), testing_support::folderLocation(moving)}, delegate,
        [&](const TreeToCheck& node) {
            listed << node.info.ref.path();
            ++groupSizes[node.groupId];
        });
    ASSERT_TRUE(run.received);
    ASSERT_TRUE(delegate.moved);
    for (const QString& path : std::as_const(listed))
        EXPECT_TRUE(QFileInfo::exists(path)) << "listed but gone: " << path.toStdString();
    for (auto it = groupSizes.cbegin(); it != groupSizes.cend(); ++it)
        EXPECT_GE(it.value(), 2) << "group " << it.key() << " is no duplicate group";
    EXPECT_TRUE(listed.contains(staying + "/lone.txt")) << listed.join(u' ').toStdString();
    EXPECT_TRUE(listed.contains(staying + "/deeper/lone.txt"));
    EXPECT_EQ(run.info.value(search_result_keys::resultCount).toULongLong(), quint64(listed.size()));
    EXPECT_EQ(run.info.value(search_result_keys::missingLocations).toStringList(),
              QStringList{testing_support::folderLocation(moving).value(location_keys::path).toString()});
    QDir(root).removeRecursively();
}

}  // namespace
