/*
 * Turns raw argument bytes into clean absolute paths in their given order, without checking that
 * the files exist.
 */
#include "app/QVSVCommandLine.h"

#include "platform/paths.h"

#include <QDir>

QStringList filesFromArguments(const QByteArrayList& arguments, const QString& currentFolder)
{
    QStringList files;
    const QDir current(currentFolder);
    bool optionsEnded = false;
    for (const QByteArray& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" has size 1 and so counts as a file name.
        if (!optionsEnded && argument.startsWith('-') && argument.size() > 1)
            continue;
        files.append(QDir::cleanPath(current.absoluteFilePath(pl::decodeNativePath(argument))));
    }
    return files;
}
