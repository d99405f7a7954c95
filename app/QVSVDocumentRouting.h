#pragma once
#include <QList>
#include <QString>

// Which road an opened file takes, and which search window receives a saved result.
namespace document_routing {

inline const QString kCriteriaSetType = QStringLiteral("Sorvane! Criteria-Set");
inline const QString kSavedResultType = QStringLiteral("Sorvane! Saved Result");
inline const QString kCriteriaSetExtension = QStringLiteral("svcri");
inline const QString kSavedResultExtension = QStringLiteral("svli");

enum class DocumentKind { None, CriteriaSet, SavedResult };

// By the file's extension (any case); None for every other file.
DocumentKind documentKindForPath(const QString& path);
QString typeNameForKind(DocumentKind kind);
// By the declared type name; None for any other name.
DocumentKind documentKindForTypeName(const QString& typeName);

// What the routing needs to know of one open search window.
struct SearchWindowState {
    bool isKey = false;
    bool hasSheet = false;
    // A window whose search runs keeps its engine and progress sheet; a restore never goes there.
    bool isSearching = false;
};

struct SavedResultTarget {
    int windowIndex = -1;   // index in the list; -1: open a new untitled search window for it
    bool makeKey = false;   // the chosen window is made key first
};

// windows in opening order. The newest window free of a sheet and of a running search wins.
SavedResultTarget chooseWindowForSavedResult(const QList<SearchWindowState>& windows);

}  // namespace document_routing
