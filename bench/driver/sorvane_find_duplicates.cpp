// Finds duplicate files in folders with the search engine, headless, and prints the groups: native
// paths one per line, each group sorted, groups sorted by their first line and separated by a blank line.
#include "bench/driver/ResultHandOver.h"
#include "engine/cache/ContentCache.h"

#include "engine/criteria/CriteriaKeys.h"
#include "engine/criteria/CriteriaSetFile.h"
#include "engine/search/QVSVQuietSearchDelegate.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/heaparenas.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <memory>

#include <cstdio>
#include <cstdlib>

namespace {

// Same data and resource size and same content, empty files left out (the data fork must be longer
// than 0 bytes).
QVariantMap contentCriteria()
{
    return {{QStringLiteral("isSize"), true},
            {QStringLiteral("sizeStruct"),
             QVariantMap{{QStringLiteral("isSame"), true},
                         {QStringLiteral("isUnique"), false},
                         {QStringLiteral("isSameData"), true},
                         {QStringLiteral("isSameResource"), true},
                         {QStringLiteral("sizeTScale"), 0}}},
            {QStringLiteral("isContent"), true},
            {QStringLiteral("contentStruct"),
             QVariantMap{{QStringLiteral("isData"), true},
                         {QStringLiteral("isRes"), true},
                         {QStringLiteral("skipData"), true},
                         {QStringLiteral("skipRes"), false},
                         {QStringLiteral("treatPack"), false}}}};
}

// Same name and same size.
QVariantMap nameSizeCriteria()
{
    return {{QStringLiteral("isName"), true},
            {QStringLiteral("nameStruct"), QVariantMap{{QStringLiteral("isSame"), true}}},
            {QStringLiteral("isSize"), true},
            {QStringLiteral("sizeStruct"),
             QVariantMap{{QStringLiteral("isSame"), true},
                         {QStringLiteral("isSameData"), true},
                         {QStringLiteral("isSameResource"), true}}}};
}

// Leaves symbolic links (alias items) out, as peers that skip links do.
void leaveAliasesOut(QVariantMap* request)
{
    request->insert(QStringLiteral("isKind"), true);
    request->insert(QStringLiteral("kindStruct"),
                    QVariantMap{{QStringLiteral("whichItem"), 2}, {QStringLiteral("whichItem2"), 1}});
}

int usage()
{
    std::fprintf(stderr, "usage: sorvane_find_duplicates [--criteria file.svcri] [--content|--name-size] [--no-aliases] "
                         "[--no-cache] [--itunes library.xml] <folder>...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    pl::limitHeapArenas();  // as the application does
    QCoreApplication app(argc, argv);
    // The arguments as the system's bytes: a folder named with bytes that are not UTF-8 is found too.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(pl::decodeNativePath(QByteArray(argv[i])));
    QVariantMap request = contentCriteria();
    QStringList folders;
    QStringList iTunesLibraries;
    bool noAliases = false;
    bool useCache = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--criteria") && i + 1 < args.size()) {
            QString error;
            const auto dict = criteriaDictionaryFromCriteriaSetFile(args.at(++i), &error);
            if (!dict) {
                std::fprintf(stderr, "sorvane_find_duplicates: %s\n", qPrintable(error));
                return 1;
            }
            request = *dict;
        } else if (a == QLatin1String("--content")) {
            request = contentCriteria();
        } else if (a == QLatin1String("--name-size")) {
            request = nameSizeCriteria();
        } else if (a == QLatin1String("--no-aliases")) {
            noAliases = true;
        } else if (a == QLatin1String("--no-cache")) {
            useCache = false;
        } else if (a == QLatin1String("--itunes") && i + 1 < args.size()) {
            iTunesLibraries.append(QFileInfo(args.at(++i)).absoluteFilePath());
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            folders.append(a);
        }
    }
    if (folders.isEmpty() && iTunesLibraries.isEmpty())
        return usage();
    // As the window searches: with what earlier searches learned of the contents.
    content_cache::Settings cache;
    cache.enabled = useCache;
    content_cache::configure(cache);
    if (noAliases)
        leaveAliasesOut(&request);

    QVariantList locations;
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        const QString native = QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder)
                                                             : QDir::cleanPath(QDir::currentPath() + u'/' + folder);
        locations.append(QVariantMap{{location_keys::path, pl::volumesPathFromNativePath(native)},
                                     {location_keys::name, info.fileName()},
                                     {location_keys::excluded, QVariantList()}});
    }
    for (const QString& library : iTunesLibraries)
        locations.append(QVariantMap{{location_keys::isAppSupport, true},
                                     {location_keys::isiTunes, true},
                                     {location_keys::iTunesName, QFileInfo(library).fileName()},
                                     {location_keys::iTunesPath, library},
                                     {location_keys::isAlliTunesSongs, true}});
    request.insert(scan_list_keys::listToScan, locations);

    QVSVQuietSearchDelegate delegate;
    QVSVSearchController engine(nullptr, &delegate);
    std::unique_ptr<FoundGroups> groups;
    QStringList missing;
    QVariantList deadRecords;
    QObject context;
    pl::NotificationCenter::defaultCenter().addObserver(
        &context, kSearchDidTerminateNotification, engine.windowObjectId(), [&](const pl::Notification& n) {
            groups = std::make_unique<FoundGroups>(n.userInfo);
            missing = n.userInfo.value(search_result_keys::missingLocations).toStringList();
            deadRecords = n.userInfo.value(search_result_keys::deadItems).toList();
            app.quit();
        });
    engine.prepareToSearchWithDict(request);
    app.exec();
    engine.waitForSearchThread();

    // Paths as the system's bytes, so that names that are not UTF-8 come out as they are on disk.
    for (size_t group = 0; groups && group < groups->groupCount(); ++group) {
        if (group > 0)
            std::fputc('\n', stdout);
        for (size_t i = groups->groupBegin(group); i < groups->groupEnd(group); ++i) {
            const QByteArray path = groups->path(i).toByteArray();
            std::fwrite(path.constData(), 1, size_t(path.size()), stdout);
            std::fputc('\n', stdout);
        }
    }
    std::fflush(stdout);
    if (groups)
        groups->waitForRelease();  // as a result window lets its nodes go: part of the measured work
    // Library records whose file is gone.
    for (const QVariant& record : deadRecords) {
        const QVariantMap dead = record.toMap();
        const QString where = dead.value(dead_record_keys::location).toString();
        std::fprintf(stderr, "sorvane_find_duplicates: missing file of a library record: %s\n",
                     qPrintable(pl::displayPath(where.isEmpty() ? dead.value(QStringLiteral("Name")).toString() : where)));
    }
    for (const QString& path : missing)
        std::fprintf(stderr, "sorvane_find_duplicates: not searched: %s\n", qPrintable(pl::displayPath(path)));
    // Nothing is written and the kernel takes back the memory and the threads: the process ends here,
    // without the destructors of the engine, Qt and the libraries (about 2 ms of a short search).
    std::fflush(stderr);
    std::_Exit(missing.isEmpty() ? 0 : 1);
}
