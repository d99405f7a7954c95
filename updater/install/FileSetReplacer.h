#pragma once
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/interruptedinstall.h"
#include "updater/install/FolderReplacer.h"

// Puts new versions of some files of a shared folder (a prefix's bin/) in place and leaves every other
// file of it alone. The names are noted first; each new file is copied beside its target under a hidden
// name, then each pair swaps names in one step where the volume can; where it cannot, the target is set
// aside under a hidden name and the copy renamed to it. The old files are removed only when all are in
// place, and any failure puts every old file back; what a kill leaves, the next start puts right.
class FileSetReplacer {
public:
    using Step = FolderReplacer::Step;

    struct Result {
        bool succeeded = false;
        QString message;
        bool leftToPutBack = false;  // an old file stays under a hidden name: the note must stay
    };

    // note: what the installation noted already (its staging folder); the replacer adds its files.
    FileSetReplacer(QString folder, QStringList names, pl::InstallNote note = {});

    // Tests only: answers true to make the step fail; asked once for each file at a file's step.
    void setFaultForTests(std::function<bool(Step)> fault) { fault_ = std::move(fault); }

    // The files of the same names in sourceFolder are the new versions; each must be a regular file.
    Result replaceWith(const QString& sourceFolder);

private:
    bool injected(Step step) const { return fault_ && fault_(step); }

    QString folder_;
    QStringList names_;
    pl::InstallNote note_;
    std::function<bool(Step)> fault_;
};
