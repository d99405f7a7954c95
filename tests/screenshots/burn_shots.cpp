// The burn sheet before and while it works, the setup panel refusing a medium too small, and the
// progress panel while writing and at the end of a write that left a FIFO off the disc.
#include "shots.h"

#include "actions/ui/QVBurn.h"
#include "actions/ui/QVBurnProgressPanel.h"
#include "actions/ui/QVBurnSetupPanel.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace {

// Gives the burn sheet fixed answers, so its shots need no real search result behind them. Option
// 2 reports 3 items with a size of 18,400,000; every other option reports 248 items with
// 1,734,000,000. The count goes out through foundCount, which must point to an int.
class ShotList : public QVBurnListDelegate {
public:
    quint64 sizeOfParkedItemsWithFlagOption(int option, int* foundCount) override
    {
        *foundCount = option == 2 ? 3 : 248;
        return option == 2 ? 18400000 : 1734000000;
    }
    void doContinueBurn(const QVariantMap&) override {}
};

// The static list is built on the first call and lives until the program exits, so the pointer
// handed to the never deleted QVBurn objects stays valid.
ShotList& shotList()
{
    static ShotList list;
    return list;
}

}  // namespace

SORVANE_SCREENSHOT("actions_burn_sheet")
{
    auto* burn = new QVBurn;  // lives as long as the program
    burn->showPanelWithDict(nullptr, &shotList());
    // Fields are looked up by object name and used unchecked, so renaming one in the panel means
    // renaming it here too.
    burn->panel()->findChild<QLineEdit*>("nameFld")->setText(QStringLiteral("Holiday doubles"));
    burn->panel()->hide();
    // The caller's unique_ptr takes the panel. Since burn is never deleted, no destructor of its
    // can delete the panel a second time.
    return std::unique_ptr<QWidget>(burn->panel());
}

SORVANE_SCREENSHOT("actions_burn_sheet_working")
{
    auto* burn = new QVBurn;
    burn->showPanelWithDict(nullptr, &shotList());
    // ShotList ignores doContinueBurn, so no burn starts through it, and the progress figures
    // below are put in by hand.
    burn->performAction(1);
    burn->panel()->findChild<QLabel*>("itemsInfoFld")->setText(QStringLiteral("117"));
    burn->panel()->findChild<QLabel*>("sizeProcessedFld")->setText(QStringLiteral("812.4 MB"));
        burn->panel()->hide();
    return std::unique_ptr<QWidget>(burn->panel());
}

SORVANE_SCREENSHOT("actions_burn_progress_done")
{
    auto* panel = new QVBurnProgressPanel({});
    QVBurnSetupRequest disc;
    disc.discName = QStringLiteral("Holiday doubles");
    disc.currSizeToBurn = 681000000;
    panel->burnProgressPanelWillBegin(disc, QStringLiteral("Holiday doubles.iso"), nullptr);
    panel->burnProgress(340000000, 681000000);
    QVBurnDiscResult result;
    result.discName = disc.discName;
    result.target = QStringLiteral("Holiday doubles.iso");
    result.outcome = QVBurnDiscResult::Outcome::Written;
    // The outcome is Written although two items were left out, each for a different reason, so the
    // shot covers a finished write together with its list of omissions.
    panel->burnProgressPanelDidFinish(
        result, true,
        {{QStringLiteral("/home/ann/Pictures/2019/camera-pipe"), QVBurnLeftOut::Reason::NotRegular},
         {QStringLiteral("/home/ann/Pictures/2019/IMG_0042.JPG"), QVBurnLeftOut::Reason::Missing}});
    panel->progressPanel()->hide();
    return std::unique_ptr<QWidget>(panel->progressPanel());
}

SORVANE_SCREENSHOT("actions_burn_progress_writing")
{
    auto* panel = new QVBurnProgressPanel({});
    QVBurnSetupRequest disc;
    disc.discName = QStringLiteral("Holiday doubles");
    disc.currSizeToBurn = 681000000;
    panel->burnProgressPanelWillBegin(disc, QStringLiteral("Holiday doubles.iso"), nullptr);
    // 340,000,000 of 681,000,000 is 49.9 %. Without a call to burnProgressPanelDidFinish the panel
    // stays in the middle of the write.
    panel->burnProgress(340000000, 681000000);
    panel->progressPanel()->hide();
    return std::unique_ptr<QWidget>(panel->progressPanel());
}

SORVANE_SCREENSHOT("actions_burn_setup_panel")
{
    auto* setup = new QVBurnSetupPanel;
    QVBurnSetupRequest disc;
    disc.discName = QStringLiteral("Holiday doubles");
    disc.currSizeToBurn = 1200000000;
    setup->prepareForDisc(disc);
    setup->setupPanel()->findChild<QLineEdit*>("imagePathFld")->setText(QStringLiteral("/home/ann/Holiday doubles.iso"));
    QString prompt;
    // The refusal text comes from the check itself: 1,200,000,000 to burn against 737,280,000 is
    // 462,720,000 too much. Only the prompt is wanted here, so the return value is dropped.
    QVBurnJob::deviceContainsSuitableMedia(737280000, disc.currSizeToBurn, &prompt);
    setup->setupPanel()->findChild<QLabel*>("promptFld")->setText(prompt);
    return std::unique_ptr<QWidget>(setup->setupPanel());
}
