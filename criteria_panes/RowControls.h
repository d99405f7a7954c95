#pragma once
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The state of one control of a criterion row, as the rules of the panes read and change it. A
// window reads its controls into these values, runs the rules and writes the values back, so the
// rules themselves never touch a widget.
struct ControlState {
    enum class Kind { Button, TextField, Label, Popup, Matrix, Other };

    Kind kind = Kind::Other;
    int state = 0;           // buttons: 1 on, 0 off
    bool enabled = true;     // every control but text fields and labels
    bool editable = true;    // text fields
    QString text;            // text fields and labels
    QString title;           // buttons: the title; pop-ups: the selected item's title; matrices: the selected cell's
    int tag = 0;             // pop-ups: the selected item's tag; matrices: the selected cell's tag
    bool cellEnabled = true; // matrices: the selected cell is enabled
    bool focus = false;      // set by the rules: the control takes the keyboard focus

    bool isOn() const { return state == 1; }
    bool isOnAndEnabled() const { return state == 1 && enabled; }
    bool isButton() const { return kind == Kind::Button; }

    static ControlState button(int state, bool enabled = true, const QString& title = {})
    {
        ControlState c;
        c.kind = Kind::Button;
        c.state = state;
        c.enabled = enabled;
        c.title = title;
        return c;
    }
    static ControlState field(const QString& text, bool editable = true)
    {
        ControlState c;
        c.kind = Kind::TextField;
        c.text = text;
        c.editable = editable;
        return c;
    }
    static ControlState label(const QString& text)
    {
        ControlState c;
        c.kind = Kind::Label;
        c.text = text;
        return c;
    }
    static ControlState popup(int tag, const QString& title = {}, bool enabled = true)
    {
        ControlState c;
        c.kind = Kind::Popup;
        c.tag = tag;
        c.title = title;
        c.enabled = enabled;
        return c;
    }
    static ControlState matrix(int tag, const QString& title = {}, bool enabled = true)
    {
        ControlState c;
        c.kind = Kind::Matrix;
        c.tag = tag;
        c.title = title;
        c.enabled = enabled;
        return c;
    }
};

// A criterion row: its kind ("controlsTag", 1 to 29), its controls under the fixed keys ("matrix",
// "field1", "popup1", "check1", "stringField1", "extraSender", ...) and its value entries.
struct RowControlsDictionary {
    int controlsTag = 0;
    std::map<QString, ControlState> controls;
    std::optional<int> cellMatrixTag;
    std::optional<bool> matrixIsSame;
    std::optional<bool> isApplSupport;
    std::optional<bool> isOnlyApplSupport;
    std::optional<bool> isForValue;

    bool has(const QString& key) const { return controls.count(key) != 0; }
    // A control the row lacks reads as off, not enabled, tag 0 and empty text.
    const ControlState& operator[](const QString& key) const
    {
        static const ControlState& absent = *new ControlState([] {
            ControlState c;
            c.enabled = false;
            c.editable = false;
            return c;
        }());
        const auto it = controls.find(key);
        return it == controls.end() ? absent : it->second;
    }
    // Only for a control the row has; nullptr otherwise.
    ControlState* control(const QString& key)
    {
        const auto it = controls.find(key);
        return it == controls.end() ? nullptr : &it->second;
    }
};

// The keys of a row's controls.
namespace row_keys {
inline const QString matrix = QStringLiteral("matrix");
inline const QString matrix2 = QStringLiteral("matrix2");
inline const QString extraSender = QStringLiteral("extraSender");
inline const QString tableView1 = QStringLiteral("tableView1");
inline const QString slider1 = QStringLiteral("slider1");
inline QString field(int n) { return QStringLiteral("field") + QString::number(n); }
inline QString popup(int n) { return QStringLiteral("popup") + QString::number(n); }
inline QString check(int n) { return QStringLiteral("check") + QString::number(n); }
inline QString btn(int n) { return QStringLiteral("btn") + QString::number(n); }
inline QString step(int n) { return QStringLiteral("step") + QString::number(n); }
inline QString stringField(int n) { return QStringLiteral("stringField") + QString::number(n); }
}  // namespace row_keys
