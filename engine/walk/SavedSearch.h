#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// A Finder smart-folder file (".savedSearch"): a property list whose "RawQueryDict" holds the query
// text and the places it searches. The file is only ever read.

inline const QString kRawQueryDictKey = QStringLiteral("RawQueryDict");
inline const QString kRawQueryKey = QStringLiteral("RawQuery");
inline const QString kSearchScopesKey = QStringLiteral("SearchScopes");
// Scope words of a search scope list.
inline const QString kMDQueryScopeHome = QStringLiteral("kMDQueryScopeHome");
inline const QString kMDQueryScopeComputer = QStringLiteral("kMDQueryScopeComputer");

struct SavedSearch {
    QString rawQuery;
    QStringList searchScopes;  // as stored: scope words or paths
};

// The query of a property-list value or a file; nullopt and a message in *error when the value is
// not a dictionary, has no "RawQueryDict" dictionary, or no "RawQuery" text.
// Entries of "SearchScopes" that are not texts are left out.
std::optional<SavedSearch> savedSearchFromPlist(const QVariant& plist, QString* error = nullptr);
std::optional<SavedSearch> readSavedSearch(const QString& path, QString* error = nullptr);

// The native folders that the scopes name, each once, in order: the home scope is the home folder,
// the computer scope "/", a path in the "/Volumes/..." form its native path, other paths as they are.
// Unknown scope words and relative paths are left out.
QStringList nativeScopeFolders(const QStringList& searchScopes);
