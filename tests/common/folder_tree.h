#pragma once
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <string>

namespace testing_support {

// Every entry below a folder, sorted, one a line: "relative/path/" for a folder, "path=bytes" for a file,
// "path->target name" for a link, and "path=<original path>" for a .trashinfo (its Path line decoded).
inline std::string folderTree(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = path.mid(root.size() + 1);
        if (info.isSymLink()) {
            found << relative + QStringLiteral("->") + info.symLinkTarget().section(QLatin1Char('/'), -1);
            continue;
        }
        if (info.isDir()) {
            found << relative + QLatin1Char('/');
            continue;
        }
        QFile file(path);
        QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        static const QRegularExpression infoForm(QStringLiteral("^\\[Trash Info\\]\nPath=([^\n]*)\n"));
        const QRegularExpressionMatch match = infoForm.match(QString::fromUtf8(bytes));
        if (relative.endsWith(QLatin1String(".trashinfo")) && match.hasMatch())
            bytes = QByteArray::fromPercentEncoding(match.captured(1).toUtf8());
        found << relative + QLatin1Char('=') + QString::fromUtf8(bytes);
    }
    found.sort();
    return found.join(QLatin1Char('\n')).toStdString();
}

// Lines in the order folderTree gives them.
inline std::string treeLines(QStringList lines)
{
    lines.sort();
    return lines.join(QLatin1Char('\n')).toStdString();
}

}  // namespace testing_support
