#pragma once
#include <QString>
#include <QVariantMap>
#include <optional>

// Criteria-set documents ("svcri"): an XML property list whose root dictionary holds the criteria
// under "criteria", the writer's version under "version" and an optional note under "data".
inline const QString kCriteriaSetExtension = QStringLiteral("svcri");
inline const QString kCriteriaSetCriteriaKey = QStringLiteral("criteria");
// Criteria-set files are small; a larger file is not one and is refused before it is read.
inline constexpr qint64 kLargestCriteriaSetFile = 4 * 1024 * 1024;

// The criteria dictionary of the file; nullopt and *error when the file is unreadable, not a
// property list, or has no "criteria" dictionary.
std::optional<QVariantMap> criteriaDictionaryFromCriteriaSetFile(const QString& path, QString* error = nullptr);
