#include "baskets/ui/QVSVAllItemsBasket.h"

#include "core/ui_text/QVNumberUtilities.h"
#include "platform/notify.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "results/ResultPreferences.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kTagProperty = "tag";

// A caption that fits any column width: cut with an ellipsis when the column is narrow.
class ElidedCaption : public QLabel {
public:
    ElidedCaption(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
    }
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        painter.drawText(contentsRect(), int(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

QVariantList triangleValues()
{
    QVariantList values = result_prefs::value(QVSVAllItemsBasket::kTriangleValuePreference, QVariantList{true, true}).toList();
    while (values.size() < 2)
        values.append(true);
    return values;
}

QString countText(int64_t count)
{
    return QVNumberUtilities::sharedControl().numberToFormatString(double(count));
}

QString sizeText(uint64_t size)
{
    return QVNumberUtilities::sharedControl().sizeToFormatString(
        size, int16_t(result_prefs::value(result_prefs::sizeScale, 0).toInt()),
        result_prefs::boolValue(result_prefs::doublePrecision, false));
}

}  // namespace

QVSVAllItemsBasket::QVSVAllItemsBasket(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("infoView"));
    // The open box is shaded; only the title row shows the selection.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    searchInfoTriangle = makeTriangle("searchInfoTriangle", kInfoTag);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 2, 4, 4);
    outer->setSpacing(2);

    auto* totals = new QGridLayout;
    totals->setHorizontalSpacing(6);
    totals->setVerticalSpacing(1);
    itemsCheckedCountFld = addValue(totals, 0, "itemsCheckedDescrFld", QStringLiteral("Items_Checked_Caption"), "itemsCheckedCountFld");
    itemsFoundCountFld = addValue(totals, 1, "itemsFoundCountDescrFld", QStringLiteral("Items_Found_Caption"), "itemsFoundCountFld");
    itemsFoundSizeFld = addValue(totals, 2, "itemsFoundSizeDescrFld", QStringLiteral("Found_Size_Caption"), "itemsFoundSizeFld");
    removedCountFld = addValue(totals, 3, "removedCountDescrFld", QStringLiteral("Items_Removed_Caption"), "removedCountFld");
    removedSizeFld = addValue(totals, 4, "removedSizeDescrFld", QStringLiteral("Removed_Size_Caption"), "removedSizeFld");
    trashedCountFld = addValue(totals, 5, "trashedCountDescrFld", QStringLiteral("Items_Trashed_Caption"), "trashedCountFld");
    trashedSizeFld = addValue(totals, 6, "trashedSizeDescrFld", QStringLiteral("Trashed_Size_Caption"), "trashedSizeFld");
    totals->setColumnStretch(0, 1);
    outer->addLayout(totals);

    // The two sections, each a caption with its triangle and the box that opens under it.
    auto section = [&](QToolButton*& triangle, const char* triangleName, int tag, const char* captionName,
                       const QString& captionKey, QWidget*& box, const char* boxName) {
        triangle = makeTriangle(triangleName, tag);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(0, 4, 0, 0);
        auto* caption = new ElidedCaption(pl::localizedString(captionKey), this);
        caption->setObjectName(QString::fromLatin1(captionName));
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        head->addWidget(triangle);
        head->addWidget(caption, 1);
        outer->addLayout(head);
        box = new QWidget(this);
        box->setObjectName(QString::fromLatin1(boxName));
        outer->addWidget(box);
    };
    section(searchCriteriaTriangle, "searchCriteriaTriangle", kCriteriaTag, "searchCriteriaDescrFld",
            QStringLiteral("Search_Criteria_Caption"), descriptionView, "descriptionView");
    searchCriteriaText = new QTextEdit(descriptionView);
    searchCriteriaText->setObjectName(QStringLiteral("searchCriteriaText"));
    searchCriteriaText->setReadOnly(true);
    searchCriteriaText->setFixedHeight(90);
    searchCriteriaText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    searchCriteriaText->setMinimumWidth(1);
    searchCriteriaText->document()->setDocumentMargin(4);
    auto* criteriaLayout = new QVBoxLayout(descriptionView);
    criteriaLayout->setContentsMargins(0, 0, 0, 0);
    criteriaLayout->addWidget(searchCriteriaText);

    section(optionsTriangle, "optionsTriangle", kOptionsTag, "optionDescrFld", QStringLiteral("List_Options_Caption"),
            optionsCustomView, "optionsCustomView");
    auto* optionsLayout = new QVBoxLayout(optionsCustomView);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->setSpacing(1);
    auto* optionsCaption = new ElidedCaption(pl::localizedString(QStringLiteral("Group_Options_Caption")), optionsCustomView);
    optionsCaption->setObjectName(QStringLiteral("optionMOneDescrOneFld"));
    optionsLayout->addWidget(optionsCaption);
    optionsMatrixOne = new QButtonGroup(this);
    optionsMatrixOne->setObjectName(QStringLiteral("optionsMatrixOne"));
    optionsMatrixOne->setExclusive(false);
    const QString cellKeys[] = {QStringLiteral("Alternate_Group_Background_Option"), QStringLiteral("Group_Bullet_Option")};
    for (int cell = 0; cell < 2; ++cell) {
        auto* box = new QCheckBox(pl::localizedString(cellKeys[cell]), optionsCustomView);
        box->setObjectName(QStringLiteral("optionsCell%1").arg(cell));
        box->setToolTip(box->text());
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->setMinimumWidth(1);
        optionsMatrixOne->addButton(box, cell);
        optionsLayout->addWidget(box);
    }
    connect(optionsMatrixOne, &QButtonGroup::idClicked, this,
            [this](int cell) { matrixAction(cell, optionsMatrixOne->button(cell)->isChecked()); });

    // The sections as they were last left; the box itself starts collapsed.
    const QVariantList open = triangleValues();
    searchCriteriaTriangle->setChecked(open.at(0).toBool());
    optionsTriangle->setChecked(open.at(1).toBool());
    for (QToolButton* t : {searchInfoTriangle, searchCriteriaTriangle, optionsTriangle})
        showState(t);
    descriptionView->setVisible(searchCriteriaTriangle->isChecked());
    optionsCustomView->setVisible(optionsTriangle->isChecked());
    setMatrixValue();
    setVisible(false);
}

QToolButton* QVSVAllItemsBasket::makeTriangle(const char* name, int tag)
{
    auto* triangle = new QToolButton(this);
    triangle->setObjectName(QString::fromLatin1(name));
    triangle->setProperty(kTagProperty, tag);
    triangle->setCheckable(true);
    triangle->setAutoRaise(true);
    triangle->setFixedSize(16, 16);
    connect(triangle, &QToolButton::clicked, this, [this, triangle] { triangleAction(triangle); });
    return triangle;
}

void QVSVAllItemsBasket::showState(QToolButton* triangle)
{
    triangle->setArrowType(triangle->isChecked() ? Qt::DownArrow : Qt::RightArrow);
}

QLabel* QVSVAllItemsBasket::addValue(QGridLayout* grid, int row, const char* captionName, const QString& captionKey,
                                     const char* fieldName)
{
    auto* caption = new ElidedCaption(pl::localizedString(captionKey), this);
    caption->setObjectName(QString::fromLatin1(captionName));
    auto* field = new QLabel(this);
    field->setObjectName(QString::fromLatin1(fieldName));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Small type, as the basket rows' subtitles, so the captions fit the column's usual width.
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    field->setFont(small);
    grid->addWidget(caption, row, 0);
    grid->addWidget(field, row, 1);
    return field;
}

QToolButton* QVSVAllItemsBasket::triangleWithTag(int tag) const
{
    switch (tag) {
    case kInfoTag:
        return searchInfoTriangle;
    case kCriteriaTag:
        return searchCriteriaTriangle;
    case kOptionsTag:
        return optionsTriangle;
    default:
        return nullptr;
    }
}

bool QVSVAllItemsBasket::isSectionOpen(int tag) const
{
    switch (tag) {
    case kInfoTag:
        return !isHidden();
    case kCriteriaTag:
        return !descriptionView->isHidden();
    case kOptionsTag:
        return !optionsCustomView->isHidden();
    default:
        return false;
    }
}

void QVSVAllItemsBasket::triangleAction(QToolButton* sender)
{
    const bool open = sender->isChecked();
    if (jobInProgress) {
        // The totals are being counted: the triangle goes back and nothing moves.
        QApplication::beep();
        const QSignalBlocker blocker(sender);
        sender->setChecked(!open);
        return;
    }
    showState(sender);
    const int tag = sender->property(kTagProperty).toInt();
    if (tag == kInfoTag) {
        setVisible(open);
    } else {
        (tag == kCriteriaTag ? descriptionView : optionsCustomView)->setVisible(open);
        QVariantList values = triangleValues();
        values[tag == kCriteriaTag ? 0 : 1] = open;
        result_prefs::setValue(kTriangleValuePreference, values);
    }
    setMatrixValue();
    emit layoutChanged();
}

void QVSVAllItemsBasket::setMatrixValue()
{
    const QSignalBlocker blocker(optionsMatrixOne);
    optionsMatrixOne->button(0)->setChecked(result_prefs::boolValue(result_prefs::showAlternateColorGroup, true));
    optionsMatrixOne->button(1)->setChecked(result_prefs::boolValue(result_prefs::showBulletGroup, true));
}

void QVSVAllItemsBasket::matrixAction(int cell, bool on)
{
    if (cell == 0)
        result_prefs::setValue(result_prefs::showAlternateColorGroup, on);
    else if (cell == 1)
        result_prefs::setValue(result_prefs::showBulletGroup, on);
    else
        return;
    pl::NotificationCenter::defaultCenter().post(result_prefs::optionListGroupViewDidChange, pl::bundleIdentifier());
}

void QVSVAllItemsBasket::setValues(const QVSVBasketTotals::Values& values, int32_t checkedCount)
{
    itemsCheckedCountFld->setText(countText(checkedCount));
    itemsFoundCountFld->setText(countText(values.count));
    itemsFoundSizeFld->setText(sizeText(values.size));
    removedCountFld->setText(countText(values.removedCount));
    removedSizeFld->setText(sizeText(values.removedSize));
    trashedCountFld->setText(countText(values.trashedCount));
    trashedSizeFld->setText(sizeText(values.trashedSize));
}

void QVSVAllItemsBasket::setCriteriaText(const QString& text)
{
    searchCriteriaText->setPlainText(text);
}

QString QVSVAllItemsBasket::criteriaText() const
{
    return searchCriteriaText->toPlainText();
}
