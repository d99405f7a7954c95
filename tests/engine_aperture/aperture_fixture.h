#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Aperture libraries made by the tests, below the private home (all names fictional).
namespace aperture_fixture {

struct DataFileImage {
    QString identifier;
    QString mediaType;
    QString imagePath;
};

struct MasterRow {
    QString uuid;
    QString projectUuid;
    QString imagePath;
    QString fileVolumeUuid;
};

struct VersionRow {
    QString uuid;
    QString masterUuid;
    int versionNumber = 1;
};

// Aperture's preference file; removeApertureFiles() takes it away again.
void writePreferences(const QVariantMap& prefs);
void removePreferences();

// A library folder "<parent>/<name>.aplibrary" with its Info.plist (no version file when empty).
QString makeLibrary(const QString& parent, const QString& name, const QString& versionText);
// The XML data file of older libraries.
void writeDataFile(const QString& path, const QList<DataFileImage>& images, const QVariantList& albums = {});
// The database of later libraries ("<library>/Database/Library.apdb"); answers its path.
QString makeDatabase(const QString& library, const QList<MasterRow>& masters, const QList<VersionRow>& versions);
// "<library>/Database/Volumes/<volumeUuid>.apvolume".
void writeVolumeFile(const QString& library, const QString& volumeUuid, const QString& diskUuid,
                     const QString& volumeName);
// A mount table: the system's own plus one volume of source "/dev/null" mounted at mountPoint,
// whose identifier link (in the returned folder) points to that source.
QString mountFakeVolume(const QString& mountPoint, const QString& diskUuid);
void unmountFakeVolumes();

QByteArray fileBytes(const QString& path);

}  // namespace aperture_fixture
