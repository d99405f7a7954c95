#pragma once
#include "criteria_panes/RowControls.h"

// The enabling rules of criterion rows, applied to a row's control states: which controls are usable
// from the row's check box, its mode and its option check boxes.

// The generic switch of a row from its check box (sender; a non-button sender stands for the row through
// the row's "extraSender"), followed by the refinement of its kind while the row is on.
void updateCriteriaControl(RowControlsDictionary& row, const ControlState& sender, bool strategyIsOut);
// The refinement by kind: the mode part (popup1 and field1 follow by-value mode), then the kind's own rules.
void enableControls(RowControlsDictionary& row, bool strategyIsOut);
void enableSizeControls(RowControlsDictionary& row, bool byValue);
void enablePixelsSizeControls(RowControlsDictionary& row, bool byValue);
void enableLocationTakenControls(RowControlsDictionary& row, bool byValue);
