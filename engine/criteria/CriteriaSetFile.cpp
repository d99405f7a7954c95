/*
 * Loads a criteria-set property list and returns its criteria dictionary, or nothing and a
 * message.
 */
#include "engine/criteria/CriteriaSetFile.h"

#include "platform/plist.h"
#include "platform/plistfile.h"


std::optional<QVariantMap> criteriaDictionaryFromCriteriaSetFile(const QString& path, QString* error)
{
    QString readError;
    const std::optional<QVariant> root = pl::readPlistFileWithin(path, kLargestCriteriaSetFile, &readError);
    if (!root) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    const QVariant criteria = root->toMap().value(kCriteriaSetCriteriaKey);
    // A root of another type also reaches this test: toMap gives an empty map then, and the lookup
    // an invalid variant.
    if (root->typeId() != QMetaType::QVariantMap || criteria.typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = QStringLiteral("%1 holds no search criteria.").arg(path);
        return std::nullopt;
    }
    return criteria.toMap();
}
