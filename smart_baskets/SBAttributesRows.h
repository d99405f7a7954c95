#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

// The rules of the editor's attributes pane that are not about widgets: the criterion keys of its rows,
// the separators of the name's number forms, the example file name and the size shown back.
namespace sbattributes {

// Row numbers: the tag of each row's check box and its "controlsTag".
enum Row { kNameRow = 0, kDateModRow, kDateCreatRow, kTypeRow, kExtRow, kCreatorRow, kSizeRow, kKindRow, kLabelRow,
           kPermissionsRow, kRowCount };

// The criterion keys of a row, in the order the pane asks for them.
QStringList rowKeys(int row);
// The flag and struct names under which the row is stored.
QString rowFlag(int row);
QString rowStruct(int row);

// The separators the number forms of the name test, from the combo box's text. comboValues is the
// combo's list: plain separators, then the entries for a space, for no separator and for any of them.
QStringList separatorsFromString(const QString& text, const QStringList& comboValues);

struct ExampleWords {
    QString egString;  // the stem of the example file name
    QString anyOf;     // "any one of"
    QString noNumber;  // a word that is not a number
};
// The example file name shown for the number forms (operators 7 and 8; empty for the others), with
// secondTag 1 the number before the extension, 2 after it.
QString egStringModified(int op, int secondTag, const QString& comboText, const QStringList& comboValues,
                         const ExampleWords& words);

// The number a saved size shows in its field: bytes divided by the divider, once more for any unit but 1.
QString sizeFieldText(const QVariant& bytes, int sizeScale, int sizeDivider);

// The kind row asks for folders (is, folder, row on): the rows that folders cannot have go off.
bool kindLeavesFileRowsEnabled(bool kindCheckOn, int kindOperator, int kindTag);

}  // namespace sbattributes
