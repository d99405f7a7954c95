// Searches one location for items of the same name and size and prints every found path. Run by the walk
// bounds test inside a mount namespace of its own, where <root>/proc holds the kernel's proc file system
// and <root>/other another file system, listed here as a volume.
//   walk_bounds_helper <root> disk|folder|proc
#include "tests/common/search_run.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString mode = QString::fromLatin1(argv[2]);
    pl::setMountInfoForTesting(QStringLiteral("1 0 250:1 / / rw - ext4 /dev/root rw\n"
                                              "2 1 250:2 / %1/other rw - ext4 /dev/other rw\n"
                                              "3 1 0:5 / %1/proc rw - proc proc rw\n")
                                   .arg(root)
                                   .toLocal8Bit());
    QVariantMap location = testing_support::folderLocation(mode == QLatin1String("proc") ? root + "/proc" : root);
    location.insert(location_keys::isDisk, mode == QLatin1String("disk"));
    const QVariantMap criteria{
        {"isName", true},
        {"nameStruct", QVariantMap{{"isSame", true}}},
        {"isSize", true},
        {"sizeStruct", QVariantMap{{"isSame", true}, {"isSameData", true}, {"isSameResource", true}}}};
    testing_support::QuietSearchDelegate delegate;
    QTextStream out(stdout);
    const auto run = testing_support::runSearchToEnd(criteria, {location}, delegate, [&](const TreeToCheck& node) {
        out << node.info.ref.path() << '\n';
    });
    out.flush();
    return run.received ? 0 : 1;
}
