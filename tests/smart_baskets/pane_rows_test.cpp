// The smart-basket editor's rows turned into criterion structs, and their controls following their check box.
#include "smart_baskets/SBRowConversion.h"

#include <gtest/gtest.h>

#include <QDate>

#include <functional>
#include <optional>

using namespace sbpane;
using namespace sbpane::keys;

namespace {

// Dates are ISO days here, so the cases do not depend on the machine's locale.
RowEnvironment testEnvironment(int sizeDivider = 1000)
{
    // Starts from the standard environment and replaces what depends on the machine: the unit
    // size, the date parsing and the file system. Whatever is not replaced here keeps its standard
    // behaviour.
    RowEnvironment env = RowEnvironment::standard();
    env.sizeDivider = sizeDivider;
    // Leaves the text as it is, though it could change it through the reference, so a valid date
    // comes out in the struct just as it was typed.
    env.isValidStringDate = [](QString& text, int) { return QDate::fromString(text, Qt::ISODate).isValid(); };
    // ISO days with four-digit years sort as text in the order of time: "2008-03-01" is smaller
    // than "2009-01-01". Equal days are not smaller, which is what the case with two equal dates
    // relies on.
    env.dateStringIsSmaller = [](const QString& a, const QString& b) { return a < b; };
    // One path exists and no other, so the location cases need no real folder.
    env.itemExistsAtPath = [](const QString& path) { return path == QStringLiteral("/exists"); };
    return env;
}

// The kind goes into controlsTag, the only place where the conversion is told what sort of row it
// has. Shared controls and the sibling's check box are left to the builders that need them.
RowControlsDictionary row(int kind, std::map<QString, ControlState> controls)
{
    RowControlsDictionary r;
    r.controlsTag = kind;
    r.controls = std::move(controls);
    return r;
}

// What a key holds when the chosen operator has no use for it. The key is still in the struct: a
// date row with operator 2 gives betweenDate as false, not a missing entry.
QVariant no() { return false; }

// A labelNumber of -1 stands for an item without one. Its tag is then what the conversion lists,
// so tag 11 with -1 gives 11, while tag 0 with label number 7 gives 7.
MenuItemState labelItem(int tag, int labelNumber, bool on, bool enabled = true)
{
    return {tag, QStringLiteral("L%1").arg(tag), on, enabled, labelNumber};
}

// These lists are handed to the conversion and their strings come back as the keys of the struct.
// They must match the expected maps below letter for letter, spellings such as beetweenSize and
// toleranceDegressValue included. They also have to stay above kConversionCases, which copies them
// while it is initialised: variables of one file at namespace scope are initialised in the order
// they are defined.
const QStringList kNameKeys{"whichItem", "string", "whichItem2", "separator", "arraySeparators"};
const QStringList kDateKeys{"whichItem", "date", "betweenDate"};
// Used for several kinds of row: the two code lists of kinds 3 and 4, and the bit rate of kind 33.
const QStringList kCodeKeys{"whichItem", "string"};
const QStringList kSizeKeys{"whichItem", "size", "beetweenSize", "sizeScale"};
const QStringList kTwoKeys{"whichItem", "whichItem2"};
const QStringList kListKeys{"whichItem", "whichItems"};
const QStringList kLocationKeys{"whichItem", "path", "searchSubFolder"};
const QStringList kYearKeys{"whichItem", "year"};
const QStringList kDurationKeys{"whichItem", "duration", "tolerance"};
const QStringList kWidthKeys{"whichItem", "width", "widthBetween"};
const QStringList kLatitudeKeys{"isTolerance", "toleranceDegressValue", "toleranceMinutesValue", "toleranceSecondValue",
                                "latitudeWhichItem", "latitudeDegressValue", "latitudeMinutesValue",
                                "latitudeSecondValue", "latitudeRef", "latitudeBetDegressValue",
                                "latitudeBetMinutesValue", "latitudeBetSecondValue"};

// The second bound is there for the between operators, 4 and 5 in the cases below, and is
// otherwise left empty. Both bounds share the one unit popup, so 5 and 9 in unit 1 become 5000 and
// 9000.
RowControlsDictionary sizeRow(const QString& first, int op, int unit, const QString& second = {})
{
    return row(6, {{field(1), ControlState::field(first)},
                   {popup(1), ControlState::popup(op)},
                   {popup(2), ControlState::popup(unit)},
                   {field(2), ControlState::field(second)},
                   {stringField(1), ControlState::label(QStringLiteral("and"))}});
}

// The second date is read for the between operators, 7 and 8 in the cases below. With operator 2
// its field stays empty and the row is still accepted.
RowControlsDictionary dateRow(const QString& first, int op, const QString& second = {})
{
    return row(1, {{field(1), ControlState::field(first)},
                   {popup(1), ControlState::popup(op)},
                   {stringField(1), ControlState::label(QStringLiteral("and"))},
                   {field(2), ControlState::field(second)}});
}

// The operator popup is put among the shared controls and not among the row's own, because the
// width and height rows use one operator together. A conversion that looked only at the row's own
// controls would find none.
RowControlsDictionary pixelRow(const QString& width, int sharedOp, const QString& second = {})
{
    RowControlsDictionary r = row(38, {{field(1), ControlState::field(width)},
                                       {field(2), ControlState::field(second)},
                                       {stringField(1), ControlState::label(QStringLiteral("and"))}});
    r.controlInCommon[popup(1)] = ControlState::popup(sharedOp);
    // The sibling row's check box, off here; a test that needs the sibling on replaces it.
    r.extraCheck = ControlState::button(0);
    return r;
}

// Builds a position in degrees, minutes and seconds with a second one for between. The seconds are
// fixed at 1.5 and 0. Of the two bounds the degrees decide: 10 degrees 30 up to 10 degrees 5 is
// accepted, while 10 degrees 0 up to 9 degrees 59 is refused.
RowControlsDictionary latitudeRow(const QString& degrees, const QString& minutes, int op, const QString& betDegrees,
                                  const QString& betMinutes)
{
    RowControlsDictionary r = row(36, {{field(1), ControlState::field(degrees)},
                                       {field(2), ControlState::field(minutes)},
                                       {field(3), ControlState::field(QStringLiteral("1.5"))},
                                       {field(4), ControlState::field(betDegrees)},
                                       {field(5), ControlState::field(betMinutes)},
                                       {field(6), ControlState::field(QStringLiteral("0"))},
                                       {popup(1), ControlState::popup(op)},
                                       {popup(2), ControlState::popup(1, QStringLiteral("N"))}});
    // The tolerance sits in the shared fields 1 to 3, under the same field numbers as the row's
    // own degrees, minutes and seconds. The two sets must not be mixed up: here the tolerance is
    // 0, 0 and 30.
    r.controlInCommon[field(1)] = ControlState::field(QStringLiteral("0"));
    r.controlInCommon[field(2)] = ControlState::field(QStringLiteral("0"));
    r.controlInCommon[field(3)] = ControlState::field(QStringLiteral("30"));
    r.extraCheck = ControlState::button(0);
    return r;
}

// One row of the table. `make` builds the controls when the test runs, so each run converts a
// fresh row. An empty `expected` means that the row must be refused.
struct ConversionCase {
    const char* what;
    std::function<RowControlsDictionary()> make;
    QStringList keys;
    std::optional<QVariantMap> expected;
    // Cases that leave this out count in thousands; the one for systems before 10.6 sets 1024.
    int sizeDivider = 1000;
};

class RowConversionTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(RowConversionTable, GivesTheStructOrRefusesTheRow)
{
    const ConversionCase& c = GetParam();
    SCOPED_TRACE(c.what);
    // A named, changeable copy, because the conversion may write back into the row, as it does
    // when a family name is replaced by its list.
    RowControlsDictionary r = c.make();
    const std::optional<QVariantMap> result = criteriaWithDict(r, c.keys, testEnvironment(c.sizeDivider));
    // Stops the test on a mismatch, so that `expected` is not read below when it is empty. A row
    // that was rightly refused has nothing further to compare.
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
        // The loop below walks the expected keys only and would miss a surplus one in the result;
        // comparing the key lists catches it. Both maps keep their keys sorted, so the order in
        // which they were inserted plays no part.
        EXPECT_EQ(result->keys(), c.expected->keys());
        for (auto it = c.expected->cbegin(); it != c.expected->cend(); ++it)
            EXPECT_EQ(result->value(it.key()), it.value()) << qPrintable(it.key());
    }
}

// Sizes are multiplied by the divider once per unit step: 3 in unit 1 is 3 x 1000 = 3000, or 3 x
// 1024 = 3072 with the older divider, and 3 in unit 2 is 3 x 1000 x 1000 = 3000000. They are
// compared as unsigned 64-bit values. For between, the second value must be larger than the first
// for dates, sizes and pixel widths; equal bounds are refused.
const ConversionCase kConversionCases[] = {
    {"name contains",
     [] { return row(0, {{field(1), ControlState::field("Song")}, {popup(1), ControlState::popup(1)}}); },
     kNameKeys,
     QVariantMap{{"whichItem", 1}, {"string", "Song"}, {"whichItem2", no()}, {"separator", no()},
                 {"arraySeparators", no()}}},
    {"name contains with an empty text is refused",
     [] { return row(0, {{field(1), ControlState::field("")}, {popup(1), ControlState::popup(1)}}); },
     kNameKeys, std::nullopt},
    {"name ends with a number needs no text",
     [] {
         // Operator 7 accepts the empty text that operator 1 refuses above, and gives string as
         // false. The second popup and the combo box are read instead, as whichItem2 and
         // separator.
         return row(0, {{field(1), ControlState::field("")},
                        {popup(1), ControlState::popup(7)},
                        {popup(2), ControlState::popup(2)},
                        {combo1, ControlState::combo("-")}});
     },
     kNameKeys,
     QVariantMap{{"whichItem", 7}, {"string", no()}, {"whichItem2", 2}, {"separator", "-"}, {"arraySeparators", no()}}},
    {"date as typed", [] { return dateRow("2008-03-01", 2); }, kDateKeys,
     QVariantMap{{"whichItem", 2}, {"date", "2008-03-01"}, {"betweenDate", no()}}},
    {"empty date, whatever the operator", [] { return dateRow("", 5); }, kDateKeys, std::nullopt},
    {"between with the second date equal", [] { return dateRow("2008-03-01", 7, "2008-03-01"); }, kDateKeys,
     std::nullopt},
    {"between with a later second date", [] { return dateRow("2008-03-01", 8, "2009-01-01"); }, kDateKeys,
     QVariantMap{{"whichItem", 8}, {"date", "2008-03-01"}, {"betweenDate", "2009-01-01"}}},
    {"between with a second date that names no day", [] { return dateRow("2008-03-01", 7, "soon"); }, kDateKeys,
     std::nullopt},
    {"size 3 in the first unit, from 10.6 on", [] { return sizeRow("3", 1, 1); }, kSizeKeys,
     QVariantMap{{"whichItem", 1}, {"size", QVariant::fromValue<quint64>(3000)}, {"beetweenSize", no()}, {"sizeScale", 1}}},
    {"size 3 in the first unit, before 10.6", [] { return sizeRow("3", 1, 1); }, kSizeKeys,
     QVariantMap{{"whichItem", 1}, {"size", QVariant::fromValue<quint64>(3072)}, {"beetweenSize", no()}, {"sizeScale", 1}},
     1024},
    {"size 3 in another unit", [] { return sizeRow("3", 3, 2); }, kSizeKeys,
     QVariantMap{{"whichItem", 3}, {"size", QVariant::fromValue<quint64>(3000000)}, {"beetweenSize", no()},
                 {"sizeScale", 2}}},
    {"size between 5 and 9", [] { return sizeRow("5", 4, 1, "9"); }, kSizeKeys,
     QVariantMap{{"whichItem", 4}, {"size", QVariant::fromValue<quint64>(5000)},
                 {"beetweenSize", QVariant::fromValue<quint64>(9000)}, {"sizeScale", 1}}},
    {"size between equal bounds", [] { return sizeRow("5", 5, 1, "5"); }, kSizeKeys, std::nullopt},
    {"size between 5 and 3", [] { return sizeRow("5", 4, 1, "3"); }, kSizeKeys, std::nullopt},
    {"size 0", [] { return sizeRow("0", 1, 1); }, kSizeKeys, std::nullopt},
    {"a negative size would wrap into a huge one", [] { return sizeRow("-5", 2, 1); }, kSizeKeys, std::nullopt},
    {"kind is folder",
     [] { return row(7, {{popup(1), ControlState::popup(1)}, {popup(2), ControlState::popup(3)}}); }, kTwoKeys,
     QVariantMap{{"whichItem", 1}, {"whichItem2", 3}}},
    {"location labels: the ticked and enabled items",
     [] {
         // Of the four items two remain: tag 0 gives its label number 4, and tag 1000, which has
         // none, gives the tag itself. Tag 1 is ticked but disabled and tag 2 is not ticked, so
         // both are left out.
         return row(10, {{popup(1), ControlState::popup(2)},
                         {popup(2), ControlState::multiPopup({labelItem(0, 4, true), labelItem(1, 5, true, false),
                                                              labelItem(2, 6, false), labelItem(1000, -1, true)})}});
     },
     kListKeys, QVariantMap{{"whichItem", 2}, {"whichItems", QVariantList{4, 1000}}}},
    {"duplicate in with nothing ticked",
     [] {
         // The second item is ticked but disabled and so does not count. That leaves an empty
         // list, and the row is refused rather than turned into a criterion with nothing to look
         // in.
         return row(11, {{popup(1), ControlState::popup(12)},
                         {popup(2), ControlState::multiPopup({labelItem(0, 0, false), labelItem(1, 1, true, false)})}});
     },
     kListKeys, std::nullopt},
    {"location without a chosen location",
     [] { return row(12, {{popup(1), ControlState::popup(1)}, {field(1), ControlState::field("x")}}); },
     kLocationKeys, std::nullopt},
    {"location that exists, with its sub-folders",
     [] {
         // The path comes from the label, not from an edit field; the case above fills only a
         // field and is refused. The path must also exist, which testEnvironment grants to
         // "/exists" alone.
         return row(12, {{popup(1), ControlState::popup(2)},
                         {stringField(1), ControlState::label("/exists")},
                         {check(2), ControlState::button(1)}});
     },
     kLocationKeys, QVariantMap{{"whichItem", 2}, {"path", "/exists"}, {"searchSubFolder", true}}},
    {"location that is gone",
     [] { return row(12, {{popup(1), ControlState::popup(2)}, {stringField(1), ControlState::label("/gone")}}); },
     kLocationKeys, std::nullopt},
    {"group report", [] { return row(13, {{matrix, ControlState::matrix(1)}}); }, QStringList{"whichItem"},
     QVariantMap{{"whichItem", 1}}},
    {"year 2008", [] { return row(32, {{field(1), ControlState::field("2008")}, {popup(1), ControlState::popup(2)}}); },
     kYearKeys, QVariantMap{{"whichItem", 2}, {"year", 2008}}},
    {"year 999", [] { return row(32, {{field(1), ControlState::field("999")}, {popup(1), ControlState::popup(2)}}); },
     kYearKeys, std::nullopt},
    {"year 19999",
     [] { return row(32, {{field(1), ControlState::field("19999")}, {popup(1), ControlState::popup(2)}}); }, kYearKeys,
     std::nullopt},
    {"bit rate kept as text",
     [] { return row(33, {{field(1), ControlState::field("192")}, {popup(1), ControlState::popup(3)}}); },
     kCodeKeys, QVariantMap{{"whichItem", 3}, {"string", "192"}}},
    {"duration 5:07",
     [] {
         // Minutes and seconds are joined into seconds: 5 x 60 + 7 = 307. The tolerance is read
         // from the text of the third label.
         return row(34, {{field(1), ControlState::field("5")}, {field(2), ControlState::field("7")},
                         {stringField(1), ControlState::label(":")}, {stringField(3), ControlState::label("2")},
                         {popup(1), ControlState::popup(1)}});
     },
     kDurationKeys, QVariantMap{{"whichItem", 1}, {"duration", 307}, {"tolerance", 2}}},
    {"duration of 60 minutes",
     [] {
         // An hour typed as 60 minutes is refused; it is neither carried over nor cut down to 59.
         return row(34, {{field(1), ControlState::field("60")}, {field(2), ControlState::field("0")},
                         {stringField(1), ControlState::label(":")}, {popup(1), ControlState::popup(1)}});
     },
     kDurationKeys, std::nullopt},
    {"duration with no minutes",
     [] {
         // Read as a number, the empty text would give 0 and the row would mean 0:07. It is
         // refused instead.
         return row(34, {{field(1), ControlState::field("")}, {field(2), ControlState::field("7")},
                         {stringField(1), ControlState::label(":")}, {popup(1), ControlState::popup(1)}});
     },
     kDurationKeys, std::nullopt},
    {"latitude between with equal degrees and smaller minutes", [] { return latitudeRow("10", "30", 7, "10", "5"); },
     kLatitudeKeys,
     QVariantMap{{"isTolerance", true}, {"toleranceDegressValue", 0}, {"toleranceMinutesValue", 0},
                 {"toleranceSecondValue", 30.0}, {"latitudeWhichItem", 7}, {"latitudeDegressValue", 10},
                 {"latitudeMinutesValue", 30}, {"latitudeSecondValue", 1.5}, {"latitudeRef", "N"},
                 {"latitudeBetDegressValue", 10}, {"latitudeBetMinutesValue", 5}, {"latitudeBetSecondValue", 0.0}}},
    {"latitude between with smaller degrees", [] { return latitudeRow("10", "0", 8, "9", "59"); }, kLatitudeKeys,
     std::nullopt},
    {"pixel width between takes the shared operator", [] { return pixelRow("1200", 7, "1600"); }, kWidthKeys,
     QVariantMap{{"whichItem", 7}, {"width", 1200}, {"widthBetween", 1600}}},
    {"pixel width between equal bounds", [] { return pixelRow("1200", 8, "1200"); }, kWidthKeys, std::nullopt},
    {"pixel width below 1", [] { return pixelRow("-4", 1); }, kWidthKeys, std::nullopt},
};

// The cases are numbered in the test names, so inserting one shifts the numbers after it. The text
// in `what`, shown by SCOPED_TRACE, is the steadier way to find a failing case.
INSTANTIATE_TEST_SUITE_P(Rows, RowConversionTable, ::testing::ValuesIn(kConversionCases));

TEST(RowConversion, AFamilyNameBecomesItsListInTheStructAndTheField)
{
    // A known family name typed into the field is expanded into a quoted list separated by commas.
    // More than two commas are asked for, not an exact list, so the family can gain a few types
    // without breaking the test.
    RowControlsDictionary r = row(3, {{field(1), ControlState::field("Images")}, {popup(1), ControlState::popup(1)}});
    const std::optional<QVariantMap> result = criteriaWithDict(r, kCodeKeys, testEnvironment());
    ASSERT_TRUE(result.has_value());
    const QString list = result->value("string").toString();
    EXPECT_TRUE(list.startsWith(u'\'')) << qPrintable(list);
    EXPECT_GT(list.count(u','), 2) << qPrintable(list);
    // The row passed in was changed as well: its field now shows the same list that the struct
    // holds.
    EXPECT_EQ(r[field(1)].text, list);

    // The quote is opened and never closed, so the text is no list and the row is refused.
    RowControlsDictionary bad = row(4, {{field(1), ControlState::field("'no quotes")}, {popup(1), ControlState::popup(1)}});
    EXPECT_FALSE(criteriaWithDict(bad, kCodeKeys, testEnvironment()).has_value());
}

TEST(RowConversion, MultiplePopupValueSkipsTickedButDisabledItems)
{
    const ControlState popup = ControlState::multiPopup(
        {labelItem(0, 7, true), labelItem(1, 3, true, false), labelItem(2, 2, true), labelItem(11, -1, true),
         labelItem(12, -1, false)});
    // The values come in the order of the menu and are not sorted: 7 and 2 are label numbers, and
    // 11 is the tag of an item without one. Tag 1 is ticked but disabled, and tag 12 is not
    // ticked.
    EXPECT_EQ(multiplePopupValue(popup), (QVariantList{7, 2, 11}));
}

TEST(RowEnabling, ControlsFollowTheCheckBoxAndLabelsStay)
{
    RowControlsDictionary r = row(0, {{field(1), ControlState::field("x")},
                                      {popup(1), ControlState::popup(1)},
                                      {combo1, ControlState::combo("-")},
                                      {stringField(1), ControlState::label("copy")}});
    // Set by hand so that the label starts out enabled; the check further down can then tell that
    // switching the row off left it alone.
    r.controls[stringField(1)].enabled = true;
    updateCriteriaControl(ControlState::button(0), r);
    EXPECT_FALSE(r[field(1)].editable);
    EXPECT_TRUE(r[field(1)].enabled) << "a field is made read-only, never enabled or disabled by its row";
    EXPECT_FALSE(r[popup(1)].enabled);
    EXPECT_FALSE(r[combo1].enabled);
    // A combo box loses both states, being a menu and a text field in one, while a plain field
    // loses only the editing.
    EXPECT_FALSE(r[combo1].editable);
    EXPECT_TRUE(r[stringField(1)].enabled);
    EXPECT_FALSE(r[field(1)].focus);

    // A check box that is on but disabled counts as off.
    updateCriteriaControl(ControlState::button(1, false), r);
    // Still off from the call before: the check box must be both on and enabled to switch the
    // controls on.
    EXPECT_FALSE(r[popup(1)].enabled);

    // The same row is used throughout, so this also shows that a row switched off comes back
    // fully, with the focus in its first field.
    updateCriteriaControl(ControlState::button(1), r);
    EXPECT_TRUE(r[field(1)].editable);
    EXPECT_TRUE(r[popup(1)].enabled);
    EXPECT_TRUE(r[combo1].enabled);
    EXPECT_TRUE(r[field(1)].focus);
}

TEST(RowEnabling, SharedControlsStayWhileTheSiblingRowIsOn)
{
    // pixelRow already shares the operator popup; a shared field is added so that both sorts of
    // shared control can be compared in one row.
    RowControlsDictionary r = pixelRow("10", 1);
    r.controlInCommon[field(1)] = ControlState::field("0");
    r.extraCheck = ControlState::button(1);
    updateCriteriaControl(ControlState::button(0), r);
    EXPECT_TRUE(r.common(popup(1)).enabled) << "the height row still uses the shared operator";
    EXPECT_FALSE(r.common(field(1)).editable) << "shared fields follow this row";

    // With the sibling off too, nobody uses the operator any more, and the same call now disables
    // it.
    r.extraCheck = ControlState::button(0);
    updateCriteriaControl(ControlState::button(0), r);
    EXPECT_FALSE(r.common(popup(1)).enabled);
}

TEST(RowValues, NumberFieldsReadTheirLeadingNumber)
{
    // Leading spaces are skipped and reading ends at the first character that is no digit, so "
    // 7x" gives 7 and "x9" gives 0. The sign is kept, and this is how a width of -4 can be told
    // from a valid one. Numbers too large for an int stop at 2147483647 and do not wrap round.
    const std::pair<const char*, int> cases[] = {{"", 0}, {"12", 12}, {"  7x", 7}, {"-3", -3}, {"x9", 0},
                                                 {"99999999999", 2147483647}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(intValueOfText(QString::fromLatin1(text)), value) << text;
    // The same rule for fractions: the leading number counts, the rest is ignored, and a text
    // without one gives 0. A caller cannot tell "abc" from "0" by the value alone.
    EXPECT_DOUBLE_EQ(floatValueOfText(QStringLiteral("1.5s")), 1.5);
    EXPECT_DOUBLE_EQ(floatValueOfText(QStringLiteral("abc")), 0.0);
}

}  // namespace
