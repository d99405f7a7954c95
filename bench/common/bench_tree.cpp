/*
 * Prepares files, move items and private folders for timed runs and reduces their times to a
 * median. The data and state folders are derived from the scratch path, so usePrivateTrash and
 * emptyPrivateTrash must be given the same one.
 */
#include "bench/common/bench_tree.h"

#include "platform/fileref.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

QString dataFolder(const QString& scratch)
{
    return scratch + QStringLiteral("/data");
}

QString stateFolder(const QString& scratch)
{
    return scratch + QStringLiteral("/state");
}

}  // namespace

QStringList makeSmallFiles(const QString& root, int files, int perFolder, const QString& stem)
{
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        // With 100 files to a folder, file 250 goes into d2, which was made at file 200. perFolder
        // must not be 0.
        const QString folder = root + QStringLiteral("/d%1").arg(i / perFolder);
        if (i % perFolder == 0)
            QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/%1%2.txt").arg(stem).arg(i);
        const int fd = ::open(pl::encodeNativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const QByteArray bytes = QByteArray("small file ") + QByteArray::number(i) + '\n';
        if (fd >= 0) {
            (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
            ::close(fd);
        }
        // Listed even if the file could not be opened, so the result has one path per requested
        // file.
        paths << path;
    }
    return paths;
}

QVSVMoveItem moveItemFor(const QString& path, quint64 id, int group)
{
    QVSVMoveItem item;
    item.id = id;
    item.path = path;
    item.ref = pl::makeFSRef(path);
    item.groupCount = group;
    return item;
}

QVSVMoveItems moveItemsOf(const QStringList& paths, quint64 firstId, bool grouped)
{
    QVSVMoveItems items;
    quint64 id = firstId;
    int group = 1;
    // Three paths from id 10 get ids 10, 11, 12 and groups 1, 2, 3, or group 0 throughout when not
    // grouped.
    for (const QString& path : paths)
        items.append(moveItemFor(path, id++, grouped ? group++ : 0));
    return items;
}

void usePrivateTrash(const QString& scratch)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder(scratch)));
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateFolder(scratch)));
}

void emptyPrivateTrash(const QString& scratch, bool withState)
{
    QDir(dataFolder(scratch)).removeRecursively();
    if (withState)
        QDir(stateFolder(scratch)).removeRecursively();
    // The removal took the folder itself too; only the data folder is made again.
    QDir().mkpath(dataFolder(scratch));
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count gives the upper middle value: 1, 2, 3, 4 yields 3.
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

}  // namespace bench
