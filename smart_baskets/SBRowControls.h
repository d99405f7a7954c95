#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <optional>

// The rows of the smart-basket editor's panes as the conversion, enabling and sentence rules see them.
// A pane reads its widgets into these values, runs the rules and writes back what they changed, so the
// rules never touch a widget.
namespace sbpane {

// One item of a pop-up: its tag, title and check state. An item tagged 0 to 9 of a location-label or
// duplicate-in pop-up stands for a label basket; labelNumber is that basket's location label.
struct MenuItemState {
    int tag = 0;
    QString title;
    bool on = false;
    bool enabled = true;
    int labelNumber = -1;
};

struct ControlState {
    // TextField: an input field; Label: a fixed text (left alone by the enabling rules); Combo: the
    // editable separator list.
    enum class Kind { Button, TextField, Label, Combo, Popup, Matrix, Other };

    Kind kind = Kind::Other;
    int state = 0;            // buttons: 1 on, 0 off
    bool enabled = true;
    bool editable = true;     // text fields and the combo box
    QString text;             // text fields, labels and the combo box
    QString title;            // buttons: the title; pop-ups: the selected item's; matrices: the selected cell's
    int tag = 0;              // pop-ups: the selected item's tag; matrices: the selected cell's
    QList<MenuItemState> items;  // pop-ups: every item
    bool focus = false;       // set by the rules: the field takes the insertion point

    bool isOn() const { return state == 1; }
    bool isOnAndEnabled() const { return kind == Kind::Button && state == 1 && enabled; }

    static ControlState button(int state, bool enabled = true, const QString& title = {});
    static ControlState field(const QString& text, bool editable = true);
    static ControlState label(const QString& text);
    static ControlState combo(const QString& text);
    static ControlState popup(int tag, const QString& title = {}, bool enabled = true);
    static ControlState multiPopup(const QList<MenuItemState>& items, bool enabled = true);
    static ControlState matrix(int tag, const QString& title = {}, bool enabled = true);
};

// One row: its kind ("controlsTag", 0 to 42), its controls under the fixed keys ("field1", "popup1",
// "check1", "stringField1", ...), the controls it shares with a sibling row ("controlInCommon") with the
// sibling's check box ("extraCheck"), and its list of locations or ticked library items.
struct RowControlsDictionary {
    int controlsTag = 0;
    std::map<QString, ControlState> controls;
    std::map<QString, ControlState> controlInCommon;
    std::optional<ControlState> extraCheck;
    std::optional<QStringList> locationsArray;

    bool has(const QString& key) const { return controls.count(key) != 0; }
    // A control the row lacks reads as empty text, tag 0 and state off.
    const ControlState& operator[](const QString& key) const;
    const ControlState& common(const QString& key) const;
    ControlState* control(const QString& key);
};

namespace keys {
inline const QString controlsTag = QStringLiteral("controlsTag");
inline const QString combo1 = QStringLiteral("combo1");
inline const QString matrix = QStringLiteral("matrix");
inline const QString tableView1 = QStringLiteral("tableView1");
inline const QString slider1 = QStringLiteral("slider1");
inline const QString controlInCommon = QStringLiteral("controlInCommon");
inline const QString extraCheck = QStringLiteral("extraCheck");
inline const QString locationsArray = QStringLiteral("locationsArray");
inline QString field(int n) { return QStringLiteral("field") + QString::number(n); }
inline QString popup(int n) { return QStringLiteral("popup") + QString::number(n); }
inline QString check(int n) { return QStringLiteral("check") + QString::number(n); }
inline QString btn(int n) { return QStringLiteral("btn") + QString::number(n); }
inline QString step(int n) { return QStringLiteral("step") + QString::number(n); }
inline QString stringField(int n) { return QStringLiteral("stringField") + QString::number(n); }
}  // namespace keys

// The integer at the start of a text, as a number field reads it: leading blanks, a sign, digits; 0
// when there are none; held to the 32-bit range.
int intValueOfText(const QString& text);
double floatValueOfText(const QString& text);

}  // namespace sbpane
