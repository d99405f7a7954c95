/*
 * Checks a row's controls and turns them into the values saved under its criterion keys, and lets
 * the controls follow the row's check box. criteriaWithDict() runs a Conversion over the row:
 * fieldCheck() for the main text field, then kindStep() for the kind's own rules; either can end
 * it without a result. Both write into one list of values whose positions match the caller's keys.
 * The date, type and path tests come in through RowEnvironment, whose standard() ties them to the
 * application. updateCriteriaControl() is separate from that path and changes only the controls'
 * states.
 */
#include "smart_baskets/SBRowConversion.h"

#include "core/files/QVFileKinds.h"
#include "core/files/QVFileReferences.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/QVDateUtilities.h"
#include "core/ui_text/QVNumberUtilities.h"

namespace sbpane {

using namespace keys;

ControlState ControlState::button(int state, bool enabled, const QString& title)
{
    ControlState c;
    c.kind = Kind::Button;
    c.state = state;
    c.enabled = enabled;
    c.title = title;
    return c;
}

ControlState ControlState::field(const QString& text, bool editable)
{
    ControlState c;
    c.kind = Kind::TextField;
    c.text = text;
    c.editable = editable;
    return c;
}

ControlState ControlState::label(const QString& text)
{
    ControlState c;
    c.kind = Kind::Label;
    c.text = text;
    return c;
}

ControlState ControlState::combo(const QString& text)
{
    ControlState c;
    c.kind = Kind::Combo;
    c.text = text;
    return c;
}

ControlState ControlState::popup(int tag, const QString& title, bool enabled)
{
    ControlState c;
    c.kind = Kind::Popup;
    c.tag = tag;
    c.title = title;
    c.enabled = enabled;
    return c;
}

// tag and title keep their defaults, so code reading this pop-up must go through items.
ControlState ControlState::multiPopup(const QList<MenuItemState>& items, bool enabled)
{
    ControlState c;
    c.kind = Kind::Popup;
    c.items = items;
    c.enabled = enabled;
    return c;
}

ControlState ControlState::matrix(int tag, const QString& title, bool enabled)
{
    ControlState c;
    c.kind = Kind::Matrix;
    c.tag = tag;
    c.title = title;
    c.enabled = enabled;
    return c;
}

namespace {

// Created on first use and never deleted, so the references handed out stay valid up to the end of
// the program.
const ControlState& absentControl()
{
    static const ControlState& absent = *new ControlState([] {
        ControlState c;
        c.enabled = false;
        c.editable = false;
        return c;
    }());
    return absent;
}

}  // namespace

// Unlike std::map's operator, it adds nothing for an unknown key, and the result can be read
// without a test.
const ControlState& RowControlsDictionary::operator[](const QString& key) const
{
    const auto it = controls.find(key);
    return it == controls.end() ? absentControl() : it->second;
}

const ControlState& RowControlsDictionary::common(const QString& key) const
{
    const auto it = controlInCommon.find(key);
    return it == controlInCommon.end() ? absentControl() : it->second;
}

// Null for a missing control, so callers must test it; the pointer stays good until that entry is
// erased.
ControlState* RowControlsDictionary::control(const QString& key)
{
    const auto it = controls.find(key);
    return it == controls.end() ? nullptr : &it->second;
}

int intValueOfText(const QString& text)
{
    return static_cast<int>(integerValueOfText(text));
}

// Reads the longest start that looks like a number: 12.5abc gives 12.5, 1.2.3 gives 1.2 and 1e5
// gives 1. Empty text or a lone sign gives 0. Only a point counts as the decimal mark, so 12,5
// gives 12.
double floatValueOfText(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    int end = i;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    bool point = false;
    for (; end < text.size(); ++end) {
        if (text[end] == u'.' && !point)
            point = true;
        else if (text[end] < u'0' || text[end] > u'9')
            break;
    }
    bool ok = false;
    const double value = text.mid(i, end - i).toDouble(&ok);
    return ok ? value : 0.0;
}

// Scale 1 multiplies by the divider once, any other scale twice: 3 with a divider of 1024 gives
// 3072 or 3145728. The 64-bit type keeps a number near the int limit from overflowing with such a
// divider. A negative value would wrap, so callers must test for it before.
quint64 scaledSize(qint64 value, int scaleTag, int sizeDivider)
{
    const auto d = static_cast<quint64>(sizeDivider);
    const auto n = static_cast<quint64>(value);
    return scaleTag == 1 ? n * d : n * d * d;
}

// For tags 0 to 9 the basket's labelNumber is taken as it is, -1 included, so the pane must have
// filled it in; other tags stand for themselves.
QVariantList multiplePopupValue(const ControlState& popup)
{
    QVariantList values;
    for (const MenuItemState& item : popup.items) {
        if (!item.on || !item.enabled)
            continue;
        values.append(item.tag >= 0 && item.tag <= 9 ? item.labelNumber : item.tag);
    }
    return values;
}

namespace {

template <class... Kinds>
bool kindIn(int kind, Kinds... kinds)
{
    return ((kind == kinds) || ...);
}

bool isBetweenTag(int tag) { return tag == 7 || tag == 8; }

// Holds the state of one conversion. values has one place per key; once valid is false,
// criteriaWithDict() throws the values away, so a step may stop half-way.
struct Conversion {
    RowControlsDictionary& row;
    const RowEnvironment& env;
    QVariantList values;
    int kind = 0;
    int op = 0;
    bool valid = true;

    // A position beyond the key list is ignored, so a row with fewer keys loses the extra values
    // without an error.
    void set(int index, const QVariant& value)
    {
        if (index >= 0 && index < values.size())
            values[index] = value;
    }
    QString text(const QString& key) const { return row[key].text; }
    int intOf(const QString& key) const { return intValueOfText(row[key].text); }

    // Kinds 3 to 6 may be empty here since kindStep() tests them itself. For kinds without a case
    // there, such as 33, the operator and text written here are the whole result.
    void fieldCheck()
    {
        if (!row.has(field(1)))
            return;
        const QString x = text(field(1));
        if (kind == 0) {
            if (!isBetweenTag(op) && x.isEmpty())
                valid = false;
        } else if (x.isEmpty() && !kindIn(kind, 3, 4, 5, 6)) {
            valid = false;
        }
        if (!valid)
            return;
        // These kinds fill their places in kindStep(), not always in this order: 36 and 37 have
        // the operator at 4, and one written to 0 here would remain there when no tolerance is
        // set.
        if (kindIn(kind, 1, 2, 3, 4, 5, 34, 35, 36, 37, 38, 39) || (kind == 0 && isBetweenTag(op)))
            return;
        set(0, op);
        set(1, x);
    }

    // The checked form is only for comparing two dates; the criterion gets the field's text as
    // typed.
    bool checkDate(const QString& key, QString* normalised) const
    {
        QString t = text(key);
        if (!env.isValidStringDate || !env.isValidStringDate(t, 3))
            return false;
        *normalised = t;
        return true;
    }

    void kindStep()
    {
        switch (kind) {
        case 0:
            // Operators 7 and 8 leave place 1, that of the typed text, at false and use 2 and 3
            // for the second pop-up and the separator text.
            if (isBetweenTag(op)) {
                set(0, op);
                set(2, row[popup(2)].tag);
                set(3, text(combo1));
            }
            break;
        case 1:
        case 2:
        case 35: {
            QString first;
            if (!checkDate(field(1), &first)) {
                valid = false;
                return;
            }
            set(0, op);
            set(1, text(field(1)));
            if (isBetweenTag(op)) {
                QString second;
                if (!checkDate(field(2), &second) || !env.dateStringIsSmaller || !env.dateStringIsSmaller(first, second)) {
                    valid = false;
                    return;
                }
                set(2, text(field(2)));
            }
            break;
        }
        case 3:
        case 4:
        case 5: {
            QString s = text(field(1));
            s.remove(QStringLiteral(" \n"));
            qint32 count = 0;
            if (!env.typesInStringAreRigth || !env.typesInStringAreRigth(s, kind != 4, &count)) {
                valid = false;
                return;
            }
            // The accepted form replaces the field's text as well, so the row and the saved list
            // agree.
            if (ControlState* f = row.control(field(1)))
                f->text = s;
            set(0, op);
            set(1, s);
            break;
        }
        case 6: {
            // A negative number would wrap into a huge unsigned size: only 1 and more is a size.
            const QString first = text(field(1));
            const int n = intOf(field(1));
            if (first.isEmpty() || n < 1) {
                valid = false;
                return;
            }
            const int unit = row[popup(2)].tag;
            set(0, op);
            set(3, unit);
            set(1, QVariant::fromValue(scaledSize(n, unit, env.sizeDivider)));
            // Both numbers have the same unit, so they can be compared before scaling; equal sizes
            // are refused.
            if (op == 4 || op == 5) {
                const QString second = text(field(2));
                const int m = intOf(field(2));
                if (second.isEmpty() || m < 1 || m <= n) {
                    valid = false;
                    return;
                }
                set(2, QVariant::fromValue(scaledSize(m, unit, env.sizeDivider)));
            }
            break;
        }
        case 7:
        case 8:
        case 40:
            set(0, op);
            set(1, row[popup(2)].tag);
            break;
        case 9:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
        case 25:
        case 26:
        case 27:
            set(0, op);
            break;
        case 10:
        case 11: {
            const QVariantList list = multiplePopupValue(row[popup(2)]);
            if (list.isEmpty()) {
                valid = false;
                return;
            }
            set(0, op);
            set(1, list);
            break;
        }
        case 12: {
            const QString p = text(stringField(1));
            if (p.isEmpty() || !env.itemExistsAtPath || !env.itemExistsAtPath(p)) {
                valid = false;
                return;
            }
            set(0, op);
            set(1, p);
            set(2, row[check(2)].isOn());
            break;
        }
        case 13:
            set(0, row[matrix].tag);
            break;
        case 14:
        case 15:
        case 16:
        case 17:
            set(0, op);
            set(1, row[popup(2)].tag);
            set(2, row[check(2)].isOn());
            break;
        case 32: {
            const QString x = text(field(1));
            const int year = intOf(field(1));
            if (x.isEmpty() || x.size() != 4 || year == 0) {
                valid = false;
                return;
            }
            set(0, op);
            set(1, year);
            break;
        }
        case 34: {
            // A copy that the validator may rewrite; its leading whole number is used afterwards.
            // 3 minutes and 45 seconds are stored as 60 * 3 + 45 = 225.
            QString minutes = text(field(1));
            const QString seconds = text(field(2));
            // A negative minute or second count is no duration.
            if (intValueOfText(minutes) < 0 || intValueOfText(seconds) < 0 || !env.isValidStringWithMinutes ||
                !env.isValidStringWithMinutes(minutes, seconds, text(stringField(1)))) {
                valid = false;
                return;
            }
            set(0, op);
            set(1, 60 * intValueOfText(minutes) + intValueOfText(seconds));
            set(2, intOf(stringField(3)));
            break;
        }
        case 36:
        case 37: {
            const int td = intValueOfText(row.common(field(1)).text);
            const int tm = intValueOfText(row.common(field(2)).text);
            const double ts = floatValueOfText(row.common(field(3)).text);
            // Without a tolerance places 0 to 3 keep false; place 0 is true only when one of the
            // three values is not 0.
            if (td != 0 || tm != 0 || ts != 0.0) {
                set(0, true);
                set(1, td);
                set(2, tm);
                set(3, ts);
            }
            set(4, op);
            set(5, intOf(field(1)));
            set(6, intOf(field(2)));
            set(7, floatValueOfText(text(field(3))));
            set(8, row[popup(2)].title);
            if (isBetweenTag(op)) {
                set(9, intOf(field(4)));
                set(10, intOf(field(5)));
                set(11, floatValueOfText(text(field(6))));
                if (intOf(field(4)) < intOf(field(1)))
                    valid = false;
            }
            break;
        }
        case 38:
        case 39: {
            // The operator comes from the pop-up shared with the sibling row, so op is not used.
            const int sharedOp = row.common(popup(1)).tag;
            set(0, sharedOp);
            // A width below 1 is no width (the sentence shows it as invalid).
            const int v = intOf(field(1));
            if (v < 1) {
                valid = false;
                return;
            }
            set(1, v);
            if (isBetweenTag(sharedOp)) {
                const int w = intOf(field(2));
                set(2, w);
                if (w < 1 || w <= v)
                    valid = false;
            }
            break;
        }
        default:
            break;  // kinds 28 to 31, 33, 41, 42 and above: the field check alone
        }
    }
};

}  // namespace

std::optional<QVariantMap> criteriaWithDict(RowControlsDictionary& row, const QStringList& keys,
                                            const RowEnvironment& environment)
{
    // Filled by position: the order of the members in Conversion must not change without this
    // line.
    Conversion c{row, environment, {}, row.controlsTag, row[popup(1)].tag};
    // Each key starts as false, so places that no step fills are saved as false and not left out.
    for (int i = 0; i < keys.size(); ++i)
        c.values.append(false);
    // Kind 12 has its path in stringField1, so the test of field1 does not apply to it.
    if (c.kind != 12)
        c.fieldCheck();
    if (!c.valid)
        return std::nullopt;
    c.kindStep();
    if (!c.valid)
        return std::nullopt;
    QVariantMap result;
    // Keys and values are paired by position alone: the caller's key order has to match the
    // numbers used in kindStep().
    for (int i = 0; i < keys.size(); ++i)
        result.insert(keys[i], c.values[i]);
    return result;
}

namespace {

// Text fields change only in being editable and keep enabled as it was; a combo box changes both.
void followCheck(ControlState& control, const QString& key, bool on)
{
    switch (control.kind) {
    case ControlState::Kind::Label:
        break;
    case ControlState::Kind::TextField:
        control.editable = on;
        break;
    case ControlState::Kind::Combo:
        control.editable = on;
        control.enabled = on;
        break;
    default:
        control.enabled = on;
        break;
    }
    Q_UNUSED(key);
}

}  // namespace

void updateCriteriaControl(const ControlState& sender, RowControlsDictionary& row)
{
    const bool on = sender.isOnAndEnabled();
    for (auto& [key, control] : row.controls) {
        // The row's own check box is left out, or ticking it off would disable it and it could not
        // be ticked again.
        if (key == check(1))
            continue;
        followCheck(control, key, on);
    }
    if (!row.controlInCommon.empty() && row.extraCheck) {
        const bool siblingOn = row.extraCheck->isOn();
        for (auto& [key, control] : row.controlInCommon) {
            // When this row goes off and the sibling is on, shared buttons, pop-ups and matrices
            // keep their state, as the sibling still needs them.
            if (!on && siblingOn && control.kind != ControlState::Kind::TextField &&
                control.kind != ControlState::Kind::Label && control.kind != ControlState::Kind::Combo)
                continue;
            followCheck(control, key, on);
        }
    }
    if (on)
        if (ControlState* f = row.control(field(1)))
            f->focus = true;
}

// The divider is read once, here; the date callbacks fetch the shared date object at each call.
RowEnvironment RowEnvironment::standard()
{
    RowEnvironment environment;
    environment.sizeDivider = SizeDivider();
    environment.isValidStringDate = [](QString& text, int dateType) {
        return QVDateUtilities::sharedControl().isValidStringDate(text, dateType);
    };
    environment.dateStringIsSmaller = [](const QString& first, const QString& second) {
        return QVDateUtilities::sharedControl().dateStringIsSmaller(first, second);
    };
    environment.isValidStringWithMinutes = [](QString& minutes, const QString& seconds, const QString& separator) {
        return QVDateUtilities::sharedControl().isValidStringWithMinutes(minutes, seconds, separator);
    };
    environment.typesInStringAreRigth = [](QString& list, bool kindOFType, qint32* count) {
        return QVFileKinds().typesInStringAreRigth(list, kindOFType, count);
    };
    environment.itemExistsAtPath = [](const QString& path) {
        // itemInfo() gets a copy it may change; a null string after the call is taken to mean that
        // no item exists.
        QString checked = path;
        QVFileReferences().itemInfo(pl::kFSCatInfoNodeFlags, &checked);
        return !checked.isNull();
    };
    return environment;
}

}  // namespace sbpane
