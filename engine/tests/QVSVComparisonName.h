#pragma once
#include "engine/criteria/QVSVSearchCriteria.h"
#include "engine/records/SearchItemInfo.h"

#include <QByteArray>
#include <QString>

class QVFilesUtilities;

// The name every name test and name comparison of the engine uses, made once per record from its
// file name: the copy marker cut when asked, the extension dropped when asked, and the result in
// NFKD, the form the criteria keep their name in (Linux names are mostly composed).
class QVSVComparisonName {
public:
    QVSVComparisonName(const QVSVSearchCriteria& criteria, const QVFilesUtilities& fileUtility);

    // Fills the record's name and extension once, while its name is still null. False when there is
    // no name, or when a file without extension is dropped by the criteria (its name is cleared).
    bool nameForSearch(const QString& name, SearchItemInfo* itemInfo) const;
    // The name without a trailing copy marker ("Report 2.doc" -> "Report.doc").
    QString stringExpression(const QString& name) const;

    // The owned file name of a catalog entry; "" for an empty name.
    static QString originalName(const QByteArray& catalogName);
    // The extension after the last dot, "" when there is none (a leading dot starts no extension).
    static QString pathExtension(const QString& name);
    // The name without ".extension"; the name itself when it has none.
    static QString deletingPathExtension(const QString& name);

private:
    const QVSVSearchCriteria& criteria;
    const QVFilesUtilities& fileUtility;
};
