#pragma once
#include "platform/fileref.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// The document types that applications declare: read from an application's information dictionary,
// uniform type identifiers translated into type codes and extensions, and the document types of every
// installed application grouped by kind name. Results are list texts (see QVFileKinds).
// Keeps no state; safe on any thread.
class QVDocumentTypes {
public:
    // Keys of an application's information dictionary.
    static const QString kDocumentTypesKey;      // "CFBundleDocumentTypes"
    static const QString kItemContentTypesKey;   // "LSItemContentTypes"
    static const QString kTypeOSTypesKey;        // "CFBundleTypeOSTypes"
    static const QString kTypeExtensionsKey;     // "CFBundleTypeExtensions"

    // The type list (kindOfType true) or extension list (false) an application declares; "" when none.
    // url: an application bundle, or a desktop entry.
    QString multiTypesFromURL(const QUrl& url, bool kindOfType) const;
    // Type codes (four characters, no quotes) or extensions of an identifier; empty when it has none.
    QStringList typeFromUTIIdentifier(const QString& identifier) const;
    QStringList extensionFromUTIIdentifier(const QString& identifier) const;
    // Appends the document types of every application below a folder (never inside packages) to the texts.
    void iterateFolderDocuments(const pl::FSRef& folder, QString* types, QString* extensions) const;
    // The document types of all installed applications, grouped by kind name as kindNamesWithTypes() does.
    QVariantMap allDocumentsNamesWithTypes() const;
};
