/*
 * Takes the query text and the search scopes out of a saved-search property list and turns the
 * scopes into folders to search. Reading a file only adds the loading step before the same checks
 * on the value. Scopes are kept as stored, and nativeScopeFolders resolves them in a separate
 * step.
 */
#include "engine/walk/SavedSearch.h"

#include "platform/folders.h"
#include "platform/plist.h"
#include "platform/plistfile.h"
#include "platform/volumes.h"

#include <QDir>


namespace {
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
}  // namespace

std::optional<SavedSearch> savedSearchFromPlist(const QVariant& plist, QString* error)
{
    // The exact type is tested because toMap() would turn a wrong type into an empty map and hide
    // the cause.
    if (plist.typeId() != QMetaType::QVariantMap) {
        setError(error, QStringLiteral("the saved search is not a dictionary"));
        return std::nullopt;
    }
    // A missing key yields an invalid QVariant, so absent and wrongly typed entries take the same
    // branch.
    const QVariant dict = plist.toMap().value(kRawQueryDictKey);
    if (dict.typeId() != QMetaType::QVariantMap) {
        setError(error, QStringLiteral("the saved search has no %1").arg(kRawQueryDictKey));
        return std::nullopt;
    }
    const QVariantMap rawQueryDict = dict.toMap();
    const QVariant query = rawQueryDict.value(kRawQueryKey);
    if (query.typeId() != QMetaType::QString) {
        setError(error, QStringLiteral("the saved search has no %1 text").arg(kRawQueryKey));
        return std::nullopt;
    }
    SavedSearch search;
    search.rawQuery = query.toString();
    const QVariant scopes = rawQueryDict.value(kSearchScopesKey);
    // Scopes are optional: without a list the search still succeeds, with no scopes.
    if (scopes.typeId() == QMetaType::QVariantList) {
        for (const QVariant& scope : scopes.toList()) {
            if (scope.typeId() == QMetaType::QString)
                search.searchScopes.append(scope.toString());
        }
    }
    return search;
}

std::optional<SavedSearch> readSavedSearch(const QString& path, QString* error)
{
    QString readError;
    const auto plist = pl::readPlistFileWithin(path, pl::kOutsidePreferenceLimit, &readError);
    if (!plist) {
        setError(error, readError.isEmpty() ? QStringLiteral("the saved search cannot be read") : readError);
        return std::nullopt;
    }
    return savedSearchFromPlist(*plist, error);
}

QStringList nativeScopeFolders(const QStringList& searchScopes)
{
    QStringList folders;
    for (const QString& scope : searchScopes) {
        QString folder;
        if (scope == kMDQueryScopeHome)
            folder = pl::homeFolder();
        else if (scope == kMDQueryScopeComputer)
            folder = QStringLiteral("/");
        else if (scope.startsWith(u'/'))
            folder = scope.startsWith(QLatin1String(pl::kVolumesFolder) + u'/')
                         ? pl::nativePathFromVolumesPath(scope)
                         : scope;
        if (folder.isEmpty())
            continue;
        // Cleaned before the comparison, so "/a/b/" and "/a//b" count as one folder.
        folder = QDir::cleanPath(folder);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

