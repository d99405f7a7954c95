#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What a sorvane-find command line asks for, read and checked before anything is searched.
namespace find_cli {

enum class Action { None, Trash, Move, Share };
enum class LinkKind { None, Symbolic, Relative, Hard };

struct FindOptions {
    QStringList folders;        // as given
    QVariantMap criteria;       // the criteria dictionary the panes would write
    QStringList criteriaNames;  // the criteria asked for on the line, as named there (for "why they match")
    QString criteriaFile;       // --criteria
    bool json = false;
    Action action = Action::None;
    QString moveTo;             // --move-to
    LinkKind link = LinkKind::None;
    QString keepRule = QStringLiteral("best");
    QStringList keepOutside;    // --keep outside PATH...
    bool dryRun = false;
    QString savePath;           // --save
    int timeoutSeconds = 0;     // 0: no bound on the search and the job
    bool quiet = false;         // no progress line even on a terminal
    bool noCache = false;       // --no-cache: every file compared is read, and nothing is kept for later
    bool lookAlike = false;     // groups of pictures that look alike: not the same bytes, never linked
    bool folderCopies = false;  // --folders: folders that are copies, not files
    bool anyNames = false;      // --any-names: folders of the same content whatever the names
};

struct ParsedLine {
    std::optional<FindOptions> options;  // nullopt: print text and end with exitCode
    QString text;                        // the help or version text, or the error
    int exitCode = 0;
};

// Reads the arguments (without the program's name). A criteria set named by --criteria is read here, with
// the reader the search window uses; an unknown option, a missing value or a damaged set is an error.
ParsedLine parseFindLine(const QStringList& arguments);

// The criteria of "same content": sizes and bytes of the data and resource forks, empty files left out.
QVariantMap sameContentCriteria();

}  // namespace find_cli
