/*
 * Finds and paints the pictures of items. iconForItemPath and iconOfItem look at the item on disk,
 * on the caller's thread, while iconOfNamedItem and iconOfKnownItem tell the picture from the name
 * and what the caller knows. Icons are fetched and painted inside onMainThread(), with the caller
 * waiting, onto canvases from blankImage(). Sizes passed in are logical; the images hold that size
 * times the device pixel ratio.
 */
#include "core/files/QVVolumes.h"

#include "core/files/QVFileReferences.h"
#include "platform/catalog.h"
#include "platform/fileaccess.h"
#include "platform/mainthread.h"
#include "platform/paths.h"
#include "platform/volumes.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>

// QVVolumes' icons: they need the window toolkit, so they are defined here, in core's window library.

namespace {

// The size the desktop's icons have when nobody asks for another.
constexpr qreal kWorkspaceIconSize = 32.0;
// The link badge covers this part of the icon, in its lower left corner.
constexpr qreal kBadgeFraction = 0.45;
const QString kAliasBadgeIconName = QStringLiteral("emblem-symbolic-link");

// Without an application object there is no ratio to ask for, and 1.0 makes logical and real
// pixels the same.
qreal devicePixelRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QImage blankImage(const QSizeF& size)
{
    const qreal ratio = devicePixelRatio();
    // Rounded up so that no part of a pixel is cut off: a width of 33.5 at ratio 1.5 is 50.25 and
    // gives 51 pixels. The minimum of 1 matters because an image without width or height is null
    // and can't be painted on.
    QImage image(qMax(1, int(std::ceil(size.width() * ratio))), qMax(1, int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it has to be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    // From here on a painter on this image counts in logical units: at ratio 2, a 32 by 32
    // rectangle fills 64 by 64 pixels.
    image.setDevicePixelRatio(ratio);
    return image;
}

template <typename Fn>
auto onMainThread(Fn fn)
{
    // The result is made before fn runs, so fn must return a type that can be default constructed.
    // Since the call waits, fn may refer to the caller's locals.
    decltype(fn()) result;
    pl::performOnMainThreadAndWait([&] { result = fn(); });
    return result;
}

QImage renderIcon(const QIcon& icon, const QSizeF& size)
{
    QImage image = blankImage(size);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size.toSize()));
    return image;
}

// Our own badge when the icon theme has none: a curved arrow on a white tile.
void drawOwnBadge(QPainter& painter, const QRectF& area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Lengths are parts of the tile's width, so the badge scales with the icon. On a 32 unit icon
    // the tile is 14.4 wide, the outline 0.576 and the shaft 1.728; the lower limits keep both
    // lines visible on smaller tiles.
    const qreal r = area.width() * 0.18;
    painter.setPen(QPen(QColor(0, 0, 0, 90), qMax(0.5, area.width() * 0.04)));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), r, r);
    const qreal w = area.width();
    QPainterPath arrow;
    arrow.moveTo(area.left() + w * 0.28, area.bottom() - w * 0.22);
    arrow.cubicTo(area.left() + w * 0.28, area.top() + w * 0.45, area.left() + w * 0.45, area.top() + w * 0.38,
                  area.left() + w * 0.62, area.top() + w * 0.38);
    painter.setPen(QPen(Qt::black, qMax(1.0, w * 0.12), Qt::SolidLine, Qt::RoundCap));
    // Without this the white brush of the tile would fill the area under the curve.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    QPolygonF head;
    // The triangle's base at 0.58 lies a little behind the shaft's end at 0.62, so the two overlap
    // without a gap.
    head << QPointF(area.left() + w * 0.58, area.top() + w * 0.18) << QPointF(area.left() + w * 0.82, area.top() + w * 0.38)
         << QPointF(area.left() + w * 0.58, area.top() + w * 0.58);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(head);
    painter.restore();
}

void drawAliasBadge(QPainter& painter, const QSizeF& size)
{
    const qreal side = qMin(size.width(), size.height()) * kBadgeFraction;
    // The y axis points down, so the lower left corner starts at the height less the side: for 32
    // by 32 the badge covers 17.6 to 32.
    const QRectF area(0, size.height() - side, side, side);
    const QIcon theme = QIcon::fromTheme(kAliasBadgeIconName);
    if (!theme.isNull())
        theme.paint(&painter, area.toAlignedRect());
    else
        drawOwnBadge(painter, area);
}

QIcon genericFileIcon()
{
    return onMainThread([] { return QFileIconProvider().icon(QAbstractFileIconProvider::File); });
}

}  // namespace

QIcon QVVolumes::iconForItemPath(const QString& path) const
{
    const QString native = pl::nativePathFromVolumesPath(path);
    // The desktop's picture of an item is told from its status and its type, looked at here, on the
    // caller's thread; the window's thread only draws the picture of that type.
    pl::noteFileAccess(pl::FileAccess::Status, pl::encodeNativePath(native));
    const QFileInfo info(native);
    const bool isFolder = info.isDir();
    // Telling the type may read the file's content, which is why it happens before the switch to
    // the main thread. A missing item gets an invalid type and ends up with the plain file icon.
    const QMimeType type = isFolder || !info.exists() ? QMimeType() : QMimeDatabase().mimeTypeForFile(info);
    return onMainThread([&] {
        QFileIconProvider provider;
        if (isFolder)
            return provider.icon(QAbstractFileIconProvider::Folder);
        // Goes from the exact name to the general one: for a PNG first "image-png", then
        // "image-x-generic", and the provider's file icon when the theme has neither.
        QIcon icon = type.isValid() ? QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName())) : QIcon();
        if (icon.isNull())
            icon = provider.icon(QAbstractFileIconProvider::File);
        return icon;
    });
}

QImage QVVolumes::iconOfItem(const QString& path, const pl::FSRef& fsRef, const QSizeF& forSize) const
{
    pl::FSRef ref = fsRef;
    // A path wins over fsRef, which is used only when the path is empty. A failed lookup answers a
    // null image.
    if (!path.isEmpty()) {
        qint32 status = 0;
        ref = QVFileReferences().fsRefFromPath(path, &status);
        if (status != pl::kNoErr)
            return {};
    }
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(ref, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoFinderInfo, &info) != pl::kNoErr)
        return {};
    // Symbolic links and items with the alias flag both get the badge, but only a symbolic link is
    // followed to its target for the picture.
    const bool isAlias = info.isSymbolicLink() || (info.finderInfo.finderFlags & pl::kIsAlias);
    // Without a path the picture comes from the reference's item. A link shows what it points to
    // (the desktop's own link picture would carry a second badge).
    QString picturePath = path.isEmpty() ? ref.path() : pl::nativePathFromVolumesPath(path);
    if (info.isSymbolicLink()) {
        const QFileInfo link(picturePath);
        // exists() follows the link, so a broken one leaves the path empty and gets the generic
        // file icon, still with the badge.
        picturePath = link.exists() ? link.canonicalFilePath() : QString();
    }
    const QIcon icon = picturePath.isEmpty() ? genericFileIcon() : iconForItemPath(picturePath);
    if (!isAlias) {
        // Without a path, an item that is no alias is drawn at 32 by 32 and forSize is not used;
        // the alias branch below uses forSize in both cases.
        const QSizeF size = path.isEmpty() ? QSizeF(kWorkspaceIconSize, kWorkspaceIconSize) : forSize;
        return onMainThread([&] { return renderIcon(icon, size); });
    }
    return onMainThread([&] {
        QImage image = blankImage(forSize);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        icon.paint(&painter, QRect(QPoint(0, 0), forSize.toSize()));
        // The icon was written with Source, which replaces pixels instead of blending. Blending
        // must be back before the badge is drawn, or the badge's transparent parts would wipe out
        // the icon below.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawAliasBadge(painter, forSize);
        painter.end();
        return image;
    });
}

QImage QVVolumes::iconOfNamedItem(const QString& name, bool isFolder, bool isAlias, const QSizeF& forSize) const
{
    return onMainThread([&] {
        QIcon icon;
        if (isFolder) {
            icon = QIcon::fromTheme(QStringLiteral("folder"));
        } else {
            // MatchExtension judges by the name alone, so the item need not exist and no disk is
            // touched.
            const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
            icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
        }
        if (icon.isNull())
            icon = QFileIconProvider().icon(isFolder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
        QImage image = renderIcon(icon, forSize);
        if (isAlias) {
            QPainter painter(&image);
            drawAliasBadge(painter, forSize);
        }
        return image;
    });
}

QIcon QVVolumes::iconOfKnownItem(const QString& path, KnownItem known) const
{
    static const QString& volumes = *new QString(QStringLiteral("/Volumes/"));
    QString clean = path;
    // "/Volumes/Disk/" becomes "/Volumes/Disk", so that the last section below is the name and not
    // empty. The size test keeps a lone "/".
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    // "/Volumes/Disk" counts as a root; "/Volumes/Disk/a" does not, nor does "/Volumes" itself,
    // which lacks the closing slash of the prefix.
    const bool isVolumeRoot = clean == QLatin1String("/")
                              || (clean.startsWith(volumes) && clean.size() > volumes.size()
                                  && !clean.mid(volumes.size()).contains(QLatin1Char('/')));
    const QString name = clean.section(QLatin1Char('/'), -1);
    return onMainThread([&] {
        QFileIconProvider provider;
        const QIcon folder = provider.icon(QAbstractFileIconProvider::Folder);
        // Tested before known, so a volume's root shows a drive even when the caller calls it a
        // folder.
        if (isVolumeRoot)
            return QIcon::fromTheme(QStringLiteral("drive-harddisk"), provider.icon(QAbstractFileIconProvider::Drive));
        if (known == KnownItem::SmartFolder)
            return QIcon::fromTheme(QStringLiteral("folder-saved-search"), folder);
        // With nothing but the name to go by, "Projects" and ".config" are drawn as folders, while
        // "notes.txt" goes on to the icon of its type.
        if (known == KnownItem::Folder || !name.contains(QLatin1Char('.')) || name.startsWith(QLatin1Char('.')))
            return folder;
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        const QIcon file = provider.icon(QAbstractFileIconProvider::File);
        return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), file));
    });
}

QImage QVVolumes::ghostIconWithIcon(const QImage& icon, const QSizeF& forSize) const
{
    QImage image = blankImage(forSize);
    QPainter painter(&image);
    painter.setOpacity(0.5);
    // The icon is drawn at its own logical size, not scaled to forSize; what reaches beyond the
    // canvas is cut off.
    painter.drawImage(QPointF(0, 0), icon);
    painter.end();
    return image;
}

QImage QVVolumes::imageWithPath(const QString& path, const QSizeF& ofSize) const
{
    QImageReader reader(pl::nativePathFromVolumesPath(path));
    const QImage picture = reader.read();
    if (picture.isNull())
        return QImage();
    const qreal ratio = devicePixelRatio();
    // Stretched to exactly the wanted size, whatever the picture's proportions: 16 by 16 at ratio
    // 2 gives 32 by 32 pixels, which the ratio set below turns back into 16 by 16 logical units.
    QImage sized = picture.scaled(qMax(1, int(std::ceil(ofSize.width() * ratio))),
                                  qMax(1, int(std::ceil(ofSize.height() * ratio))), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
    sized.setDevicePixelRatio(ratio);
    return sized;
}
