/*
 * Builds the one-line summary of a criterion row in the user's language and says whether the row
 * could be searched with. stringFromCntrlDict creates a short-lived Builder, lets opening() write
 * the common start of the sentence, then switches on the row's kind to the rule that extends,
 * rewrites or replaces it. The rules share the sentence S, the invalid flag and the row's mode, so
 * opening() has to run before any of them. A failing value usually turns S into an error phrase,
 * though some rules keep the sentence and put the complaint in the place of the bad value.
 * Japanese sentences put the value before the operator, English ones after it.
 */
#include "criteria_panes/RowSentences.h"

#include "core/files/ApplicationsByCreator.h"
#include "core/files/QVFileKinds.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/FillPlaceholders.h"
#include "platform/strings.h"

using namespace row_keys;
using namespace phrase_keys;

namespace {

QString quoted(const QString& text) { return u'"' + text + u'"'; }

// True when kind equals one of the listed numbers. The fold over || stops at the first match and
// gives false for an empty list.
template <class... Kinds>
bool kindIn(int kind, Kinds... kinds)
{
    return ((kind == kinds) || ...);
}

// Working state for one sentence. Most members are references to the caller's objects, so a
// Builder must not outlive the call that made it, and it is used for one row only because S and
// the flags are never reset as a whole.
struct Builder {
    RowControlsDictionary& row;
    const PhraseDictionary& phrases;
    const RowPhrases& P;
    const ControlState& sender;
    const SentenceEnvironment& env;
    // The sentence so far. Rules may append to it, so whatever opening() left here matters to
    // those that do not assign it first.
    QString S;
    // Reported to the caller beside the text. It can be set while S still holds a readable
    // sentence, so it must not be deduced from the wording.
    bool invalid = false;
    // Set by opening() alone, when a needed first field is empty. Rules that append to S test it
    // first, otherwise they would add their parts behind the error phrase.
    bool givenUp = false;
    // Tag of the row's matrix: 0 compares for sameness, 1 for uniqueness, 2 against a typed value.
    // It stays 0 for a row without a matrix.
    int mode = 0;
    int kind = 0;

    // Looks in the phrases of the sender's own tag; a few rules read entry 2 of the whole
    // dictionary instead.
    QString piece(const QString& key) const { return P.value(key); }
    QString fill(const QString& format, const QStringList& args) const { return FillPlaceholders(format, args); }

    // Drops the sentence built so far and puts the row's name and the complaint in its place.
    // Callers return straight after it, since further appending would follow the error text.
    void invalidWith(const QString& x)
    {
        S = piece(name) + u' ' + x;
        invalid = true;
    }

    void opening()
    {
        if (row.has(matrix)) {
            S = row[matrix].title;
            mode = row[matrix].tag;
        }
        if (mode != 2)
            return;
        // These kinds are let through with an empty first field because their own rule deals with
        // it: 4 and 6 ask the list utility, 7 picks other fields by its boxes, 10 to 14 can accept
        // an empty field as "missing", 16 has a fallback name and 20 does not read the field.
        if (row[field(1)].text.isEmpty() && !kindIn(kind, 4, 6, 7, 10, 11, 12, 13, 14, 16, 20)) {
            invalidWith(piece(invalidString));
            givenUp = true;
            return;
        }
        // The kinds named here write their operator and value themselves, so adding them now would
        // show them twice. Kinds 1 and 14 keep what is added here, while 7, 10 to 13, 16 and 20
        // overwrite it later.
        if (!kindIn(kind, 2, 3, 4, 5, 6, 15, 25, 26, 27)) {
            if (env.japanese)
                S += u' ' + quoted(row[field(1)].text) + u' ' + row[popup(1)].title;
            else
                S += u' ' + row[popup(1)].title + u' ' + quoted(row[field(1)].text);
        }
    }

    void nameRule()
    {
        if (givenUp)
            return;
        // Both options apply in every mode, so they are also appended to a same-name or
        // unique-name sentence.
        if (row[check(1)].isOn())
            S += QStringLiteral(", ") + row[check(1)].title;
        if (!row[check(2)].isOn())
            return;
        QString separatorsText = row[field(2)].text;
        QString separatorsPhrase;
        if (separatorsText.isEmpty()) {
            separatorsPhrase = piece(empty);
        } else {
            // Counted before spaces are spelled out. A single space has count 1 and gets the
            // singular phrase; counting after the replacement would measure the length of the word
            // for it and choose the plural.
            const qsizetype count = separatorsText.size();
            separatorsText.replace(QStringLiteral(" "), piece(space));
            separatorsPhrase = fill(piece(count == 1 ? sepSingular : sepPlural), {separatorsText});
        }
        const QString differencesText = row[field(3)].text;
        QString compound;
        // Without differences the row is invalid, yet the sentence is kept and the complaint
        // stands where the differences would be. A dedicated noDifferences phrase, if the row has
        // one, replaces the whole compound.
        if (differencesText.isEmpty()) {
            const QString inv = piece(invalidString);
            if (P.contains(noDifferences))
                compound = piece(noDifferences);
            else
                compound = env.japanese ? fill(piece(compString), {separatorsPhrase, inv})
                                        : fill(piece(compString), {inv, separatorsPhrase});
            invalid = true;
        } else {
            const QString differencesPhrase =
                fill(piece(differencesText.size() < 2 ? diffSingular : diffPlural), {differencesText});
            // compString is filled by position, and its Japanese wording names the separators
            // first, hence the swapped arguments.
            compound = env.japanese ? fill(piece(compString), {separatorsPhrase, differencesPhrase})
                                    : fill(piece(compString), {differencesPhrase, separatorsPhrase});
        }
        S += QStringLiteral(", ") + compound;
    }

    void dateRule()
    {
        if (givenUp || mode != 2)
            return;
        const QString operatorTitle = row[popup(1)].title;
        const bool between = row[popup(1)].tag == 7 || row[popup(1)].tag == 8;
        QString first = row[field(1)].text;
        // The check rewrites `first` into its normalised text, which is what the sentence then
        // shows; being a local copy, it leaves the row's field as typed. Both ends of a range use
        // the short form, a single date the long one.
        if (!env.row.isValidStringDate(first, between ? 1 : 3)) {
            invalidWith(piece(invalidString));
            return;
        }
        // A Japanese range adds nothing yet: its operator has to come after both dates, so the
        // whole part is written once the second date has passed.
        if (!env.japanese)
            S += u' ' + operatorTitle + u' ' + quoted(first);
        else if (!between)
            S += QStringLiteral(" (") + first + QStringLiteral(") ") + operatorTitle;
        if (!between)
            return;
        QString second = row[field(2)].text;
        if (!env.row.isValidStringDate(second, 1)) {
            invalidWith(piece(invalidString));
            return;
        }
        const QString joiningWord = row[stringField(1)].text;
        if (env.row.dateStringIsSmaller(first, second)) {
            if (env.japanese)
                S += QStringLiteral(" (") + first + QStringLiteral(") ") + joiningWord + QStringLiteral(" (") + second
                     + QStringLiteral(") ") + operatorTitle;
            else
                S += u' ' + joiningWord + u' ' + quoted(second);
        } else {
            // The wording comes from entry 2 of the dictionary, not from this row's own phrases.
            // The sentence is kept and the complaint takes the place of the second date.
            S += u' ' + joiningWord + u' ' + phrases.value(2).value(MustBeGreater);
            invalid = true;
        }
    }

    void listRule()
    {
        if (mode != 2 || givenUp)
            return;
        QString list = row[field(1)].text;
        list.remove(QStringLiteral(" \n"));
        qint32 count = 0;
        // The utility may rewrite `list` into its accepted form and reports the number of items,
        // which later decides between the singular and the list wording. Kind 6 takes a single
        // item, so two or more make the row invalid even when each is well formed.
        const bool ok = env.row.typesInStringAreRigth(list, kind != 5, &count);
        if (!ok || (kind == 6 && count > 1)) {
            invalidWith(piece(invalidString));
            return;
        }
        // Writes the accepted form back, so making a sentence can change the row. This happens
        // only after the checks, so a refused list stays as the user typed it.
        if (ControlState* listField = row.control(field(1)))
            listField->text = list;
        // Readable names are preferred. If the lookup function is not set or finds nothing, the
        // list itself is shown, so the sentence is never left without its value.
        QString names;
        if (kind == 6) {
            if (env.applicationNameWithCreator)
                names = env.applicationNameWithCreator(list);
        } else if (env.kindNames) {
            names = env.kindNames(list, kind == 4).join(QStringLiteral(", "));
        }
        const QString shown = names.isEmpty() ? list : names;
        const QString operatorTitle = row[popup(1)].title;
        if (count == 1) {
            S += env.japanese ? u' ' + shown + u' ' + operatorTitle : u' ' + operatorTitle + u' ' + shown;
        } else {
            // The operator fills the opening's place; the list itself is only ever appended.
            S = fill(piece(ExtraStr), {operatorTitle}) + u' ' + shown;
        }
    }

    // The key is qualified because inside Builder the plain name means this method and hides the
    // phrase key.
    void invalidNumber() { invalidWith(piece(phrase_keys::invalidNumber)); }

    // The value part of one size group; false when it made the row invalid.
    bool sizeValue(int firstField, int operatorPopup, int unitPopup, int secondField)
    {
        // Blank text, zero and negative numbers are refused. The sentence shows the parsed number
        // rather than the typed text, so what is displayed is the value that was tested.
        const QString text = row[field(firstField)].text;
        const qint64 value = integerValueOfText(text);
        if (text.trimmed().isEmpty() || value < 1) {
            invalidNumber();
            return false;
        }
        const QString valueText = QString::number(value);
        const ControlState& op = row[popup(operatorPopup)];
        const QString unit = row[popup(unitPopup)].title;
        // Tags 4 and 5 are the range operators and need a second field; the others end here with
        // one value and its unit.
        if (op.tag != 4 && op.tag != 5) {
            S += env.japanese ? u' ' + quoted(valueText) + u' ' + unit + u' ' + op.title
                              : u' ' + op.title + u' ' + quoted(valueText) + u' ' + unit;
            return true;
        }
        // In English the operator and first value go in before the helper adds the second. In
        // Japanese the helper writes both values and the operator follows them.
        if (!env.japanese) {
            S += u' ' + op.title + u' ' + quoted(valueText);
            S = addSizeBetween(S, value, secondField, unitPopup);
        } else {
            S = addSizeBetween(S, value, secondField, unitPopup);
            S += u' ' + op.title;
        }
        // addSizeBetween returns text, so its failure can only be learned from the flag.
        return !invalid;
    }

    // Returns the sentence with the range completed. English callers have already written the
    // first value, so it is added here for Japanese only. One unit serves both values and follows
    // the second.
    QString addSizeBetween(const QString& sentence, qint64 first, int secondField, int unitPopup)
    {
        const QString joiningWord = row[stringField(1)].text;
        const QString text = row[field(secondField)].text;
        const qint64 second = integerValueOfText(text);
        const QString unit = row[popup(unitPopup)].title;
        // An unusable second value discards the incoming sentence and returns only the row's name
        // and the complaint.
        if (text.trimmed().isEmpty() || second < 1) {
            invalid = true;
            return piece(name) + u' ' + piece(invalidString);
        }
        // The second value must be strictly larger: 10 and 20 pass, while 10 and 10 end in the
        // MustBeGreater wording below.
        if (second > first) {
            if (env.japanese)
                return sentence + u' ' + quoted(QString::number(first)) + u' ' + joiningWord + u' '
                       + quoted(QString::number(second)) + u' ' + unit;
            return sentence + u' ' + joiningWord + u' ' + quoted(QString::number(second)) + u' ' + unit;
        }
        invalid = true;
        if (env.japanese)
            return sentence + u' ' + quoted(QString::number(first)) + u' ' + joiningWord + u' '
                   + quoted(piece(MustBeGreater)) + u' ' + unit;
        return sentence + u' ' + joiningWord + u' ' + piece(MustBeGreater);
    }

    void sizeRule()
    {
        // Boxes 1 and 2 choose what is compared in modes 0 and 1. In mode 2 boxes 3, 4 and 5
        // decide instead, and 1 and 2 only lend their titles.
        const bool data = row[check(1)].isOn(), resource = row[check(2)].isOn();
        if (mode == 0 || mode == 1) {
            const QString base = piece(mode == 0 ? sameName : uniqueName);
            if (data && resource)
                S = fill(base, {piece(itemName)});
            else if (data)
                S = fill(base, {row[check(1)].title});
            else if (resource)
                S = fill(base, {row[check(2)].title});
            else
                invalidWith(piece(invalidString));
            return;
        }
        if (mode != 2)
            return;
        // Box 3 tests the item as a whole and takes precedence: boxes 4 and 5 are not looked at
        // while it is on.
        if (row[check(3)].isOn()) {
            S = fill(piece(ExtraStr), {piece(itemName)});
            sizeValue(1, 1, 4, 2);
            return;
        }
        // Removes the matrix title and first field added by opening(); the emptiness of S also
        // tells the second part below whether it needs a comma.
        S.clear();
        const bool customData = row[check(4)].isOn(), customResource = row[check(5)].isOn();
        if (customData) {
            S = fill(row[check(1)].title, {row[check(1)].title});
            // Stops at the first bad group, so the second group is not appended behind its error
            // text.
            if (!sizeValue(3, 2, 5, 4))
                return;
        }
        if (customResource) {
            const QString r = fill(row[check(2)].title, {row[check(2)].title});
            S = S.isEmpty() ? r : S + QStringLiteral(", ") + r;
            if (!sizeValue(5, 3, 6, 6))
                return;
        }
        if (!customData && !customResource)
            invalidNumber();
    }

    void contentRule()
    {
        S.clear();
        // An unset matrixIsSame counts as false, and then boxes 1 and 2 are left out even when
        // ticked; boxes 3 and 4 are not tied to it.
        const bool same = row.matrixIsSame.value_or(false);
        const auto add = [&](const QString& key, bool allowed) {
            if (!allowed || !row.has(key) || !row[key].isOn())
                return;
            S = S.isEmpty() ? row[key].title : S + QStringLiteral(", ") + row[key].title;
        };
        add(check(1), same);
        add(check(2), same);
        add(check(3), true);
        add(check(4), true);
        // Ticked with none of its choices the row asks for nothing: the summary says so, as of any row
        // without a value (a closed row's title, whose sender is its triangle, keeps the row's name).
        if (S.isEmpty() && sender.isOn())
            invalidWith(piece(invalidString));
    }


    // The text of the default strings table's "missing", or the key itself.
    static QString missingText()
    {
        const QString key = QStringLiteral("missing");
        const QString text = pl::localizedString(key);
        return text.isEmpty() ? key : text;
    }

    void songTextRule()
    {
        if (mode != 2)
            return;
        // The sentence is put together anew here, so the operator and quoted text added by
        // opening() are replaced, not repeated.
        const QString cell = row[matrix].title, op = row[popup(1)].title;
        const QString t = row[field(1)].text;
        const int tag = row[popup(1)].tag;
        // Under tags 4 and 5 an empty field is a valid request for songs lacking the text. With
        // any other operator it makes the row invalid.
        if ((tag == 4 || tag == 5) && t.isEmpty()) {
            S = cell + u' ' + op + u' ' + missingText();
            return;
        }
        if (t.isEmpty()) {
            invalidWith(piece(invalidString));
            return;
        }
        S = env.japanese ? cell + u' ' + quoted(t) + u' ' + op : cell + u' ' + op + u' ' + quoted(t);
    }

    void yearRule()
    {
        if (mode != 2)
            return;
        const QString t = row[field(1)].text;
        // A year needs exactly four characters and a value of at least 1, so "1999" passes while
        // "99" and "0000" do not. A good year needs no work, since opening() has already written
        // it. Only operator tag 1 accepts an empty field, shown as missing.
        if (t.isEmpty() || integerValueOfText(t) < 1 || t.size() != 4) {
            if (row[popup(1)].tag == 1 && t.isEmpty())
                S = row[matrix].title + u' ' + row[popup(1)].title + u' ' + missingText();
            else
                invalidWith(piece(invalidString));
        }
    }

    void durationRule()
    {
        if (givenUp)
            return;
        // Built before the modes part because the tolerance ends the sentence in all of them.
        const QString tolerance = u' ' + row[stringField(2)].text + u' ' + row[stringField(3)].text;
        if (mode == 0 || mode == 1) {
            S += QStringLiteral(" -") + tolerance;
            return;
        }
        if (mode != 2)
            return;
        QString minutes = row[field(1)].text;
        // An unset function makes the row invalid; calling it would throw std::bad_function_call.
        // The check may rewrite `minutes`, and the rewritten text is what the sentence shows.
        if (!env.row.isValidStringWithMinutes
            || !env.row.isValidStringWithMinutes(minutes, row[field(2)].text, row[stringField(1)].text)) {
            invalidWith(piece(invalidString));
            return;
        }
        S += u' ' + row[popup(1)].title + u' ' + minutes + QStringLiteral(" -") + tolerance;
    }

    // The playlist (album) phrase filled with its name; the name is only ever a filling.
    void appendNamedPhrase(const QString& fallbackName)
    {
        // This local hides the phrase key of the same name, so piece(name) must not be used in
        // this method to fetch the row's name.
        QString name = row[field(1)].text;
        if (name.isEmpty())
            name = fallbackName;
        const QString phrase = fill(piece(ExtraStr), {name});
        S = S.isEmpty() ? phrase : S + QStringLiteral(", ") + phrase;
    }

    void songOptionsRule()
    {
        S.clear();
        // The comparison part appears only when the matrix cell is enabled or the row is for a
        // value; otherwise the options below start the sentence without a leading comma.
        if (row[matrix].cellEnabled || row.isForValue.value_or(false)) {
            const int tag = row[matrix].tag;
            S = piece(tag == 1 ? uniqueName : tag == 0 ? sameName : itemName);
        }
        // A disabled box 1 ends the rule for both options, so a ticked box 2 is not mentioned
        // either.
        if (!row[check(1)].enabled)
            return;
        if (row[check(2)].isOn())
            S = S.isEmpty() ? row[check(2)].title : S + QStringLiteral(", ") + row[check(2)].title;
        if (row[check(1)].isOn())
            appendNamedPhrase(QStringLiteral("Duplicate Songs"));
    }

    void photoOptionsRule()
    {
        S.clear();
        if (row[check(1)].isOnAndEnabled())
            S = row[check(1)].title;
        if (row[check(2)].isOnAndEnabled())
            appendNamedPhrase(QStringLiteral("Duplicate Images"));
        // The prefix is added last, so that appendNamedPhrase can still tell from an empty S that
        // no comma is needed.
        if (!S.isEmpty())
            S = QStringLiteral("iPhoto options - ") + S;
    }

    // "12° 5' 30" N": degrees, minutes, seconds and the hemisphere of one group of fields.
    QString coordinateText(int firstField, const QString& hemisphere) const
    {
        // Reads three consecutive fields: firstField 4 takes 4, 5 and 6. The unit signs come from
        // the row's own labels.
        return row[field(firstField)].text + row[stringField(2)].text + u' ' + row[field(firstField + 1)].text
               + row[stringField(3)].text + u' ' + row[field(firstField + 2)].text + row[stringField(4)].text + u' '
               + hemisphere;
    }

    // One tested coordinate: its operator, its first position and, for a range, its second.
    QString coordinatePart(int operatorPopup, int hemispherePopup, int firstField, int secondField)
    {
        // Both ends of a range share this hemisphere, as the row has one popup for each
        // coordinate.
        const QString hemisphere = row[popup(hemispherePopup)].title;
        QString A = coordinateText(firstField, hemisphere);
        const int tag = row[popup(operatorPopup)].tag;
        if (tag == 7 || tag == 8) {
            QString B;
            if (integerValueOfText(row[field(secondField)].text) < integerValueOfText(row[field(firstField)].text)) {
                B = piece(MustBeGreater);
                invalid = true;
            } else {
                B = coordinateText(secondField, hemisphere);
            }
            A = u' ' + A + u' ' + row[stringField(1)].text + u' ' + B;
        }
        return row[popup(operatorPopup)].title + u' ' + A;
    }

    void placeRule()
    {
        if (givenUp)
            return;
        QString tolerance;
        // The tolerance is mentioned if at least one of its three fields is not zero, and then all
        // three are shown.
        if (integerValueOfText(row[field(1)].text) != 0 || integerValueOfText(row[field(2)].text) != 0
            || integerValueOfText(row[field(3)].text) != 0)
            tolerance = QStringLiteral(" - ") + row[stringField(7)].text + u' ' + row[field(1)].text
                        + row[stringField(2)].text + u' ' + row[field(2)].text + row[stringField(3)].text + u' '
                        + row[field(3)].text + row[stringField(4)].text;
        if (mode == 2) {
            if (row[check(1)].isOn())
                S += u' ' + row[check(1)].title + u' ' + coordinatePart(1, 2, 4, 7);
            // The dash separates two coordinates, so it is used only when the first one was
            // written. This coordinate has its own popups 3 and 4 and its fields start at 10 and
            // 13.
            if (row[check(2)].isOn())
                S += (row[check(1)].isOn() ? QStringLiteral(" - ") : QStringLiteral(" ")) + row[check(2)].title + u' '
                     + coordinatePart(3, 4, 10, 13);
        }
        // Appended outside the mode test, because same and unique comparisons use the tolerance
        // too.
        S += tolerance;
    }

    void pixelsRule()
    {
        if (givenUp)
            return;
        // The sentence patterns come from entry 2 of the dictionary, while the complaints N and G
        // come from the row's own phrases.
        const RowPhrases R = phrases.value(2);
        const QString N = piece(phrase_keys::invalidNumber), G = piece(MustBeGreater);
        if (mode == 0 || mode == 1) {
            const bool width = row[check(1)].isOn(), height = row[check(2)].isOn();
            // With both dimensions compared, the matrix title left by opening() already says
            // everything.
            if (width && height)
                return;
            if (!width && !height) {
                invalidWith(piece(invalidString));
                return;
            }
            S = fill(R.value(mode == 0 ? sameName : uniqueName), {row[check(width ? 1 : 2)].title});
            return;
        }
        if (mode != 2)
            return;
        const bool width = row[check(3)].isOn(), height = row[check(4)].isOn();
        if (!width && !height) {
            invalidWith(piece(invalidString));
            return;
        }
        const qint64 w1 = integerValueOfText(row[field(1)].text), h1 = integerValueOfText(row[field(3)].text);
        // Shows the field as typed when its number is positive, otherwise the complaint in its
        // place, so the user sees which dimension is wrong.
        const auto value = [&](int f, qint64 number) { return number > 0 ? row[field(f)].text : N; };
        const QString op = row[popup(1)].title;
        QString T;
        if (width && height)
            T = fill(R.value(itemName), {op}) + QStringLiteral(" (") + value(1, w1) + R.value(ExtraStr) + value(3, h1)
                + u')';
        else if (width)
            T = fill(R.value(itemName), {row[check(3)].title}) + u' ' + op + u' ' + value(1, w1);
        else
            T = fill(R.value(itemName), {row[check(4)].title}) + u' ' + op + u' ' + value(3, h1);
        // Zero or negative: the search refuses the row, so the sentence says so too.
        if ((width && w1 <= 0) || (height && h1 <= 0)) {
            invalid = true;
            S = T;
            return;
        }
        const int tag = row[popup(1)].tag;
        if (tag == 7 || tag == 8) {
            const qint64 w2 = integerValueOfText(row[field(2)].text), h2 = integerValueOfText(row[field(4)].text);
            // Chooses the text for the end of a range: for a first width of 800, a second of 0
            // gives N, 600 or 800 gives G, and 1024 is shown as typed.
            const auto second = [&](int f, qint64 later, qint64 earlier) {
                if (later <= 0)
                    return N;
                return later <= earlier ? G : row[field(f)].text;
            };
            T += u' ' + row[stringField(1)].text;
            if (width && height)
                T += QStringLiteral(" (") + second(2, w2, w1) + R.value(ExtraStr) + second(4, h2, h1) + u')';
            else if (width)
                T += u' ' + second(2, w2, w1);
            else
                T += u' ' + second(4, h2, h1);
            // Must agree with the wording chosen by second(). The first values are above zero by
            // now, so "not larger than the first" covers zero and negative ends as well.
            if ((width && (w2 == 0 || w2 <= w1)) || (height && (h2 == 0 || h2 <= h1)))
                invalid = true;
        }
        S = T;
    }

    void folderRule()
    {
        const bool a = row[check(1)].isOnAndEnabled(), b = row[check(2)].isOnAndEnabled();
        // Starts from the sender's title instead of S, so nothing written by opening() survives in
        // this sentence.
        const QString head = sender.title + u' ' + row[popup(1)].title;
        if (a && b)
            S = head + QStringLiteral(" - ") + row[check(1)].title + QStringLiteral(" - ") + row[check(2)].title
                + QStringLiteral(" -");
        else if (a || b)
            S = head + QStringLiteral(" - ") + row[check(a ? 1 : 2)].title + QStringLiteral(" -");
        else
            S = head;
    }
};

}  // namespace

SentenceEnvironment SentenceEnvironment::standard()
{
    SentenceEnvironment environment;
    environment.row = RowEnvironment::standard();
    // Read once, when the environment is made: one kept across a language change would still use
    // the earlier word order.
    environment.japanese = CurrAppLanguage() == QStringLiteral("ja");
    environment.kindNames = [](const QString& list, bool isType) {
        QStringList ordered;
        // The lookup takes types and creators in separate arguments; the one not asked for is
        // passed empty. The names arrive through `ordered`.
        QVFileKinds().kindNamesWithTypes(isType ? list : QString(), isType ? QString() : list, &ordered);
        return ordered;
    };
    // Sentences are made on the window's thread: the application comes from the last look's record.
    environment.applicationNameWithCreator = [](const QString& creator) {
        return applications_by_creator::applicationName(creator);
    };
    return environment;
}

// Entry point: sets the kind, which opening() reads, then runs opening() and the one rule for that
// kind. The row is not const because the list rule stores the accepted list in it.
RowSentence stringFromCntrlDict(RowControlsDictionary& row, const PhraseDictionary& phrases, const ControlState& sender,
                                int senderTag, const SentenceEnvironment& environment)
{
    // Stands in for a sender tag without phrases. It is allocated once and never destroyed, so
    // Builder's reference to it stays valid even during program exit.
    static const RowPhrases& none = *new RowPhrases;
    const auto found = phrases.constFind(senderTag);
    // Both branches are const lvalues, so P refers to the stored phrases themselves and no
    // temporary copy is made that could dangle.
    Builder b{row, phrases, found == phrases.cend() ? none : *found, sender, environment, {}};
    b.kind = row.controlsTag;
    b.opening();
    switch (b.kind) {
    case 1: b.nameRule(); break;
    case 2:
    case 3:
    case 25: b.dateRule(); break;
    case 4:
    case 5:
    case 6: b.listRule(); break;
    case 7: b.sizeRule(); break;
    case 8: b.contentRule(); break;
    case 9: b.S = sender.title; break;
    case 10:
    case 11:
    case 12:
    case 13: b.songTextRule(); break;
    case 14: b.yearRule(); break;
    case 15: b.durationRule(); break;
    case 16: b.songOptionsRule(); break;
    case 26: b.placeRule(); break;
    case 27: b.pixelsRule(); break;
    case 29: b.photoOptionsRule(); break;
    case 30: b.S = sender.title + QStringLiteral(" (") + row[popup(1)].title + u')'; break;
    case 17:
    case 18:
    case 19:
    case 31: b.S = sender.title + u' ' + row[popup(1)].title; break;
    case 20: b.folderRule(); break;
    case 21:
    case 22:
        // The two popups change places in Japanese, following the same value-before-operator order
        // as the rules above.
        b.S = environment.japanese ? sender.title + u' ' + row[popup(2)].title + u' ' + row[popup(1)].title
                                   : sender.title + u' ' + row[popup(1)].title + u' ' + row[popup(2)].title;
        break;
    case 23: b.S = sender.title + u' ' + row[stringField(1)].text + u' ' + row[popup(1)].title; break;
    case 24:
        // opening() may have marked the row invalid for an empty first field in mode 2; this kind
        // shows just its matrix choice, so that verdict is withdrawn.
        b.invalid = false;
        b.S = sender.title + u' ' + row[matrix].title;
        break;
    // An unlisted kind keeps the sentence and the flag exactly as opening() left them.
    default: break;
    }
    return {b.S, b.invalid};
}
