// The smart-basket editor's criteria: the attributes pane with a few rows on, above its summary.
#include "smart_baskets/ui/QVSVSBAttributesView.h"
#include "smart_baskets/ui/QVSVSBCriteriaViewCntrl.h"
#include "tests/screenshots/shots.h"
#include "ui_SBAttributesView.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

class CriteriaShot : public QWidget, public QVSVSBCriteriaViewDelegate {
public:
    CriteriaShot()
    {
        resize(720, 640);
        auto* layout = new QVBoxLayout(this);
        auto* scroll = new QVSVSBasketScroll(this);
        auto* summary = new QTextEdit(this);
        summary->setPlainText(QStringLiteral("No criterion yet"));
        auto* reset = new QPushButton(QStringLiteral("Reset"), this);
        layout->addWidget(scroll, 3);
        layout->addWidget(summary, 1);
        layout->addWidget(reset, 0, Qt::AlignRight);
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        controller = new QVSVSBCriteriaViewCntrl(this, scroll, summary, reset, this, this);
        controller->awakeFromNib();
        Ui::SBAttributesView& ui = controller->attributesView()->outlets();
        for (QToolButton* triangle : {ui.commonTriangle, ui.filesTriangle, ui.otherTriangle})
            triangle->click();
        const auto choose = [](QComboBox* popup, int tag) {
            popup->setCurrentIndex(popup->findData(tag));
            emit popup->activated(popup->currentIndex());
        };
        ui.nameCheck->click();
        choose(ui.namePopup, 7);
        ui.sizeCheck->click();
        choose(ui.sizePopup, 4);
        ui.sizeFld->setText(QStringLiteral("5"));
        ui.sizeBeetweenFld->setText(QStringLiteral("3"));
        ui.kindCheck->click();
        choose(ui.kindPopup2, 5);
        ui.permissionsCheck->click();
        QApplication::processEvents();
    }
    void setupCriteriaToModify(const QVariantMap&) override {}
    sbpane::SummaryOptions summaryOptions() const override { return {}; }
    QIcon basketItemImage(int) const override { return {}; }

private:
    QVSVSBCriteriaViewCntrl* controller = nullptr;
};

}  // namespace

SORVANE_SCREENSHOT("smart_basket_attributes_pane")
{
    return std::make_unique<CriteriaShot>();
}
