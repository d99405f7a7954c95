/*
 * Works out the drawer's decisions from plain values, so the functions can be called alone and in
 * any order. They keep nothing between calls except lookup objects built on first use. Only the
 * rename touches the disk: it checks the new name before it opens the folder and reports its
 * outcome as a status.
 */
#include "results/QVSVDrawerLogic.h"

#include "core/files/QVFileKinds.h"
#include "platform/paths.h"
#include "platform/renames.h"
#include "results/QVSVFoundItem.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace drawer_logic {

QSize sizeFromString(const QString& text)
{
    static const QRegularExpression pair(QStringLiteral("^\\s*\\{?\\s*(-?\\d+(?:\\.\\d+)?)\\s*,\\s*(-?\\d+(?:\\.\\d+)?)\\s*\\}?\\s*$"));
    const QRegularExpressionMatch match = pair.match(text);
    if (!match.hasMatch())
        return {};
    // Fractions are accepted and rounded: "{260.6, 0}" gives 261 by 0.
    return {qRound(match.captured(1).toDouble()), qRound(match.captured(2).toDouble())};
}

QString stringFromSize(const QSize& size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

uint64_t previewSizeLimit(int maxSizeToPreview, int sizeDivider)
{
    // A negative setting counts as 0. Without this the cast to 64 bits would turn it into an
    // enormous limit. With the default divider, a setting of 5 gives 1000 * 1000 * 5 = 5,000,000
    // bytes.
    if (maxSizeToPreview < 0)
        maxSizeToPreview = 0;
    return uint64_t(sizeDivider) * uint64_t(sizeDivider) * uint64_t(maxSizeToPreview);
}

bool isNotRightItem(QVSVFoundItem& item)
{
    static const QVFileKinds& kinds = *new QVFileKinds;
    const QString extension = item.extension();
    if (item.isDirectory() || item.isAlias())
        return false;
    if (kinds.isMediaItem(item.type(), extension) || kinds.isMovieItem(item.type(), extension))
        return false;
    if (extension.compare(QLatin1String("app"), Qt::CaseInsensitive) == 0 || item.isFont())
        return false;
    return extension != QLatin1String("dmg");
}

bool isAcceptableFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // The limit counts encoded bytes, not characters, so a name with fewer than 255 characters can
    // still be refused.
    return pl::encodeNativePath(name).size() <= 255;
}

RenameStatus renameInFolder(const QString& nativePath, const QString& newName, QString* newNativePath)
{
    if (!isAcceptableFileName(newName))
        return RenameStatus::badName;
    const QFileInfo info(nativePath);
    const QByteArray folder = pl::encodeNativePath(info.path());
    const QByteArray oldName = pl::encodeNativePath(info.fileName());
    const QByteArray encodedNew = pl::encodeNativePath(newName);
    // Both names are resolved against this one descriptor, so the item stays in the same folder
    // even if the folder's path changes meanwhile.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return RenameStatus::failed;
    const int error = pl::renameWithoutReplacing(folderFd, oldName.constData(), folderFd, encodedNew.constData());
    ::close(folderFd);
    if (error != 0) {
        if (error == EEXIST)
            return RenameStatus::nameExists;
        if (error == EINVAL || error == ENAMETOOLONG || error == EILSEQ)
            return RenameStatus::badName;
        return RenameStatus::failed;
    }
    // Written only after success; on failure the caller's string keeps its old value.
    if (newNativePath)
        *newNativePath = info.path() + QLatin1Char('/') + newName;
    return RenameStatus::renamed;
}

QRectF movieFrame(const QSizeF& mediaView, const QSizeF& natural, double barHeight, double soundBarTop)
{
    const double aw = mediaView.width() - 20;
    const double ah = mediaView.height() - 36;
    const double nw = std::max(0.0, natural.width());
    const double nh = std::max(0.0, natural.height());
    const double mh = nh + barHeight;
    if (mh == 0 || nw == 0) {
        const double width = aw;
        return {(aw - width) / 2 + 10, soundBarTop - 16, width, 16};
    }
    double width = nw;
    double height = mh;
    auto byWidth = [&] {
        width = aw;
        height = mh * (aw * 100 / nw) / 100;
    };
    auto byHeight = [&] {
        height = ah;
        width = nw * (ah * 100 / mh) / 100;
    };
    // The side that overshoots more is fitted first, then the other is checked. For a 340 by 276
    // view, aw is 320 and ah is 240; a 640 by 480 picture with a 16 bar has mh 496. Fitting by
    // width gives height 248, still over 240, so fitting by height gives about 309.7 by 240.
    if (nw - aw > mh - ah && nw > aw) {
        byWidth();
        if (height > ah) {
            byHeight();
            if (width > aw)
                byWidth();
        }
    } else if (mh > ah) {
        byHeight();
        if (width > aw)
            byWidth();
    }
    // A view 36 high or less leaves no room to fit into; the natural size, without the bar, is
    // used then.
    if (height <= 0) {
        width = nw;
        height = nh;
    }
    return {(aw - width) / 2 + 10, (ah - height) / 2 + 18, width, height};
}

}  // namespace drawer_logic
