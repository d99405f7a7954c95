#pragma once
#include "platform/handles.h"

#include <functional>

// How the strategy assistant is opened in a search window. Until the assistant registers itself, there is
// none: the controls that would open it are greyed.
namespace strategy_assistant {

using ShowAssistant = std::function<void(pl::HandleId searchWindow)>;
void setShowAssistant(ShowAssistant show);
bool isInstalled();
// Opens the assistant in that search window; false while none is installed.
bool show(pl::HandleId searchWindow);

}  // namespace strategy_assistant
