/*
 * Builds comma-separated lists of quoted type codes and extensions from what applications declare.
 * One application's dictionary is read at a time, its identifiers translated by the system's type
 * records first and by the part tables here when those give nothing. The folder walk appends each
 * application's lists to two growing texts, which are filled from all application folders and
 * desktop entries before they are grouped by kind name.
 */
#include "core/files/QVDocumentTypes.h"
#include "platform/paths.h"

#include "core/files/QVFilesUtilities.h"
#include "platform/catalog.h"
#include "platform/launchservices.h"

#include <QFile>

#include <vector>

const QString QVDocumentTypes::kDocumentTypesKey = QStringLiteral("CFBundleDocumentTypes");
const QString QVDocumentTypes::kItemContentTypesKey = QStringLiteral("LSItemContentTypes");
const QString QVDocumentTypes::kTypeOSTypesKey = QStringLiteral("CFBundleTypeOSTypes");
const QString QVDocumentTypes::kTypeExtensionsKey = QStringLiteral("CFBundleTypeExtensions");

namespace {

// Entries read per request when walking the application folders.
constexpr int kEntriesPerRead = 56;
const QString kApplicationExtension = QStringLiteral("app");

// Declared types that stand for no document type of their own: blank, wildcard, unknown, folder.
const QStringList kIgnoredTypeItems{QStringLiteral("'    '"), QStringLiteral("'****'"), QStringLiteral("'\?\?\?\?'"),
                                    QStringLiteral("'fold'")};

// The identifier parts that decide when an identifier has no row of the table; the first one
// contained in the identifier wins.
struct IdentifierPart {
    const char* part;
    // An initializer_list only refers to its items; they last as long as the tables because those
    // are brace-initialised at namespace scope.
    std::initializer_list<const char*> answer;
};

// The order matters: "3gpp2" contains "3gpp", so it has to stand first, or an identifier with
// "3gpp2" would get the code "3gpp".
const IdentifierPart kTypeCodeParts[] = {
    {"3gpp2", {"3gp2"}},
    {"3gpp", {"3gpp"}},
    {"ulaw-audio", {"ULAW"}},
    {"aifc-audio", {"AIFC"}},
    {"aiff-audio", {"AIFF"}},
    {"opentype-font", {"OTTO"}},
    {"truetype-collection-font", {"ttcf"}},
};

// Separate from the type codes because the answers differ: "3gpp2" gives the code "3gp2" but the
// extensions "3g2" and "3gp2". Here too a new part has to stand before any shorter one it
// contains; "avi", for one, matches those letters anywhere in an identifier.
const IdentifierPart kExtensionParts[] = {
    {"assembly-source", {"s"}},
    {"mig-source", {"defs", "mig"}},
    {"shell-script", {"sh", "command"}},
    {"csh-script", {"csh"}},
    {"perl-script", {"pl", "pm"}},
    {"python-script", {"py"}},
    {"ruby-script", {"rb", "rbv"}},
    {"php-script", {"php", "php3", "php4", "ph3", "ph4", "phtml"}},
    {"object-code", {"o"}},
    {"tar-archive", {"tar"}},
    {"xbitmap-image", {"xbm"}},
    {"avi", {"avi", "vfw"}},
    {"3gpp2", {"3g2", "3gp2"}},
    {"ulaw-audio", {"au", "ulw", "snd"}},
    {"aifc-audio", {"aifc", "aiff", "aif"}},
    {"aiff-audio", {"aiff", "aif"}},
    {"cpio-archive", {"cpio"}},
    {"opentype-font", {"otf"}},
    {"truetype-ttf-font", {"ttf"}},
    {"truetype-collection-font", {"ttc"}},
};

// N is deduced from the table passed, so tables of different lengths share this walk.
template <size_t N>
QStringList answerOfParts(const QString& identifier, const IdentifierPart (&parts)[N])
{
    for (const IdentifierPart& entry : parts) {
        if (identifier.contains(QLatin1String(entry.part))) {
            QStringList answer;
            for (const char* item : entry.answer)
                answer.append(QString::fromLatin1(item));
            return answer;
        }
    }
    return {};
}

bool isArray(const QVariant& value)
{
    // A list of strings can be held as either type, and toList() reads both.
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

// The string items of an array value; items of other types are no declaration and are left out.
QStringList stringItems(const QVariant& value)
{
    QStringList items;
    if (!isArray(value))
        return items;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() == QMetaType::QString)
            items.append(item.toString());
    }
    return items;
}

void appendList(QString* text, const QString& list)
{
    // An empty list adds nothing, not even a comma, so the text gets no empty entries. A null text
    // means the caller does not want that list.
    if (text == nullptr || list.isEmpty())
        return;
    if (!text->isEmpty())
        text->append(QLatin1Char(','));
    text->append(list);
}

bool hasApplicationExtension(const QString& name)
{
    // The dot must follow at least one character, and case counts: "Draw.app" passes, while ".app"
    // and "Draw.APP" do not.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && QStringView(name).mid(dot + 1) == kApplicationExtension;
}

}  // namespace

// Works through the declared document types in order and adds each wrapped item once. A URL that
// is not local, an unreadable dictionary or a declaration that is no array gives an empty text,
// the same as an application that declares nothing.
QString QVDocumentTypes::multiTypesFromURL(const QUrl& url, bool kindOfType) const
{
    QString text;
    if (!url.isLocalFile())
        return text;
    const auto info = pl::applicationInfoDictionary(url.toLocalFile());
    if (!info)
        return text;
    // The quote tells the two kinds of list apart: 'TEXT' is a type code, "txt" an extension.
    const QChar quote = kindOfType ? QLatin1Char('\'') : QLatin1Char('"');
    const QString& directKey = kindOfType ? kTypeOSTypesKey : kTypeExtensionsKey;

    const QVariant documentTypes = info->value(kDocumentTypesKey);
    if (!isArray(documentTypes))
        return text;
    for (const QVariant& documentTypeValue : documentTypes.toList()) {
        const QVariantMap documentType = documentTypeValue.toMap();
        QStringList items;
        if (documentType.contains(kItemContentTypesKey)) {
            for (const QString& identifier : stringItems(documentType.value(kItemContentTypesKey)))
                items += kindOfType ? typeFromUTIIdentifier(identifier) : extensionFromUTIIdentifier(identifier);
            if (items.isEmpty())
                continue;  // the identifiers decide, even when the direct key is there too
        } else {
            items = stringItems(documentType.value(directKey));
        }
        for (const QString& item : items) {
            // A type code has four characters, trailing spaces included: "PDF " is kept, "PDF" is
            // dropped. Extensions may have any length.
            if (kindOfType && item.size() < 4)
                continue;
            const QString wrapped = quote + item + quote;
            if (kindOfType && kIgnoredTypeItems.contains(wrapped))
                continue;
            // The quotes are part of the comparison: with "php3" already listed, "php" is still
            // added, which a search for the bare word would prevent.
            if (text.contains(wrapped))
                continue;
            text += wrapped + QLatin1Char(',');
        }
    }
    if (!text.isEmpty()) {
        // Each item brought its own comma, so the last one goes: "htm","html", becomes
        // "htm","html".
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
        if (!text.endsWith(quote))
            text.append(quote);
    }
    return text;
}

QStringList QVDocumentTypes::typeFromUTIIdentifier(const QString& identifier) const
{
    for (const pl::UniformTypeRecord& record : pl::uniformTypeRecords()) {
        // A record without type codes does not end the search: a later record, or at last the
        // parts table, may still answer.
        if (record.identifier == identifier && !record.typeCodes.isEmpty())
            return record.typeCodes;
    }
    return answerOfParts(identifier, kTypeCodeParts);
}

QStringList QVDocumentTypes::extensionFromUTIIdentifier(const QString& identifier) const
{
    for (const pl::UniformTypeRecord& record : pl::uniformTypeRecords()) {
        // Judged by extensions alone, so one identifier can get its extensions from a record and
        // its type codes from the parts table.
        if (record.identifier == identifier && !record.extensions.isEmpty())
            return record.extensions;
    }
    return answerOfParts(identifier, kExtensionParts);
}

void QVDocumentTypes::iterateFolderDocuments(const pl::FSRef& folder, QString* types, QString* extensions) const
{
    pl::DirectoryReader reader;
    // A folder that cannot be opened is passed over, and the texts keep what other folders have
    // added.
    if (!folder.isValid() || reader.open(folder.nativePath) != pl::kNoErr)
        return;
    const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    const QString folderPath = folder.path();
    std::vector<pl::DirectoryReader::Entry> entries;
    entries.reserve(kEntriesPerRead);
    int status = pl::kNoErr;
    while (status == pl::kNoErr) {
        entries.clear();
        status = reader.readBulk(kEntriesPerRead, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoFinderInfo, &entries);
        // The end of the folder can be reported along with its last entries, so that status still
        // lets them be worked through before the loop stops. Any other error gives up the rest of
        // this folder only; a calling level goes on with its next entry.
        if (status != pl::kNoErr && status != pl::kNoMoreItemsErr)
            break;
        for (const pl::DirectoryReader::Entry& entry : entries) {
            const QString name = pl::decodeNativePath(entry.name);
            const QString path = folderPath + QLatin1Char('/') + name;
            // Either sign is enough, so a plain file of type APPL counts as well as a bundle
            // folder. An application is read but not walked into, which keeps helper applications
            // inside it out of the lists.
            if (entry.info.finderInfo.fileType == pl::fourCharCode("APPL") || hasApplicationExtension(name)) {
                const QUrl url = QUrl::fromLocalFile(path);
                appendList(types, multiTypesFromURL(url, true));
                appendList(extensions, multiTypesFromURL(url, false));
                continue;
            }
            if (!entry.info.isDirectory())
                continue;
            int refStatus = pl::kNoErr;
            // Opened relative to the reader's own descriptor, which therefore has to stay open
            // while its entries are worked through.
            const pl::FSRef child = pl::makeFSRefAt(reader.fd(), folderPath, name, &refStatus);
            bool isApplication = false;
            // A child that cannot be resolved or is a package is skipped. Each level of the
            // recursion keeps its reader and its batch of entries until the levels below have
            // returned.
            if (refStatus == pl::kNoErr && !files.itemRefIsPackage(child, &isApplication))
                iterateFolderDocuments(child, types, extensions);
        }
    }
}

QVariantMap QVDocumentTypes::allDocumentsNamesWithTypes() const
{
    // Both texts collect across all folders. Repeats are dropped only within one application's
    // list, so a type that two applications declare can stand here twice.
    QString types;
    QString extensions;
    const QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    for (const QString& folder : pl::applicationFolders()) {
        qint32 status = 0;
        const pl::FSRef ref = files.fsRefFromPath(folder, &status);
        // An application folder that gives no reference is left out without stopping the others.
        if (status == pl::kNoErr)
            iterateFolderDocuments(ref, &types, &extensions);
    }
    // The desktop's own applications are known by their desktop entries.
    for (const pl::DesktopApplication& application : pl::desktopApplications()) {
        // These go through the same reading as bundles, so both sources end up in the same list
        // form.
        const QUrl url = QUrl::fromLocalFile(application.path);
        appendList(&types, multiTypesFromURL(url, true));
        appendList(&extensions, multiTypesFromURL(url, false));
    }
    return files.kindNamesWithTypes(types, extensions, nullptr);
}
