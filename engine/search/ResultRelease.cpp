#include "engine/search/ResultRelease.h"

#include "engine/search/QVSVSearchController.h"

void takeOverAndReleaseResult(const QVariantMap& searchResultInfo,
                              const std::function<void(const TreeToCheck& node)>& visit)
{
    QVSVSearchController* engine = QVSVSearchController::searchControllerOfResult(searchResultInfo);
    ArrayCStyle* cell = QVSVSearchController::takeResultList(searchResultInfo);
    if (visit) {
        for (const ArrayCStyle* at = cell; at; at = at->next)
            visit(*at->node);
    }
    while (cell) {
        TreeToCheck* node = cell->node;
        leaveGroupCount(*node);
        if (engine)
            engine->releaseSingleNode(node);
        ArrayCStyle* next = cell->next;
        delete cell;
        cell = next;
    }
}
