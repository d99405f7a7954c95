/*
 * Builds the files and the mount state that the Aperture reader tests work on: property lists, an
 * SQLite database filled through prepared statements, and a mount table with one added volume. A
 * library path comes from makeLibrary and is handed on to makeDatabase and writeVolumeFile, which
 * add their own subfolders below it. The preference file and the mount table are shared by the
 * whole test process, so what one test sets stays until removePreferences and unmountFakeVolumes
 * are called. Helpers that return a path report a failed step with EXPECT and go on, because
 * ASSERT works only in functions returning void.
 */
#include "aperture_fixture.h"

#include "engine/readers/QVApertureSupport.h"
#include "platform/diskids.h"
#include "platform/folders.h"
#include "platform/plist.h"
#include "platform/volumes.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace aperture_fixture {

namespace {

QString preferencesFile()
{
    return pl::macHomeFolder() + QLatin1Char('/') + QVApertureSupport::kPreferencesFile;
}

// A failed ASSERT leaves only this function, so the caller still runs its next statement.
void exec(sqlite3* db, const char* statement)
{
    // SQLite sets a message only on failure, and the streamed text is evaluated only then, so the
    // null pointer of a successful call is not printed.
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &message), SQLITE_OK) << message;
}

// Parameter indexes count from 1, as SQLite numbers them.
void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text at once; bytes is gone when this function
    // returns, before the statement is stepped. The length counts UTF-8 bytes, so "ç" counts as
    // two.
    sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

}  // namespace

void writePreferences(const QVariantMap& prefs)
{
    QDir().mkpath(QFileInfo(preferencesFile()).absolutePath());
    ASSERT_TRUE(pl::writePlistFile(preferencesFile(), prefs));
}

void removePreferences()
{
    // The result is dropped on purpose of the call order: a test that wrote no preferences ends
    // here too, and then there is nothing to remove.
    QFile::remove(preferencesFile());
}

QString makeLibrary(const QString& parent, const QString& name, const QString& versionText)
{
    const QString library = parent + QLatin1Char('/') + name + QStringLiteral(".aplibrary");
    QDir().mkpath(library);
    if (!versionText.isEmpty()) {
        EXPECT_TRUE(pl::writePlistFile(library + QStringLiteral("/Info.plist"),
                                       QVariantMap{{QVApertureSupport::kVersionKey, versionText}}));
    }
    return library;
}

void writeDataFile(const QString& path, const QList<DataFileImage>& images, const QVariantList& albums)
{
    QVariantMap list;
    for (const DataFileImage& image : images) {
        QVariantMap entry{{QStringLiteral("Caption"), QStringLiteral("a caption")},
                          {QStringLiteral("Rating"), 3},
                          {QStringLiteral("Keywords"), QVariantList{QStringLiteral("harbour")}}};
        // A null string leaves the key out of the entry, while an empty one would be written as an
        // empty value.
        if (!image.mediaType.isNull())
            entry.insert(QStringLiteral("MediaType"), image.mediaType);
        if (!image.imagePath.isNull())
            entry.insert(QStringLiteral("ImagePath"), image.imagePath);
        // The map sorts by identifier text and a repeated identifier replaces the earlier entry,
        // so "10" comes before "9" whatever the order of images.
        list.insert(image.identifier, entry);
    }
    // This version is fixed and does not follow the library's Info.plist.
    QVariantMap top{{QStringLiteral("Application Version"), QStringLiteral("2.1.4")},
                    {QStringLiteral("Master Image List"), list}};
    if (!albums.isEmpty())
        top.insert(QStringLiteral("List of Albums"), albums);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(pl::writePlistFile(path, top));
}

QString makeDatabase(const QString& library, const QList<MasterRow>& masters, const QList<VersionRow>& versions)
{
    const QString folder = library + QStringLiteral("/Database");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Library.apdb");
    // An earlier database is removed first; otherwise the create statements would fail on tables
    // that already exist.
    QFile::remove(path);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // SQLite numbers an integer primary key itself when an insert leaves it out, here 1, 2, 3, so
    // the rows keep the order of the list.
    exec(db, "create table RKMaster (modelId integer primary key, uuid varchar, projectUuid varchar, "
             "imagePath varchar, fileVolumeUuid varchar, fileName varchar)");
    exec(db, "create table RKVersion (modelId integer primary key, uuid varchar, masterUuid varchar, "
             "versionNumber integer, name varchar)");
    sqlite3_stmt* insertMaster = nullptr;
    sqlite3_prepare_v2(db, "insert into RKMaster (uuid, projectUuid, imagePath, fileVolumeUuid) values (?, ?, ?, ?)",
                       -1, &insertMaster, nullptr);
    for (const MasterRow& row : masters) {
        bindText(insertMaster, 1, row.uuid);
        bindText(insertMaster, 2, row.projectUuid);
        bindText(insertMaster, 3, row.imagePath);
        if (row.fileVolumeUuid.isNull())
            sqlite3_bind_null(insertMaster, 4);
        else
            bindText(insertMaster, 4, row.fileVolumeUuid);
        EXPECT_EQ(sqlite3_step(insertMaster), SQLITE_DONE);
        // A reset statement can be stepped again but keeps its bound values, which is why the
        // volume is bound to NULL explicitly above instead of being skipped.
        sqlite3_reset(insertMaster);
    }
    sqlite3_finalize(insertMaster);
    sqlite3_stmt* insertVersion = nullptr;
    sqlite3_prepare_v2(db, "insert into RKVersion (uuid, masterUuid, versionNumber) values (?, ?, ?)", -1,
                       &insertVersion, nullptr);
    for (const VersionRow& row : versions) {
        bindText(insertVersion, 1, row.uuid);
        bindText(insertVersion, 2, row.masterUuid);
        sqlite3_bind_int(insertVersion, 3, row.versionNumber);
        EXPECT_EQ(sqlite3_step(insertVersion), SQLITE_DONE);
        sqlite3_reset(insertVersion);
    }
    // Both statements must be finalized before the close, since sqlite3_close refuses a connection
    // that still has some.
    sqlite3_finalize(insertVersion);
    sqlite3_close(db);
    return path;
}

void writeVolumeFile(const QString& library, const QString& volumeUuid, const QString& diskUuid,
                     const QString& volumeName)
{
    const QString folder = library + QStringLiteral("/Database/Volumes");
    QDir().mkpath(folder);
    ASSERT_TRUE(pl::writePlistFile(folder + QLatin1Char('/') + volumeUuid + QStringLiteral(".apvolume"),
                                   QVariantMap{{QStringLiteral("diskUuid"), diskUuid},
                                               {QStringLiteral("volumeName"), volumeName}}));
}

QString mountFakeVolume(const QString& mountPoint, const QString& diskUuid)
{
    const QString links = testing_support::makeScratchFolder(QStringLiteral("by-uuid"));
    EXPECT_TRUE(QFile::link(QStringLiteral("/dev/null"), links + QLatin1Char('/') + diskUuid));
    QFile system(QStringLiteral("/proc/self/mountinfo"));
    EXPECT_TRUE(system.open(QIODevice::ReadOnly));
    QByteArray table = system.readAll();
    if (!table.endsWith('\n'))
        table.append('\n');
    // The link named diskUuid and this line share the source /dev/null, which ties the identifier
    // to the mount point. Spaces separate the fields, so mountPoint must contain none.
    table.append("9999 1 250:77 / " + QFile::encodeName(mountPoint) + " rw - ext4 /dev/null rw\n");
    // The table is built anew from the system's own, so a second call replaces the first fake
    // volume instead of adding another.
    pl::setMountInfoForTesting(table);
    pl::setDiskIdsFolderForTesting(links);
    return links;
}

void unmountFakeVolumes()
{
    pl::setMountInfoForTesting(QByteArray());
    pl::setDiskIdsFolderForTesting(QString());
}

QByteArray fileBytes(const QString& path)
{
    // A file that cannot be opened gives the same empty array as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace aperture_fixture
