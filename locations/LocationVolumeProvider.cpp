/*
 * Hands out one volume provider shared by its users, answers their questions straight from
 * QVFilesUtilities and turns mount table changes into volumesDidChange.
 */
#include "locations/LocationVolumeProvider.h"

#include "core/files/QVFilesUtilities.h"
#include "platform/volumes.h"

std::shared_ptr<LocationVolumeProvider> LocationVolumeProvider::systemProvider()
{
    // Held weakly, so the mount watcher goes with the last user and a later call builds a new one.
    // The weak pointer itself is never destroyed, which keeps it usable during static destruction.
    static std::weak_ptr<LocationVolumeProvider>& shared = *new std::weak_ptr<LocationVolumeProvider>;
    std::shared_ptr<LocationVolumeProvider> provider = shared.lock();
    if (!provider) {
        provider = std::make_shared<SystemVolumeProvider>();
        shared = provider;
    }
    return provider;
}

SystemVolumeProvider::SystemVolumeProvider() : watcher_(std::make_unique<pl::MountTableWatcher>())
{
    connect(watcher_.get(), &pl::MountTableWatcher::mountTableChanged, this, &LocationVolumeProvider::volumesDidChange);
}

SystemVolumeProvider::~SystemVolumeProvider() = default;

QVariantList SystemVolumeProvider::volumesLocationArray() const
{
    return QVFilesUtilities::sharedControl().volumesLocationArray();
}

QVariantMap SystemVolumeProvider::directoryInfoForPath(const QString& path) const
{
    return QVFilesUtilities::sharedControl().directoryInfoForPath(path);
}
