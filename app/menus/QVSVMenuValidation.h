#pragma once

// Whether an application menu item is enabled. A pure check: it reads state, never shows anything, starts
// a job or touches another program.
namespace menu_validation {

inline constexpr int kRestoreItemTag = 13000;

// PageLayout: File > Page Setup…, for the key window.
enum class MenuGroup { View, Precision, SizeUnit, PageLayout, Other };

struct State {
    bool keyWindowIsResultWindow = false;
    bool thereArePermanentFiles = false;  // trash records exist
    bool hasKeyWindow = false;
};

bool validateMenuItem(MenuGroup group, int tag, const State& state);

// The Result menu's items as the key window's result list enables them.
namespace result_menu {
inline constexpr int kBurnTag = 5;
inline constexpr int kMoveTag = 6;
inline constexpr int kTrashTag = 7;
inline constexpr int kExportTag = 8;
inline constexpr int kRemoveTag = 9;
inline constexpr int kFlagTag = 10;
inline constexpr int kInfoTag = 11;
inline constexpr int kShareTag = 12;
}  // namespace result_menu

struct ResultListState {
    bool keyWindowIsResultWindow = false;
    int selectedCount = 0;
};

// Every item needs a key result window; removing and flagging also need a selection. The commands'
// own gate refuses the rest (a running job, an empty list) with the beep.
bool validateResultMenuItem(int tag, const ResultListState& state);

}  // namespace menu_validation
