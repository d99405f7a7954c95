/*
 * Decides from the passed state alone whether an item is enabled; the caller must fill that state
 * afresh before each check.
 */
#include "app/menus/QVSVMenuValidation.h"

namespace menu_validation {

bool validateMenuItem(MenuGroup group, int tag, const State& state)
{
    switch (group) {
    case MenuGroup::View:
    case MenuGroup::Precision:
    case MenuGroup::SizeUnit:
        return state.keyWindowIsResultWindow;
    case MenuGroup::PageLayout:
        return state.hasKeyWindow;
    case MenuGroup::Other:
        break;
    }
    // Only the Other group gets here: a View item with tag 13000 was already answered by its
    // group.
    if (tag == kRestoreItemTag)
        return state.thereArePermanentFiles;
    return true;
}

bool validateResultMenuItem(int tag, const ResultListState& state)
{
    if (!state.keyWindowIsResultWindow)
        return false;
    if (tag == result_menu::kRemoveTag || tag == result_menu::kFlagTag)
        return state.selectedCount > 0;
    return true;
}

}  // namespace menu_validation
