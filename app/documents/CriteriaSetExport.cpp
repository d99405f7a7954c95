/*
 * Assembles a criteria set as one nested map and writes it to disk as an XML property list.
 */
#include "app/documents/CriteriaSetExport.h"

#include "platform/plist.h"

#include "platform/checkedfilewriter.h"

namespace criteria_export {

QVariantMap criteriaSetDocument(QVariantMap criteria, const QByteArray& descriptionData, const QString& version,
                                const QString& noteTitle, const QString& noteText)
{
    // The map was taken by value, so this insert, which replaces an existing entry, leaves the
    // caller's criteria alone.
    criteria.insert(kDescriptionDataKey, descriptionData);
    QVariantMap document{{kCriteriaKey, criteria}, {kVersionKey, version}};
    // The text decides: a title without text is dropped.
    if (!noteText.isEmpty())
        document.insert(kDataKey, (noteTitle + QStringLiteral("\n\n") + noteText).toUtf8());
    return document;
}

bool writeCriteriaSet(const QString& path, const QVariantMap& document, QString* error)
{
    QString writeError;
    const QByteArray data = pl::writePlist(document, pl::PlistFormat::Xml, &writeError);
    // Empty data means the conversion failed; returning here leaves the file at path untouched.
    if (data.isEmpty()) {
        if (error)
            *error = writeError;
        return false;
    }
    return pl::writeFileWhole(path, data, error);
}

}  // namespace criteria_export
