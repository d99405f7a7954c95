#pragma once
#include <QString>
#include <QStringList>

// Whether the folders of a command line can be searched, looked at on a worker within a time bound: a
// volume that does not answer holds only that worker, which is let go.
namespace find_cli {

struct FolderProblems {
    bool answered = true;  // every folder answered within the bound
    QStringList messages;  // one per folder that cannot be searched: "PATH: why"
};

FolderProblems checkFolders(const QStringList& folders, int boundSeconds);

}  // namespace find_cli
