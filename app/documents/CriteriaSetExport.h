#pragma once
#include <QByteArray>
#include <QString>
#include <QVariantMap>

// The criteria-set document a search window's criteria are exported to ("svcri"): an XML property list
// of exactly "criteria" (with the summary under "Description Data"), "version" and, with a note, "data".
namespace criteria_export {

inline const QString kCriteriaKey = QStringLiteral("criteria");
inline const QString kVersionKey = QStringLiteral("version");
inline const QString kDataKey = QStringLiteral("data");
inline const QString kDescriptionDataKey = QStringLiteral("Description Data");

// "data" is the note's title, two newlines, then its text; left out when the text is empty.
QVariantMap criteriaSetDocument(QVariantMap criteria, const QByteArray& descriptionData, const QString& version,
                                const QString& noteTitle, const QString& noteText);
// Written whole or not at all; false with *error on failure (an older file stays as it was).
bool writeCriteriaSet(const QString& path, const QVariantMap& document, QString* error);

}  // namespace criteria_export
