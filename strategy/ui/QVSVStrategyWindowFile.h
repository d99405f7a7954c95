#pragma once
class QString;
class QWidget;

namespace strategy_window_file {

// The property of a pop-up that lists its item tags in order ("1,-,2": "-" marks a separator).
inline constexpr const char* kItemTagsProperty = "itemTags";

// Readies the controls a window file made under root: every text, accessible name and tool tip is a key
// of the given strings table and becomes its text; pop-up items get their tags as item data and their
// separators; the cells of each matrix get their "tag" as their id in it.
void awake(QWidget* root, const QString& stringsTable);

}  // namespace strategy_window_file
