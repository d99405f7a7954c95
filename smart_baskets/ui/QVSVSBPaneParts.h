#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include "smart_baskets/SmartBasketCriteriaDictionary.h"
#include "smart_baskets/SmartBasketPaneRows.h"

#include <functional>
#include <span>
#include <utility>

class QLabel;
class QMenu;

// The pieces the panes of the smart-basket editor are made of: texts of the editor's strings table,
// pop-ups whose items carry tags, rows that follow their check box, boxes that open and close.
namespace sb_parts {

inline const QString kStringsTable = QStringLiteral("SmartBasketEditor");
QString text(const QString& key);

int tagOf(const QComboBox* popup);
// Sets a row's check from the criteria (without its signal) and, when it is on and its struct is there,
// the row's controls; then runs the row's action, as a click on the check would.
void restoreRow(const QVariantMap& criteria, const sbcriteria::CriterionKeys& keys, QCheckBox* check,
                const std::function<void(const QVariantMap&)>& setControls, const std::function<void()>& rowAction);
// The item of that tag is selected; none when no item has it.
void selectTag(QComboBox* popup, int tag);

// A row's controls follow its check box: input fields become read-only, the others disabled.
void followCheck(const QList<QWidget*>& controls, bool on);
inline bool isOn(const QCheckBox* check) { return check->isChecked() && check->isEnabled(); }

// A row's criterion and how its controls become the criterion's structure.
using RowConversion = std::pair<sbcriteria::CriterionKeys, std::function<sb_rows::Row()>>;
// Every row of the table, with the check box of the same place: a ticked row whose values convert gives
// its flag and structure; a ticked row whose values do not is switched off; the others are off.
void writeRows(QVariantMap& criteria, std::span<const RowConversion> table, const QList<QCheckBox*>& checks);

// A box of rows under a title with a disclosure control: the rows show while the control is on;
// a click on the title turns it as well.
void installDisclosure(QToolButton* triangle, QLabel* title, QWidget* box);

// A pop-up whose items are ticked one by one (a menu of checkable items): items below firstFixedTag
// stand for a location label or a basket (their value), the others for a fixed choice that unticks
// every such item.
class MultipleChoicePopup : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(int firstFixedTag READ firstFixedTag WRITE setFirstFixedTag)
public:
    explicit MultipleChoicePopup(QWidget* parent = nullptr);
    MultipleChoicePopup(QWidget* parent, const QString& objectName, int firstFixedTag);
    int firstFixedTag() const { return firstFixed_; }
    void setFirstFixedTag(int tag) { firstFixed_ = tag; }
    // An item that carries value; enabled items only count.
    QAction* addChoice(const QString& title, int tag, const QVariant& value, const QString& toolTip = {});
    void addSeparator();
    void clearChoices();
    QList<QAction*> choices() const;
    // The ticked and enabled items: labelled items give their value, the others their tag.
    QVariantList value() const;
    // Ticks the items of saved numbers: a fixed tag by its tag, others the item of that value.
    void setValue(const QVariantList& numbers);
    void untickAll();
    // The user's choice: a fixed item unticks the labelled ones; a labelled item turns over.
    void choose(QAction* action);
    void updateTitle();

signals:
    void choiceChanged();

private:
    QMenu* menu_ = nullptr;
    int firstFixed_ = 10;
    QString emptyTitle_;
};

}  // namespace sb_parts
