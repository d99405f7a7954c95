#pragma once
// Reading a written disc image back: its files as xorriso extracts them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <map>

namespace burn_testing {

inline bool haveXorriso()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty();
}

// Every entry below folder: relative path -> content ("<dir>" for a folder, "-> target" for a link).
inline std::map<QString, QByteArray> treeOf(const QString& folder)
{
    std::map<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            tree[relative] = "-> " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            tree[relative] = "<dir>";
        else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            tree[relative] = file.readAll();
        }
    }
    return tree;
}

// The image's files extracted with Rock Ridge into a new folder below into; empty on failure.
inline QString extractImage(const QString& image, const QString& into)
{
    const QString folder = QDir(into).filePath(QStringLiteral("extracted-") + QFileInfo(image).completeBaseName());
    QProcess run;
    run.start(QStringLiteral("xorriso"), {"-osirrox", "on", "-indev", image, "-extract", "/", folder});
    if (!run.waitForFinished(60000) || run.exitCode() != 0)
        return {};
    return folder;
}

// The image's volume name as its primary volume descriptor holds it.
inline QString volumeIdOf(const QString& image)
{
    QProcess run;
    run.start(QStringLiteral("xorriso"), {"-indev", image, "-pvd_info"});
    run.waitForFinished(60000);
    const QString all = QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
    for (const QString& line : all.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Volume Id")))
            return line.section(QLatin1Char(':'), 1).trimmed();
    return {};
}

}  // namespace burn_testing
