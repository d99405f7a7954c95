/*
 * Checks that file actions lose nothing by comparing the contents of a set of folders before and
 * after, and gives the action tests common steps for starting jobs and reading files. snapshot()
 * stores a hash for each file or link in the places, and inode numbers as well for the outside
 * folder. nothingLost() walks them again, adds the home Trash, and fails on a content found fewer
 * times than before, a trashed item without its .trashinfo, or a change outside. snapshot() has to
 * come before the first job, since it is the baseline. The helpers run, undo and restore wait for
 * the job to end before they return its result.
 */
#include "safety_harness.h"

#include "core/ui_text/QVDateUtilities.h"
#include "platform/catalog.h"
#include "platform/fileref.h"
#include "platform/folders.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A link is described by its target behind "link:", so it can't match a file's hex digest and its
// target is not read. What can't be examined or opened gives an empty array.
QByteArray hashOf(const QString& path)
{
    const QByteArray native = pl::encodeNativePath(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return QByteArray();
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(native.constData(), target, sizeof target);
        return "link:" + QByteArray(target, n > 0 ? int(n) : 0);
    }
    // Opened by descriptor, so that the name goes to the system in the bytes encodeNativePath
    // gives. AutoCloseHandle hands the descriptor over to QFile, which closes it.
    QFile file;
    const int fd = ::open(native.constData(), O_RDONLY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Visits what lies below the folder, a folder before its own items, but not the starting folder
// itself. One that can't be opened counts as empty.
void walk(const QString& folder, const std::function<void(const QString&, const struct stat&)>& visit)
{
    DIR* dir = ::opendir(pl::encodeNativePath(folder).constData());
    if (!dir)
        return;
    // The names are collected and the folder closed before the walk goes deeper, so a deep tree
    // does not hold one open descriptor for each level.
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << pl::decodeNativePath(name);
    }
    ::closedir(dir);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st {};
        // lstat describes a link itself, so a link to a folder is visited but not entered, and a
        // loop of links can't trap the walk. An entry gone since the listing is passed over.
        if (::lstat(pl::encodeNativePath(path).constData(), &st) != 0)
            continue;
        visit(path, st);
        if (S_ISDIR(st.st_mode))
            walk(path, visit);
    }
}

}  // namespace

SafetyHarness::SafetyHarness(QStringList places, QString outside) : places_(std::move(places)), outside_(std::move(outside)) {}

QMultiMap<QByteArray, QString> SafetyHarness::contents(const QString& root)
{
    // A multimap, because equal files share one hash: two copies of the same bytes give two
    // entries under it, and nothingLost() compares those counts.
    QMultiMap<QByteArray, QString> found;
    walk(root, [&](const QString& path, const struct stat& st) {
        if (!S_ISDIR(st.st_mode))
            found.insert(hashOf(path), path);
    });
    return found;
}

void SafetyHarness::snapshot()
{
    // Cleared first, so a second call sets a new baseline instead of adding to the old one.
    before_.clear();
    for (const QString& place : std::as_const(places_))
        before_.unite(contents(place));
    outsideBefore_.clear();
    if (!outside_.isEmpty())
        walk(outside_, [&](const QString& path, const struct stat& st) {
            // The inode is kept beside the hash, so a file replaced by another with the same bytes
            // still counts as a change. Folders get an empty hash.
            outsideBefore_.insert(path, {quint64(st.st_ino), S_ISDIR(st.st_mode) ? QByteArray() : hashOf(path)});
        });
}

::testing::AssertionResult SafetyHarness::nothingLost() const
{
    QMultiMap<QByteArray, QString> after;
    QStringList everywhere = places_;
    // The Trash is added on this side alone, so a content that went from a place to the Trash is
    // found again and not counted as lost.
    everywhere << actions_test::homeTrash() + QStringLiteral("/files");
    for (const QString& place : std::as_const(everywhere))
        after.unite(contents(place));
    // Every trashed item has the .trashinfo that lets any file manager put it back.
    for (const QString& trash : {actions_test::homeTrash()}) {
        DIR* dir = ::opendir(pl::encodeNativePath(trash + QStringLiteral("/files")).constData());
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QString info = trash + QStringLiteral("/info/") + pl::decodeNativePath(name) + QStringLiteral(".trashinfo");
            if (!actions_test::exists(info)) {
                ::closedir(dir);
                return ::testing::AssertionFailure() << "trashed item without its .trashinfo: " << name.constData();
            }
        }
        ::closedir(dir);
    }
    for (const QByteArray& hash : before_.uniqueKeys()) {
        // Counts are compared, not mere presence. Of two equal files, one kept and one trashed
        // still make 2 and pass; one kept and one deleted make 1 and fail. Additional copies are
        // no loss.
        if (after.count(hash) < before_.count(hash))
            return ::testing::AssertionFailure()
                << "content lost, it was at " << before_.values(hash).join(QStringLiteral(", ")).toStdString();
    }
    QMap<QString, QPair<quint64, QByteArray>> outsideAfter;
    if (!outside_.isEmpty())
        walk(outside_, [&](const QString& path, const struct stat& st) {
            outsideAfter.insert(path, {quint64(st.st_ino), S_ISDIR(st.st_mode) ? QByteArray() : hashOf(path)});
        });
    if (outsideAfter != outsideBefore_)
        return ::testing::AssertionFailure() << "something outside the fixture changed";
    return ::testing::AssertionSuccess();
}

namespace actions_test {

QString homeTrash()
{
    return pl::dataFolder() + QStringLiteral("/Trash");
}

void resetTrashAndLogs()
{
    QDir(homeTrash()).removeRecursively();
    QDir(pl::logsFolder()).removeRecursively();
}

// Describes an item on disk the way a search would hand it to the engine. The sizes and dates are
// read at the time of the call, so the file has to exist in its final state by then.
QVSVMoveItem itemFor(const QString& path, quint64 id, int group, std::shared_ptr<std::atomic<int>> counter)
{
    QVSVMoveItem item;
    item.id = id;
    item.path = path;
    item.ref = pl::makeFSRef(path);
    item.name = actions::lastComponent(path);
    struct stat st {};
    if (::lstat(pl::encodeNativePath(path).constData(), &st) == 0) {
        item.isDirectory = S_ISDIR(st.st_mode);
        item.noFolderSize = item.isDirectory ? 0 : quint64(st.st_size);
    }
    // As a found item: the creation date the search would have seen.
    pl::CatalogInfo info;
    // Folders get no found dates or size, and neither does a file whose catalog information can't
    // be read.
    if (!item.isDirectory
        && pl::getCatalogInfo(path, pl::kFSCatInfoCreateDate | pl::kFSCatInfoContentMod | pl::kFSCatInfoDataSizes
                                        | pl::kFSCatInfoRsrcSizes, &info) == 0) {
        item.foundDateCreated = QVDateUtilities::macTimeFromUnixSeconds(info.createDate.seconds);
        item.foundDateModified = QVDateUtilities::macTimeFromUnixSeconds(info.contentModDate.seconds);
        // Both forks count towards the size, not the data alone.
        item.foundSize = info.dataLogicalSize + info.rsrcLogicalSize;
    }
    item.groupCount = group;
    // Items given the same counter share one live count for their group: with 3 left, a call with
    // -1 returns 2, and the next item sees 2. The lambda holds the shared pointer, so the counter
    // lives as long as an item uses it.
    if (counter)
        item.itemsInGroup = [counter](int delta) { return qint64(*counter += delta); };
    return item;
}

QVSVMoveResult run(QVSVMoveToTrash& engine, const QVSVMoveRequest& request)
{
    // EXPECT and not ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(engine.moveWithDict(request));
    engine.waitForJob();
    return engine.lastResult();
}

QVSVMoveResult undo(QVSVMoveToTrash& engine)
{
    // With nothing to undo, a fresh result is returned, not lastResult(), which would still
    // describe the job before.
    if (!engine.undoMove())
        return QVSVMoveResult();
    engine.waitForJob();
    return engine.lastResult();
}

QVSVMoveResult restore(QVSVMoveToTrash& engine, const QString& recordPath)
{
    EXPECT_TRUE(engine.restoreItemsOfFileAtPath(recordPath));
    engine.waitForJob();
    return engine.lastResult();
}

QByteArray readAll(const QString& path)
{
    QFile file;
    const int fd = ::open(pl::encodeNativePath(path).constData(), O_RDONLY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray();
    return file.readAll();
}

bool writeNative(const QString& path, const QByteArray& bytes)
{
    // Made through the encoded path for the same reason as the open below: the folder names may
    // hold bytes that are not valid text.
    actions::FileOps::makeFolders(pl::EncodedPath(actions::parentOf(path)), nullptr);  // folders of any bytes
    const int fd = ::open(pl::encodeNativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, not just an error return.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(pl::encodeNativePath(path).constData(), &st) == 0;
}

QStringList trashedNames()
{
    QStringList names;
    DIR* dir = ::opendir(pl::encodeNativePath(homeTrash() + QStringLiteral("/files")).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << pl::decodeNativePath(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order, so the names are sorted for tests to compare them with a list.
    names.sort();
    return names;
}

QStringList trashListPaths(bool* available)
{
    *available = !QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty();
    QStringList paths;
    if (!*available)
        return paths;
    QProcess process;
    process.start(QStringLiteral("trash-list"), {});
    process.waitForFinished(30000);
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        // "YYYY-MM-DD HH:MM:SS /original/path"
        if (line.size() > 20)
            paths << pl::decodeNativePath(line.mid(20));
    }
    paths.sort();
    return paths;
}

}  // namespace actions_test
