#include "criteria_panes/RowSentences.h"

#include "core/files/QVFileKinds.h"
#include "core/state/ApplicationState.h"
#include "core/ui_text/FillPlaceholders.h"

using namespace row_keys;
using namespace phrase_keys;

namespace {

QString quoted(const QString& text) { return u'"' + text + u'"'; }

template <class... Kinds>
bool kindIn(int kind, Kinds... kinds)
{
    return ((kind == kinds) || ...);
}

struct Builder {
    RowControlsDictionary& row;
    const PhraseDictionary& phrases;
    const RowPhrases& P;
    const ControlState& sender;
    const SentenceEnvironment& env;
    QString S;
    bool invalid = false;
    bool givenUp = false;
    int mode = 0;
    int kind = 0;

    QString piece(const QString& key) const { return P.value(key); }
    QString fill(const QString& format, const QStringList& args) const { return FillPlaceholders(format, args); }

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
        if (row[field(1)].text.isEmpty() && !kindIn(kind, 4, 6, 7, 10, 11, 12, 13, 14, 16, 20)) {
            invalidWith(piece(invalidString));
            givenUp = true;
            return;
        }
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
        if (row[check(1)].isOn())
            S += QStringLiteral(", ") + row[check(1)].title;
        if (!row[check(2)].isOn())
            return;
        QString separatorsText = row[field(2)].text;
        QString separatorsPhrase;
        if (separatorsText.isEmpty()) {
            separatorsPhrase = piece(empty);
        } else {
            const qsizetype count = separatorsText.size();
            separatorsText.replace(QStringLiteral(" "), piece(space));
            separatorsPhrase = fill(piece(count == 1 ? sepSingular : sepPlural), {separatorsText});
        }
        const QString differencesText = row[field(3)].text;
        QString compound;
        if (differencesText.isEmpty()) {
            const QString inv = piece(invalidString);
            compound = env.japanese ? fill(piece(compString), {separatorsPhrase, inv})
                                    : fill(piece(compString), {inv, separatorsPhrase});
            invalid = true;
        } else {
            const QString differencesPhrase =
                fill(piece(differencesText.size() < 2 ? diffSingular : diffPlural), {differencesText});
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
        if (!env.row.isValidStringDate(first, between ? 1 : 3)) {
            invalidWith(piece(invalidString));
            return;
        }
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
        const bool ok = env.row.typesInStringAreRigth(list, kind != 5, &count);
        if (!ok || (kind == 6 && count > 1)) {
            invalidWith(piece(invalidString));
            return;
        }
        if (ControlState* listField = row.control(field(1)))
            listField->text = list;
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

    void invalidNumber() { invalidWith(piece(phrase_keys::invalidNumber)); }

    // The value part of one size group; false when it made the row invalid.
    bool sizeValue(int firstField, int operatorPopup, int unitPopup, int secondField)
    {
        const QString text = row[field(firstField)].text;
        const qint64 value = integerValueOfText(text);
        if (text.trimmed().isEmpty() || value < 1) {
            invalidNumber();
            return false;
        }
        const QString valueText = QString::number(value);
        const ControlState& op = row[popup(operatorPopup)];
        const QString unit = row[popup(unitPopup)].title;
        if (op.tag != 4 && op.tag != 5) {
            S += env.japanese ? u' ' + quoted(valueText) + u' ' + unit + u' ' + op.title
                              : u' ' + op.title + u' ' + quoted(valueText) + u' ' + unit;
            return true;
        }
        if (!env.japanese) {
            S += u' ' + op.title + u' ' + quoted(valueText);
            S = addSizeBetween(S, value, secondField, unitPopup);
        } else {
            S = addSizeBetween(S, value, secondField, unitPopup);
            S += u' ' + op.title;
        }
        return !invalid;
    }

    QString addSizeBetween(const QString& sentence, qint64 first, int secondField, int unitPopup)
    {
        const QString joiningWord = row[stringField(1)].text;
        const QString text = row[field(secondField)].text;
        const qint64 second = integerValueOfText(text);
        const QString unit = row[popup(unitPopup)].title;
        if (text.trimmed().isEmpty() || second < 1) {
            invalid = true;
            return piece(name) + u' ' + piece(invalidString);
        }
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
        if (row[check(3)].isOn()) {
            S = fill(piece(ExtraStr), {piece(itemName)});
            sizeValue(1, 1, 4, 2);
            return;
        }
        S.clear();
        const bool customData = row[check(4)].isOn(), customResource = row[check(5)].isOn();
        if (customData) {
            S = fill(row[check(1)].title, {row[check(1)].title});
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
    }

    void folderRule()
    {
        const bool a = row[check(1)].isOnAndEnabled(), b = row[check(2)].isOnAndEnabled();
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
    environment.japanese = CurrAppLanguage() == QStringLiteral("ja");
    environment.kindNames = [](const QString& list, bool isType) {
        QStringList ordered;
        QVFileKinds().kindNamesWithTypes(isType ? list : QString(), isType ? QString() : list, &ordered);
        return ordered;
    };
    environment.applicationNameWithCreator = [](const QString& creator) {
        return QVFileKinds().applicationNameWithCreator(creator);
    };
    return environment;
}

RowSentence stringFromCntrlDict(RowControlsDictionary& row, const PhraseDictionary& phrases, const ControlState& sender,
                                int senderTag, const SentenceEnvironment& environment)
{
    static const RowPhrases none;
    const auto found = phrases.constFind(senderTag);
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
    case 17:
    case 18:
    case 19: b.S = sender.title + u' ' + row[popup(1)].title; break;
    case 20: b.folderRule(); break;
    case 21:
    case 22:
        b.S = environment.japanese ? sender.title + u' ' + row[popup(2)].title + u' ' + row[popup(1)].title
                                   : sender.title + u' ' + row[popup(1)].title + u' ' + row[popup(2)].title;
        break;
    case 23: b.S = sender.title + u' ' + row[stringField(1)].text + u' ' + row[popup(1)].title; break;
    case 24:
        b.invalid = false;
        b.S = sender.title + u' ' + row[matrix].title;
        break;
    default: break;
    }
    return {b.S, b.invalid};
}
