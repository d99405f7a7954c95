// The search progress sheet with sample counts.
#include "core/ui_text/QVNumberUtilities.h"
#include "engine/ui/QVSVSearchProgress.h"
#include "platform/folders.h"
#include "tests/screenshots/shots.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Holds the sheet and shows its panel as its own content.
class SearchProgressShot : public QWidget {
public:
    SearchProgressShot() : progress_(nullptr)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        progress_.setLocationName({{QStringLiteral("name"), QStringLiteral("Holiday photos")},
                                   {QStringLiteral("path"), pl::homeFolder()}});
        progress_.setMainInfoName(QStringLiteral("Comparing the contents of 214 files\u2026"));
        progress_.setItemsToCheckCount(48210);
        progress_.setCheckedCount(31877);
        progress_.setFoundCount(1204);
        progress_.showPanel();
        // showPanel has opened the sheet as a window of its own. It is hidden first because Qt
        // ignores a change of modality on a visible window; the Qt::Widget flag then makes it a
        // plain child, and since setParent leaves a widget hidden, it has to be shown again.
        QDialog* panel = progress_.panel();
        panel->hide();
        panel->setWindowModality(Qt::NonModal);
        panel->setParent(this, Qt::Widget);
        layout->addWidget(panel);
        panel->show();
        // The counts given above are written into the labels too, and the elapsed time is a fixed
        // 83 seconds rather than a reading of the clock.
        const QVNumberUtilities& format = QVNumberUtilities::sharedControl();
        progress_.checkedFld()->setText(format.numberToFormatString(31877));
        progress_.itemsToCheckFld()->setText(format.numberToFormatString(48210));
        progress_.foundItemsFld()->setText(format.numberToFormatString(1204));
        progress_.elapsedTimeFld()->setText(format.secondsToFormatString(83));
        // The larger of hint and present size, taken for width and height apart: 400 x 200 and 420
        // x 180 give 420 x 200.
        resize(panel->sizeHint().expandedTo(panel->size()));
    }

private:
    QVSVSearchProgress progress_;
};

}  // namespace

SORVANE_SCREENSHOT("search_progress")
{
    return std::make_unique<SearchProgressShot>();
}
