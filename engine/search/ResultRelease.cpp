/*
 * Walks the linked cells of a finished search for its readers and frees them. takeOverResult comes
 * first, visitResult may follow, and releaseResult ends the life of the cells, so no copy of the
 * TakenOverResult may be walked afterwards.
 */
#include "engine/search/ResultRelease.h"

#include "engine/search/QVSVSearchController.h"

TakenOverResult takeOverResult(const QVariantMap& searchResultInfo)
{
    // Braced initialisers run left to right, so the engine is looked up before the list is taken.
    return {QVSVSearchController::searchControllerOfResult(searchResultInfo),
            QVSVSearchController::takeResultList(searchResultInfo)};
}

void visitResult(const TakenOverResult& result, const std::function<void(const TreeToCheck& node)>& visit)
{
    if (!visit)
        return;
    for (const ArrayCStyle* at = result.cells; at; at = at->next)
        visit(*at->node);
}

void releaseResult(TakenOverResult result, const std::function<void(size_t index)>& beforeEach)
{
    ArrayCStyle* cell = result.cells;
    for (size_t index = 0; cell; ++index) {
        if (beforeEach)
            beforeEach(index);
        TreeToCheck* node = cell->node;
        // Needs the node still alive, so it comes before releaseSingleNode.
        leaveGroupCount(*node);
        if (result.engine)
            result.engine->releaseSingleNode(node);
        ArrayCStyle* next = cell->next;
        delete cell;
        cell = next;
    }
}

void takeOverAndReleaseResult(const QVariantMap& searchResultInfo,
                              const std::function<void(const TreeToCheck& node)>& visit)
{
    const TakenOverResult result = takeOverResult(searchResultInfo);
    visitResult(result, visit);
    releaseResult(result);
}
