/*
 * Looks a help page up by file name in an ordered list of folders and turns the hit into a local
 * file URL. The folder list is rebuilt at each lookup, so an override counts from the next call
 * on.
 */
#include "app/help/HelpDocuments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace help_documents {

namespace {

QStringList& overriddenFolders()
{
    // Never deleted, so the list stays usable while other statics are destroyed at exit.
    static QStringList& folders = *new QStringList;
    return folders;
}

QStringList helpFolders()
{
    if (!overriddenFolders().isEmpty())
        return overriddenFolders();
    // A program in /usr/bin gives /usr/bin/../share/sorvane/help, cleaned to
    // /usr/share/sorvane/help.
    QStringList folders{QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/")
                                        + kDataSubfolder)};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(data).filePath(kDataSubfolder);
#ifdef SORVANE_BUILD_HELP_FOLDER
    folders << QStringLiteral(SORVANE_BUILD_HELP_FOLDER);
#endif
    // Keeps the first of equal entries, so the order of preference survives.
    folders.removeDuplicates();
    return folders;
}

}  // namespace

QString helpDocumentPath(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QString file = name + QLatin1Char('.') + kDocumentType;
    for (const QString& folder : helpFolders()) {
        const QFileInfo info(QDir(folder).filePath(file));
        // A directory or unreadable file of that name does not end the search.
        if (info.isFile() && info.isReadable())
            return info.canonicalFilePath();
    }
    return {};
}

QUrl helpDocumentUrl(const QString& name, const QString& anchor)
{
    const QString path = helpDocumentPath(name);
    if (path.isEmpty())
        return {};
    QUrl url = QUrl::fromLocalFile(path);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url;
}

void overrideHelpFolders(const QStringList& folders)
{
    overriddenFolders() = folders;
}

}  // namespace help_documents
