// The criteria panes of the advanced mode, their hosting with hidden and badged panes, and the summary.
#include "criteria_panes/QVSVSummaryCollector.h"
#include "criteria_panes/ui/QVSVCommonView.h"
#include "criteria_panes/ui/QVSVFileView.h"
#include "criteria_panes/ui/QVSVOtherCommonView.h"
#include "criteria_panes/ui/QVSVPhotoView.h"
#include "criteria_panes/ui/QVSVSongView.h"
#include "criteria_panes/ui/QVSVSpecialCriteriaView.h"
#include "criteria_panes/ui/RowWidgets.h"
#include "criteria_panes/ui/QVSVSummaryTextView.h"
#include "platform/handles.h"
#include "search_window/QVSVSearchPanelHost.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "tests/screenshots/shots.h"
#include "ui_Common_Attributes.h"
#include "ui_Files_Packages.h"
#include "ui_Miscellaneous.h"
#include "ui_Music.h"
#include "ui_Photo.h"
#include "ui_Special.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds the advanced criteria panes of a search window and photographs them in chosen states.
// ShotWindow joins a row of pane icons, a scroll area and the QVSVCriteriaHosting that fills it,
// with ShotHost as the panel host. A shot works the real controls through clicks and the helpers
// that imitate a user, then chooses which panes show, lays them out and returns the window. Tags 0
// to 5 number the panes throughout, and index the icon buttons as well.
class ShotHost : public QVSVSearchPanelHost {
public:
    ShotHost() { id_ = pl::HandleRegistry::shared().add(this); }
    ~ShotHost() override { pl::HandleRegistry::shared().remove(id_); }
    QWidget* panel() const override { return nullptr; }
    pl::HandleId panelId() const override { return id_; }
    void installInfoTimer(const QString&) override {}

private:
    pl::HandleId id_ = pl::kNoHandle;
};

// A search window's advanced part with its own host, kept alive by the shown widget.
class ShotWindow : public QWidget {
public:
    ShotWindow()
    {
        auto* layout = new QVBoxLayout(this);
        icons = new QHBoxLayout;
        layout->addLayout(icons);
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        container = new QWidget;
        scroll->setWidget(container);
        layout->addWidget(scroll, 1);
        resize(620, 560);
        // The room the criteria have in the smallest search window, beside its list of locations.
        setMinimumSize(600, 360);
        setProperty(shots::kResizableProperty, true);
        hosting = std::make_unique<QVSVCriteriaHosting>(host, scroll, container);
        // The six buttons must exist before the connection below, whose handler indexes them by
        // tag.
        for (int tag = 0; tag < 6; ++tag) {
            auto* icon = new QToolButton;
            icon->setIconSize(QSize(24, 24));
            icon->setAutoRaise(true);
            icon->setIcon(QVSVCriteriaHosting::criteriaImageWithBadge(false, imageNameFromTag(tag)));
            icons->addWidget(icon);
            buttons.append(icon);
        }
        icons->addStretch();
        // Connected before the panes are built, so an icon change during the build reaches its
        // button too.
        QObject::connect(hosting.get(), &QVSVCriteriaHosting::paneIconChanged,
                         [this](int tag, const QIcon& i) { buttons[tag]->setIcon(i); });
        // Without animation a pane is not caught halfway through opening or closing.
        hosting->setAnimated(false);
        hosting->buildAdvancedPart();
        for (int tag = 0; tag < 6; ++tag)
            buttons[tag]->setAccessibleName(hosting->viewForTag(tag)->name());
    }
    // These casts are unchecked: each tag must keep naming the pane type given here, 0 common, 1
    // files, 2 miscellaneous, 3 music, 4 photo and 5 special. Renumbering the panes means changing
    // these accessors as well.
    QVSVCommonView& common() { return *static_cast<QVSVCommonView*>(hosting->viewForTag(0)); }
    QVSVFileView& files() { return *static_cast<QVSVFileView*>(hosting->viewForTag(1)); }
    Ui::Miscellaneous& misc() { return static_cast<QVSVOtherCommonView*>(hosting->viewForTag(2))->outlets(); }
    Ui::Music& music() { return static_cast<QVSVSongView*>(hosting->viewForTag(3))->outlets(); }
    Ui::Photo& photo() { return static_cast<QVSVPhotoView*>(hosting->viewForTag(4))->outlets(); }
    Ui::Special& special() { return static_cast<QVSVSpecialCriteriaView*>(hosting->viewForTag(5))->outlets(); }
    // Only the pane of that tag is shown.
    void alone(int tag)
    {
        hosting->criteriaMenuViewAction(2, tag);
        hosting->relayout();
    }
    // A click toggles a checkable triangle, so calling this on a row that is already open would
    // close it.
    void open(QToolButton* triangle) { triangle->click(); }

    // Declared before hosting, which is built with a reference to it. Members are destroyed in
    // reverse order, so the host outlives the hosting.
    ShotHost host;
    QHBoxLayout* icons = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* container = nullptr;
    QList<QToolButton*> buttons;
    // Declared last and so destroyed first: the icon connection ends with it, before the buttons
    // its handler uses are gone.
    std::unique_ptr<QVSVCriteriaHosting> hosting;
};

// Picks the entry by its data, not its position: tag 12 finds the item carrying 12 wherever it
// stands in the list. setCurrentIndex() does not emit activated(), which Qt keeps for a user's
// choice, so it is emitted by hand for the handlers that listen to it. A tag that no entry carries
// gives index -1, which leaves the popup without a selection.
void choose(QComboBox* popup, int tag)
{
    const int index = popup->findData(tag);
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

// setText() emits textChanged() but not textEdited(), so the latter is emitted here to make the
// text count as typed.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setText(text);
    emit field->textEdited(text);
}

// Clicks toggle, so this expects a fresh window where the boxes are still clear. The content box
// comes before the choice within it, as click() does nothing on a disabled button.
void sameNameSizeContent(ShotWindow& w)
{
    w.common().outlets().nameCheck->click();
    w.files().outlets().contCheck->click();
    w.files().outlets().contCompData->click();
}

}  // namespace

SORVANE_SCREENSHOT("criteria_common_pane")
{
    auto w = std::make_unique<ShotWindow>();
    Ui::Common_Attributes& c = w->common().outlets();
    c.nameCheck->click();
    c.nameRadioMtx->button(2)->click();
    c.nameField->setText(QStringLiteral("report"));
    c.excludeExtensionCheck->click();
    w->open(c.nameTriangle);
    c.dateModCheck->click();
    w->open(c.dateModTriangle);
    // Laid out after the triangles are clicked, so that the rows' open heights are taken in.
    w->hosting->relayout();
    return w;
}

SORVANE_SCREENSHOT("criteria_files_pane")
{
    auto w = std::make_unique<ShotWindow>();
    sameNameSizeContent(*w);
    Ui::Files_Packages& f = w->files().outlets();
    w->open(f.sizeTriangle);
    w->open(f.contTriangle);
    w->hosting->criteriaMenuViewAction(3, 0);
    w->hosting->relayout();
    return w;
}

SORVANE_SCREENSHOT("criteria_hosting_badged")
{
    // The common pane holds criteria while hidden: its icon carries the badge.
    auto w = std::make_unique<ShotWindow>();
    sameNameSizeContent(*w);
    // The same two calls as alone(3). The content criterion set above sits in the files pane,
    // which this hides as well.
    w->hosting->criteriaMenuViewAction(2, 3);
    w->hosting->relayout();
    return w;
}

SORVANE_SCREENSHOT("criteria_summary")
{
    auto w = std::make_unique<ShotWindow>();
    sameNameSizeContent(*w);
    Ui::Files_Packages& f = w->files().outlets();
    f.typeCheck->click();
    f.typeMtx->button(2)->click();  // by value without a list: shown in red
    // Asked for directly, so the summary includes the clicks just made before it is read.
    w->hosting->updateCriteriaSummary();
    auto text = std::make_unique<QVSVSummaryTextView>();
    text->setSummary(w->hosting->summary()->summary());
    // Only the text view is returned; the window that produced the summary is destroyed when the
    // shot ends.
    text->resize(420, 260);
    return text;
}

SORVANE_SCREENSHOT("criteria_miscellaneous_pane")
{
    auto w = std::make_unique<ShotWindow>();
    Ui::Miscellaneous& m = w->misc();
    m.labelCheck->click();
    choose(m.labelPopup2, 12);
    m.folderEmptyCheck->click();
    m.neastedEmptiedCheck->click();
    m.permissionsCheck->click();
    choose(m.permissionsPopup, 5);
    // Called last, so the pane is laid out with its criteria already set.
    w->alone(2);
    return w;
}

SORVANE_SCREENSHOT("criteria_special_pane")
{
    auto w = std::make_unique<ShotWindow>();
    w->special().searchForCheck->click();
    w->special().specialMtx->button(2)->click();
    // The order matters: action 2 leaves only pane 5 showing, then action 1 adds pane 2. The other
    // way round, the miscellaneous pane would be hidden again.
    w->hosting->criteriaMenuViewAction(2, 5);
    w->hosting->criteriaMenuViewAction(1, 2);  // the miscellaneous rows the special search leaves usable
    w->hosting->relayout();
    return w;
}

SORVANE_SCREENSHOT("criteria_music_pane")
{
    auto w = std::make_unique<ShotWindow>();
    Ui::Music& s = w->music();
    s.sNameCheck->click();
    s.artistCheck->click();
    s.durationCheck->click();
    // The way of comparing is chosen first, then its two fields are filled with 3 and 5.
    s.durationMtx->button(2)->click();
    typeInto(s.durationField1, QStringLiteral("3"));
    typeInto(s.durationField2, QStringLiteral("5"));
    s.durationSlider->setValue(2);
    w->open(s.durationTriangle);
    w->open(s.optionsTriangle);
    w->alone(3);
    return w;
}

SORVANE_SCREENSHOT("criteria_music_pane_closed")
{
    // Closed rows show their sentences as their titles; an invalid year is refused in the summary.
    auto w = std::make_unique<ShotWindow>();
    Ui::Music& s = w->music();
    s.sNameCheck->click();
    s.artistCheck->click();
    s.yearCheck->click();
    s.yearMtx->button(2)->click();
    typeInto(s.yearField, QStringLiteral("99"));
    // No triangle is clicked in this shot, so the rows stay closed and show their titles.
    w->alone(3);
    return w;
}

SORVANE_SCREENSHOT("criteria_photo_pane")
{
    auto w = std::make_unique<ShotWindow>();
    Ui::Photo& p = w->photo();
    p.dateTakenCheck->click();
    p.pixelSizeCheck->click();
    p.pixelSizeWidthSameCheck->click();
    p.cameraModelCheck->click();
    p.cameraModelMakeMtx->button(1)->click();
    w->open(p.pixelSizeTriangle);
    w->open(p.cameraModelTriangle);
    w->alone(4);
    return w;
}

SORVANE_SCREENSHOT("criteria_photo_place_taken")
{
    auto w = std::make_unique<ShotWindow>();
    Ui::Photo& p = w->photo();
    p.locationCheck->click();
    p.locationMtx->button(2)->click();
    p.locationLatCheck->click();
    // The popup is set before the two degree fields, which then hold 45 and 47.
    choose(p.locationLatPopup1, 7);
    typeInto(p.locationLatDegressFld1, QStringLiteral("45"));
    typeInto(p.locationLatDegressFld2, QStringLiteral("47"));
    w->open(p.locationTriangle);
    w->alone(4);
    return w;
}

SORVANE_SCREENSHOT("criteria_photo_look_alike")
{
    // The look-alike row ticked and open, its tolerance and note beside the closed rows above it.
    auto w = std::make_unique<ShotWindow>();
    Ui::Photo& p = w->photo();
    p.lookAlikeCheck->click();
    w->open(p.lookAlikeTriangle);
    w->alone(4);
    return w;
}

SORVANE_SCREENSHOT("criteria_files_kind_list")
{
    auto w = std::make_unique<ShotWindow>();
    Ui::Files_Packages& f = w->files().outlets();
    f.typeCheck->click();
    f.typeMtx->button(2)->click();
    // A kind set is chosen here, whereas criteria_summary presses the same button(2) and leaves it
    // without a list.
    choose(f.typeKindSetPopup, 2);
    w->open(f.typeTriangle);
    w->alone(1);
    return w;
}

namespace {

// One pane alone with every row open: the rows' controls as they are before anything is ticked.
std::unique_ptr<QWidget> paneWithEveryRowOpen(int tag)
{
    auto w = std::make_unique<ShotWindow>();
    w->alone(tag);
    // The search goes through all nested tool buttons, so they are filtered by object name:
    // nameTriangle passes, a button with another ending does not. Triangles already checked are
    // skipped, because a click would close their rows.
    for (QToolButton* triangle : w->hosting->viewForTag(tag)->findChildren<QToolButton*>())
        if (triangle->objectName().endsWith(QLatin1String("Triangle")) && triangle->isCheckable() && !triangle->isChecked())
            w->open(triangle);
    // alone() laid the pane out while its rows were still closed, so it is done again now that
    // they are open.
    w->hosting->relayout();
    return w;
}

}  // namespace

// The numbers from here on are the pane tags, in the same order as the accessors of ShotWindow.
SORVANE_SCREENSHOT("criteria_common_rows_open") { return paneWithEveryRowOpen(0); }
SORVANE_SCREENSHOT("criteria_files_rows_open") { return paneWithEveryRowOpen(1); }
SORVANE_SCREENSHOT("criteria_miscellaneous_rows_open") { return paneWithEveryRowOpen(2); }
SORVANE_SCREENSHOT("criteria_music_rows_open") { return paneWithEveryRowOpen(3); }
SORVANE_SCREENSHOT("criteria_photo_rows_open") { return paneWithEveryRowOpen(4); }
SORVANE_SCREENSHOT("criteria_special_rows_open") { return paneWithEveryRowOpen(5); }
