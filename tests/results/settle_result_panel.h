#pragma once
// Waiting for a result window's basket column and list to come to rest, shared by the basket tests.
#include "baskets/ui/QVSVBasketCntrl.h"
#include "results/QVSVFoundItemsController.h"
#include "results/QVSVPathChecks.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/results/results_support.h"

#include <QCoreApplication>

namespace results_testing {

// Until the column, the list and a basket's list made on the list's worker are all done.
inline void settleResultPanel(QVSVResultPanel& panel)
{
    auto& column = *static_cast<QVSVBasketCntrl*>(panel.basketCntrl());
    const auto idle = [&] {
        return !column.isWorking() && panel.resultList()->jobDidTerminate()
            && !panel.resultList()->foundItemsCntrl()->isDisplaying() && column.jobDidTerminate()
            && QVSVPathChecks::shared().atRest();
    };
    // A job's end may start the next one (a show asked for while it ran, a basket filled meanwhile),
    // and the display job hands the column back as its very last step: idle counts only when it still
    // holds once that step is over and what it queued has run.
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::processEvents();
        if (!waitUntil(idle))
            return;
        panel.resultList()->foundItemsCntrl()->joinDisplayJob();
        QCoreApplication::processEvents();
        if (idle())
            return;
    }
}

}  // namespace results_testing
