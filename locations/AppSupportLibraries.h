#pragma once
#include "locations/ApertureProjects.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <array>
#include <atomic>

// The libraries of other applications that the libraries row offers: where each one lies (below the
// folder other applications' data is looked for in), its application when one is installed, and the
// checks made before a library is searched. The applications themselves never run on this system:
// their libraries are read as files.
namespace app_support {

// The application codes: the tags of the row's check boxes and exclude buttons.
enum Code { kMain = 0, kITunes = 1, kIPod = 2, kIPhoto = 3, kAperture = 4, kMail = 5 };

// The library path of a code: the iTunes library, the iPod database, iPhoto's album data file,
// Aperture's data file, the Mail folder; "" when there is none. The user is never asked.
QString libraryPath(int code);
// The application bundle of a code, "" when none is installed (always so for the iPod).
QString applicationPath(int code);
// The bytes of a library: its file, or every file below its folder (links not followed); -1 when
// there is none, or when stop was raised during the walk.
qint64 librarySize(const QString& path, const std::atomic<bool>* stop = nullptr);

// The version test of an application bundle: "Contents/Info.plist"'s "CFBundleVersion" (its leading
// digits) above 3 for iTunes, 4 for iPhoto, 1 for Aperture. Without a bundle the library is read as a
// file and no application stands in the way: the test passes.
bool isRightVersion(int code, const QString& applicationPath);

// Why a library file cannot be read, "" when it reads (or is not a file this check knows: the iPod
// database and the Mail folder). Only the iTunes, iPhoto and Aperture files are checked, by the same
// reading the search makes of their lists; nothing is written.
QString libraryReadError(int code, const QString& path);

// The Mail record's path: "/Volumes/<startup volume>" and the Mail folder.
QString mailRecordPath(const QString& mailFolder);

// A library file as it is now: its path, size and time of change, in one text; and, from the same
// look, whether it is a file.
QString libraryState(const QString& path, bool* isFile = nullptr);

// The mounted iPod as the libraries row shows it: its database ("" without one) and its disk.
struct IPodFound {
    QString database;
    QString disk;
};
IPodFound findIPod();

// Everything the libraries row shows and a search takes of the libraries, looked up at once. Every
// part of it looks at the disk (preference files, application folders, the libraries themselves), so
// it is made on a worker and handed to the window.
struct LibraryFound {
    QString library;      // "" when there is none
    QString application;  // "" when none is installed
    bool rightVersion = true;
    QString state;        // libraryState of a library file, "" for a folder or none
};
struct LibrariesFound {
    std::array<LibraryFound, kMail + 1> byCode;  // indexed by Code; kIPod's application stays ""
    IPodFound iPod;
    int apertureVersion = 0;
    QList<ApertureProjects::Project> apertureProjects;
    QString mailRecordPath;  // "" without a Mail folder
};
LibrariesFound findLibraries();

}  // namespace app_support
