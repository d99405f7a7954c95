#include "app/documents/CriteriaSetExport.h"

#include "platform/plist.h"

#include <QSaveFile>

namespace criteria_export {

QVariantMap criteriaSetDocument(QVariantMap criteria, const QByteArray& descriptionData, const QString& version,
                                const QString& noteTitle, const QString& noteText)
{
    criteria.insert(kDescriptionDataKey, descriptionData);
    QVariantMap document{{kCriteriaKey, criteria}, {kVersionKey, version}};
    if (!noteText.isEmpty())
        document.insert(kDataKey, (noteTitle + QStringLiteral("\n\n") + noteText).toUtf8());
    return document;
}

bool writeCriteriaSet(const QString& path, const QVariantMap& document, QString* error)
{
    QString writeError;
    const QByteArray data = pl::writePlist(document, pl::PlistFormat::Xml, &writeError);
    QSaveFile file(path);
    if (data.isEmpty()) {
        if (error)
            *error = writeError;
        return false;
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace criteria_export
