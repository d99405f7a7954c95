// The criteria panes of the advanced mode, their hosting with hidden and badged panes, and the summary.
#include "criteria_panes/QVSVSummaryCollector.h"
#include "criteria_panes/ui/QVSVCommonView.h"
#include "criteria_panes/ui/QVSVFileView.h"
#include "criteria_panes/ui/QVSVSummaryTextView.h"
#include "platform/handles.h"
#include "search_window/QVSVSearchPanelHost.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "tests/screenshots/shots.h"
#include "ui_Common_Attributes.h"
#include "ui_Files_Packages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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
        hosting = std::make_unique<QVSVCriteriaHosting>(host, scroll, container);
        for (int tag = 0; tag < 6; ++tag) {
            auto* icon = new QToolButton;
            icon->setIconSize(QSize(24, 24));
            icon->setAutoRaise(true);
            icon->setIcon(QVSVCriteriaHosting::criteriaImageWithBadge(false, imageNameFromTag(tag)));
            icons->addWidget(icon);
            buttons.append(icon);
        }
        icons->addStretch();
        QObject::connect(hosting.get(), &QVSVCriteriaHosting::paneIconChanged,
                         [this](int tag, const QIcon& i) { buttons[tag]->setIcon(i); });
        hosting->setAnimated(false);
        hosting->buildAdvancedPart();
        for (int tag = 0; tag < 6; ++tag)
            buttons[tag]->setAccessibleName(hosting->viewForTag(tag)->name());
    }
    QVSVCommonView& common() { return *static_cast<QVSVCommonView*>(hosting->viewForTag(0)); }
    QVSVFileView& files() { return *static_cast<QVSVFileView*>(hosting->viewForTag(1)); }
    void open(QToolButton* triangle) { triangle->click(); }

    ShotHost host;
    QHBoxLayout* icons = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* container = nullptr;
    QList<QToolButton*> buttons;
    std::unique_ptr<QVSVCriteriaHosting> hosting;
};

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
    w->hosting->updateCriteriaSummary();
    auto text = std::make_unique<QVSVSummaryTextView>();
    text->setSummary(w->hosting->summary()->summary());
    text->resize(420, 260);
    return text;
}
