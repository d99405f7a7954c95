/*
 * Checks the stored dictionary of user baskets and what is derived from it. The dictionary is
 * keyed by basket name but also holds the id counter, so code walking it must skip that key, and
 * an entry's identity is its basketId, not its key. The tests go from reading entries in id order,
 * through the menus built from them and changes to the dictionary, to fitting a saved basket to
 * one window: its basket ids become that window's baskets, and its description takes that window's
 * label names.
 */
#include "baskets/QVSVBasketController.h"
#include "baskets/QVSVSavedBaskets.h"
#include "platform/strings.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace saved_baskets;

namespace {

// The tooltip and the description get different texts, "X tip" and "X described", so a test can
// tell which of the two a result came from.
QVariantMap entry(int basketId, const QString& name, bool loadAlways = false, bool isDefault = false)
{
    QVariantMap criteria{{basket_keys::basketName, name}, {basket_keys::loadAlways, loadAlways}};
    QVariantMap e{{basket_keys::basketId, basketId}, {basket_keys::criteria, criteria},
                  {basket_keys::toolTip, QString(name + QStringLiteral(" tip"))},
                  {kDescriptionDataKey, QString("<p>" + name + " <b>described</b></p>").toUtf8()}};
    // The flag is present only on default baskets; for the others the key is missing rather than
    // false.
    if (isDefault)
        e.insert(basket_keys::isDefaultBasket, true);
    return e;
}

// The preference as a user's copy has it: keyed by name, with the id counter beside the entries.
QVariantMap preference()
{
    // The ids deliberately disagree with the map's key order: QVariantMap iterates alphabetically,
    // so Alpha with id 7 comes before Mid with id 5. The counter equals the highest id in use.
    return {{"An item of each duplicate group", entry(1, "An item of each duplicate group", false, true)},
            {"All but one item of each duplicate group", entry(2, "All but one item of each duplicate group", false, true)},
            {"Zeta", entry(3, "Zeta", true)},
            {"Alpha", entry(7, "Alpha")},
            {"Mid", entry(5, "Mid")},
            {kLastBasketIdKey, 7}};
}

// Only the addresses of these objects matter, so the one overridden method does nothing.
class FakeBasket : public QVSVItemBasket {
public:
    void removeFoundItem(QVSVFoundItem&, bool) override {}
};

QStringList titles(const QList<MenuEntry>& entries)
{
    QStringList out;
    for (const MenuEntry& e : entries)
        out.append(e.title);
    return out;
}

}  // namespace

TEST(SavedBaskets, EntriesComeInBasketIdOrderAndTheCounterIsSkipped)
{
    // Walking the map directly would begin with "All but one item of each duplicate group", then
    // Alpha; sorting by id gives 1, 2, 3, 5, 7. The counter is a plain number, not an entry, and
    // must not appear.
    QStringList names;
    for (const QVariant& e : sortedByIdBasketsDictionary(preference()))
        names.append(e.toMap().value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString());
    EXPECT_EQ(names, (QStringList{"An item of each duplicate group", "All but one item of each duplicate group", "Zeta",
                                  "Mid", "Alpha"}));
    int atStart = 0;
    for (const QVariant& e : sortedByIdBasketsDictionary(preference()))
        atStart += isLoadedAtStart(e.toMap()) ? 1 : 0;
    EXPECT_EQ(atStart, 3) << "the two defaults and the one marked to load always";
}

TEST(SavedBaskets, MenusListWhatEachCommandCanTake)
{
    const QVariantMap baskets = preference();
    auto shownIds = [](std::initializer_list<int> ids) {
        // The ids are copied into a vector owned by the returned lambda, since the array behind an
        // initializer_list ends with the call expression while the predicate is used long after.
        return [set = std::vector<int>(ids)](int id) { return std::find(set.begin(), set.end(), id) != set.end(); };
    };
    const auto shown = shownIds({1, 2, 3});
    // Load offers the baskets not shown, ids 5 and 7, and Hide the shown ones. Modify and Delete
    // ignore what is shown and leave out only the defaults.
    EXPECT_EQ(titles(menuEntries(baskets, Menu::Load, shown)), (QStringList{"Mid", "Alpha"}));
    EXPECT_EQ(titles(menuEntries(baskets, Menu::Hide, shown)),
              (QStringList{"An item of each duplicate group", "All but one item of each duplicate group", "Zeta"}));
    // The default baskets are never modified or deleted.
    EXPECT_EQ(titles(menuEntries(baskets, Menu::Modify, shown)), (QStringList{"Zeta", "Mid", "Alpha"}));
    EXPECT_EQ(titles(menuEntries(baskets, Menu::Delete, shown)), (QStringList{"Zeta", "Mid", "Alpha"}));
    const QList<MenuEntry> load = menuEntries(baskets, Menu::Load, shown);
    // The tag carries the basket id, which is how a chosen menu item leads back to its entry.
    EXPECT_EQ(load[0].tag, 5);
    EXPECT_EQ(load[0].toolTip, QStringLiteral("Mid described")) << "the plain text of the description";

    // Everything shown: Load holds only the disabled placeholder.
    const QList<MenuEntry> none = menuEntries(baskets, Menu::Load, [](int) { return true; });
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].tag, kPlaceholderTag);
    EXPECT_FALSE(none[0].enabled);
    EXPECT_EQ(none[0].title, pl::localizedString(kDefaultItemTitleKey));
    // An empty dictionary also gives a menu of one item.
    EXPECT_EQ(menuEntries({}, Menu::Delete, shown).size(), 1);
}

TEST(SavedBaskets, RenameAndRemovalFindTheEntryByItsId)
{
    // One map is changed step by step through the whole test, so each check depends on the ones
    // before it.
    QVariantMap baskets = preference();
    // Renamed elsewhere: the key no longer matches the title this window shows, the id still finds it.
    EXPECT_EQ(renameEntry(baskets, 5, "Middle"), RenameResult::Renamed);
    EXPECT_FALSE(baskets.contains("Mid"));
    const QVariantMap moved = baskets.value("Middle").toMap();
    // A rename moves the entry to a new key and updates the name inside its criteria, while the id
    // stays 5; that is why the next rename by id still works.
    EXPECT_EQ(moved.value(basket_keys::basketId).toInt(), 5);
    EXPECT_EQ(moved.value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString(), "Middle");
    EXPECT_EQ(moved.value(basket_keys::toolTip).toString(), "Mid tip") << "the other keys stay";
    EXPECT_EQ(renameEntry(baskets, 5, "Middle2"), RenameResult::Renamed);

    // The rows run in order on the same map. A basket may not take the counter's key, as it would
    // overwrite the counter. Id 3 becomes "alpha" although "Alpha" exists, while id 7 asking for
    // its own name, or for an empty one, changes nothing.
    struct Case {
        int id;
        QString name;
        RenameResult expected;
    } cases[] = {
        {3, "Alpha", RenameResult::NameTaken},
        {3, kLastBasketIdKey, RenameResult::NameTaken},
        {3, "alpha", RenameResult::Renamed},  // compared case-sensitively
        {7, "Alpha", RenameResult::Unchanged},
        {7, "", RenameResult::Unchanged},
        {42, "Gone", RenameResult::Missing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renameEntry(baskets, c.id, c.name), c.expected) << c.id << " " << c.name.toStdString();

    // Id 7 is still stored under "Alpha", because both of its rename attempts above left it alone.
    // A second removal finds nothing and returns false.
    EXPECT_TRUE(removeEntryWithBasketId(baskets, 7));
    EXPECT_FALSE(baskets.contains("Alpha"));
    EXPECT_FALSE(removeEntryWithBasketId(baskets, 7));
    EXPECT_TRUE(baskets.contains(kLastBasketIdKey));
}

TEST(SavedBaskets, BasketArrayBecomesTheBasketsOfThisWindow)
{
    FakeBasket three, five;
    // Stands for a window that has only baskets 3 and 5; any other id gives null.
    auto lookup = [&](int id) -> QVSVItemBasket* { return id == 3 ? &three : id == 5 ? &five : nullptr; };
    // The word ALL is not looked up: it becomes the single number that stands for any user basket.
    const QVariantMap any = resolveBasketArray({{sbcriteria::kBasketArrayKey, QVariantList{"ALL"}}}, lookup);
    EXPECT_EQ(any.value(sbcriteria::kBasketArrayKey).toList(), (QVariantList{sbcriteria::kAnyUserBasketNumber}));

    // Of 5, 9 and 3, the 9 has no basket and drops out; the others keep their saved order, 5
    // before 3, and are stored as pointers in place of numbers.
    const QVariantList ids =
        resolveBasketArray({{sbcriteria::kBasketArrayKey, QVariantList{5, 9, 3}}}, lookup).value(sbcriteria::kBasketArrayKey).toList();
    ASSERT_EQ(ids.size(), 2) << "an id without a basket here is dropped";
    EXPECT_EQ(ids[0].value<QVSVItemBasket*>(), &five);
    EXPECT_EQ(ids[1].value<QVSVItemBasket*>(), &three);

    const QVariantMap none{{basket_keys::basketName, "x"}};
    // Criteria without a basket array come back unchanged, with no empty array added.
    EXPECT_EQ(resolveBasketArray(none, lookup), none);
}

// The editor keeps a description as rich text; an older entry may hold plain text or none.
TEST(SavedBaskets, TheDescriptionIsReadAsRichOrPlainText)
{
    struct Case {
        QByteArray stored;
        QString text;
    };
    // "a < b" holds a bracket but is no markup, so it must survive as plain text, just as the line
    // break in the second case must. An entry with nothing stored gives empty text and empty HTML.
    for (const Case& c : {Case{"<p>Keeps <i>one</i> copy</p>", "Keeps one copy"}, Case{"Two\nlines", "Two\nlines"},
                          Case{"a < b", "a < b"}, Case{{}, {}}}) {
        SCOPED_TRACE(c.stored.toStdString());
        const QVariantMap e{{kDescriptionDataKey, c.stored}};
        EXPECT_EQ(descriptionText(e), c.text);
        EXPECT_EQ(descriptionHtml(e).isEmpty(), c.stored.isEmpty());
    }
}

// Label numbers belong to one search: a saved description's label names are those of this window's
// label baskets, the label rule's first and then the duplicate-in rule's; a label without a basket here
// is marked in red superscript.
TEST(SavedBaskets, ADescriptionNamesTheLabelsOfThisWindow)
{
    // The saved names and images are those of another search; each image followed by a name and a
    // closing quote is one slot to refill.
    const QByteArray saved = "<p>Items in <img src=\"old.svg\"> Photos\" or <img src=\"old.svg\"> Music\", "
                             "found also in <img src=\"old.svg\"> Backup\".</p>";
    // The two lists join as 0, 3, 1 and fill the slots in that order: Photos becomes Pictures,
    // Music gets the missing-location text, and Backup becomes Copies.
    const QVariantMap criteria{{"isSorvaneLabel", true},
                               {"sorvaneLabelStruct", QVariantMap{{"whichItems", QVariantList{0, 3}}}},
                               {"isDuplicateIn", true},
                               {"duplicateInStruct", QVariantMap{{"whichItems", QVariantList{1}}}}};
    const QVariantMap e{{basket_keys::criteria, criteria}, {kDescriptionDataKey, saved}};
    // Label 3 has no name here but still gets an image path, so a missing label keeps its picture.
    const LabelNames names{[](int label) { return label == 0 ? QStringLiteral("Pictures") : label == 1 ? QStringLiteral("Copies") : QString(); },
                           [](int label) { return QStringLiteral(":/images/label%1.svg").arg(label); }};
    QTextDocument document;
    document.setHtml(descriptionForWindow(e, names));
    const QString text = document.toPlainText();
    // In plain text an image appears as this one placeholder character, so the expected string can
    // show where each image stands.
    const QString image(QChar::ObjectReplacementCharacter);
    // The strings table's words, never the key itself.
    const QString missing = QStringLiteral("no such location in this result");
    EXPECT_EQ(text, "Items in " + image + " Pictures\" or " + image + " " + missing + "\", found also in " + image + " Copies\".");
    QStringList images;
    // A fragment is a run of text in one character format, so the red superscript words come out
    // as a piece of their own, and images are recognised by their format rather than their text.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            if (piece.charFormat().isImageFormat())
                images.append(piece.charFormat().toImageFormat().name());
            if (piece.text() == missing) {
                EXPECT_EQ(piece.charFormat().foreground().color(), QColor(Qt::red));
                EXPECT_EQ(piece.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
            }
        }
    EXPECT_EQ(images, (QStringList{":/images/label0.svg", ":/images/label3.svg", ":/images/label1.svg"}));
    // Without label rules the description stays as saved.
    EXPECT_EQ(descriptionForWindow({{kDescriptionDataKey, QByteArray("Plain")}}, names), descriptionHtml({{kDescriptionDataKey, QByteArray("Plain")}}));
}
