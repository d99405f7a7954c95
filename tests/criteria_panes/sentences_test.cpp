/*
 * Checks the sentences that stringFromCntrlDict makes from a row's control titles, typed text and
 * phrase pieces, together with the flag that marks a sentence as invalid. The rows are built by
 * hand and the phrases are bracketed tokens, so an expected text shows which piece was picked, in
 * what order and how the pieces nest. The phrase dictionary is read at a row index, 0 in most
 * tests and 2 for the pixel size row. Bad input either gives up the whole sentence or puts a token
 * in the place of the bad part, which is why text and flag are both compared.
 */
#include "criteria_panes/RowSentences.h"
#include "test_rows.h"

#include <gtest/gtest.h>

using namespace row_keys;
using test_rows::off;
using test_rows::on;

namespace {

// Phrase pieces as tokens, so that the tests check the structure of the sentences, not their words.
PhraseDictionary tokenPhrases()
{
    PhraseDictionary phrases;
    // Where a piece has places marked "%@", they are filled from left to right. In compString the
    // differences come first and the separators second, so "0" and one space give "<comp <diff1 0>
    // | <sep1 <space>>>".
    phrases[0] = {{QStringLiteral("name"), QStringLiteral("<name>")},
                  {QStringLiteral("invalidString"), QStringLiteral("<inv>")},
                  {QStringLiteral("compString"), QStringLiteral("<comp %@ | %@>")},
                  {QStringLiteral("empty"), QStringLiteral("<empty>")},
                  {QStringLiteral("space"), QStringLiteral("<space>")},
                  {QStringLiteral("sepSingular"), QStringLiteral("<sep1 %@>")},
                  {QStringLiteral("sepPlural"), QStringLiteral("<sepN %@>")},
                  {QStringLiteral("diffSingular"), QStringLiteral("<diff1 %@>")},
                  {QStringLiteral("diffPlural"), QStringLiteral("<diffN %@>")},
                  {QStringLiteral("ExtraStr"), QStringLiteral("<list %@ of>")},
                  {QStringLiteral("sameName"), QStringLiteral("<same %@>")},
                  {QStringLiteral("uniqueName"), QStringLiteral("<unique %@>")},
                  {QStringLiteral("itemName"), QStringLiteral("<forks>")},
                  {QStringLiteral("invalidNumber"), QStringLiteral("<number>")},
                  {QStringLiteral("MustBeGreater"), QStringLiteral("<greater>")}};
    // The pixel size test asks for row index 2. It starts from the same tokens, and pixelPhrases
    // then replaces two of them there without touching index 0.
    phrases[2] = phrases[0];
    return phrases;
}

// Words a row with the tokens of index 0. The sender is the control whose title opens some rows'
// sentences; it is ticked by default, and a test passes an unticked one to stand for the triangle
// of a closed row.
RowSentence sentence(RowControlsDictionary& row, bool japanese = false, const ControlState& sender = on(QStringLiteral("Title")))
{
    return stringFromCntrlDict(row, tokenPhrases(), sender, 0, test_rows::sentenceEnvironment(japanese));
}

// The expression box and its two fields start off and empty, so a test that needs the expression
// sets them afterwards. The titles given here are the words that turn up in the expected
// sentences.
RowControlsDictionary nameRow(int mode, const QString& text)
{
    RowControlsDictionary row;
    row.controlsTag = 1;
    row.controls = {{matrix, ControlState::matrix(mode, QStringLiteral("the name"))},
                    {field(1), ControlState::field(text)},
                    {popup(1), ControlState::popup(1, QStringLiteral("contains"))},
                    {check(1), off(QStringLiteral("no extension"))},
                    {check(2), off()},
                    {field(2), ControlState::field({})},
                    {field(3), ControlState::field({})}};
    return row;
}

}  // namespace

// An empty name in mode 2 ends the sentence at once, even with the expression box on. A missing
// differences text just puts "<inv>" in its place and the rest is still worded. The singular or
// plural piece follows the number of characters: "0" gives diff1, "01" gives diffN, and "%@"
// counts as two separators. A single space is named by its own token, and no separators at all
// give "<empty>".
TEST(RowSentences, NameRow)
{
    struct Case {
        int mode;
        QString text, separators, differences;
        bool expression;
        QString expected;
        bool invalid;
    } cases[] = {
        {2, {}, {}, {}, true, QStringLiteral("<name> <inv>"), true},  // given up: nothing else is added
        {2, QStringLiteral("ab"), {}, {}, false, QStringLiteral("the name contains \"ab\""), false},
        {0, {}, QStringLiteral("-_"), {}, true, QStringLiteral("the name, <comp <inv> | <sepN -_>>"), true},
        {0, {}, QStringLiteral(" "), QStringLiteral("0"), true, QStringLiteral("the name, <comp <diff1 0> | <sep1 <space>>>"), false},
        {0, {}, {}, QStringLiteral("01"), true, QStringLiteral("the name, <comp <diffN 01> | <empty>>"), false},
        // Typed text fills places; it is never a format itself.
        {0, {}, QStringLiteral("%@"), QStringLiteral("%1%@"), true,
         QStringLiteral("the name, <comp <diffN %1%@> | <sepN %@>>"), false},
    };
    for (const Case& c : cases) {
        RowControlsDictionary row = nameRow(c.mode, c.text);
        row.controls[check(2)] = c.expression ? on() : off();
        row.controls[field(2)].text = c.separators;
        row.controls[field(3)].text = c.differences;
        const RowSentence s = sentence(row);
        EXPECT_EQ(s.text, c.expected);
        EXPECT_EQ(s.invalid, c.invalid) << c.expected.toStdString();
    }
    RowControlsDictionary japanese = nameRow(2, QStringLiteral("ab"));
    // The Japanese order puts the typed text before the operator, so the same row reads
    // differently with no change to its controls.
    EXPECT_EQ(sentence(japanese, true).text, QStringLiteral("the name \"ab\" contains"));
}

// Each row here has the popup title "between" whatever its operator, since the tag decides how
// many dates are read and the title is just shown.
TEST(RowSentences, DateRows)
{
    const auto dateRow = [](int op, const QString& first, const QString& second) {
        RowControlsDictionary row;
        row.controlsTag = 2;
        row.controls = {{matrix, ControlState::matrix(2, QStringLiteral("modified"))},
                        {field(1), ControlState::field(first)},
                        {field(2), ControlState::field(second)},
                        {popup(1), ControlState::popup(op, QStringLiteral("between"))},
                        {stringField(1), ControlState::label(QStringLiteral("and"))}};
        return row;
    };
    RowControlsDictionary range = dateRow(7, QStringLiteral("2024-01-01"), QStringLiteral("2024-02-01"));
    EXPECT_EQ(sentence(range).text, QStringLiteral("modified between \"2024-01-01\" and \"2024-02-01\""));
    // In Japanese both dates come in round brackets instead of quotes, and the operator moves to
    // the end.
    EXPECT_EQ(sentence(range, true).text, QStringLiteral("modified (2024-01-01) and (2024-02-01) between"));
    RowControlsDictionary equal = dateRow(7, QStringLiteral("2024-01-01"), QStringLiteral("2024-01-01"));
    const RowSentence s = sentence(equal);
    EXPECT_TRUE(s.invalid);
    // Equal dates are no range. The first date stays in the sentence and the second is replaced by
    // the token, so the reader sees which of the two has to change.
    EXPECT_EQ(s.text, QStringLiteral("modified between \"2024-01-01\" and <greater>"));
    RowControlsDictionary bad = dateRow(2, QStringLiteral("soon"), {});
    // A date that cannot be read gives up the sentence: the row's name piece is used and the
    // matrix title "modified" does not appear.
    EXPECT_EQ(sentence(bad).text, QStringLiteral("<name> <inv>"));
}

// One entry is worded like a plain value, with the matrix title, the operator and the list. With
// two or more, the ExtraStr piece takes over the opening: its place is filled with the operator
// title "is", and the list follows after a space.
TEST(RowSentences, TypeAndExtensionLists)
{
    const auto listRow = [](int kind, const QString& text) {
        RowControlsDictionary row;
        row.controlsTag = kind;
        row.controls = {{matrix, ControlState::matrix(2, QStringLiteral("the type"))},
                        {field(1), ControlState::field(text)},
                        {popup(1), ControlState::popup(1, QStringLiteral("is"))}};
        return row;
    };
    RowControlsDictionary one = listRow(4, QStringLiteral("'JPEG'"));
    EXPECT_EQ(sentence(one).text, QStringLiteral("the type is 'JPEG'"));
    RowControlsDictionary several = listRow(4, QStringLiteral("'JPEG','PNGf'"));
    EXPECT_EQ(sentence(several).text, QStringLiteral("<list is of> 'JPEG','PNGf'"));
    // A list that itself holds "%@" stays as typed: it only follows the filled opening.
    RowControlsDictionary typed = listRow(5, QStringLiteral("\"%@\",\"%d\""));
    const RowSentence t = sentence(typed);
    EXPECT_FALSE(t.invalid);
    EXPECT_EQ(t.text, QStringLiteral("<list is of> \"%@\",\"%d\""));
    RowControlsDictionary twoCreators = listRow(6, QStringLiteral("'ttxt','R*ch'"));
    // A two-entry list is marked invalid for kind 6, where kind 4 accepts its two entries.
    EXPECT_TRUE(sentence(twoCreators).invalid);
}

// Modes 0 and 2 word the row quite differently. Mode 0 names the forks ticked in boxes 1 and 2,
// while mode 2 words the group whose box is on, here the total group of box 3.
TEST(RowSentences, SizeRow)
{
    const auto sizeRow = [](int mode) {
        RowControlsDictionary row;
        row.controlsTag = 7;
        row.controls = {{matrix, ControlState::matrix(mode, QStringLiteral("size"))},
                        {check(1), off(QStringLiteral("data"))},
                        {check(2), off(QStringLiteral("resource"))},
                        {check(3), off()},
                        {popup(1), ControlState::popup(2, QStringLiteral("less than"))},
                        {field(1), ControlState::field({})},
                        {field(2), ControlState::field({})},
                        {popup(4), ControlState::popup(1, QStringLiteral("KB"))},
                        {stringField(1), ControlState::label(QStringLiteral("and"))},
                        {check(4), off()},
                        {check(5), off()}};
        return row;
    };
    RowControlsDictionary same = sizeRow(0);
    // No fork is ticked yet, and a comparison of nothing is invalid.
    EXPECT_TRUE(sentence(same).invalid);
    same.controls[check(1)] = on(QStringLiteral("data"));
    EXPECT_EQ(sentence(same).text, QStringLiteral("<same data>"));
    same.controls[check(2)] = on(QStringLiteral("resource"));
    // With both forks ticked their titles are dropped and the itemName piece stands for the pair.
    EXPECT_EQ(sentence(same).text, QStringLiteral("<same <forks>>"));

    struct Case {
        int op;
        QString first, second, expected;
        bool invalid;
    } cases[] = {
        {2, QStringLiteral("10"), {}, QStringLiteral("<list <forks> of> less than \"10\" KB"), false},
        {2, QStringLiteral("0"), {}, QStringLiteral("<name> <number>"), true},
        {2, QStringLiteral("-3"), {}, QStringLiteral("<name> <number>"), true},  // below 1 in red too
        {4, QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("<list <forks> of> less than \"10\" and <greater>"), true},
        {4, QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("<list <forks> of> less than \"10\" and \"12\" KB"), false},
        {4, QStringLiteral("10"), {}, QStringLiteral("<name> <inv>"), true},
    };
    // A number below 1 gives up the sentence with "<number>", and a missing second size gives it
    // up with "<inv>". A second size that is merely too small keeps the first part and ends at
    // "<greater>", so the unit "KB" is left off.
    for (const Case& c : cases) {
        RowControlsDictionary row = sizeRow(2);
        row.controls[check(3)] = on();
        // Changing the tag alone leaves the title "less than" in place, so the expected texts show
        // it even for operator 4, which reads two sizes.
        row.controls[popup(1)].tag = c.op;
        row.controls[field(1)].text = c.first;
        row.controls[field(2)].text = c.second;
        const RowSentence s = sentence(row);
        EXPECT_EQ(s.text, c.expected);
        EXPECT_EQ(s.invalid, c.invalid) << c.expected.toStdString();
    }
    RowControlsDictionary none = sizeRow(2);
    // By value with no group ticked, the row reports a number problem, not the "<inv>" of an empty
    // text.
    EXPECT_EQ(sentence(none).text, QStringLiteral("<name> <number>"));
}

TEST(RowSentences, ContentEmptyAndSpecialRows)
{
    RowControlsDictionary content;
    content.controlsTag = 8;
    content.controls = {{check(3), on(QStringLiteral("skip data"))}, {check(4), off(QStringLiteral("skip res"))}};
    // Outside same mode just the skip boxes are worded, and box 4 is off, so the sentence is the
    // title of box 3 alone.
    content.matrixIsSame = false;
    EXPECT_EQ(sentence(content).text, QStringLiteral("skip data"));
    content.controls[check(1)] = on(QStringLiteral("same data"));
    content.matrixIsSame = true;
    // The compare box is worded before the skip box, joined by a comma and a space.
    EXPECT_EQ(sentence(content).text, QStringLiteral("same data, skip data"));
    // Ticked with none of its choices: invalid in the summary; a closed row's title (its triangle the
    // sender) keeps the row's name.
    RowControlsDictionary nothing;
    nothing.controlsTag = 8;
    nothing.controls = {{check(3), off(QStringLiteral("skip data"))}, {check(4), off(QStringLiteral("skip res"))}};
    nothing.matrixIsSame = true;
    const RowSentence ticked = sentence(nothing);
    EXPECT_TRUE(ticked.invalid);
    EXPECT_EQ(ticked.text, QStringLiteral("<name> <inv>"));
    const RowSentence closedTitle = sentence(nothing, false, off());
    // The same unticked content is judged by its sender: with a ticked one it is an error, with an
    // unticked one it gives an empty text and no error.
    EXPECT_FALSE(closedTitle.invalid);
    EXPECT_TRUE(closedTitle.text.isEmpty());

    RowControlsDictionary empty;
    empty.controlsTag = 9;
    // This row has no controls of its own, so the sentence is the sender's title.
    EXPECT_EQ(sentence(empty, false, on(QStringLiteral("Empty files"))).text, QStringLiteral("Empty files"));

    RowControlsDictionary special;
    special.controlsTag = 24;
    special.controls = {{matrix, ControlState::matrix(2, QStringLiteral("orphan files"))}};
    const RowSentence s = sentence(special, false, on(QStringLiteral("Special:")));
    EXPECT_FALSE(s.invalid);  // the opening gives it up, but it is no error
    // The sender's title comes first, followed after a space by the title of the matrix cell.
    EXPECT_EQ(s.text, QStringLiteral("Special: orphan files"));
}

namespace {

// The popup title is always "op", so a change of operator shows in the sentence only through the
// rule its tag selects.
RowControlsDictionary songRow(int kind, int mode, int op, const QString& text)
{
    RowControlsDictionary row;
    row.controlsTag = kind;
    row.controls = {{matrix, ControlState::matrix(mode, QStringLiteral("the artist"))},
                    {field(1), ControlState::field(text)},
                    {popup(1), ControlState::popup(op, QStringLiteral("op"))}};
    return row;
}

// Boxes 1 and 2 choose width and height in modes 0 and 1, boxes 3 and 4 in mode 2. The pair that
// does not belong to the mode stays off, so a sentence that read the wrong pair would show. Mind
// the order of the arguments: both first values come before the operator and both second values
// after it, while the fields run width, width, height, height.
RowControlsDictionary pixelRow(int mode, bool width, bool height, const QString& w1, const QString& h1, int op = 1,
                               const QString& w2 = {}, const QString& h2 = {})
{
    RowControlsDictionary row;
    row.controlsTag = 27;
    row.controls = {{matrix, ControlState::matrix(mode, QStringLiteral("the pixel size"))},
                    {field(1), ControlState::field(w1)},
                    {field(2), ControlState::field(w2)},
                    {field(3), ControlState::field(h1)},
                    {field(4), ControlState::field(h2)},
                    {popup(1), ControlState::popup(op, QStringLiteral("op"))},
                    {stringField(1), ControlState::label(QStringLiteral("and"))},
                    {check(1), mode == 2 ? off(QStringLiteral("width")) : (width ? on : off)(QStringLiteral("width"))},
                    {check(2), mode == 2 ? off(QStringLiteral("height")) : (height ? on : off)(QStringLiteral("height"))},
                    {check(3), mode == 2 && width ? on(QStringLiteral("width")) : off(QStringLiteral("width"))},
                    {check(4), mode == 2 && height ? on(QStringLiteral("height")) : off(QStringLiteral("height"))}};
    return row;
}

// In this row itemName has a place, filled with the title of a single side or with the operator
// when both sides are given. ExtraStr is the sign between the two numbers, as in "800x600".
PhraseDictionary pixelPhrases()
{
    PhraseDictionary phrases = tokenPhrases();
    phrases[2][QStringLiteral("itemName")] = QStringLiteral("<size %@>");
    phrases[2][QStringLiteral("ExtraStr")] = QStringLiteral("x");
    return phrases;
}

}  // namespace

// An empty text is judged by the operator in the artist row: 4 turns it into "missing", while 1
// makes the row invalid. The year row accepts an empty field with operator 1 and otherwise wants
// four digits, so 99 and 19999 fail and 1999 passes. A typed "%@" stays as it is within the
// quotes.
TEST(RowSentences, SongTextAndYearRows)
{
    struct Case {
        int kind, op;
        QString text, expected;
        bool invalid;
    } cases[] = {
        {11, 4, {}, QStringLiteral("the artist op missing"), false},  // "is" nothing: songs without an artist
        {11, 1, {}, QStringLiteral("<name> <inv>"), true},
        {11, 1, QStringLiteral("%@ Band"), QStringLiteral("the artist op \"%@ Band\""), false},
        {14, 1, {}, QStringLiteral("the artist op missing"), false},
        {14, 2, QStringLiteral("99"), QStringLiteral("<name> <inv>"), true},
        {14, 2, QStringLiteral("19999"), QStringLiteral("<name> <inv>"), true},
        {14, 2, QStringLiteral("1999"), QStringLiteral("the artist op \"1999\""), false},
    };
    for (const Case& c : cases) {
        RowControlsDictionary row = songRow(c.kind, 2, c.op, c.text);
        const RowSentence s = sentence(row);
        EXPECT_EQ(s.text, c.expected) << c.text.toStdString();
        EXPECT_EQ(s.invalid, c.invalid) << c.text.toStdString();
    }
    RowControlsDictionary same = songRow(10, 0, 1, {});
    // In mode 0 the matrix title is the whole sentence; the empty field and the popup are not
    // looked at.
    EXPECT_EQ(sentence(same).text, QStringLiteral("the artist"));
}

// The tolerance is added after a dash both in mode 0 and by value, from the words of labels 2 and
// 3. The colon between minutes and seconds is a label as well.
TEST(RowSentences, DurationRow)
{
    const auto row = [](int mode, const QString& minutes, const QString& seconds) {
        RowControlsDictionary r;
        r.controlsTag = 15;
        r.controls = {{matrix, ControlState::matrix(mode, QStringLiteral("the duration"))},
                      {field(1), ControlState::field(minutes)},
                      {field(2), ControlState::field(seconds)},
                      {popup(1), ControlState::popup(1, QStringLiteral("is"))},
                      {stringField(1), ControlState::label(QStringLiteral(":"))},
                      {stringField(2), ControlState::label(QStringLiteral("tolerance"))},
                      {stringField(3), ControlState::label(QStringLiteral("2\""))}};
        return r;
    };
    RowControlsDictionary same = row(0, {}, {});
    EXPECT_EQ(sentence(same).text, QStringLiteral("the duration - tolerance 2\""));
    RowControlsDictionary valid = row(2, QStringLiteral("5"), QStringLiteral("7"));
    // Seconds are shown as typed, without a leading zero, so 7 gives "5:7" and not "5:07".
    EXPECT_EQ(sentence(valid).text, QStringLiteral("the duration is 5:7 - tolerance 2\""));
    RowControlsDictionary seconds = row(2, QStringLiteral("5"), QStringLiteral("60"));
    // Seconds have to stay below 60, since a full minute belongs in the other field. Empty
    // minutes, tested next, are not taken as zero.
    EXPECT_TRUE(sentence(seconds).invalid);
    RowControlsDictionary empty = row(2, {}, QStringLiteral("5"));
    EXPECT_TRUE(sentence(empty).invalid);
}

TEST(RowSentences, SongAndPhotoOptions)
{
    PhraseDictionary phrases = tokenPhrases();
    // These two pieces are replaced because the song row uses them in its own way: sameName has no
    // place to fill and stands for both formats, and ExtraStr takes the playlist name.
    phrases[0][QStringLiteral("sameName")] = QStringLiteral("<both>");
    phrases[0][QStringLiteral("ExtraStr")] = QStringLiteral("<playlist %@>");
    RowControlsDictionary song;
    song.controlsTag = 16;
    song.controls = {{matrix, ControlState::matrix(0, QStringLiteral("MP3 and AAC"))},
                     {field(1), ControlState::field({})},
                     {check(1), on(QStringLiteral("playlist"))},
                     {check(2), on(QStringLiteral("dead records"))}};
    const SentenceEnvironment env = test_rows::sentenceEnvironment();
    // The parts come in a fixed order, format, dead records, playlist, although the playlist box
    // has the lower number. The empty field is worded with the default name "Duplicate Songs", the
    // same one the conversion test expects in the criteria.
    EXPECT_EQ(stringFromCntrlDict(song, phrases, ControlState::label({}), 0, env).text,
              QStringLiteral("<both>, dead records, <playlist Duplicate Songs>"));
    song.controls[matrix].cellEnabled = false;  // the format cell is disabled: no format phrase
    // The name is typed with "%@" in it to check that it is put into the playlist piece without
    // being filled itself.
    song.controls[field(1)].text = QStringLiteral("Mine %@");
    EXPECT_EQ(stringFromCntrlDict(song, phrases, ControlState::label({}), 0, env).text,
              QStringLiteral("dead records, <playlist Mine %@>"));

    phrases[0][QStringLiteral("ExtraStr")] = QStringLiteral("<album %@>");
    RowControlsDictionary photo;
    photo.controlsTag = 29;
    photo.controls = {{check(1), off(QStringLiteral("dead"))}, {check(2), off(QStringLiteral("album"))},
                      {field(1), ControlState::field({})}};
    // With no box ticked the text is wholly empty; the opening words for photo options appear once
    // there is something to follow them.
    EXPECT_EQ(stringFromCntrlDict(photo, phrases, ControlState::label({}), 0, env).text, QString());
    // The ticked box does not add its own title "album". Its piece is used instead, filled with
    // the default name because the field is empty.
    photo.controls[check(2)] = on(QStringLiteral("album"));
    EXPECT_EQ(stringFromCntrlDict(photo, phrases, ControlState::label({}), 0, env).text,
              QStringLiteral("iPhoto options - <album Duplicate Images>"));
}

TEST(RowSentences, PixelSizeRow)
{
    const SentenceEnvironment env = test_rows::sentenceEnvironment();
    // Taking the row by value lets the temporaries from pixelRow be passed directly, which the
    // sentence helper, with its non-const reference, does not allow.
    const auto text = [&](RowControlsDictionary row) {
        // Index 2 selects the pieces that pixelPhrases changed; index 0 would give the plain
        // tokens.
        const RowSentence s = stringFromCntrlDict(row, pixelPhrases(), on(), 2, env);
        return std::pair{s.text, s.invalid};
    };
    // In mode 0 both sides together are worded by the matrix title, and a single side by the
    // sameName piece with that side's title. Neither side, as in the next check but one, is
    // invalid.
    EXPECT_EQ(text(pixelRow(0, true, true, {}, {})), std::pair(QStringLiteral("the pixel size"), false));
    EXPECT_EQ(text(pixelRow(0, false, true, {}, {})), std::pair(QStringLiteral("<same height>"), false));
    EXPECT_EQ(text(pixelRow(1, false, false, {}, {})).second, true);
    // When both sides are given the numbers stand in brackets, and a bad one is replaced on its
    // own: the width 0 becomes "<number>" and the height 600 is still shown.
    EXPECT_EQ(text(pixelRow(2, true, true, QStringLiteral("0"), QStringLiteral("600"))),
              std::pair(QStringLiteral("<size op> (<number>x600)"), true));
    EXPECT_EQ(text(pixelRow(2, true, false, QStringLiteral("-5"), {})),
              std::pair(QStringLiteral("<size width> op <number>"), true));
    // Operator 7 needs a second number above the first, so 600 and 600 end in "<greater>". The
    // width of 1 is not worded, because the width box is off.
    EXPECT_EQ(text(pixelRow(2, false, true, QStringLiteral("1"), QStringLiteral("600"), 7, {}, QStringLiteral("600"))),
              std::pair(QStringLiteral("<size height> op 600 and <greater>"), true));
    EXPECT_EQ(text(pixelRow(2, true, false, QStringLiteral("800"), {}, 7, QStringLiteral("1024"))),
              std::pair(QStringLiteral("<size width> op 800 and 1024"), false));
}

// Fields 1 to 3 hold the tolerance in degrees, minutes and seconds, fields 4 to 6 the first
// position and 7 to 9 the second. Labels 2 to 4 supply the signs for the three units and popup 2
// the direction after each position.
TEST(RowSentences, PlaceTakenRow)
{
    const auto row = [](int mode, const QString& tolSeconds, bool latitude, int op, const QString& first,
                        const QString& second) {
        RowControlsDictionary r;
        r.controlsTag = 26;
        r.controls = {{matrix, ControlState::matrix(mode, QStringLiteral("the place"))},
                      {field(1), ControlState::field(QStringLiteral("0"))},
                      {field(2), ControlState::field(QStringLiteral("0"))},
                      {field(3), ControlState::field(tolSeconds)},
                      {check(1), latitude ? on(QStringLiteral("latitude")) : off(QStringLiteral("latitude"))},
                      {check(2), off(QStringLiteral("longitude"))},
                      {popup(1), ControlState::popup(op, QStringLiteral("op"))},
                      {popup(2), ControlState::popup(0, QStringLiteral("N"))},
                      {stringField(1), ControlState::label(QStringLiteral("and"))},
                      {stringField(2), ControlState::label(QStringLiteral("d"))},
                      {stringField(3), ControlState::label(QStringLiteral("m"))},
                      {stringField(4), ControlState::label(QStringLiteral("s"))},
                      {stringField(7), ControlState::label(QStringLiteral("within"))}};
        // Just the degrees differ between the cases. Minutes and seconds are "0" in both
        // positions, so 45 against 44 is decided by the first part.
        for (int n : {4, 5, 6})
            r.controls[field(n)] = ControlState::field(n == 4 ? first : QStringLiteral("0"));
        for (int n : {7, 8, 9})
            r.controls[field(n)] = ControlState::field(n == 7 ? second : QStringLiteral("0"));
        return r;
    };
    RowControlsDictionary same = row(0, QStringLiteral("30"), false, 1, {}, {});
    EXPECT_EQ(sentence(same).text, QStringLiteral("the place - within 0d 0m 30s"));
    RowControlsDictionary lower = row(2, QStringLiteral("0"), true, 7, QStringLiteral("45"), QStringLiteral("44"));
    const RowSentence s = sentence(lower);
    EXPECT_TRUE(s.invalid);
    // The second position lies below the first, so the sentence breaks off with the token where
    // that position would stand. Checking the ending keeps the test to this rule.
    EXPECT_TRUE(s.text.endsWith(QStringLiteral("and <greater>"))) << s.text.toStdString();
    RowControlsDictionary equal = row(2, QStringLiteral("0"), true, 7, QStringLiteral("45"), QStringLiteral("45"));
    // Equal positions are a valid range here, unlike equal dates, sizes or pixel numbers. The two
    // spaces after "op" are part of the expected text, and the longitude box is off, so latitude
    // alone is worded.
    EXPECT_EQ(sentence(equal).text, QStringLiteral("the place latitude op  45d 0m 0s N and 45d 0m 0s N"));
    EXPECT_FALSE(sentence(equal).invalid);
}
