/*
 * Gives the editor panes their shared row handling: restoring rows from saved criteria, writing
 * them back, greying controls with their check box, folding boxes, and a button whose menu takes
 * several choices. restoreRow and writeRows are two directions of one format, a flag for each row
 * plus a struct written only when the flag is on. In MultipleChoicePopup, firstFixed_ splits the
 * choices: those tagged below it stand for a stored value and can be combined, those from it up
 * stand for their own tag and exclude the rest.
 */
#include "smart_baskets/ui/QVSVSBPaneParts.h"

#include "platform/strings.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMenu>

#include <QSignalBlocker>

namespace sb_parts {

QString text(const QString& key)
{
    return pl::localizedString(key, kStringsTable);
}

// With nothing selected the answer is 0, which a caller cannot tell from an item tagged 0.
int tagOf(const QComboBox* popup)
{
    return popup->currentIndex() < 0 ? 0 : popup->currentData().toInt();
}

// When the flag is on but the struct is absent, the box is ticked and the controls keep their
// earlier values.
void restoreRow(const QVariantMap& criteria, const sbcriteria::CriterionKeys& keys, QCheckBox* check,
                const std::function<void(const QVariantMap&)>& setControls, const std::function<void()>& rowAction)
{
    const bool on = criteria.value(keys.flag).toBool();
    {
        // Blocked so that the toggled handler does not run before the controls hold their values;
        // rowAction below takes its place, and also runs when the tick did not change.
        const QSignalBlocker blocker(check);
        check->setChecked(on);
    }
    if (on && criteria.contains(keys.structKey))
        setControls(criteria.value(keys.structKey).toMap());
    rowAction();
}

void selectTag(QComboBox* popup, int tag)
{
    // An unknown tag gives index -1, which clears the selection; tagOf then reports 0.
    popup->setCurrentIndex(popup->findData(tag));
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

namespace {

// Turns the disclosure control when its title is clicked.
class TitleClick : public QObject {
public:
    // The title owns the filter, so it needs no deletion elsewhere; the triangle may go first,
    // hence the QPointer.
    TitleClick(QLabel* title, QToolButton* triangle) : QObject(title), triangle_(triangle) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && triangle_ && triangle_->isEnabled()) {
            triangle_->toggle();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QToolButton> triangle_;
};

}  // namespace

// The title may be null, the triangle and the box may not. The box is the connection's context, so
// the connection ends with it.
void installDisclosure(QToolButton* triangle, QLabel* title, QWidget* box)
{
    const auto show = [triangle, box](bool open) {
        triangle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        box->setVisible(open);
    };
    QObject::connect(triangle, &QToolButton::toggled, box, show);
    if (title)
        title->installEventFilter(new TitleClick(title, triangle));
    // toggled fires only on a change, so the starting state is applied by hand.
    show(triangle->isChecked());
}

// ---- MultipleChoicePopup ----

MultipleChoicePopup::MultipleChoicePopup(QWidget* parent, const QString& objectName, int firstFixedTag)
    : MultipleChoicePopup(parent)
{
    setObjectName(objectName);
    setAccessibleName(sb_parts::text(objectName));
    firstFixed_ = firstFixedTag;
}

MultipleChoicePopup::MultipleChoicePopup(QWidget* parent)
    : QToolButton(parent), menu_(new QMenu(this)), emptyTitle_(sb_parts::text(QStringLiteral("none_chosen")))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMenu(menu_);
    setMinimumWidth(140);
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) { choose(action); });
    updateTitle();
}

// A tag below firstFixed_ makes value() report the stored value; from firstFixed_ up it reports
// the tag itself.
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
    // This deletes the actions the menu owns, so pointers kept from addChoice are no longer valid.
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

// With firstFixed_ at 100, a ticked choice tagged 3 with value 7 gives 7, and one tagged 101 gives
// 101. A disabled choice is left out even if ticked.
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

// Numbers that match no choice are dropped. Order matters when kinds are mixed: with firstFixed_
// at 100, the list 100, 7 ends with only 7 ticked, and 7, 100 with only 100. Each choice made here
// emits choiceChanged.
void MultipleChoicePopup::setValue(const QVariantList& numbers)
{
    untickAll();
    for (const QVariant& number : numbers) {
        for (QAction* action : choices()) {
            const int tag = action->data().toInt();
            const bool fixed = tag >= firstFixed_;
            if ((fixed && number.toInt() == tag && number.toInt() >= firstFixed_)
                || (!fixed && number.toInt() < firstFixed_ && action->property("value") == number)) {
                // choose turns an item over when called from code, so without this test a number
                // listed twice would end unticked.
                if (!action->isChecked())
                    choose(action);  // as if chosen: a fixed item unticks the others
                break;
            }
        }
    }
    updateTitle();
}

// setChecked does not emit the menu's triggered signal, so neither choose nor choiceChanged
// follows.
void MultipleChoicePopup::untickAll()
{
    for (QAction* action : choices())
        action->setChecked(false);
    updateTitle();
}

// Works out the state the item should end in, then clears what cannot stand beside it. Ticking a
// labelled item leaves other labelled ones alone, and unticking an item changes no other.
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

// Lists the same choices value() reports, those both ticked and enabled.
void MultipleChoicePopup::updateTitle()
{
    QStringList titles;
    for (QAction* action : choices())
        if (action->isChecked() && action->isEnabled())
            titles.append(action->text());
    setText(titles.isEmpty() ? emptyTitle_ : titles.join(QStringLiteral(", ")));
}

// Pairs table entry i with checks[i] and stops at the shorter of the two, so both must be in the
// same order.
void writeRows(QVariantMap& criteria, std::span<const RowConversion> table, const QList<QCheckBox*>& checks)
{
    for (std::size_t i = 0; i < table.size() && i < std::size_t(checks.size()); ++i) {
        const auto& [keys, convert] = table[i];
        QCheckBox* box = checks[qsizetype(i)];
        // The flag starts as false and an old struct is removed, so a row that is off or fails to
        // convert leaves nothing stale in criteria passed in already filled.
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
