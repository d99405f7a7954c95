/*
 * Finds folders that are copies in two stages: a content search gives each matched file a group
 * number and a size, then a walk of the same folders compares them by those groups. The file map
 * filled by the search callback is the only link between the stages, so the walk has to come
 * second. Notes on what could not be compared are given before the groups are printed.
 */
#include "cli/search/FolderListing.h"

#include "cli/search/ListingProgram.h"
#include "cli/search/Terminal.h"
#include "engine/search/ResultRelease.h"
#include "platform/paths.h"

#include <QDir>

#include <thread>

namespace find_cli {
namespace {

// Makes each folder absolute and cleans it as text only: with /home/u as the current folder,
// a/../b becomes /home/u/b.
std::vector<QByteArray> nativeRoots(const QStringList& folders)
{
    std::vector<QByteArray> roots;
    for (const QString& folder : folders) {
        const QString absolute = QDir::isAbsolutePath(folder) ? folder : QDir::currentPath() + u'/' + folder;
        roots.push_back(pl::encodeNativePath(QDir::cleanPath(absolute)));
    }
    return roots;
}

// Takes the result over from the search and keeps, by path, the group and the total size of both
// forks. Items with group 0 are skipped.
void takeOverFiles(const QVariantMap& info, folder_copies::ContentGroups* files)
{
    const TakenOverResult taken = takeOverResult(info);
    visitResult(taken, [&](const TreeToCheck& node) {
        if (node.groupId != 0)
            files->insert(node.info.ref.nativePath.toByteArray(),
                          {node.groupId, node.info.dataSize + node.info.resSize()});
    });
    // The release runs on its own thread with its own copy of the handle, so the listing does not
    // wait for it.
    std::thread([taken] { releaseResult(taken); }).detach();
}

}  // namespace

QByteArray folderGroupsAsText(const folder_copies::Result& result)
{
    QByteArray text;
    for (const folder_copies::FolderGroup& group : result.groups) {
        // The text is still empty at the first group, so no blank line leads the output.
        if (!text.isEmpty())
            text += '\n';
        for (const folder_copies::CopyFolder& folder : group.folders)
            text += folder.path + '\n';
    }
    return text;
}

QStringList leftOutNotes(const folder_copies::LeftOut& leftOut)
{
    struct Reason {
        uint32_t count;
        const char* one;
        const char* many;
    };
    const Reason reasons[] = {
        {leftOut.links, "a folder holds a symbolic link, which is not compared",
         "%1 folders hold symbolic links, which are not compared"},
        {leftOut.special, "a folder holds a device, pipe or socket, which is not compared",
         "%1 folders hold devices, pipes or sockets, which are not compared"},
        {leftOut.hidden, "a folder holds hidden items, which the search leaves out",
         "%1 folders hold hidden items, which the search leaves out"},
        {leftOut.unreadable, "a folder could not be read", "%1 folders could not be read"},
        {leftOut.otherVolumes, "a folder is a mount of another volume, which is not searched",
         "%1 folders are mounts of other volumes, which are not searched"},
    };
    // A count of zero gives no note; 3 folders with hidden items give one line that starts with "3
    // folders hold hidden items".
    QStringList notes;
    for (const Reason& reason : reasons)
        if (reason.count > 0)
            notes.append(QString::fromLatin1(reason.count == 1 ? reason.one : reason.many).arg(reason.count)
                         + QStringLiteral(": no folder holding them is a copy"));
    return notes;
}

int runFolderListing(const FindOptions& options)
{
    // A status here means the folders cannot be searched, and it ends the run before the search
    // starts.
    if (const std::optional<int> status = problemsOfFolders(options))
        return *status;
    SearchFlags flags;
    folder_copies::ContentGroups files;
    if (!searchFolders(options, &flags, [&](const QVariantMap& info) { takeOverFiles(info, &files); }))
        return kError;
    folder_copies::Options walk;
    walk.match = options.anyNames ? folder_copies::Match::ContentOnly : folder_copies::Match::NamesAndContent;
    const folder_copies::Result result = folder_copies::findFolderCopies(nativeRoots(options.folders), files, walk);
    for (const QString& note : leftOutNotes(result.leftOut))
        say(note);
    print(folderGroupsAsText(result));
    return result.groups.empty() ? kNoneFound : kFound;
}

}  // namespace find_cli
