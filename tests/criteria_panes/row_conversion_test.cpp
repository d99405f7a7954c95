/*
 * Feeds hand-built rows of pane controls to criteriaWithDict and checks the criteria map it gives
 * back, or that it gives no value for input a row kind does not accept. A test sets controlsTag to
 * the row kind, fills in the controls that kind needs and calls the convert helper, which finds
 * the kind's key list through rowKindEntry. Rows go in by non-const reference because a conversion
 * can change them: the list rows and the content row are read again afterwards. Tests that convert
 * one row several times carry its state from call to call, so the order of their steps matters.
 */
#include "criteria_panes/CriteriaTable.h"
#include "engine/criteria/CriteriaKeys.h"
#include "test_rows.h"

#include <gtest/gtest.h>

using namespace criteria_keys;
using namespace row_keys;
using test_rows::off;
using test_rows::on;

namespace {

// controlsTag must already name a kind that rowKindEntry knows, because the entry is dereferenced
// at once. The divider is the step between size units: a typed 10 at scale 1 becomes 10000 with
// 1000 and 10240 with 1024.
std::optional<QVariantMap> convert(RowControlsDictionary& row, int sizeDivider = 1000)
{
    return criteriaWithDict(row, rowKindEntry(row.controlsTag)->keys, test_rows::environment(sizeDivider));
}

// A size row in its neutral state: boxes off, fields empty, popups at tag 1. By value it has three
// groups of one shape, a box, an operator popup, two fields and a unit popup. The total group is
// check 3, popup 1, fields 1 and 2, popup 4; the data group is check 4, popup 2, fields 3 and 4,
// popup 5; the third follows the same pattern.
RowControlsDictionary sizeRow(int mode)
{
    RowControlsDictionary row;
    row.controlsTag = 7;
    row.controls = {{matrix, ControlState::matrix(mode)},
                    {check(1), off()},
                    {check(2), off()},
                    {check(3), off()},
                    {popup(1), ControlState::popup(1)},
                    {field(1), ControlState::field({})},
                    {field(2), ControlState::field({})},
                    {popup(4), ControlState::popup(1)},
                    {check(4), off()},
                    {popup(2), ControlState::popup(1)},
                    {field(3), ControlState::field({})},
                    {field(4), ControlState::field({})},
                    {popup(5), ControlState::popup(1)},
                    {check(5), off()},
                    {popup(3), ControlState::popup(1)},
                    {field(5), ControlState::field({})},
                    {field(6), ControlState::field({})},
                    {popup(6), ControlState::popup(1)}};
    return row;
}

}  // namespace

TEST(RowConversion, EveryKeyIsPresentAndUnfilledKeysHoldFalse)
{
    // One small set of controls is tried on each kind. Kinds without keys are passed over, and so
    // are kinds that refuse this row, so the key check covers those that can be converted from a
    // matrix and two ticked boxes.
    for (int kind = 1; kind <= 29; ++kind) {
        const RowKindEntry* entry = rowKindEntry(kind);
        ASSERT_NE(entry, nullptr);
        if (entry->keys.isEmpty())
            continue;
        RowControlsDictionary row;
        row.controlsTag = kind;
        row.controls[matrix] = ControlState::matrix(0);
        row.controls[check(1)] = on();
        row.controls[check(2)] = on();
        // ContentRow gives its mode through this flag and has no matrix control, while other rows
        // use the matrix, so both are filled in here.
        row.matrixIsSame = true;
        const std::optional<QVariantMap> result = criteriaWithDict(row, entry->keys, test_rows::environment());
        if (!result)
            continue;
        // The size comparison catches surplus keys and the loop below catches absent ones.
        // Together they hold the map to the kind's key list.
        EXPECT_EQ(result->size(), entry->keys.size()) << kind;
        for (const QString& key : entry->keys)
            EXPECT_TRUE(result->contains(key)) << kind << " " << key.toStdString();
    }
    // In mode 0 with the expression box off, the by-value keys and the expression keys have
    // nothing to report. They must still be in the map, holding false, so that a reader can tell
    // an unused key without testing for its presence.
    RowControlsDictionary name;
    name.controlsTag = 1;
    name.controls = {{matrix, ControlState::matrix(0)}, {check(1), on()}, {check(2), off()}};
    const QVariantMap result = *convert(name);
    EXPECT_EQ(result.value(isSame), QVariant(true));
    EXPECT_EQ(result.value(extensionIsExcluded), QVariant(true));
    for (const QString& key : {whichItem, string, separators, differences})
        EXPECT_EQ(result.value(key), QVariant(false)) << key.toStdString();
}

// Two separate parts of the row can make it fail: mode 2 reads field 1, and check 2 switches on
// the expression built from fields 2 and 3. The expression cases use mode 0 so that the empty name
// text cannot be the cause of a refusal.
TEST(RowConversion, NameRow)
{
    struct Case {
        int mode;
        QString text;
        bool exclude;
        QString separators, differences;
        bool valid;
    } cases[] = {
        {2, {}, false, {}, {}, false},                     // by value needs a text
        {2, QStringLiteral("abc"), false, {}, {}, true},
        {0, {}, true, QStringLiteral("-"), {}, false},     // the expression needs differences
        {0, {}, true, QStringLiteral("-"), QStringLiteral("0123456789"), true},
        {0, {}, true, {}, QStringLiteral("0"), true},      // separators may be empty
    };
    for (const Case& c : cases) {
        RowControlsDictionary row;
        row.controlsTag = 1;
        row.controls = {{matrix, ControlState::matrix(c.mode)}, {field(1), ControlState::field(c.text)},
                        {popup(1), ControlState::popup(4)},      {check(1), off()},
                        {check(2), c.exclude ? on() : off()},    {field(2), ControlState::field(c.separators)},
                        {field(3), ControlState::field(c.differences)}};
        const std::optional<QVariantMap> result = convert(row);
        EXPECT_EQ(result.has_value(), c.valid) << c.mode << c.text.toStdString();
        if (result && c.exclude) {
            // In the last case the separators field is empty but in use, so the key has to hold an
            // empty string and not the false of an unfilled key.
            EXPECT_EQ(result->value(separators), c.separators);
            EXPECT_EQ(result->value(differences), c.differences);
            EXPECT_EQ(result->value(isExcludeExpression), QVariant(true));
        }
        if (result && c.mode == 2) {
            // The popup was given tag 4 above, and the tag itself is the stored operator.
            EXPECT_EQ(result->value(whichItem), QVariant(4));
            EXPECT_EQ(result->value(string), QVariant(c.text));
        }
    }
}

// Kinds 2, 3 and 25 follow the same date rules. Operator 2 needs one readable date and leaves the
// second field alone; operators 7 and 8 also look at the second, which has to be later than the
// first. The last case has two readable dates and fails on their order.
TEST(RowConversion, DateRows)
{
    struct Case {
        int op;
        QString first, second;
        bool valid;
    } cases[] = {
        {2, QStringLiteral("2024-01-05"), {}, true},
        {2, QStringLiteral("yesterdayish"), {}, false},
        {7, QStringLiteral("2024-01-05"), QStringLiteral("2024-01-05"), false},  // equal dates: not a range
        {7, QStringLiteral("2024-01-05"), QStringLiteral("2024-02-01"), true},
        {8, QStringLiteral("2024-03-05"), QStringLiteral("2024-02-01"), false},
    };
    for (int kind : {2, 3, 25}) {
        for (const Case& c : cases) {
            RowControlsDictionary row;
            row.controlsTag = kind;
            row.controls = {{matrix, ControlState::matrix(2)}, {field(1), ControlState::field(c.first)},
                            {field(2), ControlState::field(c.second)}, {popup(1), ControlState::popup(c.op)}};
            const std::optional<QVariantMap> result = convert(row);
            ASSERT_EQ(result.has_value(), c.valid) << kind << " " << c.first.toStdString();
            if (result) {
                EXPECT_EQ(result->value(date), c.first);
                EXPECT_EQ(result->value(whichItem), QVariant(c.op));
                // The second date is stored for a range: operator 7 gives "2024-02-01" in the
                // fourth case, while operator 2 leaves false.
                EXPECT_EQ(result->value(betweenDate), c.op == 7 ? QVariant(c.second) : QVariant(false));
            }
        }
    }
}

// Kinds 4 and 6 take entries in single quotes, kind 5 in double quotes, separated by a bare comma.
// A space after the comma is refused, but a comma followed by a space and a line break is joined
// again, so wrapped text still passes. Entries such as "%@" must come back as typed and not be
// taken for a format.
TEST(RowConversion, TypeExtensionCreatorLists)
{
    struct Case {
        int kind;
        QString text;
        bool valid;
        QString accepted;
    } cases[] = {
        {4, QStringLiteral("'JPEG','PNGf'"), true, QStringLiteral("'JPEG','PNGf'")},
        {4, QStringLiteral("'JPEG', 'PNGf'"), false, {}},  // a space after the comma
        {4, {}, false, {}},
        {4, QStringLiteral("'JPEG', \n'PNGf'"), true, QStringLiteral("'JPEG','PNGf'")},  // wrapped lines
        {5, QStringLiteral("\"jpg\",\"png\""), true, QStringLiteral("\"jpg\",\"png\"")},
        {5, QStringLiteral("\"%@\",\"%d\""), true, QStringLiteral("\"%@\",\"%d\"")},
        {6, QStringLiteral("'ttxt'"), true, QStringLiteral("'ttxt'")},
    };
    for (const Case& c : cases) {
        RowControlsDictionary row;
        row.controlsTag = c.kind;
        row.controls = {{matrix, ControlState::matrix(2)}, {field(1), ControlState::field(c.text)},
                        {popup(1), ControlState::popup(2)}};
        const std::optional<QVariantMap> result = convert(row);
        ASSERT_EQ(result.has_value(), c.valid) << c.text.toStdString();
        if (result) {
            EXPECT_EQ(result->value(string), c.accepted);
            // This has force in the wrapped case, where the field began with a line break in it:
            // the conversion must have written the joined list back into the caller's row. In the
            // other accepted cases both texts were equal from the start.
            EXPECT_EQ(row[field(1)].text, c.accepted);  // the field shows the accepted list
            EXPECT_EQ(result->value(whichItem), QVariant(2));
        }
    }
}

TEST(RowConversion, SizeRowSameAndUnique)
{
    // Mode 1 asks for unique sizes. Boxes 1 and 2 then choose the data and resource forks, and at
    // least one of them has to count.
    RowControlsDictionary row = sizeRow(1);
    EXPECT_FALSE(convert(row));  // no fork chosen
    row.controls[check(2)] = on();
    const QVariantMap result = *convert(row);
    EXPECT_EQ(result.value(isUnique), QVariant(true));
    EXPECT_EQ(result.value(isSameResource), QVariant(true));
    EXPECT_EQ(result.value(isSameData), QVariant(false));
    // The box stays ticked and just its enabled flag is cleared, which puts the row back to having
    // no fork chosen.
    row.controls[check(2)].enabled = false;  // a disabled box does not count
    EXPECT_FALSE(convert(row));
}

// A size is the typed number times the divider once for each step of the scale: 10 at scale 2
// gives 10 x 1000 x 1000 = 10000000. Zero, negative and empty numbers are refused. Operator 4
// needs a second size above the first, so 10 and 10 fail while 10 and 11 pass.
TEST(RowConversion, SizeRowByValue)
{
    struct Case {
        QString first, second;
        int op, scale, divider;
        bool valid;
        quint64 size, secondSize;
    } cases[] = {
        {QStringLiteral("10"), {}, 1, 1, 1000, true, 10000, 0},
        {QStringLiteral("10"), {}, 1, 1, 1024, true, 10240, 0},
        {QStringLiteral("10"), {}, 2, 2, 1000, true, 10000000, 0},
        {QStringLiteral("10"), QStringLiteral("10"), 4, 1, 1000, false, 0, 0},
        {QStringLiteral("10"), QStringLiteral("11"), 4, 1, 1000, true, 10000, 11000},
        {QStringLiteral("10"), QStringLiteral("20"), 4, 1, 1000, true, 10000, 20000},
        {QStringLiteral("0"), {}, 1, 1, 1000, false, 0, 0},
        {QStringLiteral("-5"), {}, 3, 2, 1000, false, 0, 0},  // never a huge unsigned size
        {QStringLiteral("5"), QStringLiteral("-1"), 5, 1, 1000, false, 0, 0},
        {{}, {}, 1, 1, 1000, false, 0, 0},
    };
    for (const Case& c : cases) {
        RowControlsDictionary row = sizeRow(2);
        // Without this tick the total group would not be read, and the fields set below would have
        // no effect.
        row.controls[check(3)] = on();
        row.controls[field(1)].text = c.first;
        row.controls[field(2)].text = c.second;
        row.controls[popup(1)].tag = c.op;
        row.controls[popup(4)].tag = c.scale;
        const std::optional<QVariantMap> result = convert(row, c.divider);
        ASSERT_EQ(result.has_value(), c.valid) << c.first.toStdString() << "/" << c.second.toStdString();
        if (!result)
            continue;
        EXPECT_EQ(result->value(totalSize).toULongLong(), c.size);
        // toULongLong also converts smaller integer types, so the value check alone would not
        // notice a size stored in too narrow a type.
        EXPECT_EQ(result->value(totalSize).typeId(), QMetaType::ULongLong);
        EXPECT_EQ(result->value(whichTotalItem), QVariant(c.op));
        // The stored size is already multiplied out, and the chosen unit is kept beside it.
        EXPECT_EQ(result->value(sizeTScale), QVariant(c.scale));
        // Among the accepted cases operator 4 alone has a second size. The others must hold false
        // there, not a size of 0.
        if (c.op == 4)
            EXPECT_EQ(result->value(totalBSize).toULongLong(), c.secondSize);
        else
            EXPECT_EQ(result->value(totalBSize), QVariant(false));
    }
}

// The total group takes precedence over the data group when both boxes are ticked, so a bad value
// in the data group does no harm until the total box is cleared. The steps below rely on the
// values left in the row by the earlier ones.
TEST(RowConversion, SizeTotalGroupHidesTheForkGroups)
{
    RowControlsDictionary row = sizeRow(2);
    row.controls[check(3)] = on();
    row.controls[field(1)].text = QStringLiteral("3");
    row.controls[check(4)] = on();
    row.controls[field(3)].text = QStringLiteral("0");  // invalid, but not read
    const QVariantMap result = *convert(row);
    EXPECT_EQ(result.value(isCustomTotal), QVariant(true));
    EXPECT_EQ(result.value(isCustomData), QVariant(false));

    // Without the total group, the data group alone decides; an empty first total field does not count.
    row.controls[check(3)] = off();
    row.controls[field(1)].text.clear();
    // Field 3 still holds the "0" from above, and now that the data group is read, that zero makes
    // the row fail.
    EXPECT_FALSE(convert(row));
    row.controls[field(3)].text = QStringLiteral("7");
    const QVariantMap data = *convert(row);
    EXPECT_EQ(data.value(isCustomData), QVariant(true));
    // The data group's unit popup is still at tag 1 and convert uses its default divider, so 7
    // becomes 7 x 1000.
    EXPECT_EQ(data.value(dataSize).toULongLong(), 7000u);
    row.controls[check(4)] = off();
    EXPECT_FALSE(convert(row));  // no group chosen
}

// Boxes 1 and 2 compare the data and resource forks, boxes 3 and 4 skip them. cellMatrixTag brings
// in the mode of the size row, where 2 means by value. In same mode that value makes the row fail
// and clears the skip boxes: the fourth case starts with box 4 on and ends with it off, while the
// third, outside same mode, keeps it.
TEST(RowConversion, ContentRow)
{
    struct Case {
        bool data, resource, skipData, skipRes, same;
        int sizeCell;
        bool valid;
        bool skipDataAfter, skipResAfter;
    } cases[] = {
        {true, false, false, false, true, 0, true, false, false},
        {true, false, false, false, false, 1, false, false, false},  // no compare box outside same mode
        {false, false, false, true, false, 1, true, false, true},
        {false, false, false, true, true, 2, false, false, false},  // the size row compares by value
        {true, false, true, false, true, 2, false, false, false},
        {true, true, false, false, true, 0, true, false, false},
    };
    for (const Case& c : cases) {
        RowControlsDictionary row;
        row.controlsTag = 8;
        row.controls = {{check(3), c.skipData ? on() : off()}, {check(4), c.skipRes ? on() : off()}};
        // Outside same mode the compare boxes are left out of the dictionary altogether, so the
        // conversion has to manage without them.
        if (c.same) {
            row.controls[check(1)] = c.data ? on() : off();
            row.controls[check(2)] = c.resource ? on() : off();
        }
        row.matrixIsSame = c.same;
        row.cellMatrixTag = c.sizeCell;
        const std::optional<QVariantMap> result = convert(row);
        EXPECT_EQ(result.has_value(), c.valid);
        // These checks run for refused rows too, because the skip boxes can be cleared even when
        // no map is returned.
        EXPECT_EQ(row[check(3)].isOn(), c.skipDataAfter);
        EXPECT_EQ(row[check(4)].isOn(), c.skipResAfter);
    }
}

TEST(RowConversion, MusicAndPhotoRows)
{
    RowControlsDictionary year;
    year.controlsTag = 14;
    year.controls = {{matrix, ControlState::matrix(2)}, {field(1), ControlState::field(QStringLiteral("99"))},
                     {popup(1), ControlState::popup(1)}};
    // A two-digit year is refused, but an empty field is accepted below and stored as false.
    EXPECT_FALSE(convert(year));
    year.controls[field(1)].text.clear();
    // The key is written with its namespace because the local row has the same name and hides it;
    // the duration checks below do the same.
    EXPECT_EQ(convert(year)->value(criteria_keys::year), QVariant(false));

    RowControlsDictionary duration;
    duration.controlsTag = 15;
    duration.controls = {{matrix, ControlState::matrix(2)},         {field(1), ControlState::field(QStringLiteral("2"))},
                         {field(2), ControlState::field(QStringLiteral("5"))}, {popup(1), ControlState::popup(1)},
                         {stringField(1), ControlState::label(QStringLiteral(":"))},
                         {stringField(3), ControlState::label(QStringLiteral("3\""))}};
    const QVariantMap d = *convert(duration);
    // Minutes and seconds are joined into seconds: 2 x 60 + 5 = 125. The tolerance of 3 is taken
    // from the label text, which carries a mark after the digit.
    EXPECT_EQ(d.value(criteria_keys::duration), QVariant(125));
    EXPECT_EQ(d.value(tolerance), QVariant(3));
    duration.controls[field(1)].text = QStringLiteral("-1");
    EXPECT_FALSE(convert(duration));  // a negative time is no duration

    RowControlsDictionary song;
    song.controlsTag = 16;
    song.controls = {{matrix, ControlState::matrix(1)}, {check(1), on()}, {check(2), off()},
                     {field(1), ControlState::field({})}};
    // With its matrix cell disabled the row has no format to report, so isMp3 stays false.
    // Playlist box 1 is then the one option left, and clearing it below makes the row fail.
    song.controls[matrix].cellEnabled = false;
    const QVariantMap s = *convert(song);
    // The playlist box is on but its field is empty, so a default name is stored.
    EXPECT_EQ(s.value(playlistName), QStringLiteral("Duplicate Songs"));
    EXPECT_EQ(s.value(isMp3), QVariant(false));
    song.controls[check(1)] = off();
    EXPECT_FALSE(convert(song));

    RowControlsDictionary photo;
    photo.controlsTag = 29;
    photo.controls = {{check(1), off()}, {check(2), off()}, {field(1), ControlState::field({})}};
    // Unlike the song row, a photo row with nothing ticked still converts. It gives its three
    // keys, each holding false.
    const QVariantMap p = *convert(photo);
    EXPECT_EQ(p.size(), 3);
    for (const QVariant& value : p)
        EXPECT_EQ(value, QVariant(false));

    RowControlsDictionary place;
    place.controlsTag = 26;
    place.controls = {{matrix, ControlState::matrix(2)}, {field(1), ControlState::field({})}};
    EXPECT_FALSE(convert(place));
    // Fields 1 to 3 make up the tolerance. Typed zeros are accepted where an empty field is not,
    // and a tolerance of zero in each part is stored as no tolerance.
    place.controls[field(1)].text = QStringLiteral("0");
    place.controls[field(2)] = ControlState::field(QStringLiteral("0"));
    place.controls[field(3)] = ControlState::field(QStringLiteral("0"));
    EXPECT_EQ(convert(place)->value(isTolerance), QVariant(false));

    RowControlsDictionary pixels;
    pixels.controlsTag = 27;
    pixels.controls = {{matrix, ControlState::matrix(2)}, {field(1), ControlState::field({})},
                       {check(3), off()}, {check(4), on()}, {field(3), ControlState::field(QStringLiteral("600"))},
                       {popup(1), ControlState::popup(1)}};
    EXPECT_FALSE(convert(pixels));  // the width field must not be empty, even for the height
}
