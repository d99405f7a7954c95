/*
 * Builds the criteria maps that the steps hand on and turns location records into table rows. A
 * criterion that is switched on is a pair: a flag key set to true and a struct key with its
 * details. The criteria functions take the map by value and answer the changed copy, so a caller
 * must use the result. For the tables, getLocations puts the rows of library parts behind their
 * record and reports a record to hide; separeNotShowItems then takes that one out of the expanded
 * list, to which the index belongs.
 */
#include "strategy/StrategyBuilders.h"

#include "engine/criteria/CriteriaKeys.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "strategy/StrategyKeys.h"

namespace strategy_builders {

namespace c = criteria_keys;
namespace k = strategy_keys;

QVariantMap addToCriteria(QVariantMap criteria, const QString& types, const QString& extensions)
{
    if (!types.isEmpty()) {
        criteria.insert(c::isType, true);
        criteria.insert(c::typeStruct, QVariantMap{{c::isSame, false}, {c::isUnique, false}, {c::whichItem, 1},
                                                   {c::string, types}});
    }
    if (!extensions.isEmpty()) {
        criteria.insert(c::isExtension, true);
        criteria.insert(c::extensionStruct, QVariantMap{{c::isSame, false}, {c::isUnique, false}, {c::whichItem, 1},
                                                        {c::string, extensions}});
    }
    if (!types.isEmpty() || !extensions.isEmpty())
        criteria = addKindToCriteria(criteria, 2, 1);
    return criteria;
}

QVariantMap addKindToCriteria(QVariantMap criteria, int whichItem, int whichItem2)
{
    criteria.insert(c::isKind, true);
    // insert replaces an earlier kind, so the last call on a map decides: a kind 1, 3 followed by
    // a types text ends as 2, 1.
    criteria.insert(c::kindStruct, QVariantMap{{c::whichItem, whichItem}, {c::whichItem2, whichItem2}});
    return criteria;
}

QVariantMap addCopyLocationsToCriteria(QVariantMap criteria, int value, const QStringList& paths)
{
    // The basket is a map inside the map and toMap answers a copy, so it is changed here and put
    // back below; without that the rule would be lost. A location rule already in the basket is
    // replaced.
    QVariantMap basket = criteria.value(k::basketCriteria).toMap();
    basket.insert(sbcriteria::kLocation.flag, true);
    basket.insert(sbcriteria::kLocation.structKey,
                  QVariantMap{{sbcriteria::kWhichItemKey, value},
                              {sbcriteria::kPathKey, QString()},
                              {sbcriteria::kPathsKey, QVariant(paths)},
                              {sbcriteria::kSearchSubFolderKey, true}});
    criteria.insert(k::basketCriteria, basket);
    return criteria;
}

QVariantMap addFinalCriteria(QVariantMap criteria, int tag)
{
    const QVariantMap kind = criteria.value(c::kindStruct).toMap();
    // The folders choice of the start step writes the kind 1, 3, and the 3 is what tells folders
    // here. The flag is tested too, because the music information step switches the kind off but
    // leaves its struct in the map.
    const bool folders = criteria.value(c::isKind).toBool() && kind.value(c::whichItem2).toInt() == 3;
    // A criterion on the song name stands in for name and dates: once the music information step
    // has asked for the same song, artist and album, these three are left out. Tag 2 can still add
    // size and content.
    if (!criteria.value(c::isSongName).toBool()) {
        // With "isSame" only the sameness counts: "whichItem" and "string" hold NO.
        const QVariantMap same{{c::isSame, true}, {c::isUnique, false}, {c::whichItem, false}, {c::string, false}};
        QVariantMap name = same;
        name.insert(c::extensionIsExcluded, false);
        criteria.insert(c::isName, true);
        criteria.insert(c::nameStruct, name);
        criteria.insert(c::isModified, true);
        criteria.insert(c::modifiedStruct, same);
        criteria.insert(c::isCreated, true);
        criteria.insert(c::createdStruct, same);
    }
    if (tag == 2 && !folders) {
        QVariantMap size{{c::isSame, true}, {c::isUnique, false}, {c::isSameData, true}, {c::isSameResource, false}};
        // The custom size settings are all written as off, which leaves the sameness of the data
        // as the size rule.
        for (const QString& key : {c::isCustomTotal, c::whichTotalItem, c::totalSize, c::totalBSize, c::isCustomData,
                                   c::whichDataItem, c::dataSize, c::dataBSize, c::isCustomRes, c::whichResItem,
                                   c::resSize, c::resBSize, c::sizeTScale, c::sizeDScale, c::sizeRScale})
            size.insert(key, false);
        criteria.insert(c::isSize, true);
        criteria.insert(c::sizeStruct, size);
        criteria.insert(c::isContent, true);
        criteria.insert(c::contentStruct,
                        QVariantMap{{c::isData, true}, {c::isRes, false}, {c::skipData, true}, {c::skipRes, false}});
    }
    return criteria;
}

QString extensionsText(const QStringList& extensions)
{
    QStringList quoted;
    for (const QString& extension : extensions)
        quoted.append(QLatin1Char('"') + extension + QLatin1Char('"'));
    return quoted.join(QLatin1Char(','));
}

QVariantMap emptyBasketCriteria()
{
    using namespace sbcriteria;
    QVariantMap criteria;
    // Flags alone are written; a struct key joins the map when a step switches its criterion on.
    for (const CriterionKeys* keys :
         {&kName, &kModified, &kCreated, &kDateTaken, &kType, &kCreator, &kExtension, &kSize, &kKind, &kLabel,
          &kPermissions, &kSorvaneLabel, &kDuplicateIn, &kLocation, &kReportGroup, &kDateCreatedGroup,
          &kDateModifiedGroup, &kSizeGroup, &kBitRateGroup, &kITunesLib, &kIPodLib, &kIPhotoLib, &kApertureLib,
          &kMailLib, &kITunesIsIn, &kIPhotoIsIn, &kApertureIsIn, &kMailIsIn, &kSongName, &kArtist, &kAlbum, &kGenre,
          &kYear, &kBitRate, &kDuration, &kLatitude, &kLongitude, &kPixelsWidth, &kPixelsHeight, &kOrientation,
          &kCameraMake, &kCameraModel})
        criteria.insert(keys->flag, false);
    return criteria;
}

QVariantList getLocations(QVariantList records, int* notShowCount, const ApertureFacts& aperture)
{
    const auto flag = [](const QVariantMap& record, const QString& key) { return record.value(key).toBool(); };
    // The list grows inside the loop, so the number of records is taken first and n counts those
    // while index follows their moved places. With an iTunes record that has an iPod at 0 and a
    // folder at 1, the iPod row goes in at 1, index becomes 1 and then 2, where the folder now
    // stands.
    const qsizetype examined = records.size();
    qsizetype index = 0;
    for (qsizetype n = 0; n < examined; ++n, ++index) {
        QVariantMap record = records.at(index).toMap();
        if (!flag(record, k::isAppSupport))
            continue;
        QVariantMap prepared;
        // The part's row carries the flag of the part alone, so libraryDisplay gives it the iPod's
        // icon and name while the record keeps those of iTunes.
        if (flag(record, k::isiTunes) && flag(record, k::isiPod))
            prepared = {{k::isiPod, true}, {k::isChecked, false}, {k::isAppSupport, true},
                        {k::iPodIconPath, record.value(k::iPodIconPath)}, {k::iPodName, record.value(k::iPodName)},
                        {k::iPodPath, record.value(k::iPodPath)}};
        if (flag(record, k::isAperture)) {
            record.insert(k::show, true);
            records[index] = record;
        }
        // Needs all projects: with chosen projects the block below adds a row for each of them
        // instead of one for the whole Aperture library.
        if (flag(record, k::isiPhoto) && flag(record, k::isAperture) && flag(record, k::isAllProjects))
            prepared = {{k::isAperture, true}, {k::isChecked, false}, {k::isAppSupport, true},
                        {k::apertureIconPath, record.value(k::apertureIconPath)},
                        {k::apertureName, record.value(k::apertureName)},
                        {k::aperturePath, record.value(k::aperturePath)}};
        QVariantList behind;
        if (!prepared.isEmpty())
            behind.append(prepared);
        // The project's name and path take the place of the library's under the same Aperture
        // keys, so the display code needs no case for projects. The icon stays the library's.
        if (flag(record, k::isAperture) && !flag(record, k::isAllProjects)) {
            const QString badge = aperture.appPath + QStringLiteral("/Contents/Resources/a_newProject.tiff");
            for (const QVariant& value : record.value(k::apProjects).toList()) {
                const QVariantMap project = value.toMap();
                QVariantMap row{{k::isAperture, true}, {k::isChecked, false}, {k::isAppSupport, true},
                                {k::badgeIconPath, badge}, {k::show, true},
                                {k::apertureIconPath, record.value(k::apertureIconPath)},
                                {k::apertureName, project.value(k::name)}, {k::aperturePath, project.value(k::path)}};
                if (aperture.version > 299) {
                    row.insert(k::keyList, project.value(k::keyList));
                    row.insert(k::projectUuid, project.value(k::projectUuid));
                }
                behind.append(row);
            }
            // Without iPhoto the record stands for nothing but its projects, which have rows of
            // their own, so it is reported for hiding. A later record of this sort overwrites the
            // index. Rows are inserted behind the reported place, which keeps it valid.
            if (!flag(record, k::isiPhoto) && notShowCount)
                *notShowCount = int(index);
        }
        for (qsizetype b = 0; b < behind.size(); ++b)
            records.insert(index + 1 + b, behind.at(b));
        index += behind.size();
    }
    return records;
}

QVariantList separeNotShowItems(QVariantList& rows, int index)
{
    // An index outside the list takes nothing out, which is how the -1 of labelTableRows means
    // that no row is hidden.
    if (index < 0 || index >= rows.size())
        return {};
    QVariantList separated{rows.at(index)};
    rows.removeAt(index);
    return separated;
}

QVariantList labelTableRows(const QVariantList& records, const ApertureFacts& aperture)
{
    int notShow = -1;
    QVariantList rows = getLocations(records, &notShow, aperture);
    separeNotShowItems(rows, notShow);
    return rows;
}

bool isLibraryRow(const QVariantMap& row)
{
    return row.value(k::isAppSupport).toBool();
}

LibraryDisplay libraryDisplay(const QVariantMap& row)
{
    // The first flag that is set decides, so the order matters for records with two: iPhoto with
    // Aperture shows as iPhoto, iTunes with iPod as iTunes. A row with none of the flags gets
    // empty texts.
    const std::pair<QString, std::pair<QString, QString>> order[] = {
        {k::isMail, {k::mailIconPath, k::mailName}},
        {k::isiPhoto, {k::iPhotoIconPath, k::iPhotoName}},
        {k::isAperture, {k::apertureIconPath, k::apertureName}},
        {k::isiTunes, {k::iTunesIconPath, k::iTunesName}},
        {k::isiPod, {k::iPodIconPath, k::iPodName}},
    };
    for (const auto& [flag, keys] : order) {
        if (row.value(flag).toBool())
            return {row.value(keys.first).toString(), row.value(keys.second).toString()};
    }
    return {};
}

}  // namespace strategy_builders
