/*
 * Builds the view for a basket kind: it picks the form, fills a new view from it and replaces the
 * form's texts with localized ones. The order matters, because localizing walks the children that
 * setupUi has just made.
 */
#include "baskets/ui/QVSVBasketViews.h"

#include "baskets/ui/QVSVAllItemsBasket.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "platform/strings.h"

#include "ui_AllItemsBasket.h"
#include "ui_LabelBasket.h"
#include "ui_ManualBasket.h"
#include "ui_SmartBasket.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

// Fields marked so in the window files take the small type of the basket rows' subtitles.
const char* const kSmallTypeProperty = "smallType";

// The texts in the forms serve as lookup keys, so a second run would look up text already
// translated. The root's own tool tip is not touched, since findChildren returns descendants only.
void localize(QWidget* root)
{
    const auto localized = [](const QString& key) { return key.isEmpty() ? key : pl::localizedString(key); };
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(localized(label->text()));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(localized(button->text()));
        widget->setToolTip(localized(widget->toolTip()));
        if (widget->property(kSmallTypeProperty).toBool()) {
            QFont small = widget->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            widget->setFont(small);
        }
    }
}

template <class View, class Form>
QVSVBasketSuperview* load(Form& form)
{
    auto* view = new View;
    form.setupUi(view);
    localize(view);
    return view;
}

}  // namespace

namespace basket_views {

QVSVBasketSuperview* loadBasketView(QVSVBasketKind kind)
{
    switch (kind) {
    case QVSVBasketKind::All: {
        Ui::AllItemsBasket form;
        QVSVBasketSuperview* view = load<QVSVAllItemsBasketView>(form);
        // The form is a local that only points at widgets the view owns. The box must therefore be
        // handed it here, after setupUi has filled it and before it goes out of scope.
        form.infoView->awakeFromNib(form);
        return view;
    }
    case QVSVBasketKind::Label: {
        Ui::LabelBasket form;
        return load<QVSVLabelBasket>(form);
    }
    case QVSVBasketKind::Smart: {
        Ui::SmartBasket form;
        return load<QVSVSmartBasket>(form);
    }
    case QVSVBasketKind::Manual:
    case QVSVBasketKind::Search:
        // Manual and search baskets share the form below, which also serves a kind no case names.
        break;
    }
    Ui::ManualBasket form;
    return load<QVSVManualBasket>(form);
}

}  // namespace basket_views
