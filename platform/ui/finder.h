#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// The desktop's file manager: show an item in its folder, open items as a double click would.
// Reveal asks org.freedesktop.FileManager1 on the session bus and falls back to opening the folder.
namespace pl {

// Status codes, as the callers test them.
inline constexpr qint16 kFinderNoErr = 0;
inline constexpr qint16 kFinderFileNotFound = -43;     // the item does not exist
inline constexpr qint16 kFinderParamErr = -50;         // an empty path
inline constexpr qint16 kFinderProcNotFound = -600;    // no file manager or opener answered

inline const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
inline const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
inline const QString kFileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");

// True when a file manager is registered on the session bus or can be started by it.
bool fileManagerAvailable();
// The process id of the running file manager; 0 when none is running.
quint32 fileManagerProcessId();

// Shows the item (a native path) selected in a file manager window; without a file manager,
// opens its parent folder. 0, -43 when the item is missing, -600 when nothing answered.
qint16 revealItem(const QString& nativePath);

// Opens every item with its default application; folders go to the file manager (which comes to
// the front) when there is one. Every path is checked first: the first missing item is the answer
// (-43) and nothing is opened. 0 when every open was accepted, else -600.
qint16 openItems(const QStringList& nativePaths);

// The same in two steps, so that the window's thread never asks an item's status or reads its type (a
// volume that stops answering would hold it there): the look at the items on a worker, then the
// opening or showing on the window's thread, which looks at nothing.
struct ItemsToOpen {
    qint16 status = kFinderNoErr;  // -50 or -43 as openItems answers: nothing is opened then
    QStringList folders;           // absolute native paths
    QStringList documents;
    QStringList documentTypes;     // each document's content type; "" when it could not be read
};
ItemsToOpen lookAtItemsToOpen(const QStringList& nativePaths);
qint16 openLookedAtItems(const ItemsToOpen& looked);
// 0, -50 for an empty path, -43 when the item is missing.
qint16 lookAtItemToReveal(const QString& nativePath);
qint16 revealLookedAtItem(const QString& nativePath);

// What opens a URL with the desktop's default application (QDesktopServices::openUrl). Tests
// install their own so that nothing is launched; an empty function restores the default.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

}  // namespace pl
