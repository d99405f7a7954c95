/*
 * Finds an Aperture library through the application's preference file and turns its contents into
 * plain records. Older libraries are read from an XML data file, found by its own preference entry
 * or in the library folder. For the database, masters and first versions are fetched by two
 * queries and joined in memory through a binary tree keyed by master identifier. The preferences
 * are read again for each lookup, so a changed library path is picked up at the next call. Missing
 * files and unreadable data give empty results, some of them with a log entry.
 */
#include "engine/readers/QVApertureSupport.h"

#include "engine/readers/ApertureDataFile.h"
#include "engine/records/EngineTrees.h"
#include "engine/readers/QVSQLite.h"
#include "platform/diskids.h"
#include "platform/folders.h"
#include "platform/launchservices.h"
#include "platform/plist.h"
#include "platform/system.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <new>
#include <vector>

namespace {

const QString kEmptyLibraryPathWarning =
    QStringLiteral("WARNING!!\nThe LibraryPath entry in the com.apple.Aperture.plist file is empty.");
const QString kDataFileNotFoundWarning =
    QStringLiteral("WARNING!!\nThe ApertureData.xml or the library path was not found!\nOld position: %1");

// Constant statements: nothing read from a library is ever part of a statement's text.
const QString kMasterFields = QStringLiteral("uuid, projectUuid, imagePath, fileVolumeUuid");
// Lists the same columns in the same order as kMasterFields, which is passed along with it; change
// the two together.
const QString kMastersStatement = QStringLiteral("select uuid, projectUuid, imagePath, fileVolumeUuid from RKMaster");
const QString kVersionFields = QStringLiteral("uuid, masterUuid");
const QString kVersionsStatement = QStringLiteral("select uuid, masterUuid from RKVersion where versionNumber = ?");
constexpr int kFirstVersionNumber = 1;

// Expands only "~" alone or before a slash: "~/Pictures" becomes the home folder plus "/Pictures",
// since mid(1) keeps the slash. A form such as "~name/x" comes back unchanged.
QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return pl::macHomeFolder();
    if (path.startsWith(QLatin1String("~/")))
        return pl::macHomeFolder() + path.mid(1);
    return path;
}

QString joined(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// A volume identifier names a file of the library's Volumes folder; one that could lead elsewhere
// names none.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

}  // namespace

QVApertureSupport& QVApertureSupport::sharedControl()
{
    // Allocated once and never deleted, so the reference stays usable even while other static
    // objects are destroyed at exit.
    static QVApertureSupport& control = *new QVApertureSupport;
    return control;
}

std::optional<QVariantMap> QVApertureSupport::preferences() const
{
    const QString file = joined(pl::macHomeFolder(), kPreferencesFile);
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    // A property list may hold another kind of value at its top; only a dictionary counts as
    // preferences.
    const auto value = pl::readPlistFile(file);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

QString QVApertureSupport::libraryPath() const
{
    const auto prefs = preferences();
    if (!prefs || !prefs->contains(kLibraryPathKey))
        return {};
    return expandTilde(prefs->value(kLibraryPathKey).toString());
}

QString QVApertureSupport::libraryFolder(const QString& name) const
{
    const QString library = libraryPath();
    if (library.isNull())
        return {};
    const QString folder = joined(library, name);
    // The empty string built here is not null, which lets a caller tell a missing folder from
    // missing preferences.
    return QFileInfo(folder).isDir() ? folder : QString(QLatin1String(""));
}

QString QVApertureSupport::sourceApertureLocationPath() const
{
    const QString none = QStringLiteral("");
    const auto prefs = preferences();
    if (!prefs)
        return none;
    // The entry for the data file wins, but only if that file exists. A missing key reads as an
    // empty string and so leads on to the library folder.
    const QString dataFile = expandTilde(prefs->value(kXMLDataFilePathKey).toString());
    if (!dataFile.isEmpty() && QFileInfo(dataFile).isFile())
        return dataFile;
    const QString library = expandTilde(prefs->value(kLibraryPathKey).toString());
    if (library.isEmpty()) {
        pl::systemLog(kEmptyLibraryPathWarning);
        return none;
    }
    const QString defaultFile = joined(library, kDataFileName);
    if (QFileInfo(defaultFile).isFile())
        return defaultFile;
    // Logs the default place, not the one from the data file entry, even when that entry was tried
    // first.
    pl::systemLog(kDataFileNotFoundWarning.arg(defaultFile));
    return none;
}

QVariantList QVApertureSupport::apertureDataWithPath(const QString& path) const
{
    const QString file = path.isEmpty() ? sourceApertureLocationPath() : path;
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return {};
    QString error;
    const auto records = ApertureDataFile::readImages(file, &error);
    if (!records) {
        pl::systemLog(error);
        return {};
    }
    return *records;
}

std::optional<QVariantList> QVApertureSupport::apertureAlbums() const
{
    const QString file = sourceApertureLocationPath();
    if (file.isEmpty())
        return std::nullopt;
    return ApertureDataFile::readAlbums(file);
}

QString QVApertureSupport::apertureMasterFolderPath() const
{
    return libraryFolder(kMastersFolder);
}

QString QVApertureSupport::apertureDatabasePath() const
{
    return libraryFolder(kDatabaseFolder);
}

int32_t QVApertureSupport::versionNumberFromString(const QString& version)
{
    // "3.0" becomes "30" and then "300", so that it compares properly with "2.1.4", which gives
    // 214. Only a text of exactly two characters without its dots is padded: "3" stays 3.
    QString digits = version;
    digits.remove(QLatin1Char('.'));
    if (digits.size() == 2)
        digits += QLatin1Char('0');
    // The leading digits count, as an integer value of a text does.
    qsizetype end = 0;
    // Nine digits at most always fit into 32 bits. Reading stops at the first other character, so
    // "1.5b2" gives 15.
    while (end < digits.size() && end < 9 && digits.at(end).isDigit())
        ++end;
    return end == 0 ? 0 : digits.left(end).toInt();
}

int32_t QVApertureSupport::apertureVersionWithPath(const QString& path) const
{
    // Only a null path selects the default data file; an empty one that is not null gives 0.
    // apertureDataWithPath takes the default for both.
    const QString dataFile = path.isNull() ? sourceApertureLocationPath() : path;
    if (dataFile.isEmpty())
        return 0;
    const QString infoFile = joined(QFileInfo(dataFile).absolutePath(), kInfoFileName);
    if (!QFileInfo(infoFile).isFile())
        return 0;
    const auto info = pl::readPlistFile(infoFile);
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return 0;
    return versionNumberFromString(info->toMap().value(kVersionKey).toString());
}

QVariantList QVApertureSupport::arrayDataFromSQLDatabase() const
{
    const QString databaseFolder = apertureDatabasePath();
    if (databaseFolder.isEmpty())
        return {};
    const QString database = joined(databaseFolder, kDatabaseFileName);
    if (!QFileInfo(database).isFile())
        return {};
    QVSQLite& sqlite = QVSQLite::sharedControl();
    QString error;
    // Both queries must succeed before anything is joined; a failure of either gives an empty
    // list, not a partial one.
    const auto masters = sqlite.dataFromSQLDatabase(database, kMastersStatement, kMasterFields, {}, &error);
    if (!masters) {
        if (!error.isEmpty())
            pl::systemLog(error);
        return {};
    }
    const auto versions =
        sqlite.dataFromSQLDatabase(database, kVersionsStatement, kVersionFields, {kFirstVersionNumber}, &error);
    if (!versions) {
        if (!error.isEmpty())
            pl::systemLog(error);
        return {};
    }
    // The tree belongs to this method and must be freed below, on the one path that leaves after
    // it is built.
    MasterUuidTree* tree = masterTreeWithArray(*versions);
    QVariantList records;
    for (const QVariant& masterValue : *masters) {
        const QVariantMap master = masterValue.toMap();
        // The lookup returns a copy of the row, so the records do not depend on the tree once it
        // is freed. A master without a first version is left out.
        const auto version = versionUuidWithMasterUuid(master.value(kUuidKey).toString(), tree);
        if (!version)
            continue;
        // The "uuid" is taken from the version; the other three values come from the master.
        records.append(QVariantMap{{kProjectUuidKey, master.value(kProjectUuidKey)},
                                   {kImagePathKey, master.value(kImagePathKey)},
                                   {kUuidKey, version->value(kUuidKey)},
                                   {kFileVolumeUuidKey, master.value(kFileVolumeUuidKey)}});
    }
    freeUuidTreeNodes(tree);
    return records;
}

QString QVApertureSupport::volumeNameWithVolumeUUID(const QString& volumeUuid) const
{
    const QString none = QStringLiteral("");
    if (!isPlainFileName(volumeUuid))
        return none;
    const QString databaseFolder = apertureDatabasePath();
    if (databaseFolder.isEmpty())
        return none;
    const QString volumeFile =
        joined(joined(databaseFolder, kVolumesFolder), volumeUuid + QLatin1Char('.') + kVolumeFileExtension);
    if (!QFileInfo(volumeFile).isFile())
        return none;
    const auto value = pl::readPlistFile(volumeFile);
    // A file that is missing its dictionary gives an empty map, whose lookups yield empty strings
    // and end in "" below.
    const QVariantMap volume = value ? value->toMap() : QVariantMap();
    const QString diskUuid = volume.value(kDiskUuidKey).toString();
    // The disk identifier is tried first because it finds the volume wherever it is mounted now.
    // The name is the fallback when the identifier is absent or no mount path is found.
    if (!diskUuid.isEmpty()) {
        const QString mountPath = pl::mountPathForVolumeUuid(diskUuid);
        if (!mountPath.isEmpty())
            return mountPath;
    }
    const QString volumeName = volume.value(kVolumeNameKey).toString();
    if (volumeName.isEmpty())
        return none;
    // Built from the name alone, without a check that the volume is mounted: "Photos" gives
    // "/Volumes/Photos".
    return QStringLiteral("/Volumes/") + volumeName;
}

// Hangs a node into the tree as a leaf, without rebalancing. The node should have no children of
// its own, since its links are kept as they are, and from then on it is freed with the tree.
void QVApertureSupport::addNodeUuidToTree(MasterUuidTree* node, MasterUuidTree** tree) const
{
    if (!node || !tree)
        return;
    const QString key = node->record.value(kMasterUuidKey).toString();
    // Points at the link to fill, not at a node, so an empty tree needs no case of its own.
    MasterUuidTree** place = tree;
    while (*place) {
        const QString here = (*place)->record.value(kMasterUuidKey).toString();
        // Equal keys go to the right, below the earlier node, so a lookup from the root meets the
        // one added first.
        place = key.compare(here, Qt::CaseInsensitive) < 0 ? &(*place)->left : &(*place)->right;
    }
    *place = node;
}

// Builds the lookup tree by sorting the rows, dropping repeated masters and handing the rest to
// balancedBinaryTree. The caller owns the result and releases it with freeUuidTreeNodes.
MasterUuidTree* QVApertureSupport::masterTreeWithArray(const QVariantList& versionRows) const
{
    struct Row {
        QString key;
        MasterUuidTree* node;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(versionRows.size()));
    for (const QVariant& row : versionRows) {
        auto* node = new (std::nothrow) MasterUuidTree;
        // A row whose node cannot be allocated is skipped; its master then looks like one without
        // a version.
        if (!node)
            continue;
        node->record = row.toMap();
        rows.push_back({node->record.value(kMasterUuidKey).toString(), node});
    }
    const auto before = [](const Row& a, const Row& b) { return a.key.compare(b.key, Qt::CaseInsensitive) < 0; };
    // The sort must be stable: rows with equal keys keep their listed order, and the loop below
    // relies on that to keep the first.
    std::stable_sort(rows.begin(), rows.end(), before);
    // Of the versions of one master, the first listed is the one a lookup answers.
    std::vector<MasterUuidTree*> unique;
    unique.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The key is a copy held in the row, so comparing with the previous row works even after
        // its node was deleted. Keys "A", "a", "B" keep the first and the third node.
        if (i > 0 && rows[i].key.compare(rows[i - 1].key, Qt::CaseInsensitive) == 0)
            delete rows[i].node;
        else
            unique.push_back(rows[i].node);
    }
    // Libraries list versions in master order, which made a tree built by insertion a list.
    return balancedBinaryTree(unique, 0, unique.size());
}

std::optional<QVariantMap> QVApertureSupport::versionUuidWithMasterUuid(const QString& masterUuid,
                                                                         const MasterUuidTree* tree) const
{
    const MasterUuidTree* node = tree;
    while (node) {
        // Must compare exactly as the sort and addNodeUuidToTree do, without regard to case;
        // another order would send the search down the wrong branch. An empty tree gives nullopt.
        const int order = masterUuid.compare(node->record.value(kMasterUuidKey).toString(), Qt::CaseInsensitive);
        if (order == 0)
            return node->record;
        node = order < 0 ? node->left : node->right;
    }
    return std::nullopt;
}

void QVApertureSupport::freeUuidTreeNodes(MasterUuidTree* root) const
{
    // Deletes the nodes with their records; pointers into the tree must not be used afterwards.
    deleteBinaryTree(root);
}

QString QVApertureSupport::apertureAppPath() const
{
    const QString path = pl::applicationPathForCreator(pl::fourCharCode(kCreator));
    // Turns any empty answer into a null string, so callers can test for either.
    return path.isEmpty() ? QString() : path;
}
