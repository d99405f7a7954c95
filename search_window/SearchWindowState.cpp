/*
 * Holds two plain process-wide booleans behind setter and getter pairs; both start false, and
 * changing one notifies nobody.
 */
#include "search_window/SearchWindowState.h"

namespace {
bool searchWindowIsActive = false;
bool isFromTask = false;
}  // namespace

void SetSearchWindowIsActive(bool active)
{
    searchWindowIsActive = active;
}

bool SearchWindowIsActive()
{
    return searchWindowIsActive;
}

void SetIsFromTask(bool fromTask)
{
    isFromTask = fromTask;
}

bool IsFromTask()
{
    return isFromTask;
}
