// The smart-basket editor's rows in words, and a pane's part of the summary with its style runs.
#include "smart_baskets/SBCriteriaSentences.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sbpane;
using namespace sbpane::keys;

// Lets a failed comparison show the text itself; without it the test library would print a QString
// as a list of characters. It stands outside the unnamed namespace because the library finds it by
// looking in the namespace of its argument, and QString lives in the global one.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Dates are accepted as typed unless they say "never"; ordering is by text.
SentenceEnvironment testEnvironment(bool japanese = false)
{
    SentenceEnvironment env;
    // The standard environment comes first and only the two date functions are replaced, so the
    // rows under test keep the normal rules for everything else.
    env.row = RowEnvironment::standard();
    // The function may rewrite the text it is given, as the reference shows, but here it leaves it
    // alone, so a sentence repeats the date exactly as typed. Empty text is refused as well as
    // "never".
    env.row.isValidStringDate = [](QString& text, int) { return !text.isEmpty() && text != QStringLiteral("never"); };
    // Comparing text is enough because the dates used differ in their first digit: "2/1/08" sorts
    // before "3/1/08". A date such as "10/1/08" would sort before both, so new cases must keep to
    // one digit.
    env.row.dateStringIsSmaller = [](const QString& a, const QString& b) { return a < b; };
    env.japanese = japanese;
    // The code is looked up with its quotes still on. Any other code gets an empty name.
    env.applicationNameWithCreator = [](const QString& creator) {
        return creator == QStringLiteral("'ttxt'") ? QStringLiteral("TextEdit") : QString();
    };
    return env;
}

// Token words, so that a sentence shows which piece went where.
PhraseDictionaries phrases()
{
    // The index is the kind of row, but some rows borrow: duplicates (11) take "LATER" and " or"
    // from index 1, group reports (13) take their phrase from 3 and label rows take "one of" from
    // 0. Changing a phrase can therefore change the sentences of other kinds. A %@ marks where a
    // piece such as the operator or the title goes, and the INV words carry their index, so a
    // message taken from the wrong dictionary shows at once.
    PhraseDictionaries p;
    p[0] = {{"invalidString", "INV0"}, {"ExtraStr", "one of"}};
    p[1] = {{"invalidString", "INV1"}, {"MustBeGreater", "LATER"}, {"ExtraStr", " or"}};
    p[3] = {{"invalidString", "INV3"}, {"ExtraStr", "Type %@ one of"}};
    p[5] = {{"invalidString", "INV5"}};
    p[6] = {{"invalidString", "INV6"}, {"ExtraStr", "%@ (in size)"}, {"invalidNumber", "NONUMBER"},
            {"MustBeGreater", "BIGGER"}};
    p[7] = {{"invalidString", "INV7"}};
    p[10] = {{"invalidString", "INV10"}};
    p[12] = {{"invalidString", "INV12"}, {"ExtraStr", "%@ any of"}};
    p[19] = {{"invalidString", "INV19"}, {"ExtraStr", "%@ any of"}, {"ExtraStr2", "Song"}, {"name", "iTunes"}};
    p[32] = {{"invalidString", "INV32"}};
    p[34] = {{"invalidString", "INV34"}, {"name", "Duration"}};
    p[36] = {{"invalidString", "INV36"}, {"MustBeGreater", "NORTHER"}};
    p[38] = {{"invalidString", "INV38"}, {"ExtraStr", "Pixel "}, {"invalidNumber", "NOPIXELS"},
             {"MustBeGreater", "WIDER"}};
    return p;
}

// Builds a row from its kind and its controls. The kind goes into controlsTag, which decides both
// the form of the sentence and the phrases used, so it has to agree with the controls given.
RowControlsDictionary row(int kind, std::map<QString, ControlState> controls)
{
    RowControlsDictionary r;
    r.controlsTag = kind;
    r.controls = std::move(controls);
    return r;
}

// Makes the row's check box, whose title opens most of the sentences. It is on and enabled unless
// told otherwise; the pane tests pass 0 or false to silence a row.
ControlState box(const QString& title, int tag, int state = 1, bool enabled = true)
{
    ControlState c = ControlState::button(state, enabled, title);
    c.tag = tag;
    return c;
}

// The tag is given twice, as the first and the last value, so the numbers returned for the images
// can be recognised by the items' tags.
MenuItemState item(int tag, const QString& title, bool on, bool enabled = true)
{
    return {tag, title, on, enabled, tag};
}

// The row has its second date and the "and" label even for operators with one date, as the
// editor's row has. The sentence must leave them out then: operator 2 gives just the first date,
// while 7 and 8 use both and need the second to be later than the first.
RowControlsDictionary dateRow(const QString& first, int op, const QString& opTitle, const QString& second = {})
{
    return row(1, {{field(1), ControlState::field(first)},
                   {popup(1), ControlState::popup(op, opTitle)},
                   {stringField(1), ControlState::label("and")},
                   {field(2), ControlState::field(second)}});
}

// The unit comes from the second popup and is said once, after the last value. An empty first
// value is shown as "0" and makes the row invalid. With operators 4 and 5 the second value must be
// greater: 5 and 9 pass, 5 and 5 end in BIGGER, and an empty second value leaves only the row's
// invalid text.
RowControlsDictionary sizeRow(const QString& first, int op, const QString& opTitle, const QString& second = {})
{
    return row(6, {{field(1), ControlState::field(first)},
                   {popup(1), ControlState::popup(op, opTitle)},
                   {popup(2), ControlState::popup(1, "Kb")},
                   {field(2), ControlState::field(second)},
                   {stringField(1), ControlState::label("and")}});
}

// A latitude of 10° 20' 30" N whose tolerance seconds, operator and second degrees vary; the
// second minutes and seconds stay 0. With 9 as second degrees, 9° 0' 0" lies below the first
// position and the sentence ends in NORTHER.
RowControlsDictionary latitudeRow(const QString& toleranceSeconds, int op, const QString& opTitle,
                                  const QString& betDegrees)
{
    RowControlsDictionary r = row(36, {{field(1), ControlState::field("10")},
                                       {field(2), ControlState::field("20")},
                                       {field(3), ControlState::field("30")},
                                       {field(4), ControlState::field(betDegrees)},
                                       {field(5), ControlState::field("0")},
                                       {field(6), ControlState::field("0")},
                                       {popup(1), ControlState::popup(op, opTitle)},
                                       {popup(2), ControlState::popup(1, "N")},
                                       {stringField(1), ControlState::label("°")},
                                       {stringField(2), ControlState::label("'")},
                                       {stringField(3), ControlState::label("\"")},
                                       {stringField(4), ControlState::label("and")}});
    // The tolerance is shared between rows, so it sits in controlInCommon. The keys are the same
    // as in the row itself: field(1) is the degrees of the position there and the degrees of the
    // tolerance here, so the two maps must not be mixed up.
    r.controlInCommon[field(1)] = ControlState::field("0");
    r.controlInCommon[field(2)] = ControlState::field("0");
    // Only the seconds vary: "0" makes the whole tolerance zero and the sentence leaves it out,
    // while "30" adds 0° 0' 30" at the end.
    r.controlInCommon[field(3)] = ControlState::field(toleranceSeconds);
    r.controlInCommon[stringField(1)] = ControlState::label("give or take");
    // The extra check is off in all the latitude rows, so the tolerance is said because of its
    // value and not because of this box.
    r.extraCheck = ControlState::button(0);
    return r;
}

// One row of the table. The controls are built by a function, so each test gets a fresh set of its
// own; sender is the row's check box, and invalid tells whether the row must be reported as not
// usable.
struct SentenceCase {
    const char* what;
    std::function<RowControlsDictionary()> make;
    ControlState sender;
    bool japanese;
    QString expected;
    bool invalid;
};

class RowSentenceTable : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(RowSentenceTable, SaysWhatTheRowAsksFor)
{
    const SentenceCase& c = GetParam();
    SCOPED_TRACE(c.what);
    // The row is a local variable and not a temporary because it is handed over as something that
    // can be changed.
    RowControlsDictionary r = c.make();
    const RowSentence sentence = stringFromCntrlDict(r, phrases(), c.sender, testEnvironment(c.japanese));
    // Text and flag are checked apart, since an invalid row still has a sentence, one that holds
    // the reason in place of the missing value.
    EXPECT_EQ(sentence.text, c.expected);
    EXPECT_EQ(sentence.invalid, c.invalid);
}

// Kept as a function because several tables and tests below need the same row, each with its own
// copy.
const auto nameRow = [] {
    return row(0, {{field(1), ControlState::field("Song")}, {popup(1), ControlState::popup(1, "contains")}});
};
// The text field is empty on purpose: operator 7 takes its words from the second popup, the combo
// and the example, so the empty text that makes "contains" invalid is no error here.
const auto numberNameRow = [] {
    return row(0, {{field(1), ControlState::field("")},
                   {popup(1), ControlState::popup(7, "ends with a number")},
                   {popup(2), ControlState::popup(1, "before the extension")},
                   {combo1, ControlState::combo("-")},
                   {stringField(1), ControlState::label("e.g.")},
                   {stringField(2), ControlState::label("Song-1.mp3")}});
};
// Green is ticked but disabled and so must not show up in any sentence. With Red and Blue both off
// the row counts as having no choice, although one item is still ticked.
const auto labelRow = [](bool red, bool blue) {
    return row(10, {{popup(1), ControlState::popup(1, "is")},
                    {popup(2), ControlState::multiPopup({item(0, "Red", red), item(1, "Blue", blue),
                                                         item(2, "Green", true, false)})}});
};

// The boolean before the expected text asks for the Japanese order, in which values come before
// the operator: "contains \"Song\"" becomes "\"Song\" contains", and dates go into brackets
// instead of quotes. The order must not change whether a row is valid.
const SentenceCase kSentenceCases[] = {
    {"name", nameRow, box("Name", 0), false, "Name contains \"Song\"", false},
    {"name, values first", nameRow, box("Name", 0), true, "Name \"Song\" contains", false},
    {"name with an empty text",
     [] { return row(0, {{field(1), ControlState::field("")}, {popup(1), ControlState::popup(1, "contains")}}); },
     box("Name", 0), false, "Name INV0", true},
    {"name ends with a number", numberNameRow, box("Name", 0), false,
     "Name ends with a number - before the extension - e.g. Song-1.mp3", false},
    {"date", [] { return dateRow("3/1/08", 2, "is before"); }, box("Modified", 1), false,
     "Modified is before \"3/1/08\"", false},
    {"date, values first", [] { return dateRow("3/1/08", 2, "is before"); }, box("Modified", 1), true,
     "Modified (3/1/08) is before", false},
    {"date between", [] { return dateRow("3/1/08", 7, "is between", "4/1/08"); }, box("Modified", 1), false,
     "Modified is between \"3/1/08\" and \"4/1/08\"", false},
    {"date between, values first", [] { return dateRow("3/1/08", 7, "is between", "4/1/08"); }, box("Modified", 1),
     true, "Modified (3/1/08) and (4/1/08) is between", false},
    {"date between with an earlier second date", [] { return dateRow("3/1/08", 8, "is not between", "2/1/08"); },
     box("Modified", 1), false, "Modified is not between \"3/1/08\" and LATER", true},
    {"date that names no day", [] { return dateRow("never", 3, "is after"); }, box("Modified", 1), false,
     "Modified INV1", true},
    {"type, one code",
     [] { return row(3, {{field(1), ControlState::field("'JPEG'")}, {popup(1), ControlState::popup(1, "is")}}); },
     box("Type", 3), false, "Type is 'JPEG'", false},
    {"type, two codes",
     [] {
         // The blank and the line break after the comma are dropped, so the codes read
         // 'JPEG','PNGf'. Two codes bring in the "one of" phrase, which the single code above does
         // without.
         return row(3, {{field(1), ControlState::field("'JPEG', \n'PNGf'")}, {popup(1), ControlState::popup(2, "is not")}});
     },
     box("Type", 3), false, "Type is not one of 'JPEG','PNGf'", false},
    {"a typed place holder stays text",
     [] {
         // The phrase itself holds a %@ that is replaced by the operator. The one typed by the
         // user has to come out unchanged, so typed text must not go through that replacement.
         return row(3, {{field(1), ControlState::field("'%@ab','PNGf'")}, {popup(1), ControlState::popup(1, "is")}});
     },
     box("Type", 3), false, "Type is one of '%@ab','PNGf'", false},
    {"creator named by its application",
     [] { return row(5, {{field(1), ControlState::field("'ttxt'")}, {popup(1), ControlState::popup(1, "is")}}); },
     box("Creator", 5), false, "Creator is TextEdit", false},
    {"creator with two codes",
     [] {
         // A creator row takes one code only. The first code does have a known application, yet
         // the pair is invalid as a whole.
         return row(5, {{field(1), ControlState::field("'ttxt','R*ch'")}, {popup(1), ControlState::popup(1, "is")}});
     },
     box("Creator", 5), false, "Creator INV5", true},
    {"size", [] { return sizeRow("5", 3, "is greater than"); }, box("Size", 6), false,
     "Size (in size) is greater than \"5\" Kb", false},
    {"size, values first", [] { return sizeRow("5", 3, "is greater than"); }, box("Size", 6), true,
     "Size (in size) \"5\" Kb is greater than", false},
    {"size with an empty value", [] { return sizeRow("", 1, "is"); }, box("Size", 6), false,
     "Size NONUMBER is \"0\" Kb", true},
    {"size between", [] { return sizeRow("5", 4, "is between", "9"); }, box("Size", 6), false,
     "Size (in size) is between \"5\" and \"9\" Kb", false},
    {"size between, values first", [] { return sizeRow("5", 4, "is between", "9"); }, box("Size", 6), true,
     "Size (in size) \"5\" and \"9\" Kb is between", false},
    {"size between equal bounds", [] { return sizeRow("5", 5, "is not between", "5"); }, box("Size", 6), false,
     "Size (in size) is not between \"5\" and BIGGER", true},
    {"size between without a second bound", [] { return sizeRow("5", 4, "is between"); }, box("Size", 6), false,
     "Size INV6", true},
    {"kind",
     [] { return row(7, {{popup(1), ControlState::popup(1, "is")}, {popup(2), ControlState::popup(3, "folder")}}); },
     box("Kind", 7), false, "Kind is folder", false},
    {"kind, values first",
     [] { return row(7, {{popup(1), ControlState::popup(1, "is")}, {popup(2), ControlState::popup(3, "folder")}}); },
     box("Kind", 7), true, "Kind folder is", false},
    {"permissions",
     [] {
         // The label comes before the popup's title here, and the row has no operator of its own.
         return row(9, {{popup(1), ControlState::popup(4, "no access")}, {stringField(1), ControlState::label("have")}});
     },
     box("Permissions", 9), false, "Permissions have no access", false},
    {"one location label", [] { return labelRow(true, false); }, box("Location label", 10), false,
     "Location label is \"[image] Red\"", false},
    {"two location labels", [] { return labelRow(true, true); }, box("Location label", 10), false,
     "Location label is one of \"[image] Red\", \"[image] Blue\"", false},
    {"no location label ticked", [] { return labelRow(false, false); }, box("Location label", 10), false,
     "Location label isINV10", true},
    {"no location label ticked, values first", [] { return labelRow(false, false); }, box("Location label", 10), true,
     "Location label INV10 is", true},
    {"duplicate in",
     [] {
         // The chosen places are joined with a comma and " or", unlike location labels, which are
         // joined with a comma alone.
         return row(11, {{popup(1), ControlState::popup(12, "in all")},
                         {popup(2), ControlState::multiPopup({item(0, "A", true), item(1, "B", true)})}});
     },
     box("Duplicate", 11), false, "Duplicate in all LATER \"[image] A\", or \"[image] B\"", false},
    {"several locations with their sub-folders",
     [] {
         // The second check box adds its title after a dash, and only the sentence's end changes;
         // the paths themselves stay as they are.
         RowControlsDictionary r = row(12, {{popup(1), ControlState::popup(1, "is in")},
                                            {check(2), ControlState::button(1, true, "and below")}});
         // The paths are kept beside the controls, not in one of them, so they must be set after
         // the row has been built.
         r.locationsArray = QStringList{"/a", "/b"};
         return r;
     },
     box("Location", 12), false, "Location is in any of /a, /b - and below", false},
    {"no location",
     [] {
         RowControlsDictionary r = row(12, {{popup(1), ControlState::popup(1, "is in")}});
         // An empty list makes the row invalid: the operator is dropped and the box's title is
         // followed by the message.
         r.locationsArray = QStringList{};
         return r;
     },
     box("Location", 12), false, "Location INV12", true},
    {"group report", [] { return row(13, {{matrix, ControlState::matrix(0, "an item")}}); }, box("of each group", 13),
     false, "Type %@ one of of each group an item", false},
    {"playlists",
     [] {
         // The row has an empty title, so the sentence opens with the second extra phrase, "Song",
         // and the name "iTunes" follows the operator.
         RowControlsDictionary r = row(19, {{popup(1), ControlState::popup(1, "is in")}});
         // The mark "## " in front of a playlist is taken off and the name is put in quotes: "##
         // Party" becomes "Party".
         r.locationsArray = QStringList{"## Party", "## Road"};
         return r;
     },
     box("", 19), false, "Song is in iTunes any of \"Party\", \"Road\"", false},
    {"year 999",
     [] { return row(32, {{field(1), ControlState::field("999")}, {popup(1), ControlState::popup(1, "is")}}); },
     box("Year", 32), false, "Year is \"999\" INV32", true},
    {"year 2008",
     [] { return row(32, {{field(1), ControlState::field("2008")}, {popup(1), ControlState::popup(1, "is")}}); },
     box("Year", 32), false, "Year is \"2008\"", false},
    {"duration",
     [] {
         // Minutes and seconds are filled up to two digits, so 5 and 7 give 05:07. The tolerance
         // is read from the third label, not from a field.
         return row(34, {{field(1), ControlState::field("5")}, {field(2), ControlState::field("7")},
                         {stringField(1), ControlState::label(":")}, {stringField(2), ControlState::label("give or take")},
                         {stringField(3), ControlState::label("2")}, {popup(1), ControlState::popup(1, "is")}});
     },
     box("Duration", 34), false, "Duration is 05:07 - give or take 2", false},
    {"duration of 60 minutes",
     [] {
         // 60 is past the last valid minute, 59. The box is titled "Length" on purpose: the
         // sentence says "Duration", which shows that the name comes from the phrases.
         return row(34, {{field(1), ControlState::field("60")}, {field(2), ControlState::field("7")},
                         {stringField(1), ControlState::label(":")}, {popup(1), ControlState::popup(1, "is")}});
     },
     box("Length", 34), false, "Duration INV34", true},
    {"latitude without tolerance", [] { return latitudeRow("0", 1, "is", "0"); }, box("Latitude", 36), false,
     "Latitude is 10° 20' 30\" N", false},
    {"latitude with a tolerance of 30 seconds", [] { return latitudeRow("30", 1, "is", "0"); }, box("Latitude", 36),
     false, "Latitude is 10° 20' 30\" N - give or take 0° 0' 30\"", false},
    {"latitude between a smaller second degree", [] { return latitudeRow("0", 7, "is between", "9"); },
     box("Latitude", 36), false, "Latitude is between  10° 20' 30\" N and NORTHER", true},
    {"pixel width between equal bounds",
     [] {
         // The second width must be greater than the first, so 1200 and 1200 end in WIDER, while
         // the first value is still shown.
         RowControlsDictionary r = row(38, {{field(1), ControlState::field("1200")},
                                            {field(2), ControlState::field("1200")},
                                            {stringField(1), ControlState::label("and")}});
         // Width and height share one operator, so the popup is in the common controls and the row
         // has none of its own.
         r.controlInCommon[popup(1)] = ControlState::popup(7, "is between");
         return r;
     },
     box("width", 38), false, "Pixel width is between 1200 and WIDER", true},
};

// Runs each entry of the table as a separate test; without it the test above would have nothing to
// run on.
INSTANTIATE_TEST_SUITE_P(Rows, RowSentenceTable, ::testing::ValuesIn(kSentenceCases));

TEST(MultiplePopupWords, TickedEnabledItemsWithTheirImagesUpToTheFixedItems)
{
    // Besides ticked and unticked items there is a disabled one, a fixed one with tag 1000 and one
    // placed after the fixed one, since the words and the images treat that last item differently.
    const ControlState popup = ControlState::multiPopup(
        {item(0, "Red", true), item(1, "Blue", false), item(2, "Green", true, false), item(3, "Grey", true),
         item(1000, "Any basket", true), item(4, "Late", true)});
    // The counter is added to and not reset: it starts at 1, and the four items said, Red, Grey,
    // Any basket and Late, bring it to 5.
    int count = 1;
    // The text starts with a blank so that it can follow the operator directly. The fixed item has
    // neither quotes nor an image mark.
    EXPECT_EQ(multiplePopupSelectionString(popup, " or", &count),
              " \"[image] Red\", or \"[image] Grey\", or Any basket, or \"[image] Late\"");
    EXPECT_EQ(count, 5);
    // The list of images ends at the fixed item: Late has its words above but no number here, and
    // Green is left out because it is disabled.
    EXPECT_EQ(multiplePopupSelectionImages(popup), (QList<int>{0, 3}));
}

// Puts a pane together from pairs of a row and its check box. The rows are taken by value, so
// adding the box to each does not touch the caller's rows.
PaneDictionaries pane(QList<std::pair<RowControlsDictionary, ControlState>> rows)
{
    PaneDictionaries p;
    p.allNamesDicts = phrases();
    p.name = QStringLiteral("Attributes");
    p.senderViewTag = 0;
    for (auto& [r, c] : rows) {
        // The box goes under check(1), where the summary looks to see whether the row is on. A row
        // appended without this step has no box there.
        r.controls[check(1)] = c;
        p.allControlsDicts.append(r);
    }
    return p;
}

TEST(PaneSummary, RowsThatAreOffOrDisabledSayNothing)
{
    // One row has its box off, the other has it on but disabled; either is enough to leave a row
    // out.
    PaneDictionaries p = pane({{nameRow(), box("Name", 0, 0)}, {dateRow("3/1/08", 2, "is before"), box("Modified", 1, 1, false)}});
    p.allControlsDicts.append(nameRow());  // a row built without its check box
    const PaneSummaryInfo info = updateCriteriaSummaryWithDict(p, testEnvironment());
    // The pane's title is missing as well: it is written only when at least one row has something
    // to say, so a pane without sentences adds nothing to the summary.
    EXPECT_EQ(info.criteriaString, QString());
    EXPECT_EQ(info.attributes, QString());
    EXPECT_TRUE(info.images.isEmpty());
}

TEST(PaneSummary, TitleOnceThenEachSentenceWithItsRun)
{
    RowControlsDictionary locations = row(12, {{popup(1), ControlState::popup(1, "is in")}});
    locations.locationsArray = QStringList{"/a", "/b"};
    // Each row stands for one case: plain text, a comma inside a value, images, an invalid row and
    // a list of paths.
    PaneDictionaries p = pane({{nameRow(), box("Name", 0)},
                               {dateRow("Mar 1, 2008", 2, "is before"), box("Modified", 1)},
                               {labelRow(true, true), box("Location label", 10)},
                               {sizeRow("", 1, "is"), box("Size", 6)},
                               {locations, box("Location", 12)}});
    // The tag is not used in the text; it only has to come back in the result, so a value other
    // than the helper's 0 is set.
    p.senderViewTag = 3;
    const PaneSummaryInfo info = updateCriteriaSummaryWithDict(p, testEnvironment());

    const QString title = "Attributes\n";
    const QString name = "Name contains \"Song\",\n";
    // The comma inside the date must not start a new line, so lines cannot be broken at every
    // comma of the finished text.
    const QString date = "Modified is before \"Mar 1, 2008\",\n";
    const QString labels = "Location label is one of \"[image] Red\", \"[image] Blue\",\n";
    const QString size = "Size NONUMBER is \"0\" Kb,\n";
    // Between paths, by contrast, the comma does end the line, which gives each path a line of its
    // own.
    const QString where = "Location is in any of /a,\n/b,\n";
    EXPECT_EQ(info.criteriaString, title + name + date + labels + size + where);
    // Positions count from the start of the whole text, title included: 11 + 22 + 34 = 67 for the
    // labels and 67 + 56 = 123 for the size.
    const int labelsStart = (title + name + date).size();
    const int sizeStart = labelsStart + labels.size();
    // One record for the title and one for each row, each closed by #_#. A run is start, length
    // and style: "0,10,1" covers the 10 letters of "Attributes" without its line end. Rows without
    // a style still write 0,0,0, so the records stay in step with the rows. The label row puts
    // 0,0,3 before its run of 67 and 54, and the invalid size row gets 123,23 with style 2. The 2
    // taken off each length is the comma and the line end.
    EXPECT_EQ(info.attributes, QStringLiteral("0,10,1#_#0,0,0#_#0,0,0#_#0,0,3,%1,%2#_#%3,%4,2#_#0,0,0#_#")
                                   .arg(labelsStart)
                                   .arg(labels.size() - 2)
                                   .arg(sizeStart)
                                   .arg(size.size() - 2));
    // Only the row with labels adds an entry, not every row. The assertion also protects the call
    // of first() below, which needs a list that is not empty.
    ASSERT_EQ(info.images.size(), 1);
    EXPECT_EQ(info.images.first(), (QList<int>{0, 1}));
    EXPECT_EQ(info.senderViewTag, 3);

    // The result travels as a user-info dictionary, so each of its four values must survive the
    // way there and back.
    const PaneSummaryInfo back = PaneSummaryInfo::fromUserInfo(info.toUserInfo());
    EXPECT_EQ(back.criteriaString, info.criteriaString);
    EXPECT_EQ(back.attributes, info.attributes);
    EXPECT_EQ(back.images, info.images);
    EXPECT_EQ(back.senderViewTag, 3);
}

}  // namespace
