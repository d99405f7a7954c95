/*
 * Finds the iPhoto library's data file and answers its images, albums and rolls as variant lists,
 * plus a count of the images. Each query looks the file up again and keeps nothing between calls,
 * except that the image list can be given a path instead. When no file is found, the answer is an
 * empty list, no value or zero, depending on the query.
 */
#include "engine/readers/QViPhotoSupport.h"

#include "core/state/ApplicationState.h"
#include "core/ui_text/UserQuestions.h"
#include "engine/readers/LibraryPlistXml.h"
#include "engine/readers/MediaLibraryFiles.h"
#include "engine/search/QVSVSearchController.h"
#include "platform/folders.h"
#include "platform/mainthread.h"
#include "platform/strings.h"
#include "platform/system.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace {
const QString kYesKey = QStringLiteral("yes");
const QString kNoKey = QStringLiteral("no");
}  // namespace

QViPhotoSupport& QViPhotoSupport::sharedControl()
{
    // The instance is created once, on first use, and never deleted, so references to it stay
    // valid even while other statics are destroyed at exit.
    static QViPhotoSupport& reader = *new QViPhotoSupport;
    return reader;
}

QString QViPhotoSupport::sourceiPhotoLocationPath() const
{
    const QString path = media_library::recentDatabasePath(kIPhotoRecentDatabasesKey);
    if (!path.isEmpty())
        return path;
    // The fixed place under the home folder is only a fallback, and it is answered only if a file
    // really exists there.
    const QString standard = QDir::cleanPath(QDir(pl::macHomeFolder()).filePath(kDefaultAlbumDataFile));
    return QFileInfo(standard).isFile() ? standard : QString();
}

QVariantList QViPhotoSupport::iPhotoDataWithPath(const std::optional<QString>& path, IdsTree* tree) const
{
    // Only an absent path starts the lookup; a path that is present but empty gives an empty list.
    const QString file = path ? *path : sourceiPhotoLocationPath();
    QVariantList records;
    if (file.isEmpty())
        return records;
    QString error;
    const bool ok = LibraryPlistXml::forEachEntryInFile(
        file, kMasterImageListKey,
        [&records, tree](const QString& identifier, const QVariant& value) {
            const int32_t id = media_library::integerValueOfText(identifier);
            // Without a tree every image is kept with label -2; with one, images that itemId()
            // turns down are left out.
            int16_t label = -2;
            if (tree && !itemId(tree, id, &label))
                return true;
            // A value that is not a dictionary becomes an empty map, so its record holds just the
            // id and the label.
            QVariantMap record = value.toMap();
            record.insert(image_keys::trackId, id);
            record.insert(image_keys::tLabel, int(label));
            records.append(record);
            return true;
        },
        &error);
    if (!ok) {
        // A damaged file gives nothing rather than part of its images.
        pl::systemLog(QStringLiteral("The iPhoto library cannot be read: %1").arg(error));
        records.clear();
    }
    return records;
}

std::optional<QVariantList> QViPhotoSupport::topLevelList(const QString& key) const
{
    const QString file = sourceiPhotoLocationPath();
    if (file.isEmpty())
        return std::nullopt;
    const std::optional<QVariant> value = LibraryPlistXml::topLevelValueInFile(file, key);
    // A missing key or a value of another type gives no value, which callers can tell from a list
    // that is present but empty.
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value->toList();
}

std::optional<QVariantList> QViPhotoSupport::iPhotoAlbums() const { return topLevelList(kListOfAlbumsKey); }

std::optional<QVariantList> QViPhotoSupport::iPhotoEvents() const { return topLevelList(kListOfRollsKey); }

uint32_t QViPhotoSupport::totalNumberOfImages() const
{
    const QString file = sourceiPhotoLocationPath();
    if (file.isEmpty())
        return 0;
    const std::optional<qint64> count = LibraryPlistXml::entryCountInFile(file, kMasterImageListKey);
    // Zero can mean an unreadable file as well as a library without images.
    return count ? uint32_t(*count) : 0;
}

void QViPhotoSupport::restartiPhoto() const
{
    pl::ProcessSerialNumber psn;
    if (!FindAProcess(kIPhotoBundleIdentifier, psn))
        return;  // the process lookup knows only our own programs, so this is where it ends here
    int answer = 0;
    // The call waits for the main thread, so capturing the local answer by reference is valid.
    pl::performOnMainThreadAndWait([&answer] {
        answer = UserQuestions::shared().askToTheUser(
            pl::localizedString(kRestartIPhotoKey, kIPhotoStringsTable), QString(), {},
            pl::localizedString(kNoKey), pl::localizedString(kYesKey), QString());
    });
    if (answer == 0)
        pl::systemLog(QStringLiteral("iPhoto cannot be quit or launched on this system; it was not restarted."));
}
