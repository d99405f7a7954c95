#include "smart_baskets/ui/QVSVSBPaneParts.h"

#include "platform/strings.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace sb_parts {

QString text(const QString& key)
{
    return pl::localizedString(key, kStringsTable);
}

QComboBox* popup(QWidget* parent, const QString& objectName, const QList<std::pair<QString, int>>& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    for (const auto& [key, tag] : items)
        box->addItem(text(key), tag);
    box->setAccessibleName(text(objectName));
    return box;
}

int tagOf(const QComboBox* popup)
{
    return popup->currentIndex() < 0 ? 0 : popup->currentData().toInt();
}

void selectTag(QComboBox* popup, int tag)
{
    popup->setCurrentIndex(popup->findData(tag));
}

QCheckBox* check(QWidget* parent, const QString& objectName, const QString& titleKey, int tag)
{
    auto* box = new QCheckBox(text(titleKey), parent);
    box->setObjectName(objectName);
    box->setProperty("tag", tag);
    return box;
}

QLineEdit* field(QWidget* parent, const QString& objectName, const QString& accessibleKey, int width)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(text(accessibleKey));
    if (width > 0)
        edit->setFixedWidth(width);
    return edit;
}

QLabel* label(QWidget* parent, const QString& objectName, const QString& key)
{
    auto* l = new QLabel(text(key), parent);
    l->setObjectName(objectName);
    return l;
}

void followCheck(const QList<QWidget*>& controls, bool on)
{
    for (QWidget* control : controls) {
        if (!control)
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setReadOnly(!on);
            edit->setEnabled(on);
        } else {
            control->setEnabled(on);
        }
    }
}

QList<std::pair<QString, int>> textOperators()
{
    return {{"op_contains", 1}, {"op_starts_with", 2}, {"op_ends_with", 3},
            {"op_is", 4},       {"op_is_not", 5},      {"op_does_not_contain", 6}};
}

QList<std::pair<QString, int>> numberOperators()
{
    return {{"op_is", 1}, {"op_less_than", 2}, {"op_greater_than", 3}};
}

QList<std::pair<QString, int>> rangeOperators()
{
    return {{"op_is", 1}, {"op_less_than", 2}, {"op_greater_than", 3}, {"op_between", 7}, {"op_not_between", 8}};
}

QList<std::pair<QString, int>> dateOperators()
{
    return {{"op_is", 1},       {"op_before", 2},    {"op_after", 3},      {"op_is_not", 4},
            {"op_today", 5},    {"op_yesterday", 6}, {"op_between", 7},    {"op_not_between", 8}};
}

QList<std::pair<QString, int>> membershipOperators()
{
    return {{"op_is", 1}, {"op_is_not", 2}};
}

// ---- OptionBox ----

OptionBox::OptionBox(QWidget* parent, const QString& objectName, const QString& titleKey, bool open) : QWidget(parent)
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    triangle_ = new QToolButton(this);
    triangle_->setObjectName(objectName + QStringLiteral("Triangle"));
    triangle_->setText(text(titleKey));
    triangle_->setAccessibleName(text(titleKey));
    triangle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    triangle_->setAutoRaise(true);
    triangle_->setCheckable(true);
    QFont bold = triangle_->font();
    bold.setBold(true);
    triangle_->setFont(bold);
    layout->addWidget(triangle_);
    box_ = new QWidget(this);
    box_->setObjectName(objectName + QStringLiteral("Box"));
    grid_ = new QGridLayout(box_);
    grid_->setContentsMargins(18, 0, 6, 4);
    grid_->setHorizontalSpacing(6);
    grid_->setVerticalSpacing(4);
    layout->addWidget(box_);
    connect(triangle_, &QToolButton::toggled, this, &OptionBox::setOpen);
    triangle_->setChecked(open);
    setOpen(open);
}

void OptionBox::setOpen(bool open)
{
    triangle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    if (triangle_->isChecked() != open)
        triangle_->setChecked(open);
    box_->setVisible(open);
}

// ---- MultipleChoicePopup ----

MultipleChoicePopup::MultipleChoicePopup(QWidget* parent, const QString& objectName, int firstFixedTag)
    : QToolButton(parent), menu_(new QMenu(this)), firstFixed_(firstFixedTag), emptyTitle_(sb_parts::text(QStringLiteral("none_chosen")))
{
    setObjectName(objectName);
    setAccessibleName(sb_parts::text(objectName));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMenu(menu_);
    setMinimumWidth(140);
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) { choose(action); });
    updateTitle();
}

QAction* MultipleChoicePopup::addChoice(const QString& title, int tag, const QVariant& value, const QString& toolTip)
{
    QAction* action = menu_->addAction(title);
    action->setCheckable(true);
    action->setData(tag);
    action->setProperty("value", value);
    action->setToolTip(toolTip);
    return action;
}

void MultipleChoicePopup::addSeparator()
{
    menu_->addSeparator();
}

void MultipleChoicePopup::clearChoices()
{
    menu_->clear();
    updateTitle();
}

QList<QAction*> MultipleChoicePopup::choices() const
{
    QList<QAction*> items;
    for (QAction* action : menu_->actions())
        if (!action->isSeparator())
            items.append(action);
    return items;
}

QVariantList MultipleChoicePopup::value() const
{
    QVariantList numbers;
    for (QAction* action : choices()) {
        if (!action->isChecked() || !action->isEnabled())
            continue;
        const int tag = action->data().toInt();
        numbers.append(tag < firstFixed_ ? action->property("value") : QVariant(tag));
    }
    return numbers;
}

void MultipleChoicePopup::setValue(const QVariantList& numbers)
{
    untickAll();
    for (const QVariant& number : numbers) {
        for (QAction* action : choices()) {
            const int tag = action->data().toInt();
            const bool fixed = tag >= firstFixed_;
            if ((fixed && number.toInt() == tag && number.toInt() >= firstFixed_)
                || (!fixed && number.toInt() < firstFixed_ && action->property("value") == number)) {
                if (!action->isChecked())
                    choose(action);  // as if chosen: a fixed item unticks the others
                break;
            }
        }
    }
    updateTitle();
}

void MultipleChoicePopup::untickAll()
{
    for (QAction* action : choices())
        action->setChecked(false);
    updateTitle();
}

void MultipleChoicePopup::choose(QAction* action)
{
    if (!action || action->isSeparator())
        return;
    const bool fixed = action->data().toInt() >= firstFixed_;
    // Qt has turned the item over already when the user chose it; a call from code has not.
    const bool fromMenu = sender() == menu_;
    const bool ticked = fromMenu ? action->isChecked() : !action->isChecked();
    for (QAction* other : choices()) {
        if (other == action)
            continue;
        const bool otherFixed = other->data().toInt() >= firstFixed_;
        // A fixed choice stands alone; a labelled choice drops a fixed one.
        if (ticked && (fixed || otherFixed))
            other->setChecked(false);
    }
    action->setChecked(ticked);
    updateTitle();
    emit choiceChanged();
}

void MultipleChoicePopup::updateTitle()
{
    QStringList titles;
    for (QAction* action : choices())
        if (action->isChecked() && action->isEnabled())
            titles.append(action->text());
    setText(titles.isEmpty() ? emptyTitle_ : titles.join(QStringLiteral(", ")));
}

void writeRows(QVariantMap& criteria, std::span<const RowConversion> table, const QList<QCheckBox*>& checks)
{
    for (std::size_t i = 0; i < table.size() && i < std::size_t(checks.size()); ++i) {
        const auto& [keys, convert] = table[i];
        QCheckBox* box = checks[qsizetype(i)];
        criteria.insert(keys.flag, false);
        criteria.remove(keys.structKey);
        if (!isOn(box))
            continue;
        if (const sb_rows::Row row = convert()) {
            criteria.insert(keys.flag, true);
            criteria.insert(keys.structKey, *row);
        } else {
            box->setChecked(false);  // its controls follow through the check's action
        }
    }
}

}  // namespace sb_parts
