/*
 * Keeps one callback in a heap object made on first use and never destroyed; registering again
 * replaces it, and an empty function counts as none.
 */
#include "search_window/StrategyAssistantInstall.h"

namespace strategy_assistant {
namespace {
ShowAssistant& installed()
{
    static ShowAssistant& show = *new ShowAssistant;
    return show;
}
}  // namespace

void setShowAssistant(ShowAssistant show)
{
    installed() = std::move(show);
}

bool isInstalled()
{
    return bool(installed());
}

bool show(pl::HandleId searchWindow)
{
    if (!installed())
        return false;
    installed()(searchWindow);
    return true;
}

}  // namespace strategy_assistant
