#pragma once
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The projects of an Aperture library, each with its tick, under one all-projects row: read from the
// library's data file ("List of Albums" of a library of version 300 or more, whose project files lie in
// "Database/Folders") or from the "approject" folders of an older library. The library is only read.
class ApertureProjects {
public:
    struct Project {
        QString name;
        QString path;         // the project's folder file, or its "approject" folder
        QString projectUuid;  // newer libraries only
        QVariant keyList;     // newer libraries only
        qint64 photoCount = -1;
        bool checked = true;
    };

    // The projects of the library whose data file is dataFile, read (any thread may call it); an
    // empty path gives none.
    static QList<Project> readProjects(const QString& dataFile, int version);
    // Takes a list read elsewhere; a saved choice ticked before it came is ticked in it.
    void setProjects(int version, QList<Project> projects);
    static QList<Project> projectsForVersionThree(const QString& dataFile);
    static QList<Project> iterateDirectory(const QString& folder);
    static bool isValidProject(const QString& folderFile);
    static bool isProjectEmpty(const QString& projectFolder);

    const QList<Project>& projects() const { return projects_; }
    int version() const { return version_; }
    // 1 every project ticked, -1 some; 0 never (at least one stays ticked).
    int allState() const { return allState_; }
    // A project's tick changes; false (nothing changed, the caller beeps) for the last ticked one.
    bool toggleProject(int index);
    // The all-projects row: every project follows; unticking leaves the first ticked.
    void toggleAll();
    bool isAllProjects() const;
    // The ticked projects' records ({"path", "name"}, and "projectUuid" for a newer library); empty when
    // all count.
    QVariantList apCheckedProjects() const;
    QVariantList apKeyList() const;
    // Ticks a saved choice: all, or the projects whose "path" is among the records'.
    void checkApProjectsWithArray(const QVariantList& records, bool all);

private:
    QList<Project> projects_;
    int version_ = 0;
    int allState_ = 1;
    // A choice ticked before the list came: its records and whether all count.
    bool choiceWaiting_ = false;
    QVariantList waitingRecords_;
    bool waitingAll_ = true;
};
