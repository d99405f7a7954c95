#pragma once
#include <QString>

#include <functional>

#include "platform/interruptedinstall.h"

// Puts a new folder in place of an installed one so that the installed folder is either replaced
// whole or left as it was: the new folder is copied beside the target under a hidden name and
// checked, then the two swap names in one step where the volume can, and the old one is removed.
// Where it cannot, the target is renamed to a hidden backup, the copy renamed to the target's name,
// and the backup removed only after that. Any failure undoes the steps taken; the names are noted
// before the first step, so that the next start of a program puts right what a kill left.
class FolderReplacer {
public:
    enum class Step { Copied, Exchanged, SetAside, PutInPlace };

    struct Result {
        bool succeeded = false;
        QString message;
        bool leftToPutBack = false;  // the old folder stays under a hidden name: the note must stay
    };

    // note: what the installation noted already (its staging folder); the replacer adds its names.
    explicit FolderReplacer(QString target, pl::InstallNote note = {});

    // Tests only: answers true to make the step fail.
    void setFaultForTests(std::function<bool(Step)> fault) { fault_ = std::move(fault); }

    Result replaceWith(const QString& source);

    // A hidden name in the target's folder: a dot and the seconds since 1 January 1904, plus suffix.
    static QString hiddenStampName(qint64 seconds, const QString& suffix);
    // Removes a folder tree without following links; false when something stayed.
    static bool removeTree(const QString& path);
    // One line per item below root: relative path, kind, mode, size, link target, SHA-256.
    static QStringList contentListing(const QString& root);

private:
    bool injected(Step step) const { return fault_ && fault_(step); }

    QString target_;
    pl::InstallNote note_;
    std::function<bool(Step)> fault_;
};
