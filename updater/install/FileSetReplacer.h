#pragma once
#include <QString>
#include <QStringList>

// Puts new versions of some files of a shared folder (a prefix's bin/) in place and leaves every other
// file of it alone: each new file is copied beside its target under a hidden name, then each target is
// set aside under a hidden name and the copy renamed to it; the set-aside files are removed only when
// all are in place, and any failure puts every old file back.
class FileSetReplacer {
public:
    struct Result {
        bool succeeded = false;
        QString message;
    };

    FileSetReplacer(QString folder, QStringList names);

    // The files of the same names in sourceFolder are the new versions; each must be a regular file.
    Result replaceWith(const QString& sourceFolder);

private:
    QString folder_;
    QStringList names_;
};
