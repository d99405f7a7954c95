/*
 * Pure decisions without side effects: a path or type name is mapped to a document kind, and a
 * list of window states to the window that takes a saved result.
 */
#include "app/QVSVDocumentRouting.h"

#include <QFileInfo>

namespace document_routing {

DocumentKind documentKindForPath(const QString& path)
{
    // Only the part after the last dot counts: "a.svli.bak" has the suffix "bak" and gives None.
    const QString extension = QFileInfo(path).suffix();
    if (extension.compare(kCriteriaSetExtension, Qt::CaseInsensitive) == 0)
        return DocumentKind::CriteriaSet;
    if (extension.compare(kSavedResultExtension, Qt::CaseInsensitive) == 0)
        return DocumentKind::SavedResult;
    return DocumentKind::None;
}

QString typeNameForKind(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::CriteriaSet:
        return kCriteriaSetType;
    case DocumentKind::SavedResult:
        return kSavedResultType;
    case DocumentKind::None:
        break;
    }
    return {};
}

DocumentKind documentKindForTypeName(const QString& typeName)
{
    if (typeName == kCriteriaSetType)
        return DocumentKind::CriteriaSet;
    if (typeName == kSavedResultType)
        return DocumentKind::SavedResult;
    return DocumentKind::None;
}

SavedResultTarget chooseWindowForSavedResult(const QList<SearchWindowState>& windows)
{
    // Walks back from the newest: of three windows where the last has a sheet, index 1 is chosen,
    // and makeKey is set unless it is key already.
    for (qsizetype index = windows.size() - 1; index >= 0; --index) {
        const SearchWindowState& window = windows.at(index);
        // A sheet (the search progress among them) means the window is busy, key or not.
        if (window.isSearching || window.hasSheet)
            continue;
        return {int(index), !window.isKey};
    }
    return {};
}

}  // namespace document_routing
