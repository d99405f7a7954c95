#pragma once
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// A node of the tree of an Aperture library's versions, ordered by their master's identifier.
struct MasterUuidTree {
    QVariantMap record;  // the version's row
    MasterUuidTree* left = nullptr;
    MasterUuidTree* right = nullptr;
};

// Reads the Aperture library named by Aperture's preference file: the XML data file of libraries
// before version 3, the SQLite database of later ones, the library's version and the volumes of
// its referenced masters. The library's files are only read, never written. Keeps no state: any
// thread may call it.
class QVApertureSupport {
public:
    // Aperture's preference file, below the Mac home folder, and its keys.
    static inline const QString kPreferencesFile = QStringLiteral("Library/Preferences/com.apple.Aperture.plist");
    static inline const QString kLibraryPathKey = QStringLiteral("LibraryPath");
    static inline const QString kXMLDataFilePathKey = QStringLiteral("XMLDataFilePath");
    // Files and folders of a library.
    static inline const QString kDataFileName = QStringLiteral("ApertureData.xml");
    static inline const QString kInfoFileName = QStringLiteral("Info.plist");
    static inline const QString kVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString kMastersFolder = QStringLiteral("Masters");
    static inline const QString kDatabaseFolder = QStringLiteral("Database");
    static inline const QString kDatabaseFileName = QStringLiteral("Library.apdb");
    static inline const QString kVolumesFolder = QStringLiteral("Volumes");
    static inline const QString kVolumeFileExtension = QStringLiteral("apvolume");
    static inline const QString kDiskUuidKey = QStringLiteral("diskUuid");
    static inline const QString kVolumeNameKey = QStringLiteral("volumeName");
    // Tables and columns of the database, and the keys of its records.
    static inline const QString kMasterTable = QStringLiteral("RKMaster");
    static inline const QString kVersionTable = QStringLiteral("RKVersion");
    static inline const QString kUuidKey = QStringLiteral("uuid");
    static inline const QString kProjectUuidKey = QStringLiteral("projectUuid");
    static inline const QString kImagePathKey = QStringLiteral("imagePath");
    static inline const QString kFileVolumeUuidKey = QStringLiteral("fileVolumeUuid");
    static inline const QString kMasterUuidKey = QStringLiteral("masterUuid");
    static inline const QString kVersionNumberKey = QStringLiteral("versionNumber");
    // Keys of the data-file records.
    static inline const QString kDataImagePathKey = QStringLiteral("ImagePath");
    static inline const QString kTrackIdKey = QStringLiteral("trackId");
    // The application: its creator code and bundle identifier.
    static inline const QString kBundleIdentifier = QStringLiteral("com.apple.Aperture");
    static constexpr char kCreator[] = "fstp";

    static QVApertureSupport& sharedControl();

    QVApertureSupport() = default;
    QVApertureSupport(const QVApertureSupport&) = delete;
    QVApertureSupport& operator=(const QVApertureSupport&) = delete;

    // The library's data file, "" when there is none (the reason goes to the log).
    QString sourceApertureLocationPath() const;
    // {"ImagePath", "trackId"} for every image and movie of a data file; an empty or null path means
    // the default one. Empty when there is no readable data file.
    QVariantList apertureDataWithPath(const QString& path) const;
    // The default data file's "List of Albums"; nullopt when there is none.
    std::optional<QVariantList> apertureAlbums() const;
    // "LibraryPath" + "/Masters" or "/Database" when that folder exists, else ""; a null string
    // without the preference file or its "LibraryPath".
    QString apertureMasterFolderPath() const;
    QString apertureDatabasePath() const;
    // The library's version number (3.0 gives 300, 2.1.4 gives 214), from the Info.plist beside the
    // data file (a null path: the default one); 0 without a version.
    int32_t apertureVersionWithPath(const QString& path) const;
    // The masters that have a first version, from the library's database: {"projectUuid",
    // "imagePath", "uuid" (the first version's), "fileVolumeUuid"}. Empty when the database is
    // missing or cannot be read (the reason goes to the log).
    QVariantList arrayDataFromSQLDatabase() const;
    // The mount path of the volume a referenced master lies on, found by the identifier the
    // library stores for it: the mounted volume with the file system identifier of its volume
    // file, else "/Volumes/<its volumeName>". "" when the library has no such volume file.
    QString volumeNameWithVolumeUUID(const QString& volumeUuid) const;

    MasterUuidTree* masterTreeWithArray(const QVariantList& versionRows) const;
    void addNodeUuidToTree(MasterUuidTree* node, MasterUuidTree** tree) const;
    // The row of the first version whose "masterUuid" equals masterUuid without regard to case.
    std::optional<QVariantMap> versionUuidWithMasterUuid(const QString& masterUuid, const MasterUuidTree* tree) const;
    void freeUuidTreeNodes(MasterUuidTree* root) const;

    // The Aperture application; a null string when there is none.
    QString apertureAppPath() const;

    // The version number of a version text: dots removed, a "0" appended to two digits.
    static int32_t versionNumberFromString(const QString& version);

private:
    std::optional<QVariantMap> preferences() const;
    QString libraryPath() const;  // null without preferences or key; tilde expanded
    QString libraryFolder(const QString& name) const;
};
