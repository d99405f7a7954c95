/*
 * Builds AppleScript texts and runs them. Each builder joins its fixed lines with prelude(), which
 * turns the id list into the script's IDsList, and fill() escapes the values and puts them into
 * the "%@" marks. The jobs pass the finished text to runScript(), which hands it to the platform's
 * script runner and passes an error on to showError(). Values are listed in the order in which
 * their marks stand in the joined lines, so whoever moves, adds or drops a line with a mark must
 * do the same with its value.
 */
#include "core/ui/bridges/QVSVApplescript.h"

#include "core/ui_text/FillPlaceholders.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"

#include <QStringList>

namespace {

// AppleScript ends a statement at a line break, so each entry of the list has to be one whole
// statement.
QString statements(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

// Every value goes into a "%@" that stands inside a string literal of the template.
QString fill(const QStringList& lines, const QStringList& values)
{
    // Escaping is done here for every value, so builders pass raw text; a value escaped beforehand
    // would get its backslashes doubled. For example 5" disc arrives in the script as 5\" disc.
    QStringList escaped;
    escaped.reserve(values.size());
    for (const QString& value : values)
        escaped << QVSVApplescript::escapedForStringLiteral(value);
    return FillPlaceholders(statements(lines), escaped);
}

// In these raw literals "\n" stays a backslash and an n, which AppleScript itself reads as a line
// feed. The delimiters are a setting shared by the whole script, so they are put back right after
// the split. The ids 12 and 15 with a line feed between them become a list of two texts, "12" and
// "15", not numbers.
const QStringList& prelude()
{
    // Built once and never deleted, so the list stays usable for a worker that still runs while
    // static objects are destroyed at exit.
    static const QStringList& lines = *new QStringList{
        QStringLiteral("set savedDelim to AppleScript's text item delimiters"),
        QStringLiteral(R"(set AppleScript's text item delimiters to "\n")"),
        QStringLiteral(R"(set IDsList to every text item of "%@")"),
        QStringLiteral("set AppleScript's text item delimiters to savedDelim"),
    };
    return lines;
}

// The digit is read back in the script by "dbType as number": "1" makes isiPod greater than 0 and
// switches the source from the library to the iPod, "0" leaves the library.
QString databaseType(bool isiTunes)
{
    return isiTunes ? QVSVApplescript::kLibraryDatabaseType : QVSVApplescript::kiPodDatabaseType;
}

}  // namespace

QString QVSVApplescript::escapedForStringLiteral(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 8);
    // One pass over the characters keeps the backslashes added here from being escaped again, as a
    // chain of replacements in the wrong order would do.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        case u'"': escaped += QStringLiteral("\\\""); break;
        // Line breaks become two-character escapes, which keeps the filled statement on one script
        // line. In an id list they are the separators: AppleScript turns them back into line feeds
        // before prelude() splits the text.
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

QString QVSVApplescript::withoutTrailingLineFeed(const QString& idList)
{
    // At most one line feed goes: "7\n9\n" becomes "7\n9", and a list without one at its end comes
    // back as it is. Left in place, it would add an empty last item, and an empty text can't be
    // converted by "i as number".
    return idList.endsWith(QLatin1Char('\n')) ? idList.chopped(1) : idList;
}

// The try around the delete lets the loop go on when a track is not found, so a script that missed
// some tracks still counts as a success. The conversion to a number stands before the try, so an
// id that is no number ends the run with an error.
QString QVSVApplescript::deletionScriptWithString(const QString& idList, bool isiTunes) const
{
    QStringList lines = {QStringLiteral(R"(property dbType : "%@")"), QStringLiteral("set isiPod to dbType as number")};
    lines << prelude();
    // AppleScript waits two minutes for an application's reply by default. The block raises that
    // to 30000 seconds, 8 hours and 20 minutes, so a slow library does not break off the loop.
    lines << QStringList{
        QStringLiteral(R"(tell application "iTunes")"),
        QStringLiteral("set src to first source whose kind is library"),
        QStringLiteral("if isiPod > 0 then set src to first source whose kind is iPod"),
        QStringLiteral("with timeout of 30000 seconds"),
        QStringLiteral("repeat with i in IDsList"),
        QStringLiteral("set aTrack to i as number"),
        QStringLiteral("try"),
        QStringLiteral("delete (first track of library playlist 1 of src whose database ID is aTrack)"),
        QStringLiteral("end try"),
        QStringLiteral("end repeat"),
        QStringLiteral("end timeout"),
        QStringLiteral("end tell"),
    };
    // The database type fills the property line at the top, the id list the mark inside prelude().
    return fill(lines, {databaseType(isiTunes), withoutTrailingLineFeed(idList)});
}

QString QVSVApplescript::deletioniPhotoScriptWithString(const QString& idList) const
{
    // This is a copy, so the lines appended below don't end up in the list that all builders
    // share.
    QStringList lines = prelude();
    // The script adds 4294967296, which is 2 to the power of 32, to each id before it addresses
    // the photo: id 12 becomes photo id 4294967308. albumScriptWithString does the same, and the
    // two must agree. The caller passes the plain ids.
    lines << QStringList{
        QStringLiteral(R"(tell application "iPhoto")"),
        QStringLiteral("select photo library album"),
        QStringLiteral("with timeout of 30000 seconds"),
        QStringLiteral("repeat with i in IDsList"),
        QStringLiteral("set aPhoto to i as number"),
        QStringLiteral("try"),
        QStringLiteral("remove photo id (aPhoto+4294967296)"),
        QStringLiteral("end try"),
        QStringLiteral("end repeat"),
        QStringLiteral("end timeout"),
        QStringLiteral("end tell"),
    };
    return fill(lines, {withoutTrailingLineFeed(idList)});
}

QString QVSVApplescript::deletionMailScriptWithAccount(const QString& account, const QString& mailbox, const QString& mailsId,
                                                       bool localAccount) const
{
    QStringList lines;
    QStringList values;
    // A local mailbox is addressed by its name alone, so the account is left out both as a line
    // and as a value. The two must go together: three marks and three values with an account, two
    // and two without. Otherwise the mailbox name would land in the account's mark.
    if (!localAccount) {
        lines << QStringLiteral(R"(property accountName : "%@")");
        values << account;
    }
    lines << QStringLiteral(R"(property mailboxName : "%@")");
    // The mailbox name belongs to the line just added, the ids to prelude(), which has to follow
    // it.
    values << mailbox << mailsId;
    lines << prelude();
    lines << QStringList{
        QStringLiteral(R"(tell application "Mail")"),
        QStringLiteral("with timeout of 30000 seconds"),
        QStringLiteral("repeat with i in IDsList"),
        QStringLiteral("set aMail to i as number"),
        QStringLiteral("try"),
        localAccount ? QStringLiteral("delete ((first message of mailbox mailboxName) whose id is aMail)")
                     : QStringLiteral("delete ((first message of mailbox mailboxName of account accountName) whose id is aMail)"),
        QStringLiteral("end try"),
        QStringLiteral("end repeat"),
        QStringLiteral("end timeout"),
        QStringLiteral("end tell"),
    };
    return fill(lines, values);
}

// Ids are used as text here, without the conversion to a number that the other applications'
// scripts make. An image whose tag already contains the keyword is left alone; otherwise the
// keyword is appended after a comma, so "sea, sun" with the keyword "sand" becomes "sea, sun,
// sand". An image without a Keywords tag gets a new one that holds just the keyword.
QString QVSVApplescript::markApertureScriptWithString(const QString& idList, const QString& keywordToAdd) const
{
    QStringList lines = prelude();
    lines << QStringList{
        QStringLiteral(R"(tell application "Aperture")"),
        QStringLiteral("with timeout of 30000 seconds"),
        QStringLiteral("repeat with i in IDsList"),
        QStringLiteral("set aPhoto to i"),
        QStringLiteral("try"),
        QStringLiteral("tell image version id i"),
        QStringLiteral("set p to name of IPTC tags"),
        QStringLiteral(R"(if p contains "Keywords" then)"),
        QStringLiteral(R"(set currTag to value of IPTC tag named "Keywords")"),
        QStringLiteral(R"(if currTag does not contain "%@" then)"),
        QStringLiteral(R"(set currTag to currTag & ", %@")"),
        QStringLiteral(R"(make new IPTC tag with properties {name:"Keywords", value:currTag})"),
        QStringLiteral("end if"),
        QStringLiteral("else"),
        QStringLiteral(R"(make new IPTC tag with properties {name:"Keywords", value:"%@"})"),
        QStringLiteral("end if"),
        QStringLiteral("end tell"),
        QStringLiteral("end try"),
        QStringLiteral("end repeat"),
        QStringLiteral("end timeout"),
        QStringLiteral("end tell"),
    };
    // The keyword is passed three times, for the test, the appended text and the new tag, since
    // each mark takes a value of its own.
    return fill(lines, {withoutTrailingLineFeed(idList), keywordToAdd, keywordToAdd, keywordToAdd});
}

// Cuts the keyword out of the tag by using it as the text delimiter: the tag is split wherever the
// keyword stands, and the pieces are joined again with an empty delimiter. Images without a
// Keywords tag, or whose tag lacks the keyword, are not written to.
QString QVSVApplescript::undoApertureScriptWithString(const QString& idList, const QString& keywordToAdd) const
{
    QStringList lines = prelude();
    lines << QStringList{
        QStringLiteral(R"(tell application "Aperture")"),
        QStringLiteral("with timeout of 30000 seconds"),
        QStringLiteral("repeat with i in IDsList"),
        QStringLiteral("set aPhoto to i"),
        QStringLiteral("try"),
        QStringLiteral("tell image version id i"),
        QStringLiteral("set p to name of IPTC tags"),
        QStringLiteral(R"(if p contains "Keywords" then)"),
        QStringLiteral(R"(set currTag to value of IPTC tag named "Keywords" as string)"),
        QStringLiteral(R"(if currTag contains "%@" then)"),
        QStringLiteral("set savedDelim to AppleScript's text item delimiters"),
        QStringLiteral(R"(set AppleScript's text item delimiters to "%@")"),
        QStringLiteral("set newText to text items of currTag"),
        QStringLiteral(R"(set AppleScript's text item delimiters to "")"),
        QStringLiteral("set currTag to newText as text"),
        QStringLiteral("set AppleScript's text item delimiters to savedDelim"),
        QStringLiteral(R"(make new IPTC tag with properties {name:"Keywords", value:currTag})"),
        QStringLiteral("end if"),
        QStringLiteral("end if"),
        QStringLiteral("end tell"),
        QStringLiteral("end try"),
        QStringLiteral("end repeat"),
        QStringLiteral("end timeout"),
        QStringLiteral("end tell"),
    };
    // The keyword goes in twice, first for the test and then as the delimiter; both must be the
    // same text for the cut to match.
    return fill(lines, {withoutTrailingLineFeed(idList), keywordToAdd, keywordToAdd});
}

// An album that already has this name is removed and made anew, so after a second run it holds
// just the photos of the last list. A photo that can't be added is skipped by the try.
QString QVSVApplescript::albumScriptWithString(const QString& idList, const QString& albumName) const
{
    // The name is filled in once as a property; the statements below refer to that property, so
    // they need no marks of their own.
    QStringList lines = {QStringLiteral(R"(property albumName : "%@")")};
    lines << prelude();
    lines << QStringList{
        QStringLiteral(R"(tell application "iPhoto")"),
        QStringLiteral("activate"),
        QStringLiteral("if (exists album albumName) then remove album albumName"),
        QStringLiteral("new album name albumName"),
        QStringLiteral("with timeout of 30000 seconds"),
        QStringLiteral("set IDsListRef to (a reference to IDsList)"),
        QStringLiteral("repeat with i in IDsList"),
        QStringLiteral("set aPhoto to i as number"),
        QStringLiteral("try"),
        QStringLiteral("add photo id (aPhoto+4294967296) to album albumName"),
        QStringLiteral("end try"),
        QStringLiteral("end repeat"),
        QStringLiteral("end timeout"),
        QStringLiteral("end tell"),
    };
    return fill(lines, {albumName, withoutTrailingLineFeed(idList)});
}

// Unlike the iPhoto album, an existing playlist is kept and emptied, then filled again, and is
// created only when src has none of that name. The source must be chosen first, because the
// playlist is looked up, made and filled within it.
QString QVSVApplescript::playlistScriptWithString(const QString& idList, bool isiTunes, const QString& playlistName) const
{
    QStringList lines = {QStringLiteral(R"(property playListName : "%@")"), QStringLiteral(R"(property dbType : "%@")"),
                         QStringLiteral("set isiPod to dbType as number")};
    lines << prelude();
    lines << QStringList{
        QStringLiteral(R"(tell application "iTunes")"),
        QStringLiteral("activate"),
        QStringLiteral("set src to first source whose kind is library"),
        QStringLiteral("if isiPod > 0 then set src to first source whose kind is iPod"),
        QStringLiteral("if (not (exists user playlist playListName of src)) then make new playlist at src with properties {name:playListName}"),
        QStringLiteral("try"),
        QStringLiteral("delete every track of playlist playListName of src"),
        QStringLiteral("end try"),
        QStringLiteral("set view of front browser window to playlist playListName of src"),
        QStringLiteral("with timeout of 30000 seconds"),
        QStringLiteral("set IDsListRef to (a reference to IDsList)"),
        QStringLiteral("repeat with i in IDsList"),
        QStringLiteral("set aTrack to i as number"),
        QStringLiteral("try"),
        QStringLiteral("duplicate (first track of library playlist 1 of src whose database ID is aTrack) to playlist playListName of src"),
        QStringLiteral("end try"),
        QStringLiteral("end repeat"),
        QStringLiteral("end timeout"),
        QStringLiteral("end tell"),
    };
    // Three marks in the order of the lines: the name, the database type, then the ids in
    // prelude().
    return fill(lines, {playlistName, databaseType(isiTunes), withoutTrailingLineFeed(idList)});
}

bool QVSVApplescript::runScript(const QString& scriptText)
{
    const pl::ScriptRunResult result = pl::scriptRunner()->run(scriptText);
    // The pointer leads into a local result and is good only during this call; showError copies
    // the message into its own record. A failure with an empty message shows nothing but still
    // answers false.
    showError(result.succeeded ? nullptr : &result.error);
    return result.succeeded;
}

void QVSVApplescript::showError(const pl::ScriptErrorInfo* errorInfo)
{
    if (!errorInfo || errorInfo->message.isEmpty())
        return;
    ErrorRecord record;
    record.error = errorInfo->message;
    QVSVErrorDelegate::sharedControl().showError(record);  // on the main thread; waits when called from a worker
}

bool QVSVApplescript::notifyDeletion(const QString& idList, bool isiTunes)
{
    return runScript(deletionScriptWithString(idList, isiTunes));
}

bool QVSVApplescript::notifyiPhotoDeletion(const QString& idList)
{
    return runScript(deletioniPhotoScriptWithString(idList));
}

// Each mailbox gets a script run of its own, in the order of the map's keys. Deletions made before
// a failing mailbox are not taken back, and the mailboxes after it are not tried. An empty request
// answers true without running a script.
bool QVSVApplescript::notifyMailDeletion(const QVariantMap& request)
{
    for (auto account = request.begin(); account != request.end(); ++account) {
        const bool local = account.key() == kLocalAccount;
        // Kept in a variable because toMap() returns a temporary, and begin() and end() must
        // belong to one map that lives through the loop.
        const QVariantMap mailboxes = account.value().toMap();
        for (auto mailbox = mailboxes.begin(); mailbox != mailboxes.end(); ++mailbox) {
            // A value that is no map, or has no "mails" entry, gives an empty id list here rather
            // than an error, and the script is run all the same.
            const QString mailsId = mailbox.value().toMap().value(kMailsKey).toString();
            if (!runScript(deletionMailScriptWithAccount(account.key(), mailbox.key(), mailsId, local)))
                return false;
        }
    }
    return true;
}

bool QVSVApplescript::markApertureItems(const QString& idList, const QString& keywordToAdd)
{
    return runScript(markApertureScriptWithString(idList, keywordToAdd));
}

bool QVSVApplescript::undoApertureItems(const QString& idList, const QString& keywordToAdd)
{
    return runScript(undoApertureScriptWithString(idList, keywordToAdd));
}

void QVSVApplescript::createiPhotoAlbum(const QString& idList, const QString& albumName)
{
    // The result is dropped, so the caller hears nothing of a failure; the user sees it in the
    // alert from showError.
    runScript(albumScriptWithString(idList, albumName));
}

void QVSVApplescript::createPlaylist(const QString& idList, bool isiTunes, const QString& playlistName)
{
    runScript(playlistScriptWithString(idList, isiTunes, playlistName));
}
