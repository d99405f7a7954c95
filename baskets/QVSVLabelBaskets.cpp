/*
 * Turns the locations of a search into numbered label-basket records and reads such a record back
 * for display. labelBasketRecords walks the locations once with one running number, which
 * addChildren advances by reference, so a changed branch order or a dropped entry shifts each
 * label after it. A folder keeps its own dictionary; Mail and the iPod give one record each, the
 * other libraries one per container. readLabelBasketRecord uses the flags stored in a record to
 * choose which keys to read, and labelBasketToolTip and revealPath work on its result.
 */
#include "baskets/QVSVLabelBaskets.h"

#include "core/ui_text/FillPlaceholders.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/paths.h"

namespace label_baskets {

namespace {

namespace k = location_keys;

// Both image paths are relative to the Aperture application; libraryDescription puts the
// application path and a slash in front.
const QString kAllProjectsImage = QStringLiteral("Contents/Resources/a_showAllProjects.tiff");
const QString kNewProjectImage = QStringLiteral("Contents/Resources/a_newProject.tiff");

bool flag(const QVariantMap& map, const QString& key)
{
    // A missing key gives an invalid QVariant, which reads as false.
    return map.value(key).toBool();
}

// The containers the search gave labels of their own: the chosen playlists or albums when there are
// several and the whole library is not searched; otherwise the library as one entry.
QVariantList containersOf(const QVariantMap& d, const QString& childrenKey, const QString& allKey,
                          const QString& nameKey)
{
    const QVariantList chosen = d.value(childrenKey).toList();
    // One chosen container is not enough: with a single playlist the result is the one library
    // entry below, named after the library and not after the playlist. Two playlists give two
    // entries.
    if (!flag(d, allKey) && chosen.size() > 1) {
        QVariantList named;
        for (const QVariant& value : chosen) {
            QVariantMap child = value.toMap();
            // A container without a name of its own takes the library's name, so that its basket
            // still has a title.
            if (child.value(kProjectNameKey).toString().isEmpty())
                child.insert(kProjectNameKey, d.value(nameKey));
            named.append(child);
        }
        return named;
    }
    // The empty path and image path make addChildren fall back on what the library itself
    // supplies.
    return {QVariantMap{{kImagePathKey, QString()}, {kProjectPathKey, QString()}, {kProjectNameKey, d.value(nameKey)}}};
}

// What the containers of one library have in common: the record keys that belong to this library,
// and the values addChildren stores under them. An invalid QVariant here means that the key is
// left out of the record, while an empty appPath means that each container supplies its own path.
struct Library {
    QString which;  // "isiTunes", "isiPhoto" or "isAperture"
    QString appNameKey, mainIconPathKey, appPathKey;
    QVariant mainIconPath, imagePath;
    QString appPath;
};

Library libraryDescription(const QVariantMap& d, const QString& which, const ApertureFacts& aperture)
{
    Library l;
    if (which == k::isiTunes) {
        l = {which, k::iTunesName, k::iTunesIconPath, k::iTunesPath, d.value(k::iTunesIconPath), d.value(k::iTunesIconPath),
             d.value(k::iTunesPath).toString()};
    } else if (which == k::isiPhoto) {
        l = {which, k::iPhotoName, k::iPhotoIconPath, k::iPhotoPath, d.value(k::iPhotoIconPath), d.value(k::iPhotoIconPath),
             d.value(k::iPhotoPath).toString()};
    } else {
        // Aperture leaves appPath empty on purpose of addChildren, which then stores each
        // project's own path. The image stays an invalid QVariant unless the application's path is
        // known.
        l = {which, k::apertureName, k::apertureIconPath, k::aperturePath, d.value(k::apertureIconPath), QVariant(), QString()};
        if (!aperture.applicationPath.isEmpty()) {
            const QString image = flag(d, k::isAllProjects) ? kAllProjectsImage : kNewProjectImage;
            l.imagePath = QString(aperture.applicationPath + QLatin1Char('/') + image);
        }
    }
    return l;
}

// Writes the false flags out too, so a record names its library by exactly one true flag among
// these five.
QVariantMap libraryFlags(const QString& which)
{
    return {{k::isAperture, which == k::isAperture}, {k::isiPhoto, which == k::isiPhoto}, {k::isiTunes, which == k::isiTunes},
            {k::isMail, false}, {k::isiPod, false}};
}

// Appends one record per container and numbers it from next, which the caller goes on using
// afterwards. The keys differ by library, but the container's name goes under the library's name
// key, where readLabelBasketRecord looks for the title.
void addChildren(std::vector<Entry>& out, int& next, const QVariantMap& d, const QVariantList& children,
                 const Library& library, const ApertureFacts& aperture)
{
    const QVariantList keyLists = d.value(k::keyList).toList();
    for (int i = 0; i < children.size(); ++i) {
        const QVariantMap child = children.at(i).toMap();
        QVariantMap record = libraryFlags(library.which);
        record.insert(k::isAppSupport, true);
        record.insert(library.appNameKey, child.value(kProjectNameKey));
        // A project's own image, else the Aperture image (left out when there is none); playlists and
        // albums have no image of their own.
        const QVariant image = !child.value(kImagePathKey).toString().isEmpty() ? child.value(kImagePathKey)
                               : library.which == k::isAperture               ? library.imagePath
                                                                               : QVariant(QString());
        // Tests validity, not emptiness: a playlist or album stores an empty string under the key,
        // whereas Aperture without an image stores no key at all.
        if (image.isValid())
            record.insert(kContainerImagePathKey, image);
        if (library.mainIconPath.isValid())
            record.insert(library.mainIconPathKey, library.mainIconPath);
        // The library's path wins where there is one; otherwise the container's path is stored,
        // which is how Aperture projects keep theirs.
        record.insert(library.appPathKey, library.appPath.isEmpty() ? child.value(kProjectPathKey) : QVariant(library.appPath));
        // Key lists are matched to projects by position, so both lists must keep the same order; a
        // project beyond the end of the key lists gets none. Version 300 passes this test, 299
        // does not.
        if (library.which == k::isAperture && aperture.libraryVersion >= kFirstVersionWithKeyList && i < keyLists.size()
            && !flag(d, k::isAllProjects))
            record.insert(k::keyList, keyLists.at(i));
        out.push_back({next++, record});
    }
}

}  // namespace

std::vector<Entry> labelBasketRecords(const QVariantList& locations, const ApertureFacts& aperture)
{
    std::vector<Entry> out;
    // For a folder, an iPhoto library with two chosen albums and another folder, the labels are 0,
    // then 1 and 2, then 3.
    int next = 0;
    for (const QVariant& value : locations) {
        const QVariantMap d = value.toMap();
        if (!flag(d, k::isAppSupport)) {
            // A folder, disk or smart folder passes its dictionary through unchanged;
            // readLabelBasketRecord later takes the path and name from it.
            out.push_back({next++, d});
            continue;
        }
        // As the search reads a library record: Mail alone; else the music libraries; else the images.
        if (flag(d, k::isMail)) {
            out.push_back({next++,
                           {{k::isMail, true}, {k::isAppSupport, d.value(k::isAppSupport)}, {k::mailName, d.value(k::mailName)},
                            {k::mailIconPath, d.value(k::mailIconPath)}, {k::mailPath, d.value(k::mailPath)},
                            {k::isAperture, false}, {k::isiPod, false}, {k::isiPhoto, false}, {k::isiTunes, false}}});
            continue;
        }
        // One location may carry both music flags; the iTunes entries then take their numbers
        // before the iPod's.
        if (!flag(d, k::isiPhoto) && !flag(d, k::isAperture)) {
            if (flag(d, k::isiTunes))
                addChildren(out, next, d, containersOf(d, k::itPlaylists, k::isAlliTunesSongs, k::iTunesName),
                            libraryDescription(d, k::isiTunes, aperture), aperture);
            if (flag(d, k::isiPod))
                out.push_back({next++,
                               {{k::isAppSupport, d.value(k::isAppSupport)}, {k::iPodName, d.value(k::iPodName)},
                                {k::iPodIconPath, d.value(k::iPodIconPath)}, {k::iPodPath, d.value(k::iPodPath)},
                                {k::isiTunes, false}, {k::isiPod, false}, {k::isAperture, false}, {k::isMail, false}}});
            continue;
        }
        // The two image libraries are tested independently, so a location with both flags gives
        // the albums first and the Aperture entries after them.
        if (flag(d, k::isiPhoto))
            addChildren(out, next, d, containersOf(d, k::ipAlbums, k::isAlliPhotoImages, k::iPhotoName),
                        libraryDescription(d, k::isiPhoto, aperture), aperture);
        if (flag(d, k::isAperture)) {
            // This does not go through containersOf: a single chosen project stays an entry of its
            // own. The entry for the whole library carries the library's path as its container
            // path, because addChildren finds no appPath for Aperture.
            const QVariantList projects = d.value(k::apProjects).toList();
            // A library searched whole (or with no project named) is one entry, as the search counts it.
            const QVariantList children =
                flag(d, k::isAllProjects) || projects.isEmpty()
                    ? QVariantList{QVariantMap{{kProjectPathKey, d.value(k::aperturePath)}, {kProjectNameKey, d.value(k::apertureName)}}}
                    : projects;
            addChildren(out, next, d, children, libraryDescription(d, k::isAperture, aperture), aperture);
        }
    }
    return out;
}

LabelBasketInfo readLabelBasketRecord(const QVariantMap& record)
{
    LabelBasketInfo info;
    info.isApplSupport = flag(record, k::isAppSupport);
    // A folder's record has no library keys, so the flags and the two library paths keep their
    // defaults.
    if (!info.isApplSupport) {
        info.path = record.value(k::path).toString();
        info.name = record.value(k::name).toString();
        return info;
    }
    info.isiTunes = flag(record, k::isiTunes);
    info.isiPhoto = flag(record, k::isiPhoto);
    info.isMail = flag(record, k::isMail);
    info.isAperture = flag(record, k::isAperture);
    // For a library, path receives the icon's path and appSuppPath the real one. Without container
    // the image path stays empty, as for Mail, whose records carry no such key.
    auto take = [&](const QString& iconKey, const QString& nameKey, const QString& pathKey, bool container) {
        info.path = record.value(iconKey).toString();
        info.name = record.value(nameKey).toString();
        info.appSuppPath = record.value(pathKey).toString();
        if (container)
            info.containerImagePath = record.value(kContainerImagePathKey).toString();
    };
    // The iPod is reached by elimination: its record has none of the four tested flags set, so it
    // must stay the last case.
    if (info.isAperture)
        take(k::apertureIconPath, k::apertureName, k::aperturePath, true);
    else if (info.isMail)
        take(k::mailIconPath, k::mailName, k::mailPath, false);
    else if (info.isiPhoto)
        take(k::iPhotoIconPath, k::iPhotoName, k::iPhotoPath, true);
    else if (info.isiTunes)
        take(k::iTunesIconPath, k::iTunesName, k::iTunesPath, true);
    else
        take(k::iPodIconPath, k::iPodName, k::iPodPath, true);
    return info;
}

QString labelBasketToolTip(const QString& base, const LabelBasketInfo& info)
{
    if (info.isApplSupport)
        return FillPlaceholders(QStringLiteral("%@."), {base});
    return FillPlaceholders(QStringLiteral("%@: %@"), {base, pl::displayPath(info.path)});
}

QString revealPath(const LabelBasketInfo& info)
{
    // An Aperture entry's path is that of its icon, so the library or project has to come from
    // appSuppPath.
    return info.isApplSupport && info.isAperture ? info.appSuppPath : info.path;
}

}  // namespace label_baskets
