/*
 * Loads a pane's phrase pieces and accepts them only if each one fits its row.
 * loadPhraseDictionary finds the pane and its row kinds, then hands the file's bytes to
 * phraseDictionaryFromTable, which splits each key into row tag and phrase key and compares the
 * placeholders with expectedPlaceholderCount. One bad piece rejects the whole table, but checking
 * goes on so that all problems are reported together.
 */
#include "criteria_panes/PhraseDictionary.h"

#include "core/ui_text/FillPlaceholders.h"
#include "criteria_panes/CriteriaTable.h"
#include "platform/strings.h"

#include <QFile>

using namespace phrase_keys;

std::optional<int> expectedPlaceholderCount(int rowKind, const QString& key)
{
    // These four keys are accepted for every row kind, including kinds that have no case below.
    if (key == name || key == invalidString || key == MustBeGreater || key == invalidNumber)
        return 0;
    // The same key can need a different count in another kind: ExtraStr takes one placeholder in
    // kind 7 but none in kind 8. A change here must go together with the pieces in the tables.
    switch (rowKind) {
    case 1:
        if (key == empty || key == space || key == noDifferences)
            return 0;
        if (key == sepSingular || key == sepPlural || key == diffSingular || key == diffPlural)
            return 1;
        if (key == compString)
            return 2;
        break;
    case 4:
    case 5:
        if (key == ExtraStr)
            return 1;
        break;
    case 6:
        if (key == ExtraStr)
            return 0;
        break;
    case 7:
        if (key == sameName || key == uniqueName || key == ExtraStr)
            return 1;
        if (key == itemName)
            return 0;
        break;
    case 8:
        if (key == sameName || key == uniqueName || key == itemName || key == ExtraStr)
            return 0;
        break;
    case 16:
        if (key == sameName || key == uniqueName || key == itemName)
            return 0;
        if (key == ExtraStr)
            return 1;
        break;
    case 23:
        if (key == ExtraStr)
            return 0;
        break;
    case 27:
        if (key == sameName || key == uniqueName || key == itemName)
            return 1;
        if (key == ExtraStr)
            return 0;
        break;
    case 29:
        if (key == ExtraStr)
            return 1;
        break;
    default:
        break;
    }
    // Differs from 0: the key itself is wrong for this kind, whatever its text holds.
    return std::nullopt;
}

int placeholderCount(const QString& piece)
{
    return int(piece.count(kPlaceholder));
}

std::optional<PhraseDictionary> phraseDictionaryFromTable(const QByteArray& table, const QList<int>& rowKinds,
                                                          QStringList* problems)
{
    QString error;
    const std::optional<QHash<QString, QString>> entries = pl::parseStringsTable(table, &error);
    if (!entries) {
        if (problems)
            problems->append(error);
        return std::nullopt;
    }
    PhraseDictionary dictionary;
    bool ok = true;
    // Only pieces present in the table are checked; a key that is absent is not reported, and a
    // table without entries gives an empty dictionary.
    for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
        const int dot = it.key().indexOf(u'.');
        bool isNumber = false;
        // "3.ExtraStr" gives row 3 and key ExtraStr. Without a dot, or with nothing before it,
        // isNumber stays false and the entry is refused below.
        const int rowTag = dot > 0 ? it.key().left(dot).toInt(&isNumber) : -1;
        const QString key = it.key().mid(dot + 1);
        // The row tag is the index into rowKinds, so this range test has to come before the
        // lookup.
        if (!isNumber || rowTag < 0 || rowTag >= rowKinds.size()) {
            ok = false;
            if (problems)
                problems->append(QStringLiteral("%1: no row of this pane").arg(it.key()));
            continue;
        }
        const std::optional<int> expected = expectedPlaceholderCount(rowKinds[rowTag], key);
        if (!expected || *expected != placeholderCount(it.value())) {
            ok = false;
            if (problems)
                problems->append(QStringLiteral("%1: expected %2 placeholders, found %3")
                                     .arg(it.key())
                                     .arg(expected ? QString::number(*expected) : QStringLiteral("no key"))
                                     .arg(placeholderCount(it.value())));
            continue;
        }
        dictionary[rowTag].insert(key, it.value());
    }
    if (!ok)
        return std::nullopt;
    return dictionary;
}

std::optional<PhraseDictionary> loadPhraseDictionary(const QString& windowFile, QStringList* problems)
{
    // Stays -1 when no pane uses this window file. An unknown pane and a file that can't be opened
    // give the same message.
    int paneTag = -1;
    for (const PaneEntry& pane : paneEntries())
        if (pane.windowFile == windowFile)
            paneTag = pane.senderViewTag;
    const PaneEntry* pane = paneEntry(paneTag);
    QFile file(QStringLiteral(":/phrases/") + windowFile + QStringLiteral(".strings"));
    if (!pane || !file.open(QIODevice::ReadOnly)) {
        if (problems)
            problems->append(QStringLiteral("no phrase pieces for %1").arg(windowFile));
        return std::nullopt;
    }
    return phraseDictionaryFromTable(file.readAll(), pane->rowKinds, problems);
}
