#pragma once

// Process-wide flags shared by every search window and the parts inside them (main thread only).

// true while a search window is main or key; the drag code of the criteria area and the location list
// set it too. Views read it to draw active or inactive title shading.
void SetSearchWindowIsActive(bool active);
bool SearchWindowIsActive();

// true from the moment a criteria-set file filled a window's criteria until the drawer has taken the
// file's note; the panes and the location list read it while they apply such criteria.
void SetIsFromTask(bool fromTask);
bool IsFromTask();
