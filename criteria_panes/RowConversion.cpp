/*
 * Turns the control states of a criterion row into a map of criterion values, or into nullopt when
 * the input can't be used. criteriaWithDict prepares one value per key, modeStep handles the
 * matrix choice, and the rule of the row's kind fills in and checks the rest. Values are addressed
 * by index, so the order of the keys must match the numbers used in the rules. Validity of dates,
 * times and code lists is decided by the functions in RowEnvironment.
 */
#include "criteria_panes/RowConversion.h"

#include "core/files/QVFileKinds.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/QVDateUtilities.h"
#include "engine/criteria/CriteriaKeys.h"

#include <limits>

using namespace row_keys;

namespace {

// The matrix tags as modeStep reads them. Kinds 16, 20 and 24 give their matrix tags another use.
constexpr int kSame = 0, kUnique = 1, kByValue = 2;

// The comparisons that need a second value. Dates, places and pixels use tags 7 and 8, while the
// size pop-ups number theirs 4 and 5, so the two tests can't be exchanged.
bool isBetweenTag(int tag) { return tag == 7 || tag == 8; }
bool isSizeRangeTag(int tag) { return tag == 4 || tag == 5; }

template <class... Kinds>
bool kindIn(int kind, Kinds... kinds)
{
    return ((kind == kinds) || ...);
}

QVariant no() { return QVariant(false); }
QVariant yes() { return QVariant(true); }

// The working state of one conversion, shared by modeStep and one rule. Rules may leave values
// half filled when they clear valid, because the values are then dropped. The row is not const:
// listRule and contentRule change its controls.
struct Conversion {
    RowControlsDictionary& row;
    const RowEnvironment& env;
    QVariantList values;
    bool valid = true;
    int kind = 0;
    int mode = 0;

    // An index beyond the keys is ignored, so a shorter key list simply loses the later values.
    void set(int index, const QVariant& value)
    {
        if (index >= 0 && index < values.size())
            values[index] = value;
    }

    void modeStep()
    {
        // For these rows the values stay false and mode is 0, the same number as kSame, so rules
        // that test for kByValue treat them as not by value.
        if (!row.has(matrix) || kind == 20 || kind == 24) {
            mode = 0;
            return;
        }
        mode = row[matrix].tag;
        switch (mode) {
        case kSame:
            set(0, yes());
            set(1, no());
            break;
        case kUnique:
            set(0, no());
            set(1, yes());
            break;
        // An empty field1 makes the row invalid at once, except for the kinds listed, whose own
        // rules decide about it.
        case kByValue:
            // The size row decides on its own fields (its total value is field1, read by its rule).
            if (row[field(1)].text.isEmpty() && !kindIn(kind, 4, 6, 7, 10, 11, 12, 13, 14)) {
                valid = false;
                return;
            }
            set(0, no());
            set(1, no());
            // The kinds listed here write indexes 2 and 3 themselves, after checking their input
            // or because those indexes hold something else: in a pixels row index 3 is a check
            // box. For the others, such as 1 and 28, this is where comparison and text are stored.
            if (!kindIn(kind, 2, 3, 4, 5, 6, 7, 14, 15, 16, 25, 26, 27)) {
                set(2, row[popup(1)].tag);
                set(3, row[field(1)].text);
            }
            break;
        default:
            break;
        }
    }

    // Applies in each mode. With check2 on, field3 must have text, while field2 may be empty and
    // is passed on as it is.
    void nameRule()
    {
        if (!valid)
            return;
        set(4, row[check(1)].isOn());
        set(5, row[check(2)].isOn());
        if (row[check(2)].isOn()) {
            if (row[field(3)].text.isEmpty()) {
                valid = false;
                return;
            }
            set(6, row[field(2)].text);
            set(7, row[field(3)].text);
        }
    }

    void dateRule()
    {
        if (mode != kByValue || !valid)
            return;
        const bool between = isBetweenTag(row[popup(1)].tag);
        // A copy, because the validity check may change the text it is given. The order test below
        // compares the copies, but the values stored are the field texts as they stand in the row.
        QString first = row[field(1)].text;
        if (!env.isValidStringDate(first, 3)) {
            valid = false;
            return;
        }
        set(2, row[popup(1)].tag);
        set(3, row[field(1)].text);
        if (!between)
            return;
        // A range is accepted only if the second date is valid too and the first is the smaller
        // one.
        QString second = row[field(2)].text;
        if (!env.isValidStringDate(second, 3) || !env.dateStringIsSmaller(first, second)) {
            valid = false;
            return;
        }
        set(4, row[field(2)].text);
    }

    void listRule()
    {
        if (mode != kByValue || !valid)
            return;
        QString list = row[field(1)].text;
        list.remove(QStringLiteral(" \n"));
        qint32 count = 0;
        // Kind 5 is checked as a list of extensions, kinds 4 and 6 as type codes.
        if (!env.typesInStringAreRigth(list, kind != 5, &count)) {
            valid = false;
            return;
        }
        // The field gets the same text as the stored value, so that row and criterion agree.
        if (ControlState* listField = row.control(field(1)))
            listField->text = list;
        set(2, row[popup(1)].tag);
        set(3, list);
    }

    // One size group: check box, first value, comparison, scale, second value, and the indexes it fills.
    bool sizeGroup(int firstField, int comparisonPopup, int scalePopup, int secondField, int flagIndex,
                   int comparisonIndex, int sizeIndex, int secondSizeIndex, int scaleIndex)
    {
        // Returns false on unusable input. Nothing is undone then, as sizeRule marks the whole row
        // invalid.
        const QString firstText = row[field(firstField)].text;
        const qint64 first = integerValueOfText(firstText);
        if (firstText.trimmed().isEmpty() || first < 1)
            return false;
        const int comparison = row[popup(comparisonPopup)].tag;
        const int scale = row[popup(scalePopup)].tag;
        set(flagIndex, yes());
        set(comparisonIndex, comparison);
        set(scaleIndex, scale);
        set(sizeIndex, QVariant::fromValue<quint64>(scaledSize(first, scale, env.sizeDivider)));
        // One scale serves both values, so comparing them unscaled is enough. The second must be
        // greater: 10 and 20 pass, 10 and 10 do not.
        if (isSizeRangeTag(comparison)) {
            const QString secondText = row[field(secondField)].text;
            const qint64 second = integerValueOfText(secondText);
            if (secondText.trimmed().isEmpty() || second < 1 || second <= first)
                return false;
            set(secondSizeIndex, QVariant::fromValue<quint64>(scaledSize(second, scale, env.sizeDivider)));
        }
        return true;
    }

    void sizeRule()
    {
        if (mode != kByValue) {
            // The enabled test matters because enableSizeControls disables these boxes in by-value
            // mode without unchecking them.
            const bool sameData = row[check(1)].isOnAndEnabled();
            const bool sameResource = row[check(2)].isOnAndEnabled();
            set(2, sameData);
            set(3, sameResource);
            if (!sameData && !sameResource)
                valid = false;
            return;
        }
        valid = true;
        // check3 is looked at first and alone; check4 and check5 may still be on behind it, and
        // their values then stay false.
        if (row[check(3)].isOnAndEnabled()) {
            // The arguments are fields and pop-ups first, then value indexes. This group fills 4
            // to 7 and 16, the next 8 to 11 and 17, the last 12 to 15 and 18.
            valid = sizeGroup(1, 1, 4, 2, 4, 5, 6, 7, 16);
            return;
        }
        const bool data = row[check(4)].isOn();
        const bool resource = row[check(5)].isOn();
        if (!data && !resource) {
            valid = false;
            return;
        }
        // Both groups may be used together; then both must be right.
        if (data && !sizeGroup(3, 2, 5, 4, 8, 9, 10, 11, 17)) {
            valid = false;
            return;
        }
        if (resource && !sizeGroup(5, 3, 6, 6, 12, 13, 14, 15, 18))
            valid = false;
    }

    // valid is rebuilt step by step, so the order counts. With matrixIsSame true and only check2
    // on, check1 first clears valid, check2 sets it again, and the values become false, true,
    // false, false. With no box on, the row ends invalid.
    void contentRule()
    {
        const bool same = row.matrixIsSame.value_or(false);
        const bool bySize = row.cellMatrixTag.value_or(0) == kByValue;
        if (row[check(1)].isOn() && same) {
            set(0, yes());
        } else {
            set(0, no());
            valid = false;
        }
        if (row[check(2)].isOn() && same) {
            set(1, yes());
            valid = true;
        } else {
            set(1, no());
        }
        set(2, row[check(3)].isOn());
        if (row[check(3)].isOn()) {
            if (bySize) {
                set(2, no());
                // The box is cleared in the row as well, since it can't be combined with by-value
                // mode. The pointer is not null, as a control the row lacks would have read as
                // off.
                row.control(check(3))->state = 0;
                valid = false;
            } else {
                valid = true;
            }
        }
        set(3, row[check(4)].isOn());
        if (row[check(4)].isOn()) {
            if (bySize) {
                set(3, no());
                row.control(check(4))->state = 0;
                valid = false;
                return;
            }
            valid = true;
            return;
        }
    
    }

    // For comparisons 4 and 5 an empty text is accepted; every other comparison needs one.
    void songTextRule()
    {
        if (mode != kByValue || !valid)
            return;
        const int tag = row[popup(1)].tag;
        if (row[field(1)].text.isEmpty() && tag != 4 && tag != 5) {
            valid = false;
            return;
        }
        set(2, tag);
        set(3, row[field(1)].text);
    }

    void yearRule()
    {
        if (mode != kByValue || !valid)
            return;
        const QString text = row[field(1)].text;
        const int tag = row[popup(1)].tag;
        const qint64 year = integerValueOfText(text);
        // The text must be four characters long and its number positive: "1999" passes, "199" and
        // "0000" do not.
        if (text.size() == 4 && year > 0) {
            set(2, tag);
            set(3, int(year));
        } else if (text.isEmpty() && tag == 1) {
            set(2, tag);
            set(3, no());
        } else {
            valid = false;
        }
    }

    // In by-value mode minutes and seconds become one number of seconds, so 3 and 25 are stored as
    // 205. The tolerance at index 4 is read in every mode, which is why the rule does not stop
    // early for the others.
    void durationRule()
    {
        if (!valid)
            return;
        if (mode == kByValue) {
            // The check takes the minutes by reference and may change them; the total is
            // calculated from the field again, not from this copy.
            QString minutes = row[field(1)].text;
            const QString seconds = row[field(2)].text;
            // A negative time is no duration.
            if (integerValueOfText(minutes) < 0 || integerValueOfText(seconds) < 0
                || !env.isValidStringWithMinutes(minutes, seconds, row[stringField(1)].text)) {
                valid = false;
                return;
            }
            set(2, row[popup(1)].tag);
            set(3, int(integerValueOfText(row[field(1)].text) * 60 + integerValueOfText(seconds)));
        }
        const qint64 tolerance = integerValueOfText(row[stringField(3)].text);
        if (tolerance < 0) {
            valid = false;
            return;
        }
        set(4, int(tolerance));
    }

    void songOptionsRule()
    {
        set(0, no());
        set(1, no());
        // Discards what modeStep found, including an empty field1. The row counts again once the
        // matrix is usable or one of the two options is on.
        valid = false;
        if (row.has(matrix) && row[matrix].cellEnabled && row[matrix].enabled) {
            valid = true;
            // Here tag 0 sets both flags, tag 1 only the first and any other tag only the second.
            const int tag = row[matrix].tag;
            if (tag == 1) {
                set(0, yes());
            } else if (tag == 0) {
                set(0, yes());
                set(1, yes());
            } else {
                set(1, yes());
            }
        }
        // enableControls disables check1 when isApplSupport is not true; both options are then
        // left false even if their boxes are checked.
        if (row[check(1)].enabled && row.has(check(1))) {
            const bool reportDeads = row[check(2)].isOn();
            const bool playlist = row[check(1)].isOn();
            set(2, reportDeads);
            set(3, playlist);
            if (playlist) {
                // An empty name does not make the row invalid; the default is stored in its place.
                const QString name = row[field(1)].text;
                set(4, name.isEmpty() ? QStringLiteral("Duplicate Songs") : name);
            }
            if (reportDeads || playlist) {
                valid = true;
                return;
            }
        }
    
    }

    void photoOptionsRule()
    {
        if (row[check(1)].enabled && row.has(check(1)))
            set(0, row[check(1)].isOn());
        if (row[check(2)].isOnAndEnabled()) {
            set(1, yes());
            const QString name = row[field(1)].text;
            set(2, name.isEmpty() ? QStringLiteral("Duplicate Images") : name);
        }
        // Set whatever was found before, so this row converts even with both boxes off.
        valid = true;
    }

    // Fields 1 to 3 hold a tolerance that counts in every mode. Indexes 6 to 14 belong to the half
    // under check1 and 15 to 23 to the half under check2, both filled only in by-value mode.
    void placeRule()
    {
        if (!valid)
            return;
        const qint64 degrees = integerValueOfText(row[field(1)].text);
        const qint64 minutes = integerValueOfText(row[field(2)].text);
        const double seconds = doubleValueOfText(row[field(3)].text);
        // If all three parts are zero, the flag at index 2 and the parts themselves stay false.
        if (degrees != 0 || minutes != 0 || seconds != 0.0) {
            set(2, yes());
            set(3, int(degrees));
            set(4, int(minutes));
            set(5, seconds);
        }
        if (mode != kByValue)
            return;
        if (row[check(1)].isOn()) {
            set(6, yes());
            set(7, row[popup(1)].tag);
            set(8, int(integerValueOfText(row[field(4)].text)));
            set(9, int(integerValueOfText(row[field(5)].text)));
            set(10, doubleValueOfText(row[field(6)].text));
            set(11, row[popup(2)].title);
            if (isBetweenTag(row[popup(1)].tag)) {
                // Only the degrees are compared, and equal ones pass: 10 to 10 is accepted, 10 to
                // 9 is not.
                if (integerValueOfText(row[field(7)].text) < integerValueOfText(row[field(4)].text)) {
                    valid = false;
                    return;
                }
                set(12, int(integerValueOfText(row[field(7)].text)));
                set(13, int(integerValueOfText(row[field(8)].text)));
                set(14, doubleValueOfText(row[field(9)].text));
            }
        }
        if (row[check(2)].isOn() && valid) {
            set(15, yes());
            set(16, row[popup(3)].tag);
            set(17, int(integerValueOfText(row[field(10)].text)));
            set(18, int(integerValueOfText(row[field(11)].text)));
            set(19, doubleValueOfText(row[field(12)].text));
            set(20, row[popup(4)].title);
            if (isBetweenTag(row[popup(3)].tag)) {
                if (integerValueOfText(row[field(13)].text) < integerValueOfText(row[field(10)].text)) {
                    valid = false;
                    return;
                }
                set(21, int(integerValueOfText(row[field(13)].text)));
                set(22, int(integerValueOfText(row[field(14)].text)));
                set(23, doubleValueOfText(row[field(15)].text));
            }
        }
    }

    // Without a value, at least one of check1 and check2 must be on. By value, check3 and check4
    // choose width and height, which share the comparison at index 2.
    void pixelsRule()
    {
        if (!valid)
            return;
        if (mode != kByValue) {
            set(3, row[check(1)].isOn());
            set(4, row[check(2)].isOn());
            if (!row[check(1)].isOn() && !row[check(2)].isOn())
                valid = false;
            return;
        }
        const bool isWidth = row[check(3)].isOn();
        const bool isHeight = row[check(4)].isOn();
        set(5, isWidth);
        set(8, isHeight);
        if (!isWidth && !isHeight) {
            valid = false;
            return;
        }
        const int tag = row[popup(1)].tag;
        const qint64 width = integerValueOfText(row[field(1)].text);
        const qint64 height = integerValueOfText(row[field(3)].text);
        set(2, tag);
        set(6, int(width));
        set(9, int(height));
        // The numbers are stored for both dimensions, but only a chosen one is checked, so an
        // empty height does no harm while check4 is off.
        if ((isWidth && width < 1) || (isHeight && height < 1)) {
            valid = false;
            return;
        }
        if (isBetweenTag(tag)) {
            const qint64 widthBetween = integerValueOfText(row[field(2)].text);
            const qint64 heightBetween = integerValueOfText(row[field(4)].text);
            set(7, int(widthBetween));
            set(10, int(heightBetween));
            // The upper limit must be strictly greater: 800 to 1024 is valid, 800 to 800 is not.
            if ((isWidth && widthBetween <= width) || (isHeight && heightBetween <= height))
                valid = false;
        }
    }
};

}  // namespace

// The divider is read once, when the environment is made, while the shared date object is fetched
// at each call. After a change of the divider a new environment is needed.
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
    return environment;
}

// Reads the leading number and ignores what follows: " 12.5abc" gives 12.5 and "3,5" gives 3. A
// sign counts only at the start. Text without a number, or with two points such as "1.2.3", gives
// 0.
double doubleValueOfText(const QString& text)
{
    QString number;
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() || c == u'.' || ((c == u'-' || c == u'+') && number.isEmpty()))
            number.append(c);
        else
            break;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

quint64 scaledSize(qint64 value, int scaleTag, int sizeDivider)
{
    // Must come before the conversion to unsigned, which would turn a negative value into a huge
    // one.
    if (value < 1)
        return 0;
    const quint64 divider = quint64(sizeDivider);
    // Tag 1 multiplies by the divider once, any other tag twice. With a divider of 1024, 3 becomes
    // 3072 or 3145728.
    return scaleTag == 1 ? quint64(value) * divider : quint64(value) * divider * divider;
}

std::optional<QVariantMap> criteriaWithDict(RowControlsDictionary& row, const QStringList& keys,
                                            const RowEnvironment& environment)
{
    Conversion c{row, environment, {}, true, row.controlsTag, 0};
    // Every value starts as false, so a rule need only write what applies.
    for (int i = 0; i < keys.size(); ++i)
        c.values.append(no());
    // Has to run before the rule, which reads mode and valid and may overwrite the first values.
    c.modeStep();
    switch (c.kind) {
    case 1: c.nameRule(); break;
    case 2:
    case 3:
    case 25: c.dateRule(); break;
    case 4:
    case 5:
    case 6: c.listRule(); break;
    case 7: c.sizeRule(); break;
    case 8: c.contentRule(); break;
    case 10:
    case 11:
    case 12:
    case 13: c.songTextRule(); break;
    case 14: c.yearRule(); break;
    case 15: c.durationRule(); break;
    case 16: c.songOptionsRule(); break;
    case 17:
    case 18:
    case 19:
    case 23:
    case 31: c.set(0, row[popup(1)].tag); break;
    case 20:
        c.set(0, row[popup(1)].tag);
        // These boxes are enabled only under pop-up tag 1, so under another tag they give false
        // even if checked.
        c.set(1, row[check(1)].isOnAndEnabled());
        c.set(2, row[check(2)].isOnAndEnabled());
        break;
    case 21:
    case 22:
        c.set(0, row[popup(1)].tag);
        c.set(1, row[popup(2)].tag);
        break;
    // modeStep passes this kind over, so index 0 receives the matrix tag itself and not a flag.
    case 24: c.set(0, row[matrix].tag); break;
    case 26: c.placeRule(); break;
    case 27: c.pixelsRule(); break;
    case 28:
        // Adds the second matrix to the values that modeStep has already placed at 0 to 3.
        if (c.valid)
            c.set(4, row[matrix2].tag);
        break;
    case 29: c.photoOptionsRule(); break;
    case 30: c.set(0, row[popup(1)].tag); break;
    default: break;
    }
    // Changes already made to the row's controls remain even when no map is returned.
    if (!c.valid)
        return std::nullopt;
    QVariantMap result;
    // Each key is present in the result, with false where nothing was set.
    for (int i = 0; i < keys.size(); ++i)
        result.insert(keys[i], c.values[i]);
    return result;
}
