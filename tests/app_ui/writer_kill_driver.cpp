// Writes one of Sorvane's files through the checked writer, as the program does, in a process of its own
// that a test runs with SORVANE_TEST_KILL_AT_COMMIT so that the write kills it at its commit:
//   result <path> <item>: a saved result of one item;
//   record <name>: a Trash record of one entry in the home Trash;
//   preferences <key> <value>: the application's preference domain;
// with --named first, the writer goes the road of a file system without unnamed files.
#include "actions/QVSVTrashRecord.h"
#include "app/documents/SavedResultItems.h"
#include "platform/catalog.h"
#include "platform/checkedfilewriter.h"
#include "platform/fileref.h"
#include "platform/prefdomain.h"
#include "platform/system.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

bool writeResult(const QString& path, const QString& item)
{
    saved_result::FoundItemEntry entry;
    entry.alias = pl::makeAliasRecord(pl::makeFSRef(item));
    entry.identity = saved_result::identityOf(pl::makeFSRef(item));
    const QByteArray data = saved_result::documentData({entry}, {}, {}, nullptr);
    pl::CheckedFileWriter file(path);
    return !data.isEmpty() && file.open() && file.write(data) && file.commit();
}

bool writeRecord(const QString& name)
{
    TrashRecordEntry entry;
    entry.oldPath = pl::EncodedPath(QStringLiteral("/nowhere/item.txt"));
    entry.newPath = pl::EncodedPath(QStringLiteral("/nowhere/Trash/files/item.txt"));
    const QString folder = trash_records::recordsFolder(true);
    return !folder.isEmpty() && trash_records::rewriteRecord(folder + QLatin1Char('/') + name, {entry}, 1) == 0;
}

bool writePreference(const QString& key, const QString& value)
{
    pl::PreferenceDomain domain(pl::bundleIdentifier());
    domain.setValue(key, value);
    return domain.synchronize();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (const QByteArray killAt = qgetenv("SORVANE_TEST_KILL_AT_COMMIT"); !killAt.isEmpty())
        pl::checked_write_faults::killAtCommit(killAt);
    QStringList arguments = application.arguments().mid(1);
    if (!arguments.isEmpty() && arguments.first() == QStringLiteral("--named")) {
        pl::checked_write_faults::refuseUnnamedTemporaries(true);
        arguments.removeFirst();
    }
    const QString what = arguments.value(0);
    bool written = false;
    if (what == QStringLiteral("result") && arguments.size() == 3)
        written = writeResult(arguments.at(1), arguments.at(2));
    else if (what == QStringLiteral("record") && arguments.size() == 2)
        written = writeRecord(arguments.at(1));
    else if (what == QStringLiteral("preferences") && arguments.size() == 3)
        written = writePreference(arguments.at(1), arguments.at(2));
    else
        return 2;
    std::fputs(written ? "WRITTEN\n" : "FAILED\n", stdout);
    return written ? 0 : 1;
}
