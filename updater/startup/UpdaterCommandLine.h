#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

// The run state QVUpdate takes from its command line:
//   long form:  mode language identifier feedFolder windowFlag (itemName version)...
//   short form: identifier feedFolder windowFlag (itemName version)...
// The first argument decides: a non-zero integer value selects the long form.
inline const QString kItemNameKey = QStringLiteral("ItemName");
inline const QString kVersionKey = QStringLiteral("Version");
inline const QString kNoteOnlyWindowFlag = QStringLiteral("-1");
inline const QString kShowWindowFlag = QStringLiteral("1");

struct UpdaterRunState {
    QString identifier;                  // the client's bundle identifier, object of every notification
    std::optional<QString> language;     // long form only
    QString URLFolderStringXML;          // the feed folder; a feed's address is this followed by its item name
    QVariantList arrayToCheck;           // {"ItemName", "Version"} per item, in command-line order
    bool isInstall = false;              // mode 1 with exactly one item
    bool showDownloadNoteWhenInstall = false;  // the long form
    bool showOnlyDownloadNote = false;   // window flag "-1"
    bool UIAllowed = false;              // window flag "1"
    bool isLongForm = false;
    bool startErr = false;               // the command line cannot be used
    QString startErrDescription;         // why, for the log and stderr
};

// arguments: the process arguments after the program path.
// Anything that would need a position that is not there, an item name that is not a plain file
// name, a repeated item name or a feed folder that is not an https address is a start error.
UpdaterRunState SetCurrentRequestVariables(const QStringList& arguments);

// A plain file name: letters, digits, '.', '_', ' ' and '-', not starting with a dot.
bool isPlainItemName(const QString& name);
