#pragma once
#include "platform/catalog.h"
#include "platform/fileref.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

// File references and paths: paths to references and back, alias records as data, the catalog
// information of a path and the simple questions about an item, the stored path form that begins
// with "/Volumes/<volume name>", name forms, normalisation and path containment.
// Keeps no state; safe on any thread.
class QVFileReferences {
public:
    // Key of a location dictionary holding its path.
    static const QString kLocationPathKey;  // "path"
    // Extensions that make a folder one item (a package); "app" also makes it an application.
    static const QStringList& kPackageExtensions;
    static const QString kApplicationExtension;  // "app"

    // The reference of a path (stored or native form); valid only when osError is 0 (-43 for an empty
    // or missing path). A path without a leading "/" is taken from the root.
    pl::FSRef fsRefFromPath(const QString& path, qint32* osError) const;
    // The path of a reference ("/Volumes/<name>/..." off the startup volume), or a null string.
    QString pathFromFSRef(const pl::FSRef* ref) const;
    // The alias record of an item, or an empty array.
    QByteArray aliasWithFSRef(const pl::FSRef* ref) const;
    // The item an alias record names: by its path, else by its inode on its volume.
    pl::FSRef fsRefFromCFDataRef(const QByteArray& aliasData, qint32* osError) const;
    // The catalog information of a path; *path is set to a null string when it cannot be read.
    pl::CatalogInfo itemInfo(quint32 whichInfo, QString* path) const;

    bool itemIsFolder(const QString& path) const;     // a folder that is not a package with the bundle flag
    bool itemIsAlias(const QString& path) const;      // a symbolic link or a file with the alias flag
    bool itemIsInvisible(const QString& path) const;  // a dot name or the invisible flag
    bool itemIsLocked(const QString& path) const;     // the immutable flag
    // True for a package or an application; *whichType (when the answer is known) true for an application.
    bool itemRefIsPackage(const pl::FSRef& ref, bool* whichType) const;
    bool isHardSoftLocked(const pl::FSSpec& spec) const;  // always false

    // The stored form: "/Volumes/<startup volume>" + path unless the path holds "/Volumes" already.
    QString setAbsolutePath(const QString& path) const;
    // The path from the "/" after its first "/Volumes/"; unchanged without one.
    QString removeFirstPathComponent(const QString& path) const;
    // A file-system name in its path form. Names of this system's file systems cannot hold "/", so
    // they come back unchanged; a volume label with "/" gets ":" in its place.
    QString removeSlashesFromFileSystemName(const QString& name, qint32* foundCount) const;
    // The name the user sees for a path component: on these file systems ":" is an ordinary
    // character, so the name is unchanged ("" for a null name).
    QString cleanItemName(const QString& name) const;
    // Unicode compatibility decomposition (NFKD).
    QString normalizeString(const QString& string) const;
    // Whether a location equals, lies inside or contains one of the paths of an array (strings, or
    // dictionaries with "path"); components are compared in NFKD, case counting.
    bool location(const QString& path, const QVariantList& isContainedInArray) const;
    // Starts an application program, with an item to open when given; no shell is involved.
    void launchAppWithPath(const QString& appPath, const QString& itemPath) const;

    // The package test on catalog information already read (name: the item's last component).
    static bool isPackageEntry(const QString& name, const pl::CatalogInfo& info, bool* isApplication);
};
