/*
 * Translates between the rows of an attribute form and the keys and values of saved criteria. The
 * row functions give the flag, structure and field keys that belong to a row number. The others
 * turn separator choices into a list, build an example file name, convert a byte count for
 * display, and tell whether a kind choice leaves the file rows enabled. They keep no changing
 * state, so they can be called in any order.
 */
#include "smart_baskets/SBAttributesRows.h"

#include "core/ui_text/FillPlaceholders.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"

namespace sbattributes {

using namespace sbcriteria;

namespace {

const CriterionKeys& criterionOf(int row)
{
    // Created once and never destroyed, so the returned reference stays valid until the program
    // ends. Unknown rows get its default keys.
    static const CriterionKeys& none = *new CriterionKeys;
    switch (row) {
    case kNameRow: return kName;
    case kDateModRow: return kModified;
    case kDateCreatRow: return kCreated;
    case kTypeRow: return kType;
    case kExtRow: return kExtension;
    case kCreatorRow: return kCreator;
    case kSizeRow: return kSize;
    case kKindRow: return kKind;
    case kLabelRow: return kLabel;
    case kPermissionsRow: return kPermissions;
    default: return none;
    }
}

}  // namespace

QString rowFlag(int row) { return criterionOf(row).flag; }
QString rowStruct(int row) { return criterionOf(row).structKey; }

// Lists the same ten rows as criterionOf; a new row needs an entry in both.
QStringList rowKeys(int row)
{
    switch (row) {
    case kNameRow:
        return {kWhichItemKey, kStringKey, kWhichItem2Key, kSeparatorKey, kArraySeparatorsKey};
    case kDateModRow:
    case kDateCreatRow:
        return {kWhichItemKey, kDateKey, kBetweenDateKey};
    case kTypeRow:
    case kExtRow:
    case kCreatorRow:
        return {kWhichItemKey, kStringKey};
    case kSizeRow:
        return {kWhichItemKey, kSizeKey, kBeetweenSizeKey, kSizeScaleKey};
    case kKindRow:
    case kLabelRow:
        return {kWhichItemKey, kWhichItem2Key};
    case kPermissionsRow:
        return {kWhichItemKey};
    default:
        return {};
    }
}

// The last three combo entries are recognised by position, not by wording. With "-", "_", "Space",
// "None", "Any", choosing "Any" gives "-", "_" and a space, "Space" gives a space, and "None"
// gives an empty list. Reordering the combo changes these meanings.
QStringList separatorsFromString(const QString& text, const QStringList& comboValues)
{
    const int n = comboValues.size();
    if (n >= 3) {
        if (text == comboValues[n - 1]) {
            QStringList all = comboValues.mid(0, n - 3);
            all.append(QStringLiteral(" "));
            return all;
        }
        if (text == comboValues[n - 3])
            return {QStringLiteral(" ")};
        if (text == comboValues[n - 2])
            return {};
    }
    // Empty text gives a list holding one empty string, which differs from the empty list above.
    if (text.size() < 2)
        return {text};
    QStringList separators;
    for (int i = 0; i < text.size(); ++i) {
        // A backslash and the character after it stay together as one separator: a\.b gives a, \.
        // and b. A backslash at the very end has no partner and stands alone.
        if (text[i] == u'\\' && i + 1 < text.size()) {
            separators.append(text.mid(i, 2));
            ++i;
        } else {
            separators.append(QString(text[i]));
        }
    }
    return separators;
}

QString egStringModified(int op, int secondTag, const QString& comboText, const QStringList& comboValues,
                         const ExampleWords& words)
{
    if (op != kNameEndsWithNumber && op != kNameDoesNotEndWithNumber)
        return {};
    const int n = comboValues.size();
    QString s;
    // The same three positions are special here, and the checks on n keep the indexes from going
    // negative. Custom text of several characters is shown as a choice of separators, but a single
    // escaped one such as \. is shown as it is.
    if (n >= 1 && comboText == comboValues[n - 1])
        s = FillPlaceholders(QStringLiteral(" (%@)"), {comboText});
    else if (n >= 2 && comboText == comboValues[n - 2])
        s = QString();
    else if (n >= 3 && comboText == comboValues[n - 3])
        s = QStringLiteral(" ");
    else if (!comboValues.contains(comboText) && comboText.size() >= 2 &&
             (!comboText.startsWith(u'\\') || comboText.count(u'\\') >= 2))
        s = FillPlaceholders(QStringLiteral("(%@%@)"), {words.anyOf, comboText});
    else
        s = comboText;
    const bool before = secondTag == kNumberBeforeExtension;
    if (!before && secondTag != kNumberAfterExtension)
        return {};
    // With separator "-" and egString "song", the results are "song-1.mp3" before the extension
    // and "song.mp3-1" after it.
    if (op == kNameEndsWithNumber)
        return before ? FillPlaceholders(QStringLiteral("%@%@1.mp3"), {words.egString, s})
                      : FillPlaceholders(QStringLiteral("%@.mp3%@1"), {words.egString, s});
    return before ? FillPlaceholders(QStringLiteral("%@%@ %@.mp3"), {words.egString, s, words.noNumber})
                  : FillPlaceholders(QStringLiteral("%@.mp3%@ %@"), {words.egString, s, words.noNumber});
}

QString sizeFieldText(const QVariant& bytes, int sizeScale, int sizeDivider)
{
    // A divider of zero or less becomes 1, which avoids dividing by zero.
    const quint64 d = sizeDivider > 0 ? static_cast<quint64>(sizeDivider) : 1;
    quint64 value = bytes.toULongLong() / d;
    // Any scale but 1 divides a second time. With divider 1024, 5242880 bytes show as 5120 at
    // scale 1 and as 5 otherwise; remainders are dropped.
    if (sizeScale != 1)
        value /= d;
    return QString::number(value);
}

bool kindLeavesFileRowsEnabled(bool kindCheckOn, int kindOperator, int kindTag)
{
    // False only when the kind check is on and reads "is folder"; "is not folder" leaves the rows
    // enabled.
    return !(kindCheckOn && kindOperator == kMemberIs && kindTag == kKindFolder);
}

}  // namespace sbattributes
