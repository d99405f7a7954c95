/*
 * Splits and compares paths purely as text, without asking the file system or resolving "." and
 * "..".
 */
#include "smart_baskets/SmartBasketPaths.h"

namespace sbpaths {

QStringList pathComponents(const QString& path)
{
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(QStringLiteral("/"));
    for (const QString& name : path.split(u'/', Qt::SkipEmptyParts))
        components.append(name);
    return components;
}

bool liesUnder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // The closing slash keeps "/a/bc" from counting as under "/a/b".
    QString prefix = folder;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    return path.size() > prefix.size() && path.startsWith(prefix);
}

}  // namespace sbpaths
