/*
 * Builds the list of projects from an Aperture library on disk and keeps a tick on each one. The
 * static readers touch only the files and return plain lists, so they can run away from the
 * object; setProjects then hands a list in, and the ticks are changed and read from there.
 * allState_ sums up the ticks and must be kept in step with them by each method that changes one,
 * since isAllProjects trusts it without counting. A choice applied while the list is still empty
 * is stored and replayed by the first setProjects that brings projects.
 */
#include "locations/ApertureProjects.h"

#include "platform/plist.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kListOfAlbums = QStringLiteral("List of Albums");
const QString kUuid = QStringLiteral("uuid");
const QString kAlbumType = QStringLiteral("Album Type");
const QString kAlbumName = QStringLiteral("AlbumName");
const QString kKeyList = QStringLiteral("KeyList");
const QString kPhotoCount = QStringLiteral("PhotoCount");
const QString kIsInTrash = QStringLiteral("isInTrash");
const QString kProjectExtension = QStringLiteral("approject");
const QString kImportGroupExtension = QStringLiteral("apimportgroup");
const QString kFoldersFolder = QStringLiteral("Database/Folders");

}  // namespace

// The version picks the reader: 300 and above goes through the plist, while anything lower,
// including 0, walks the folder that holds the data file.
QList<ApertureProjects::Project> ApertureProjects::readProjects(const QString& dataFile, int version)
{
    if (dataFile.isEmpty())
        return {};
    return version >= 300 ? projectsForVersionThree(dataFile) : iterateDirectory(QFileInfo(dataFile).path());
}

// New projects arrive ticked by default, which is why allState_ starts at 1 here. An empty list
// leaves a waiting choice in place for a later call, because there is nothing yet to tick.
void ApertureProjects::setProjects(int version, QList<Project> projects)
{
    projects_ = std::move(projects);
    version_ = version;
    allState_ = 1;
    if (choiceWaiting_ && !projects_.isEmpty()) {
        choiceWaiting_ = false;
        checkApProjectsWithArray(waitingRecords_, waitingAll_);
    }
}

// An unreadable data file gives an empty list, the same answer as a library without projects.
// Albums that fail a test are skipped one by one, so a bad entry does not lose the others.
QList<ApertureProjects::Project> ApertureProjects::projectsForVersionThree(const QString& dataFile)
{
    QList<Project> projects;
    if (dataFile.isEmpty())
        return projects;
    const auto root = pl::readPlistFile(dataFile);
    if (!root)
        return projects;
    const QDir folders(QFileInfo(dataFile).dir().filePath(kFoldersFolder));
    for (const QVariant& value : root->toMap().value(kListOfAlbums).toList()) {
        const QVariantMap album = value.toMap();
        const QString uuid = album.value(kUuid).toString();
        // The uuid becomes a file name below, so one holding a slash would point into some other
        // folder than Database/Folders.
        if (uuid.isEmpty() || uuid.contains(QLatin1Char('/')))
            continue;
        const QString folderFile = folders.filePath(uuid + QStringLiteral(".apfolder"));
        // The type is compared as text, so it matches whether the plist stores it as a string or
        // as the integer 4.
        if (!isValidProject(folderFile) || album.value(kAlbumType).toString() != QStringLiteral("4"))
            continue;
        Project project;
        project.name = album.value(kAlbumName).toString();
        project.path = folderFile;
        project.projectUuid = uuid;
        project.keyList = album.value(kKeyList);
        // -1 marks a count the library does not give, so that it stays distinct from a project
        // with 0 photos.
        project.photoCount = album.contains(kPhotoCount) ? album.value(kPhotoCount).toLongLong() : -1;
        projects.append(project);
    }
    return projects;
}

// The file must read as a dictionary. A missing trash key converts to false, so a project without
// the key counts as valid.
bool ApertureProjects::isValidProject(const QString& folderFile)
{
    const auto contents = pl::readPlistFile(folderFile);
    return contents && contents->typeId() == QMetaType::QVariantMap && !contents->toMap().value(kIsInTrash).toBool();
}

// Looks at the direct entries only: a project is empty when none has the import group suffix,
// whatever else lies in it. A folder that cannot be listed, or a plain file, gives no entries and
// so counts as empty.
bool ApertureProjects::isProjectEmpty(const QString& projectFolder)
{
    const QFileInfoList entries = QDir(projectFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return std::none_of(entries.cbegin(), entries.cend(),
                        [](const QFileInfo& e) { return e.suffix() == kImportGroupExtension; });
}

// Walks depth first in name order. A project folder is taken or dropped as a whole and never
// descended into, so a project nested in another is not listed.
QList<ApertureProjects::Project> ApertureProjects::iterateDirectory(const QString& folder)
{
    QList<Project> projects;
    // Links are not followed, so that a walk never leaves the library nor loops.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == kProjectExtension) {
            if (!isProjectEmpty(entry.filePath())) {
                Project project;
                // Only the last suffix is cut: "Trip.May.approject" gives the name "Trip.May".
                project.name = entry.completeBaseName();
                project.path = entry.filePath();
                projects.append(project);
            }
        } else if (entry.isDir() && !entry.isSymLink()) {
            projects += iterateDirectory(entry.filePath());
        }
    }
    return projects;
}

bool ApertureProjects::toggleProject(int index)
{
    if (index < 0 || index >= projects_.size())
        return false;
    Project& project = projects_[index];
    // The ticks are counted before the change, so that unticking the last one can be refused
    // instead of undone.
    const int ticked = int(std::count_if(projects_.cbegin(), projects_.cend(), [](const Project& p) { return p.checked; }));
    if (project.checked && ticked == 1) {
        allState_ = -1;
        return false;
    }
    project.checked = !project.checked;
    const bool every = std::all_of(projects_.cbegin(), projects_.cend(), [](const Project& p) { return p.checked; });
    allState_ = every ? 1 : -1;
    return true;
}

void ApertureProjects::toggleAll()
{
    if (projects_.isEmpty())
        return;
    // From the mixed state the first call ticks everything, and only from the full state does a
    // call untick. With three ticked projects one call leaves true, false, false and state -1, and
    // the next call ticks all three again.
    const bool tick = allState_ != 1;
    for (Project& project : projects_)
        project.checked = tick;
    allState_ = 1;
    if (!tick) {
        projects_.first().checked = true;
        allState_ = -1;
    }
}

// An empty list counts as all projects, so a search is not narrowed before the list has come.
bool ApertureProjects::isAllProjects() const
{
    return projects_.isEmpty() || allState_ == 1;
}

QVariantList ApertureProjects::apCheckedProjects() const
{
    QVariantList records;
    if (isAllProjects())
        return records;
    for (const Project& project : projects_) {
        if (!project.checked)
            continue;
        QVariantMap record{{QStringLiteral("path"), project.path}, {QStringLiteral("name"), project.name}};
        if (version_ >= 300)
            record.insert(QStringLiteral("projectUuid"), project.projectUuid);
        records.append(record);
    }
    return records;
}

// Projects without a key list are left out, so this list can be shorter than that of
// apCheckedProjects and the two must not be paired by position.
QVariantList ApertureProjects::apKeyList() const
{
    QVariantList lists;
    if (isAllProjects())
        return lists;
    for (const Project& project : projects_)
        if (project.checked && project.keyList.isValid())
            lists.append(project.keyList);
    return lists;
}

// With an empty list the choice is only stored, and a later call replaces an earlier stored one.
void ApertureProjects::checkApProjectsWithArray(const QVariantList& records, bool all)
{
    if (projects_.isEmpty()) {
        choiceWaiting_ = true;
        waitingRecords_ = records;
        waitingAll_ = all;
        return;
    }
    choiceWaiting_ = false;
    if (all) {
        for (Project& project : projects_)
            project.checked = true;
        allState_ = 1;
        return;
    }
    // The state stays -1 even when the records happen to tick every project, so the choice is
    // still handed on as a list of records.
    allState_ = -1;
    for (Project& project : projects_)
        project.checked = std::any_of(records.cbegin(), records.cend(), [&project](const QVariant& r) {
            return r.toMap().value(QStringLiteral("path")).toString() == project.path;
        });
}
