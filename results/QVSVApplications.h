#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The applications of the desktop that open a file (desktop entries and mimeapps.list, through GIO's
// GAppInfo), and opening a file with one of them.
struct QVSVApplication {
    QString id;        // the desktop-file id, "org.example.Viewer.desktop"
    QString name;      // the name the desktop shows
    QString iconName;  // the entry's icon ("" when it names none)
    QString path;      // the entry file
};

class QVSVApplications {
public:
    // On the window's thread the item's type is the one a worker last read for its path (see
    // learnContentTypeOf), else the one its name tells: that thread never looks at the item's file.

    // The application the desktop opens the item with; none for a plain folder, an application itself,
    // an item that cannot be read, or a type that nothing opens. isPackage: a folder shown as one item.
    static std::optional<QVSVApplication> defaultApplicationForFile(const QString& nativePath, bool isPackage);
    // The applications that declare the item's type (the default first); empty as above.
    static QList<QVSVApplication> applicationsForFile(const QString& nativePath, bool isPackage);
    // Every application the desktop lists in its menus.
    static QList<QVSVApplication> allApplications();
    static std::optional<QVSVApplication> applicationWithId(const QString& desktopId);
    // Whether the application declares the item's type.
    static bool applicationOpensFile(const QString& desktopId, const QString& nativePath, bool isPackage);
    // Has the item's type read and kept, so that its menus show the type its content tells: on the
    // window's thread by a worker, elsewhere at once. Called when an item is selected, before its menu
    // is shown.
    static void learnContentTypeOf(const QString& nativePath, bool isPackage);
    // Opens the file with the application; false (and the reason in error) when it could not be started.
    static bool openFileWithApplication(const QString& desktopId, const QString& nativePath, QString* error);

    // What starts an application with files (GIO by default). Tests install a recorder so that nothing is
    // started; an empty function restores the default.
    using Launcher = std::function<bool(const QString& desktopId, const QStringList& uris, QString* error)>;
    static void setLauncher(Launcher launcher);
};
