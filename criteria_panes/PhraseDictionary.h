#pragma once
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The words of a pane's sentences: per row tag, phrase key -> phrase piece. Pieces with "%@" are
// filled by FillPlaceholders, never used as a format.
using RowPhrases = QHash<QString, QString>;
using PhraseDictionary = QMap<int, RowPhrases>;

namespace phrase_keys {
inline const QString name = QStringLiteral("name");
inline const QString invalidString = QStringLiteral("invalidString");
inline const QString invalidNumber = QStringLiteral("invalidNumber");
inline const QString MustBeGreater = QStringLiteral("MustBeGreater");
inline const QString sameName = QStringLiteral("sameName");
inline const QString uniqueName = QStringLiteral("uniqueName");
inline const QString itemName = QStringLiteral("itemName");
inline const QString ExtraStr = QStringLiteral("ExtraStr");
inline const QString empty = QStringLiteral("empty");
inline const QString space = QStringLiteral("space");
inline const QString sepSingular = QStringLiteral("sepSingular");
inline const QString sepPlural = QStringLiteral("sepPlural");
inline const QString diffSingular = QStringLiteral("diffSingular");
inline const QString diffPlural = QStringLiteral("diffPlural");
inline const QString compString = QStringLiteral("compString");
// Said instead of the compound when the differences field is empty (the row is invalid); without it the
// compound carries "invalidString" in the place of the differences.
inline const QString noDifferences = QStringLiteral("noDifferences");
}  // namespace phrase_keys

// The number of "%@" a phrase piece of a row kind must hold; nullopt for a key the kind does not use.
std::optional<int> expectedPlaceholderCount(int rowKind, const QString& phraseKey);
int placeholderCount(const QString& piece);

// Reads the phrase pieces of a window file from its strings table ":/phrases/<windowFile>.strings",
// keys "<row tag>.<phrase key>". Every piece is checked against expectedPlaceholderCount for the row
// kinds of the pane; nullopt and *problems when the file is missing or malformed or a piece has the
// wrong number of "%@" or names a key its row does not use.
std::optional<PhraseDictionary> loadPhraseDictionary(const QString& windowFile, QStringList* problems = nullptr);
// The same check of a table's text (for tests and for the loader).
std::optional<PhraseDictionary> phraseDictionaryFromTable(const QByteArray& table, const QList<int>& rowKinds,
                                                          QStringList* problems = nullptr);
