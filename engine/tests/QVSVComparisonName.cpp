/*
 * Turns a raw catalog name into the form in which names are compared and stores it in the item's
 * record. The copy marker is cut first, then the extension is dropped, then the result is
 * normalized; both cutting steps use the same extension helper, so they agree on where an
 * extension starts. A null name in the record means "not computed yet", which makes repeated calls
 * cheap.
 */
#include "engine/tests/QVSVComparisonName.h"
#include "platform/paths.h"

#include "core/files/QVFilesUtilities.h"

#include <QFile>

QVSVComparisonName::QVSVComparisonName(const QVSVSearchCriteria& criteria, const QVFilesUtilities& fileUtility)
    : criteria(criteria), fileUtility(fileUtility)
{
}

QString QVSVComparisonName::originalName(const QByteArray& catalogName)
{
    if (catalogName.isEmpty())
        return QStringLiteral("");
    return pl::decodeNativePath(catalogName);
}

QString QVSVComparisonName::pathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot (-1) and a dot at index 0 both give a null result, so ".profile" has no extension;
    // "name." gives an empty one.
    if (dot <= 0)
        return QString();
    return name.mid(dot + 1);
}

QString QVSVComparisonName::deletingPathExtension(const QString& name)
{
    const QString extension = pathExtension(name);
    if (extension.isEmpty())
        return name;
    // The extra 1 is the dot: "a.txt" has 5 characters, less 3, less 1, which leaves "a".
    return name.left(name.size() - extension.size() - 1);
}

bool QVSVComparisonName::nameForSearch(const QString& name, SearchItemInfo* itemInfo) const
{
    if (name.isNull())
        return false;
    const bool extensionNeeded = criteria.extensionNedeed();
    // Success with the record untouched: a true result does not promise that a name was filled in.
    if (!extensionNeeded && !criteria.isName())
        return true;
    if (itemInfo->name().isNull()) {
        const QString source = criteria.isExcludeExpression ? stringExpression(name) : name;
        const QString compared = criteria.noExtensionCompare ? deletingPathExtension(source) : source;
        // Never null, also for an empty file name, so that the name is computed only once.
        itemInfo->setName(fileUtility.normalizeString(compared));
        if (itemInfo->name().isNull())
            itemInfo->setName(QStringLiteral(""));
        // Read from the source and not from the compared name, so the extension survives
        // noExtensionCompare.
        if (extensionNeeded) {
            const QString extension = pathExtension(source);
            if (!extension.isEmpty()) {
                itemInfo->setExtension(extension);
            } else {
                itemInfo->setExtension(QString());
                if (criteria.releaseItemNedeed()) {
                    itemInfo->setName(QString());
                    return false;
                }
            }
        }
    }
    return !itemInfo->name().isNull();
}

QString QVSVComparisonName::stringExpression(const QString& name) const
{
    const QString extension = pathExtension(name);
    const QString base = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    const qsizetype length = base.size();
    if (length == 0)
        return name;
    auto isDifference = [this](QChar c) { return criteria.differences.contains(QString(c)); };

    qsizetype cut = -1;
    if (!criteria.separators.isEmpty()) {
        qsizetype position = -1;
        for (const QString& separator : criteria.separators) {
            if (!separator.isEmpty())
                position = std::max(position, base.lastIndexOf(separator));
        }
        // "Report 2" has its last separator at 6 and '2' at 7, so the cut falls at 6. Only that
        // one character is looked up, whatever follows it.
        if (position >= 0 && position + 1 < length && isDifference(base.at(position + 1)))
            cut = position;
    } else if (isDifference(base.at(length - 1))) {
        // Without separators a single character goes: "Report12" becomes "Report1" when '2' is
        // listed.
        cut = length - 1;
    }
    if (cut < 0)
        return name;
    const QString kept = base.left(cut);
    // A name that is nothing but a marker, such as " 2.doc", stays whole instead of shrinking to
    // ".doc".
    if (kept.isEmpty())
        return name;
    return extension.isEmpty() ? kept : kept + QLatin1Char('.') + extension;
}
