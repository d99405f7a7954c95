// The sheets of sharing the space of copies: what the job will do, its progress, what it did.
#include "actions/ui/QVSVShareSpaceSheets.h"
#include "tests/screenshots/shots.h"

namespace {

using share_space::Refusal;

// One row of the plan; the path is read as UTF-8. Refusal::None marks a copy that can be shared,
// any other value says why the row is left out.
share_space::PlanRow row(const char* path, Refusal refusal, quint64 size)
{
    share_space::PlanRow made;
    made.path = QString::fromUtf8(path);
    made.refusal = refusal;
    made.size = size;
    return made;
}

}  // namespace

SORVANE_SCREENSHOT("actions_share_space_sheet")
{
    auto sheet = std::make_unique<QVSVShareSheet>(nullptr);
    share_space::Plan plan;
    plan.rows = {row("/srv/photos/2019/IMG_0412.jpg", Refusal::IsKeptCopy, 4200000),
                 row("/srv/photos/backup/IMG_0412.jpg", Refusal::None, 4200000),
                 row("/srv/photos/old/IMG_0412 copy.jpg", Refusal::None, 4200000),
                 row("/media/stick/IMG_0412.jpg", Refusal::OtherVolume, 4200000),
                 row("/srv/films/holiday.mkv", Refusal::IsKeptCopy, 1800000000),
                 row("/srv/films/copy of holiday.mkv", Refusal::None, 1800000000)};
    // One entry for each of the three rows above with Refusal::None. The entries keep their
    // default values, so only their number matches the rows.
    plan.candidates.resize(3);
    // The sizes of those same three rows: two photos and one film, 1,808,400,000 bytes.
    plan.bytesToShare = 2 * 4200000 + 1800000000ull;
    sheet->showPlan(plan);
    return sheet;
}

SORVANE_SCREENSHOT("actions_share_space_progress")
{
    auto sheet = std::make_unique<QVSVShareProgressSheet>(nullptr);
    sheet->showProgress(1, 3, QStringLiteral("IMG_0412 copy.jpg"));
    return sheet;
}

SORVANE_SCREENSHOT("actions_share_space_result")
{
    auto sheet = std::make_unique<QVSVShareResultSheet>(nullptr);
    QVSVShareSpaceJob::Result result;
    // The numbers 2, 3 and 6 are the places, counted from one, of these paths among the plan's
    // rows above. The middle one changed, so it is handled but not shared.
    result.items = {{2, QStringLiteral("/srv/photos/backup/IMG_0412.jpg"), Refusal::None, 0},
                    {3, QStringLiteral("/srv/photos/old/IMG_0412 copy.jpg"), Refusal::Changed, 0},
                    {6, QStringLiteral("/srv/films/copy of holiday.mkv"), Refusal::None, 0}};
    result.handled = 3;
    result.shared = 2;
    // The planned 1,808,400,000 less the 4,200,000 of the changed photo.
    result.spaceBack = 1804200000;
    result.measured = true;
    sheet->showResult(result, 3);
    return sheet;
}
