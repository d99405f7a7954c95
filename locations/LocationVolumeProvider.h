#pragma once
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace pl {
class MountTableWatcher;
}

// Where the location list learns which volumes are mounted and what a path is; a test puts a fake in
// its place. Asked on the list's workers (a volume may not answer); the signal comes on the main thread.
class LocationVolumeProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LocationVolumeProvider() override = default;

    // The disk records of the mounted volumes, in the order a file manager lists them.
    virtual QVariantList volumesLocationArray() const = 0;
    // The record of a folder, volume or smart folder; empty for anything else or a missing item.
    virtual QVariantMap directoryInfoForPath(const QString& path) const = 0;

    // The provider of this system, shared by every list; watches the mount table.
    static std::shared_ptr<LocationVolumeProvider> systemProvider();

signals:
    // A volume was mounted or unmounted.
    void volumesDidChange();
};

// The system's volumes (QVFilesUtilities) and the watched mount table.
class SystemVolumeProvider final : public LocationVolumeProvider {
    Q_OBJECT
public:
    SystemVolumeProvider();
    ~SystemVolumeProvider() override;
    QVariantList volumesLocationArray() const override;
    QVariantMap directoryInfoForPath(const QString& path) const override;

private:
    std::unique_ptr<pl::MountTableWatcher> watcher_;
};
