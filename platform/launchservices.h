#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtGlobal>
#include <optional>

// What the programs ask the desktop about kinds of documents and the applications that open them:
// kind names (from the shared MIME database), four-character type codes (our own tables),
// the desktop entries and mimeapps.list of the freedesktop specifications, and the
// information property lists of application bundles.
namespace pl {

// A Finder file type or creator: four characters as one 32-bit value, compared as a whole.
using OSType = quint32;

constexpr OSType fourCharCode(const char (&code)[5])
{
    return (OSType(quint8(code[0])) << 24) | (OSType(quint8(code[1])) << 16) | (OSType(quint8(code[2])) << 8)
           | OSType(quint8(code[3]));
}

// "'GIF '" (the code between single quotes) to its value; 0 when the text is not of that form
// or a character does not fit in one byte.
OSType typeCodeFromFileType(QStringView quotedCode);
// The code between single quotes: "'GIF '".
QString fileTypeFromTypeCode(OSType code);
// The four characters without quotes: "GIF ".
QString typeCodeText(OSType code);

// The kind name of a folder; callers compare kind names with it.
QString folderKind();

// The localized kind name of a type code or, when the code is 0 or unknown, of an extension
// (without its dot). nullopt when neither names a known kind. The folder type 'fold' answers folderKind().
std::optional<QString> kindStringForTypeInfo(OSType type, OSType creator, const QString& extension);
// The kind name of an existing item (content and name of a file; folderKind() for a folder).
std::optional<QString> kindStringForFile(const QString& nativePath);

// One row of the uniform type identifier table: its type codes (four characters, no quotes) and
// extensions, in order. An empty list means the row says nothing of that column.
struct UniformTypeRecord {
    QString identifier;
    QStringList typeCodes;
    QStringList extensions;
};
const QList<UniformTypeRecord>& uniformTypeRecords();
// The type codes (four characters, no quotes) the tables give to an extension, in table order.
QStringList typeCodesForExtension(const QString& extension);

// An application known to the desktop by its desktop entry (a *.desktop file below applications/).
struct DesktopApplication {
    QString id;              // the desktop file id: "org.example.Viewer.desktop", subfolders joined by "-"
    QString path;            // the entry file
    QString name;            // the Name key, localized when the entry has the user's language
    QString exec;            // the Exec key as written
    QStringList mimeTypes;   // the MimeType key
};

// Every application entry ($XDG_DATA_HOME first, then $XDG_DATA_DIRS); an id found twice is the first
// one, and an entry that is hidden, not of type Application or unreadable is left out.
QList<DesktopApplication> desktopApplications();
// The entries that open a MIME type: defaults, added associations, then the entries declaring it,
// without the removed associations; each once.
QList<DesktopApplication> applicationsForMimeType(const QString& mimeType);
// The default application of a MIME type (falling back to its parent types), else the first that opens it.
std::optional<DesktopApplication> defaultApplicationForMimeType(const QString& mimeType);
// The default application of an existing file, by its MIME type.
std::optional<DesktopApplication> defaultApplicationForFile(const QString& nativePath);

// A desktop entry read from a file, or nullopt when it is missing, unreadable, malformed or
// not an application.
std::optional<DesktopApplication> readDesktopEntry(const QString& path, const QString& id = QString());

// The information dictionary of an application: "<bundle>/Contents/Info.plist" for a bundle folder;
// for a desktop entry a dictionary made from it ("CFBundleName", "CFBundleExecutable" and one entry of
// "CFBundleDocumentTypes" per MIME type with "CFBundleTypeMIMETypes", "CFBundleTypeExtensions" and
// "CFBundleTypeOSTypes"). nullopt when there is none.
std::optional<QVariantMap> applicationInfoDictionary(const QString& nativePath);

// The folders whose application bundles Launch Services knows ("/Applications", "/Developer/Applications",
// "/Network/Applications"); tests set others. An empty list restores the standard ones.
QStringList applicationFolders();
void setApplicationFolders(const QStringList& folders);

// The application bundle whose Info.plist declares this creator ("CFBundleSignature"), looked for in the
// application folders and the folders below them (never inside bundles). Empty when there is none.
QString applicationPathForCreator(OSType creator);
// Every creator the application folders declare, with the bundle applicationPathForCreator answers for
// it, in one walk.
QHash<OSType, QString> applicationPathsByCreator();

}  // namespace pl
