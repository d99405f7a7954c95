// The saved form of the editor's summary: the manual baskets chosen in the leave-out pop-up go with
// their icons, and the leave-out phrase goes once no saved basket is left, so that the saved text reads
// as if the manual baskets had never been chosen.
#include "smart_baskets/SBSavedDescription.h"
#include "smart_baskets/SBSummaryAssembly.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <gtest/gtest.h>

using namespace sbpane;

namespace {

// This text goes into the options as the leave-out phrase and is also what the tests ask
// removeString to take out, so both sides must share one constant.
const QString kPhrase = QStringLiteral("do not report items of other baskets");
// The quoted word photos stands here on purpose: a manual basket of the same name must be removed
// from the basket list while this text stays as it is.
const QString kCriteria = QStringLiteral("Attributes\nname contains \"photos\",\n");

// One basket ticked in the pop-up. The manual flag decides whether the basket is expected to leave
// the saved text.
struct Chosen {
    QString title;
    bool manual = false;
};

// Builds the options for one choice of baskets. With withManual false the manual baskets stay in
// the list but are not ticked, which gives the summary as it would read had they never been
// chosen.
SummaryOptions optionsFor(const QList<Chosen>& chosen, bool japanese, bool loadAlways, bool withManual)
{
    SummaryOptions options;
    options.excludeCheckName = kPhrase;
    options.japanese = japanese;
    options.loadAlways = loadAlways;
    options.loadAlwaysTitle = QStringLiteral("Show in every window");
    for (int i = 0; i < chosen.size(); ++i) {
        const bool on = withManual || !chosen[i].manual;
        options.basketItems.append({i, chosen[i].title, on, true, -1});
        // The phrase is asked for as soon as one basket is ticked. Only manual baskets and
        // withManual false leave it off, so the expected text then has neither list nor phrase.
        options.doNotReportOtherBasket = options.doNotReportOtherBasket || on;
    }
    return options;
}

AssembledSummary summaryOf(const SummaryOptions& options)
{
    // The criteria are the first of four parts and the rest are empty. The run 0,10,1 marks the
    // ten characters of "Attributes" as the title.
    return assembleSummary({{kCriteria, "0,10,1#_#0,0,0#_#", {}, 0}, {}, {}, {}}, options);
}

// The summary as the sheet's view holds it: a basket's image is a marked image character.
void fill(QTextDocument& document, const AssembledSummary& summary)
{
    QTextCursor cursor(&document);
    // Characters go in one at a time and an image takes one position like any other character, so
    // places in the document match places in summary.text.
    for (const QChar c : summary.text) {
        if (c != kSummaryImageCharacter) {
            cursor.insertText(QString(c));
            continue;
        }
        QTextImageFormat image;
        image.setName(QStringLiteral(":/images/Smart_Basket.svg"));
        // The mark belongs to the format, so it has to be set before insertImage puts that format
        // into the document.
        sb_description::markAsBasketIcon(image);
        cursor.insertImage(image);
    }
}

int basketIcons(const QTextDocument& document)
{
    int count = 0;
    // characterCount includes the closing paragraph separator, so even an empty document has one
    // position to look at.
    for (int p = 0; p < document.characterCount(); ++p)
        count += sb_description::isBasketIconAt(document, p) ? 1 : 0;
    return count;
}

TEST(SavedDescription, ManualBasketsLeaveWithTheirIconsAndThePhraseWhenNoSavedBasketIsLeft)
{
    struct Case {
        const char* what;
        QList<Chosen> chosen;
        bool japanese = false;
        bool loadAlways = false;
    };
    // No two of these titles are alike, so a name taken from the wrong place shows up in the text
    // comparison.
    const Chosen manual{"By hand", true}, manual2{"Mine", true}, smart{"Kept", false}, smart2{"Later", false};
    const QList<Case> cases = {
        {"only a manual basket", {manual}},
        {"only manual baskets, then the load-always option", {manual, manual2}, false, true},
        {"the first of the list", {manual, smart}},
        {"the last of the list", {smart, manual}},
        {"between two smart baskets", {smart, manual, smart2}},
        {"two before a smart basket", {manual, manual2, smart}},
        {"words after the list", {manual}, true},
        {"words after the list, first", {manual, smart}, true},
        {"words after the list, last", {smart, manual}, true, true},
        // The manual basket's name is also a word of the criteria, and begins a smart basket's name.
        {"a name used elsewhere", {{"Photos Old", false}, {"photos", true}}},
        {"a name within a longer one", {{"Kept here", false}, {"kept", true}}},
    };
    // Each case fills a document with all its baskets, removes the manual ones by name, and
    // compares the result with a summary assembled without them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument document;
        fill(document, summaryOf(optionsFor(c.chosen, c.japanese, c.loadAlways, true)));
        bool anySmart = false;
        for (const Chosen& chosen : c.chosen) {
            if (chosen.manual)
                EXPECT_TRUE(sb_description::removeManualBasketName(document, chosen.title));
            anySmart = anySmart || !chosen.manual;
        }
        // The phrase goes after the names, and just in the cases without a smart basket. With
        // {manual, smart} it must stay, because the smart basket is still listed under it.
        if (!anySmart)
            EXPECT_TRUE(sb_description::removeString(document, kPhrase));

        const AssembledSummary expected = summaryOf(optionsFor(c.chosen, c.japanese, c.loadAlways, false));
        // toPlainText gives an image as a placeholder character, so this also compares the places
        // of the icons. The count below then checks that those left still carry the basket mark.
        EXPECT_EQ(document.toPlainText(), expected.text);
        EXPECT_EQ(basketIcons(document), int(expected.images.size()));
    }
}

// A name counts as a listed basket only when it is the whole name behind a basket icon. Each
// refused removal must return false and leave the text untouched.
TEST(SavedDescription, ANameThatIsNotAListedBasketIsLeftAlone)
{
    QTextDocument document;
    fill(document, summaryOf(optionsFor({{"Kept", false}}, false, false, true)));
    const QString before = document.toPlainText();
    EXPECT_FALSE(sb_description::removeManualBasketName(document, "photos")) << "a word of the criteria";
    EXPECT_FALSE(sb_description::removeManualBasketName(document, "Kep")) << "part of a listed name";
    EXPECT_FALSE(sb_description::removeManualBasketName(document, ""));
    EXPECT_FALSE(sb_description::removeString(document, "nowhere"));
    EXPECT_EQ(document.toPlainText(), before);

    // An image that is not a basket's icon (a location label's) does not make a name a listed basket.
    QTextDocument labelled;
    // This builds the same characters as a listed basket, a quote, an image, a space and the name,
    // but leaves the image unmarked. The mark alone makes the difference.
    QTextCursor cursor(&labelled);
    cursor.insertText(" \"");
    QTextImageFormat label;
    label.setName(":/images/Red_O_Label.svg");
    cursor.insertImage(label);
    cursor.insertText(" Mine\"");
    EXPECT_FALSE(sb_description::removeManualBasketName(labelled, "Mine"));
}

}  // namespace

namespace {

// Text where '#' stands for a label image and '@' for a basket icon.
void fillWithImages(QTextDocument& document, const QString& text)
{
    // Builds the document from a short pattern, so that a case can be written as one string. Both
    // kinds of image get the same name, and the basket mark is what tells them apart.
    QTextCursor cursor(&document);
    for (const QChar c : text) {
        if (c != u'#' && c != u'@') {
            cursor.insertText(QString(c));
            continue;
        }
        QTextImageFormat image;
        image.setName(QStringLiteral("label"));
        if (c == u'@')
            sb_description::markAsBasketIcon(image);
        cursor.insertImage(image);
    }
}

// The reverse of fillWithImages: an index in the plain text serves as a document position, which
// works because each character, line break and image here takes one position.
QString withMarks(const QTextDocument& document)
{
    QString text = document.toPlainText();
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QChar::ObjectReplacementCharacter)
            text[i] = sb_description::isBasketIconAt(document, i) ? u'@' : u'#';
    return text;
}

}  // namespace

// Each list of numbers is used up image by image, and the whole name up to the closing quote is
// replaced. For {2, 1}, "# Scans" becomes "# yellow" and "# Backup" becomes "# red".
TEST(SavedDescription, LabelNamesAfterLabelImagesBecomeTheirColoursRuleAfterRule)
{
    const QString labelRule = QStringLiteral("Found in one of \"# Scans\", \"# Backup\",\n");
    const QString dupeRule = QStringLiteral("Duplicates are \"# Music - 1\",\n");
    struct Case {
        const char* what;
        QString text;
        // The label numbers of the first and the second rule, in the order of their images. A
        // number with no colour, such as 9, still uses up its image, so the 4 after it reaches the
        // second name.
        QList<int> first, second;
        QString expected;
    } cases[] = {
        {"both rules, in turn", labelRule + dupeRule, {2, 1}, {0},
         QStringLiteral("Found in one of \"# yellow\", \"# red\",\nDuplicates are \"# orange\",\n")},
        {"a number without a colour keeps its name", labelRule, {9, 4}, {},
         QStringLiteral("Found in one of \"# Scans\", \"# blue\",\n")},
        {"basket icons are passed over", QStringLiteral("not in \"@ Kept\",\n") + dupeRule, {}, {7},
         QStringLiteral("not in \"@ Kept\",\nDuplicates are \"# black\",\n")},
        {"more numbers than images", dupeRule, {3, 5}, {}, QStringLiteral("Duplicates are \"# green\",\n")},
        {"no image: unchanged", QStringLiteral("Found in one of Scans,\n"), {1}, {}, QStringLiteral("Found in one of Scans,\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument document;
        fillWithImages(document, c.text);
        // Both calls share this position, so the second goes on behind the labels the first has
        // handled. In the first case the 0 therefore colours Music and not Scans again.
        int position = 0;
        sb_description::changeLabelNamesWithColorNames(document, c.first, &position);
        sb_description::changeLabelNamesWithColorNames(document, c.second, &position);
        EXPECT_EQ(withMarks(document), c.expected);
    }
}
