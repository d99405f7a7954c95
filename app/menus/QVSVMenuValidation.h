#pragma once

// Whether an application menu item is enabled. A pure check: it reads state, never shows anything, starts
// a job or touches another program.
namespace menu_validation {

inline constexpr int kRestoreItemTag = 13000;

enum class MenuGroup { View, Precision, SizeUnit, Other };

struct State {
    bool keyWindowIsResultWindow = false;
    bool thereArePermanentFiles = false;  // trash records exist
};

bool validateMenuItem(MenuGroup group, int tag, const State& state);

}  // namespace menu_validation
