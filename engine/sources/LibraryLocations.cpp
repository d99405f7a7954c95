// A library location of a search (iTunes, iPod, iPhoto, Aperture, Mail): which source reads it, and how
// the location labels advance over its playlists, albums or projects.
#include "engine/search/QVSVSearchController.h"

#include "platform/mainthread.h"

namespace {

void showOnSheet(QVSVSearchDelegate* delegate, const QVariant& name, const QVariant& iconPath)
{
    // Without a delegate there is nobody to show the location to, and the search goes on silently.
    if (!delegate)
        return;
    const QVariantMap shown{{location_keys::name, name}, {location_keys::path, iconPath}};
    // The lambda holds its own copy of the map, so it does not depend on this stack frame when the
    // main thread runs it.
    pl::performOnMainThread(QVSVSearchDelegate::guarded(delegate, [shown](QVSVSearchDelegate* d) { d->setLocationName(shown); }));
}

// A missing key gives an invalid QVariant, which reads as false, so an absent flag counts as not
// set.
bool flag(const QVariantMap& map, const QString& key) { return map.value(key).toBool(); }

}  // namespace

// The label goes in and out: on return it holds the last label this location used. With label 5,
// three chosen playlists and an iPod, iTunes starts at 5, the label moves to 7 and the iPod gets
// 8.
void QVSVSearchController::processLibraryLocation(QVariantMap& location, int16_t& label)
{
    namespace k = location_keys;
    isSearchSynchronize = true;
    if (flag(location, k::isMail)) {
        isSearchSynchronize = false;
        isMail = true;
        showOnSheet(delegate, location.value(k::mailName), location.value(k::mailIconPath));
        processMailLocations(location.value(k::mailPath).toString(), label);
        return;
    }
    if (!flag(location, k::isiPhoto) && !flag(location, k::isAperture)) {
        const bool iTunes = flag(location, k::isiTunes);
        const bool iPod = flag(location, k::isiPod);
        // With both sources present, -1 is raised to 0 so that iTunes and the iPod get labels of
        // their own, 0 and 1 when no playlists are chosen.
        if (label == -1 && iTunes && iPod)
            label = 0;
        if (iTunes) {
            searchediTunes = true;
            showOnSheet(delegate, location.value(k::iTunesName), location.value(k::iTunesIconPath));
            const QVariantList playlists = location.value(k::itPlaylists).toList();
            processiTunesLocation(location.value(k::iTunesPath).toString(), 1, label, playlists);
            // The first playlist uses the label as it stands, so the advance is the count less
            // one.
            if (!flag(location, k::isAlliTunesSongs) && !playlists.isEmpty())
                label = int16_t(label + playlists.size() - 1);
            secondTestProcess();
        }
        if (iPod && !searchIsStopped()) {
            searchediPod = true;
            // An iPod alone keeps the label it was given, except that -1 becomes 0.
            if (iTunes || label == -1)
                label = int16_t(label + 1);
            showOnSheet(delegate, location.value(k::iPodName), location.value(k::iPodIconPath));
            processiTunesLocation(location.value(k::iPodPath).toString(), 0, label, {});
            secondTestProcess();
        }
        return;
    }
    const bool iPhoto = flag(location, k::isiPhoto);
    const bool aperture = flag(location, k::isAperture);
    if (label == -1 && aperture && iPhoto) {
        label = 0;
        // The raised label is also written back into the location, so the map agrees with the
        // label handed to the reader.
        location.insert(k::sorvaneLabel, int(label));
    }
    if (iPhoto) {
        searchediPhoto = true;
        showOnSheet(delegate, location.value(k::iPhotoName), location.value(k::iPhotoIconPath));
        const QVariantList albums = location.value(k::ipAlbums).toList();
        processiPhotoLocation(location.value(k::iPhotoPath).toString(), label, albums);
        if (!flag(location, k::isAlliPhotoImages) && !albums.isEmpty())
            label = int16_t(label + albums.size() - 1);
        secondTestProcess();
    }
    if (aperture && !searchIsStopped()) {
        searchedAperture = true;
        const bool masters = flag(location, k::isMasterImages);
        // Once one location has asked for the master images, the flag stays set for the later
        // ones.
        searchedMasterImages = searchedMasterImages || masters;
        if (iPhoto || label == -1) {
            label = int16_t(label + 1);
            // Aperture's label is stored under its own key, because it differs from the iPhoto
            // label in the same location.
            location.insert(k::apertureSorvaneLabel, int(label));
        }
        showOnSheet(delegate, location.value(k::apertureName), location.value(k::apertureIconPath));
        const bool allProjects = flag(location, k::isAllProjects);
        const QVariantList projects = location.value(k::apProjects).toList();
        processApertureLocation(location.value(k::aperturePath).toString(), label, masters, allProjects, projects,
                                location.value(k::keyList).toList());
        // Chosen projects advance the label as the playlists do: four projects starting at 2 leave
        // it at 5.
        if (!allProjects && !projects.isEmpty())
            label = int16_t(label + projects.size() - 1);
        secondTestProcess();
    }
}
