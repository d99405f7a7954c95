// The smart-basket editor's criteria: the attributes pane with a few rows on, above its summary.
#include "smart_baskets/ui/QVSVSBAttributesView.h"
#include "smart_baskets/ui/QVSVSBCriteriaViewCntrl.h"
#include "tests/screenshots/shots.h"

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shows the attributes pane of the criteria controller with several rows switched on, by working
// its controls as a user would. The widget is the host window as well as the controller's
// delegate, with empty answers for the delegate calls. Everything happens in the constructor, in a
// fixed order: layout, show, waking the controller, then finding controls by object name and
// operating them.
class CriteriaShot : public QWidget, public QVSVSBCriteriaViewDelegate {
public:
    CriteriaShot()
    {
        resize(720, 640);
        auto* layout = new QVBoxLayout(this);
        auto* scroll = new QVSVSBasketScroll(this);
        auto* summary = new QTextEdit(this);
        summary->setPlainText(QStringLiteral("No criterion yet"));
        summary->setAccessibleName(QStringLiteral("Summary"));
        auto* reset = new QPushButton(QStringLiteral("Reset"), this);
        layout->addWidget(scroll, 3);
        layout->addWidget(summary, 1);
        layout->addWidget(reset, 0, Qt::AlignRight);
        // Must be set before show(), which then lays the window out and marks it visible without
        // putting it on the screen.
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        controller = new QVSVSBCriteriaViewCntrl(this, scroll, summary, reset, this, this);
        controller->awakeFromNib();
        QWidget* pane = controller->attributesView();
        // The name has to match an existing child, since the helpers below use the result straight
        // away.
        const auto find = [pane](const char* name) { return pane->findChild<QWidget*>(QString::fromLatin1(name)); };
        for (const char* triangle : {"commonTriangle", "filesTriangle", "otherTriangle"})
            qobject_cast<QToolButton*>(find(triangle))->click();
        const auto choose = [&find](const char* name, int tag) {
            auto* popup = qobject_cast<QComboBox*>(find(name));
            popup->setCurrentIndex(popup->findData(tag));
            // setCurrentIndex() alone does not send activated, which Qt keeps for a choice made by
            // the user, so it is sent by hand.
            emit popup->activated(popup->currentIndex());
        };
        const auto click = [&find](const char* name) { qobject_cast<QAbstractButton*>(find(name))->click(); };
        const auto type = [&find](const char* name, const QString& text) { qobject_cast<QLineEdit*>(find(name))->setText(text); };
        click("nameCheck");
        choose("namePopup", 7);
        click("sizeCheck");
        choose("sizePopup", 4);
        type("sizeFld", QStringLiteral("5"));
        type("sizeBeetweenFld", QStringLiteral("3"));
        click("kindCheck");
        choose("kindPopup2", 5);
        click("permissionsCheck");
        // Lets posted events, such as layout requests from the rows just opened, run before the
        // widget is handed over.
        QApplication::processEvents();
    }
    void setupCriteriaToModify(const QVariantMap&) override {}
    sbpane::SummaryOptions summaryOptions() const override { return {}; }
    QString basketItemImageName(int) const override { return {}; }

private:
    QVSVSBCriteriaViewCntrl* controller = nullptr;
};

}  // namespace

SORVANE_SCREENSHOT("smart_basket_attributes_pane")
{
    return std::make_unique<CriteriaShot>();
}
