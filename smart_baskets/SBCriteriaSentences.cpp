/*
 * Turns the control states of a pane's rows into readable sentences and joins them into the pane's
 * summary with its style runs. updateCriteriaSummaryWithDict() hands each ticked and enabled row
 * to stringFromCntrlDict(), which runs a Builder over it: opening() first, then step(), which
 * picks the method for the row's kind. Both work on the same text s; some steps append to what
 * opening() wrote and others replace it, so the order matters. An invalid value does not stop the
 * summary: the row is marked and gets its own style run.
 */
#include "smart_baskets/SBCriteriaSentences.h"

#include "core/files/ApplicationsByCreator.h"
#include "core/files/QVFileKinds.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/FillPlaceholders.h"

namespace sbpane {

using namespace keys;
using namespace phrase_keys;

namespace {

template <class... Kinds>
bool kindIn(int kind, Kinds... kinds)
{
    return ((kind == kinds) || ...);
}

bool isBetweenTag(int tag) { return tag == 7 || tag == 8; }

QString fill(const QString& format, const QStringList& values) { return FillPlaceholders(format, values); }

// Works on a single row and holds its inputs by reference, so it must not outlive the arguments of
// stringFromCntrlDict(). row is not const because codes() writes the accepted list back into it.
struct Builder {
    RowControlsDictionary& row;
    const PhraseDictionaries& names;
    const ControlState& sender;
    const SentenceEnvironment& env;
    QString s;
    bool invalid = false;
    int kind = 0;
    int op = 0;
    // Set by opening(). Steps that append to its text return early when it is false, as the
    // invalid phrase is already there. It stays true for a row without field1.
    bool openingValid = true;

    // Looks under the check box's own tag. An unknown tag or key gives an empty string, so a
    // missing phrase leaves a gap in the sentence, not an error.
    QString ph(const QString& key) const { return names.value(sender.tag).value(key); }
    QString phN(int n, const QString& key) const { return names.value(n).value(key); }
    QString T() const { return sender.title; }
    QString OP() const { return row[popup(1)].title; }
    QString P2() const { return row[popup(2)].title; }
    QString X() const { return row[field(1)].text; }
    QString F(const QString& key) const { return row[key].text; }
    QString INV() const { return ph(invalidString); }
    void mark() { invalid = true; }
    bool ja() const { return env.japanese; }

    // Starts with the check box's title and, for kinds whose value is shown as typed, adds
    // operator and value: title Name, operator contains and text abc give Name contains "abc", or
    // in Japanese Name "abc" contains. A row without field1 leaves s empty, so its step must write
    // the title itself.
    void opening()
    {
        if (!row.has(field(1)))
            return;
        s = T();
        // Kinds 3 to 6 and 12 may have an empty field1 here: codes(), size() and location() make
        // their own tests.
        openingValid = kind == 0 ? (isBetweenTag(op) || !X().isEmpty())
                                 : (!X().isEmpty() || kindIn(kind, 3, 4, 5, 6, 12));
        if (openingValid) {
            // These kinds get only the title now, because their step adds operator and value after
            // checking them.
            if (!kindIn(kind, 1, 2, 3, 4, 5, 34, 35, 36, 37, 38, 39) && !(kind == 0 && isBetweenTag(op)))
                s += ja() ? fill(QStringLiteral(" \"%@\" %@"), {X(), OP()})
                          : fill(QStringLiteral(" %@ \"%@\""), {OP(), X()});
        } else {
            s += u' ' + INV();
            mark();
        }
    }

    void invalidEnd()
    {
        s += u' ' + INV();
        mark();
    }

    // The validator takes the text by reference and may rewrite it, so it works on a copy: the
    // row's field stays as typed and *out gets the checked form. On failure *out is left alone;
    // without a validator every date is invalid.
    bool checkedDate(const QString& key, int type, QString* out) const
    {
        QString t = row[key].text;
        if (!env.row.isValidStringDate || !env.row.isValidStringDate(t, type))
            return false;
        *out = t;
        return true;
    }

    // In English the operator and first date are written before the second date is tested, so they
    // stay in the sentence when the second is bad. Japanese puts the operator last, so for tags 7
    // and 8 neither date is added until both have passed.
    void dates()
    {
        if (!openingValid)
            return;
        const bool between = isBetweenTag(op);
        QString d1;
        if (!checkedDate(field(1), between ? 1 : 3, &d1))
            return invalidEnd();
        if (!ja())
            s += fill(QStringLiteral(" %@ \"%@\""), {OP(), d1});
        else if (!between)
            s += fill(QStringLiteral(" (%@) %@"), {d1, OP()});
        if (!between)
            return;
        QString d2;
        if (!checkedDate(field(2), 1, &d2))
            return invalidEnd();
        if (!env.row.dateStringIsSmaller || !env.row.dateStringIsSmaller(d1, d2)) {
            s += fill(QStringLiteral(" %@ %@"), {F(stringField(1)), phN(1, MustBeGreater)});
            mark();
            return;
        }
        s += ja() ? fill(QStringLiteral(" (%@) %@ (%@) %@"), {d1, F(stringField(1)), d2, OP()})
                  : fill(QStringLiteral(" %@ \"%@\""), {F(stringField(1)), d2});
    }

    void codes()
    {
        QString list = X();
        list.remove(QStringLiteral(" \n"));
        qint32 count = 0;
        // The validator may rewrite list and reports the number of entries in count. Its second
        // argument is false only for kind 4, and kind 5 takes at most one code.
        if (!env.row.typesInStringAreRigth || !env.row.typesInStringAreRigth(list, kind != 4, &count) ||
            (kind == 5 && count > 1))
            return invalidEnd();
        if (ControlState* f = row.control(field(1)))
            f->text = list;
        QString w = kind == 5 && env.applicationNameWithCreator ? env.applicationNameWithCreator(list) : QString();
        if (w.isEmpty())
            w = list;
        // A single entry follows the title from opening(). For more, the ExtraStr phrase, filled
        // with the operator, replaces the whole text.
        if (count <= 1) {
            s += ja() ? fill(QStringLiteral(" %@ %@"), {w, OP()}) : fill(QStringLiteral(" %@ %@"), {OP(), w});
            return;
        }
        // The typed list follows the filled phrase instead of becoming part of a format.
        s = fill(ph(ExtraStr), {OP()}) + u' ' + w;
    }

    // Adds the second size for operators 4 and 5; n is the first. s must already hold the start of
    // the sentence, in English with the operator and nt, while the Japanese form places nt here.
    // With n 5, a second value of 5 gives the MustBeGreater phrase and 6 is accepted; an empty or
    // non-positive one replaces the whole sentence.
    void secondSize(int n, const QString& nt)
    {
        const QString second = F(field(2));
        const int m = intValueOfText(second);
        if (second.isEmpty() || m <= 0) {
            s = fill(QStringLiteral("%@ %@"), {T(), phN(6, invalidString)});
            mark();
            return;
        }
        if (m <= n) {
            s = ja() ? fill(QStringLiteral("%@ \"%@\" %@ \"%@\" %@"),
                            {s, nt, F(stringField(1)), phN(6, MustBeGreater), P2()})
                     : fill(QStringLiteral("%@ %@ %@"), {s, F(stringField(1)), phN(6, MustBeGreater)});
            mark();
            return;
        }
        const QString mt = QString::number(m);
        s = ja() ? fill(QStringLiteral("%@ \"%@\" %@ \"%@\" %@"), {s, nt, F(stringField(1)), mt, P2()})
                 : fill(QStringLiteral("%@ %@ \"%@\" %@"), {s, F(stringField(1)), mt, P2()});
    }

    void size()
    {
        if (!sender.isOn())
            return;
        s = fill(phN(6, ExtraStr), {T()});
        int n = intValueOfText(X());
        if (X().isEmpty() || n < 1) {
            s = fill(QStringLiteral("%@ %@"), {T(), phN(6, invalidNumber)});
            mark();
        }
        const QString nt = QString::number(n);
        if (op != 4 && op != 5) {
            s += ja() ? fill(QStringLiteral(" \"%@\" %@ %@"), {nt, P2(), OP()})
                      : fill(QStringLiteral(" %@ \"%@\" %@"), {OP(), nt, P2()});
            return;
        }
        // The order differs because secondSize() extends or replaces s: the Japanese operator
        // closes the sentence and must come after it, the English one comes before.
        if (ja()) {
            secondSize(n, nt);
            s += u' ' + OP();
        } else {
            s += fill(QStringLiteral(" %@ \"%@\""), {OP(), nt});
            secondSize(n, nt);
        }
    }

    // With fewer than two labels the sentence is title, operator and labels; from two on, the
    // ExtraStr phrase of tag 0 joins in. The words of each item begin with a space, so l is
    // appended without one.
    void labels()
    {
        int n = 0;
        const QString l = multiplePopupSelectionString(row[popup(2)], QString(), &n);
        const QString lOrInv = l.isEmpty() ? INV() : l;
        if (n < 2)
            s = ja() ? fill(QStringLiteral("%@ %@ %@"), {T(), lOrInv, OP()}) : fill(QStringLiteral("%@ %@"), {T(), OP()}) + l;
        else
            s = ja() ? fill(QStringLiteral("%@ %@ %@ %@"), {T(), phN(0, ExtraStr), lOrInv, OP()})
                     : fill(QStringLiteral("%@ %@ %@"), {T(), OP(), phN(0, ExtraStr)}) + l;
        emptyList(l);
    }

    void duplicateIn()
    {
        int n = 0;
        const QString l = multiplePopupSelectionString(row[popup(2)], phN(1, ExtraStr), &n);
        s = ja() ? fill(QStringLiteral("%@ %@ %@ %@"), {T(), l.isEmpty() ? INV() : l, phN(1, MustBeGreater), OP()})
                 : fill(QStringLiteral("%@ %@ %@"), {T(), OP(), phN(1, MustBeGreater)}) + l;
        emptyList(l);
    }

    // The Japanese sentence already has the invalid phrase in the place of the list, so there only
    // the mark is added.
    void emptyList(const QString& l)
    {
        if (!l.isEmpty())
            return;
        if (!ja())
            s += INV();
        mark();
    }

    // An absent list counts as an empty one. With several locations the operator is wrapped in the
    // row's ExtraStr phrase. criteriaWithDict() takes its path from stringField1 and tests that it
    // exists, which is not done here, so a valid sentence alone does not mean that the row
    // converts.
    void location()
    {
        const QStringList locations = row.locationsArray.value_or(QStringList());
        if (locations.isEmpty()) {
            s = fill(QStringLiteral("%@ %@"), {T(), INV()});
            mark();
            return;
        }
        const QString w = locations.size() == 1 ? locations.first() : locations.join(QStringLiteral(", "));
        const QString o = locations.size() == 1 ? OP() : fill(ph(ExtraStr), {OP()});
        const bool sub = row[check(2)].isOn();
        if (!sub)
            s = ja() ? fill(QStringLiteral("%@ %@ %@"), {T(), w, o}) : fill(QStringLiteral("%@ %@ %@"), {T(), o, w});
        else
            s = ja() ? fill(QStringLiteral("%@ %@ %@ - %@"), {T(), w, o, row[check(2)].title})
                     : fill(QStringLiteral("%@ %@ %@ - %@"), {T(), o, w, row[check(2)].title});
    }

    void groupByValue()
    {
        const QString p1 = OP(), p2 = P2();
        s = ja() ? fill(QStringLiteral("%@ %@ %@"), {T(), p2, p1}) : fill(QStringLiteral("%@ %@ %@"), {T(), p1, p2});
        if (row[check(2)].isOn())
            s += QStringLiteral(" - ") + row[check(2)].title;
    }

    void libraryItems()
    {
        const QStringList items = row.locationsArray.value_or(QStringList());
        if (items.isEmpty()) {
            s = fill(QStringLiteral("%@ %@"), {ph(ExtraStr2), INV()});
            mark();
            return;
        }
        const QString opening = fill(QStringLiteral("%@ %@ %@"), {ph(ExtraStr2), OP(), ph(name)});
        s = items.size() == 1 ? opening + u' ' : fill(ph(ExtraStr), {opening}) + u' ';
        // The first three characters of an item are not shown: abcRock appears as "Rock".
        for (const QString& item : items)
            s += fill(QStringLiteral("\"%@\", "), {item.mid(3)});
        // Cuts the comma and space after the last item. Those between items become line breaks in
        // updateCriteriaSummaryWithDict().
        s.chop(2);
    }

    // opening() has already written the year, so only a failure adds words. The text must have
    // four characters and a value of at least 1: 1999 passes, 99 and 0000 do not.
    void year()
    {
        if (!openingValid)
            return;
        if (X().isEmpty() || intValueOfText(X()) < 1 || X().size() != 4)
            invalidEnd();
    }

    // Accepts up to three characters with a value above 2, so 3 to 999 in plain digits.
    void bitRate()
    {
        if (!openingValid)
            return;
        if (!X().isEmpty() && intValueOfText(X()) > 2 && X().size() < 4)
            s += u' ' + F(stringField(1));
        else
            invalidEnd();
    }

    void duration()
    {
        if (!openingValid) {
            s += fill(QStringLiteral(" - %@ %@"), {F(stringField(2)), F(stringField(3))});
            return;
        }
        QString minutes = X();
        const QString seconds = F(field(2));
        if (intValueOfText(minutes) >= 0 && intValueOfText(seconds) >= 0 && env.row.isValidStringWithMinutes &&
            env.row.isValidStringWithMinutes(minutes, seconds, F(stringField(1)))) {
            s += fill(QStringLiteral(" %@ %@ - %@ %@"), {OP(), minutes, F(stringField(2)), F(stringField(3))});
        } else {
            s = fill(QStringLiteral("%@ %@"), {ph(name), INV()});
            mark();
        }
    }

    // Builds the tolerance from the controls shared with the sibling row and leaves it out when
    // all three values are 0. For tags 7 and 8 a second coordinate follows from fields 4 to 6,
    // with the same fixed texts between its numbers as the first.
    void coordinate()
    {
        if (!openingValid)
            return;
        const auto shared = [this](const QString& key) { return row.common(key).text; };
        QString tolerance;
        if (intValueOfText(shared(field(1))) != 0 || intValueOfText(shared(field(2))) != 0 ||
            floatValueOfText(shared(field(3))) != 0.0)
            tolerance = fill(QStringLiteral(" - %@ %@%@ %@%@ %@%@"),
                             {shared(stringField(1)), shared(field(1)), F(stringField(1)), shared(field(2)),
                              F(stringField(2)), shared(field(3)), F(stringField(3))});
        const QString format = QStringLiteral("%@%@ %@%@ %@%@ %@");
        QString p = fill(format, {F(field(1)), F(stringField(1)), F(field(2)), F(stringField(2)), F(field(3)),
                                  F(stringField(3)), P2()});
        if (isBetweenTag(op)) {
            QString q;
            // Only field4 and field1 are compared, as whole numbers, and equal ones pass.
            // criteriaWithDict() applies the same test, so the two must change together.
            if (intValueOfText(F(field(4))) < intValueOfText(F(field(1)))) {
                q = ph(MustBeGreater);
                mark();
            } else {
                q = fill(format, {F(field(4)), F(stringField(1)), F(field(5)), F(stringField(2)), F(field(6)),
                                  F(stringField(3)), P2()});
            }
            p = fill(QStringLiteral(" %@ %@ %@"), {p, F(stringField(4)), q});
        }
        s += fill(QStringLiteral(" %@ %@"), {OP(), p}) + tolerance;
    }

    // The operator is the shared popup1, read with common(); op is not used here. For tags 7 and 8
    // the second width must exceed the first: with 800 in field1, 1024 is shown, while 600 gives
    // the MustBeGreater phrase and marks the row.
    void pixels()
    {
        if (!openingValid)
            return;
        const int v = intValueOfText(X());
        const ControlState& shared = row.common(popup(1));
        // A width below 1 is no width: shown and kept as invalid.
        s = fill(QStringLiteral("%@%@ %@ %@"), {ph(ExtraStr), T(), shared.title, v > 0 ? X() : ph(invalidNumber)});
        if (v <= 0) {
            mark();
            return;
        }
        if (!isBetweenTag(shared.tag))
            return;
        const int w = intValueOfText(F(field(2)));
        s = fill(QStringLiteral("%@ %@"), {s, F(stringField(1))});
        s = fill(QStringLiteral("%@ %@"), {s, w > 0 && w > v ? F(field(2)) : ph(MustBeGreater)});
        if (w <= 0 || w <= v)
            mark();
    }

    // Must run after opening(). Cases that assign to s throw the opening away and bring the title
    // or another phrase themselves; those that append rely on it.
    void step()
    {
        switch (kind) {
        case 0:
            if (openingValid && isBetweenTag(op))
                s += ja() ? fill(QStringLiteral(" %@ - %@ - %@ %@"), {P2(), OP(), F(stringField(1)), F(stringField(2))})
                          : fill(QStringLiteral(" %@ - %@ - %@ %@"), {OP(), P2(), F(stringField(1)), F(stringField(2))});
            break;
        case 1:
        case 2:
        case 35:
            dates();
            break;
        case 3:
        case 4:
        case 5:
            codes();
            break;
        case 6:
            size();
            break;
        case 7:
        case 8:
        case 40:
            s = ja() ? fill(QStringLiteral("%@ %@ %@"), {T(), P2(), OP()}) : fill(QStringLiteral("%@ %@ %@"), {T(), OP(), P2()});
            break;
        case 9:
            s = fill(QStringLiteral("%@ %@ %@"), {T(), F(stringField(1)), OP()});
            break;
        case 10:
            labels();
            break;
        case 11:
            duplicateIn();
            break;
        case 12:
            location();
            break;
        case 13:
            s = fill(QStringLiteral("%@ %@ %@"), {phN(3, ExtraStr), T(), row[matrix].title});
            break;
        case 14:
        case 15:
        case 16:
        case 17:
            groupByValue();
            break;
        case 18:
        case 20:
        case 22:
        case 24:
        case 26:
            s = fill(QStringLiteral("%@ %@ %@"), {T(), OP(), ph(name)});
            break;
        case 19:
        case 21:
        case 23:
        case 25:
        case 27:
            libraryItems();
            break;
        case 32:
            year();
            break;
        case 33:
            bitRate();
            break;
        case 34:
            duration();
            break;
        case 36:
        case 37:
            coordinate();
            break;
        case 38:
        case 39:
            pixels();
            break;
        default:
            break;  // kinds 28 to 31, 41, 42 and above keep their opening
        }
    }
};

}  // namespace

RowSentence stringFromCntrlDict(RowControlsDictionary& row, const PhraseDictionaries& names, const ControlState& sender,
                                const SentenceEnvironment& environment)
{
    Builder b{row, names, sender, environment, {}};
    b.kind = row.controlsTag;
    b.op = row[popup(1)].tag;
    b.opening();
    b.step();
    return {b.s, b.invalid};
}

// Later items get a comma and the conjunction before them. Red (tag 2) and None (tag 12) with the
// conjunction " or" give "[image] Red", or None, after a leading space. The caller must start
// *itemsCount at 0, as it is never reset here; a null pointer is allowed.
QString multiplePopupSelectionString(const ControlState& popup, const QString& conjunction, int* itemsCount)
{
    QString words;
    bool first = true;
    for (const MenuItemState& item : popup.items) {
        if (!item.on || !item.enabled)
            continue;
        if (!first)
            words += fill(QStringLiteral(",%@"), {conjunction});
        first = false;
        words += item.tag <= 9 ? fill(QStringLiteral(" \"") + kImagePlaceholder + QStringLiteral(" %@\""), {item.title})
                               : fill(QStringLiteral(" %@"), {item.title});
        if (itemsCount)
            ++*itemsCount;
    }
    return words;
}

// Gives the images for the placeholders of multiplePopupSelectionString(), in the same order. The
// two agree in number only while the items tagged up to 9 come before the others in the menu,
// because the loop ends at the first ticked one above 9.
QList<int> multiplePopupSelectionImages(const ControlState& popup)
{
    QList<int> numbers;
    for (const MenuItemState& item : popup.items) {
        if (!item.on || !item.enabled)
            continue;
        if (item.tag > 9)
            break;
        // An item that stands for a label basket shows that basket's label, not its place in the menu.
        numbers.append(item.labelNumber >= 0 ? item.labelNumber : item.tag);
    }
    return numbers;
}

namespace {
const QString kCriteriaStringKey = QStringLiteral("criteriaString");
const QString kAttributesKey = QStringLiteral("attributes");
const QString kImagesKey = QStringLiteral("images");
const QString kSenderViewTagKey = QStringLiteral("senderViewTag");
}  // namespace

QVariantMap PaneSummaryInfo::toUserInfo() const
{
    QVariantList imageLists;
    for (const QList<int>& list : images) {
        QVariantList numbers;
        for (int n : list)
            numbers.append(n);
        // Wrapped in a QVariant so that the list is added as one element; a bare QVariantList
        // would be joined on and the division into rows lost.
        imageLists.append(QVariant(numbers));
    }
    return {{kCriteriaStringKey, criteriaString},
            {kAttributesKey, attributes},
            {kImagesKey, imageLists},
            {kSenderViewTagKey, senderViewTag}};
}

PaneSummaryInfo PaneSummaryInfo::fromUserInfo(const QVariantMap& userInfo)
{
    PaneSummaryInfo info;
    info.criteriaString = userInfo.value(kCriteriaStringKey).toString();
    info.attributes = userInfo.value(kAttributesKey).toString();
    info.senderViewTag = userInfo.value(kSenderViewTagKey).toInt();
    for (const QVariant& list : userInfo.value(kImagesKey).toList()) {
        QList<int> numbers;
        for (const QVariant& n : list.toList())
            numbers.append(n.toInt());
        info.images.append(numbers);
    }
    return info;
}

// Offsets are taken from criteriaString before a row's text is appended, so a row's attributes
// must be written first. With the pane name Photos the title run is "0,6,1#_#" and the first row
// starts at 7, after the line break. pane is not const because a list of codes may be rewritten in
// its rows.
PaneSummaryInfo updateCriteriaSummaryWithDict(PaneDictionaries& pane, const SentenceEnvironment& environment)
{
    PaneSummaryInfo info;
    info.senderViewTag = pane.senderViewTag;
    const QString runFormat = QStringLiteral("%1,%2,%3#_#");
    for (RowControlsDictionary& row : pane.allControlsDicts) {
        const auto checkIt = row.controls.find(check(1));
        if (checkIt == row.controls.end() || !checkIt->second.isOnAndEnabled())
            continue;
        const ControlState sender = checkIt->second;
        const int kind = row.controlsTag;
        const RowSentence sentence = stringFromCntrlDict(row, pane.allNamesDicts, sender, environment);
        QString text = sentence.text;
        if (!text.isEmpty() && info.criteriaString.isEmpty()) {
            info.attributes += runFormat.arg(0).arg(pane.name.size()).arg(1);
            info.criteriaString = pane.name + u'\n';
        }
        const QList<int> labelNumbers =
            kindIn(kind, 10, 11) ? multiplePopupSelectionImages(row[popup(2)]) : QList<int>();
        if (sentence.invalid && !text.isEmpty()) {
            info.attributes += runFormat.arg(info.criteriaString.size()).arg(text.size()).arg(2);
        } else if (!labelNumbers.isEmpty()) {
            info.images.append(labelNumbers);
            // The first number is the index of the list just appended, hence size() - 1: the first
            // image row of a pane refers to list 0.
            info.attributes += QStringLiteral("%1,0,3,%2,%3#_#")
                                   .arg(info.images.size() - 1)
                                   .arg(info.criteriaString.size())
                                   .arg(text.size());
        } else {
            info.attributes += QStringLiteral("0,0,0#_#");
        }
        // Puts list items on lines of their own, except in dates and label lists. Both strings
        // have two characters, so the offsets and lengths already recorded stay right; a
        // replacement of another length would shift the runs.
        if (!kindIn(kind, 1, 2, 10, 11, 35))
            text.replace(QStringLiteral(", "), QStringLiteral(",\n"));
        if (!text.isEmpty())
            info.criteriaString += text + QStringLiteral(",\n");
    }
    return info;
}

// The language is read once here, so an environment kept across a language change goes on with the
// old word order.
SentenceEnvironment SentenceEnvironment::standard()
{
    SentenceEnvironment environment;
    environment.row = RowEnvironment::standard();
    environment.japanese = CurrAppLanguage() == QStringLiteral("ja");
    // Sentences are made on the window's thread: the application comes from the last look's record.
    environment.applicationNameWithCreator = [](const QString& creator) {
        return applications_by_creator::applicationName(creator);
    };
    return environment;
}

}  // namespace sbpane
