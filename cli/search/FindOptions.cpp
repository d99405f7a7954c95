/*
 * Turns the command line into a FindOptions, or into a text and an exit code when the program is
 * to end at once. The options are declared, parsed in one go, then checked in a fixed order:
 * criteria, action, link, space sharing, keep rule, folder mode, folders, timeout. Later checks
 * read what earlier ones stored, so moving a block changes which combinations are refused. The
 * table of "same" criteria feeds both the declared options and the criteria dictionary, which
 * pairs a top-level flag with a nested map of values.
 */
#include "cli/search/FindOptions.h"

#include "criteria_panes/CriteriaFileCheck.h"
#include "engine/criteria/CriteriaKeys.h"
#include "engine/lookalike/LookAlikeTolerance.h"

#include <QCommandLineParser>

namespace find_cli {
namespace {

using namespace criteria_keys;

// One "same ..." criterion of the window's panes: its flag, its dictionary and what the dictionary holds.
struct SameCriterion {
    // The option's name without its dashes; it is also the name added to criteriaNames.
    const char* option;
    const char* description;
    // Key set to true at the top level of the criteria to switch this criterion on.
    QString flag;
    // Key, at the top level as well, under which values is stored.
    QString nested;
    QVariantMap values;
};

// The base of each row in sameCriteria(); rows that need more values add them through with().
QVariantMap same() { return {{isSame, true}, {isUnique, false}}; }

// Returns map with the entries of more added; for a key held by both, the value from more wins,
// since insert() replaces. The map is taken by value, so the caller's own is left as it was.
QVariantMap with(QVariantMap map, const QVariantMap& more)
{
    for (auto at = more.begin(); at != more.end(); ++at)
        map.insert(at.key(), at.value());
    return map;
}

// Each row becomes an option in parseFindLine(), and its position ties it to the entry of
// sameOptions with the same index. A new row is enough for an option to be declared, read and
// named. For example, --size sets isSize to true and stores the five values of its row under
// sizeStruct.
const QList<SameCriterion>& sameCriteria()
{
    // Built on the first call and never destroyed, so the reference stays valid until the process
    // ends.
    static const QList<SameCriterion>& list = *new QList<SameCriterion>{
        {"name", "files of the same name", isName, nameStruct, same()},
        {"size", "files of the same size", isSize, sizeStruct,
         with(same(), {{isSameData, true}, {isSameResource, true}, {sizeTScale, 0}})},
        {"modified", "files of the same modification date", isModified, modifiedStruct, same()},
        {"created", "files of the same creation date", isCreated, createdStruct, same()},
        {"extension", "files of the same extension", isExtension, extensionStruct, same()},
        {"song-name", "songs of the same name (music tags)", isSongName, songNameStruct, same()},
        {"artist", "songs of the same artist", isArtist, artistStruct, same()},
        {"album", "songs of the same album", isAlbum, albumStruct, same()},
        {"genre", "songs of the same genre", isGenre, genreStruct, same()},
        {"year", "songs of the same year", isYear, yearStruct, same()},
        {"duration", "songs of the same duration", isDuration, durationStruct, same()},
        {"date-taken", "photos taken at the same date", isDateTaken, dateTakenStruct, same()},
        {"location-taken", "photos taken at the same place", isLocationTaken, locationTakenStruct, same()},
        {"pixel-size", "pictures of the same width and height", isPixelsSize, pixelsSizeStruct,
         with(same(), {{isSameWidth, true}, {isSameHeight, true}})},
        {"camera", "photos of the same camera", isCameraModel, cameraModelStruct, same()},
    };
    return list;
}

// The kinds of the Kind criterion, by their codes.
const QStringList& kindNames()
{
    // The order carries the code: position plus one is what goes into the criteria, so alias is 1
    // and sound is 6. A name inserted before others would shift the codes of those after it.
    static const QStringList& names = *new QStringList{QStringLiteral("alias"),  QStringLiteral("application"),
                                                      QStringLiteral("folder"), QStringLiteral("font"),
                                                      QStringLiteral("document"), QStringLiteral("sound")};
    return names;
}

// Merges the same-content entries into criteria that may already hold others. With --size given
// too, isSize and sizeStruct are written twice with equal values, so neither option disturbs the
// other.
void addContent(QVariantMap* criteria)
{
    const QVariantMap content = sameContentCriteria();
    for (auto at = content.begin(); at != content.end(); ++at)
        criteria->insert(at.key(), at.value());
}

// Leaves options at nullopt, which tells the caller to show the message and end; each error found
// in the command line here ends with status 2.
ParsedLine failure(const QString& message)
{
    return {std::nullopt, message, 2};
}

}  // namespace

// The size criterion goes along with the content one, with the same values --size itself uses.
// contentStruct holds no isSame entry, so code that puts criteria into words has to treat
// isContent apart.
QVariantMap sameContentCriteria()
{
    return {{isSize, true},
            {sizeStruct, with(same(), {{isSameData, true}, {isSameResource, true}, {sizeTScale, 0}})},
            {isContent, true},
            {contentStruct, QVariantMap{{isData, true},
                                        {isRes, true},
                                        {skipData, true},
                                        {skipRes, false},
                                        {treatPack, false}}}};
}

// Stops at the first problem, so a line with two mistakes reports one of them. Help and version
// come before the checks of combinations but after the parsing: --help --trash --move-to=x shows
// the help, while --help beside an unknown option reports that option.
ParsedLine parseFindLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Finds duplicate files in folders with Sorvane's search, and trashes, moves or links the copies, or makes "
        "them share the kept copy's disk space, with the safety of its result window. With no criterion, files of the same content."));
    // A single dash before a word starts a long option: -json means --json, not the four letters
    // j, s, o and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Help and version are plain options here, because parse(), unlike process(), neither prints
    // nor ends the program; both are left to the caller through ParsedLine.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Shows the version."));
    const QCommandLineOption content(QStringLiteral("content"), QStringLiteral("files of the same content (the default)"));
    QList<QCommandLineOption> sameOptions;
    // Appended in the order of sameCriteria(), since the loop that reads these options pairs the
    // two lists by index.
    for (const SameCriterion& criterion : sameCriteria())
        sameOptions.append(QCommandLineOption(QString::fromLatin1(criterion.option),
                                              QString::fromLatin1(criterion.description)));
    const QCommandLineOption lookAlike(QStringLiteral("look-alike"),
                                       QStringLiteral("pictures that look alike (resized, recompressed, converted, "
                                                      "turned or mirrored), within a tolerance: exact, close (the "
                                                      "default) or loose; they are not the same bytes"),
                                       QStringLiteral("exact|close|loose"));
    const QCommandLineOption kind(QStringLiteral("kind"),
                                  QStringLiteral("only items of this kind: alias, application, folder, font, "
                                                 "document or sound"),
                                  QStringLiteral("KIND"));
    const QCommandLineOption notKind(QStringLiteral("not-kind"), QStringLiteral("leaves items of this kind out"),
                                     QStringLiteral("KIND"));
    const QCommandLineOption criteriaFile(QStringLiteral("criteria"),
                                          QStringLiteral("the criteria of a criteria set saved by the window"),
                                          QStringLiteral("FILE.svcri"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("prints one JSON document"));
    const QCommandLineOption trash(QStringLiteral("trash"), QStringLiteral("moves the copies to the Trash"));
    const QCommandLineOption moveTo(QStringLiteral("move-to"), QStringLiteral("moves the copies into DIR"),
                                    QStringLiteral("DIR"));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("leaves a link to the kept copy in each copy's place: symbolic "
                                                 "(absolute), relative, or hard (the copy replaced in place)"),
                                  QStringLiteral("KIND"));
    const QCommandLineOption shareSpace(QStringLiteral("share-space"),
                                        QStringLiteral("makes each copy share the disk space of the kept copy, where "
                                                       "the volume can (btrfs, XFS with reflink); every file stays"));
    const QCommandLineOption keep(QStringLiteral("keep"),
                                  QStringLiteral("which item of each group stays: first, oldest, newest, largest, "
                                                 "shortest-path, or outside:PATH (once or more: the items outside "
                                                 "those folders)"),
                                  QStringLiteral("RULE"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("prints what would be done, changes nothing"));
    const QCommandLineOption save(QStringLiteral("save"), QStringLiteral("writes the result as a saved result"),
                                  QStringLiteral("FILE.svli"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("ends with an error when the search, or the job, waits on a "
                                                    "volume longer than this"),
                                     QStringLiteral("SECONDS"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("no progress line"));
    const QCommandLineOption folderCopies(QStringLiteral("folders"),
                                          QStringLiteral("folders whose whole content is the same as another "
                                                         "folder's (names and bytes at every depth); prints them"));
    const QCommandLineOption anyNames(QStringLiteral("any-names"),
                                      QStringLiteral("with --folders: the same bytes at every depth, whatever the "
                                                     "names"));
    parser.addOptions({help, version, content});
    parser.addOptions(sameOptions);
    const QCommandLineOption noCache(QStringLiteral("no-cache"),
                                     QStringLiteral("reads every file compared, without what earlier searches "
                                                    "learned of their contents, and keeps nothing for later ones"));
    parser.addOptions({lookAlike, kind, notKind, criteriaFile, json, trash, moveTo, link, shareSpace, keep, dryRun, save, timeout, quiet, noCache,
                       folderCopies, anyNames});
    parser.addPositionalArgument(QStringLiteral("folders"), QStringLiteral("the folders to search"),
                                 QStringLiteral("FOLDER..."));

    // The tolerance of --look-alike may be left out: the option alone asks for the default one.
    QStringList line = arguments;
    // The option is declared with a value, so a bare --look-alike would swallow the next argument
    // and take the folder in "--look-alike Pictures" for a tolerance. Adding "=close" keeps the
    // folder a folder. It follows that a tolerance has to be joined with "=": in "--look-alike
    // loose" the word loose is read as a folder.
    for (QString& argument : line)
        if (argument == QLatin1String("--look-alike") || argument == QLatin1String("-look-alike"))
            argument = QStringLiteral("--look-alike=close");
    // parse() takes the first entry for the program's name and skips it, so a name is put in front
    // of the arguments, which come without one.
    if (!parser.parse(QStringList{QStringLiteral("sorvane-find")} + line))
        return failure(parser.errorText());
    if (parser.isSet(help)) {
        // The usage line names the program as it is called, not the path it was started by.
        QString text = parser.helpText();
        // Only the text before the first line break is replaced; the break and the rest of the
        // help stay.
        const qsizetype lineEnd = text.indexOf(u'\n');
        text.replace(0, lineEnd, QStringLiteral("Usage: sorvane-find [options] FOLDER..."));
        return {std::nullopt, text, 0};
    }
    if (parser.isSet(version))
        return {std::nullopt, QStringLiteral("sorvane-find " SORVANE_VERSION "\n"), 0};

    FindOptions options;
    options.json = parser.isSet(json);
    options.dryRun = parser.isSet(dryRun);
    options.quiet = parser.isSet(quiet);
    options.noCache = parser.isSet(noCache);
    // value() returns an empty string for an option that was not given, so an empty savePath means
    // that nothing is saved.
    options.savePath = parser.value(save);
    if (options.dryRun && !options.savePath.isEmpty())
        return failure(QStringLiteral("--save and --dry-run: a dry run writes nothing"));

    // Criteria: a set, or the options, or same content.
    if (parser.isSet(criteriaFile)) {
        // The blocks for the "same" options, --look-alike and --content test this path to refuse a
        // second source of criteria. --kind and --not-kind do not: they add to the set, and
        // replace a kind criterion it already holds.
        options.criteriaFile = parser.value(criteriaFile);
        const CriteriaSetFileContents set = readCriteriaSetFileForPanes(options.criteriaFile);
        if (!set.criteria)
            return failure(QStringLiteral("%1: not a criteria set Sorvane can use (%2)").arg(options.criteriaFile, set.error));
        options.criteria = *set.criteria;
        options.criteriaNames.append(QStringLiteral("criteria set"));
    }
    // Several of these add up: --size --name leaves both criteria in the dictionary, with their
    // names in the order of the table, not of the command line.
    for (qsizetype i = 0; i < sameCriteria().size(); ++i) {
        if (!parser.isSet(sameOptions[i]))
            continue;
        if (!options.criteriaFile.isEmpty())
            return failure(QStringLiteral("--%1 and --criteria: give the criteria one way").arg(sameOptions[i].names().first()));
        const SameCriterion& criterion = sameCriteria()[i];
        options.criteria.insert(criterion.flag, true);
        options.criteria.insert(criterion.nested, criterion.values);
        options.criteriaNames.append(QString::fromLatin1(criterion.option));
    }
    if (parser.isSet(lookAlike)) {
        if (!options.criteriaFile.isEmpty())
            return failure(QStringLiteral("--look-alike and --criteria: give the criteria one way"));
        // The word is checked by toleranceFromWord(), whose result says whether it is known; the
        // tolerance then goes into the dictionary as its int value.
        lookalike::Tolerance tolerance = lookalike::kDefaultTolerance;
        if (!lookalike::toleranceFromWord(parser.value(lookAlike), &tolerance))
            return failure(QStringLiteral("--look-alike: no such tolerance: %1 (exact, close or loose)").arg(parser.value(lookAlike)));
        options.criteria.insert(isLookAlike, true);
        options.criteria.insert(lookAlikeStruct, QVariantMap{{criteria_keys::tolerance, int(tolerance)}});
        options.criteriaNames.append(QStringLiteral("look-alike"));
    }
    if (parser.isSet(content)) {
        if (!options.criteriaFile.isEmpty())
            return failure(QStringLiteral("--content and --criteria: give the criteria one way"));
        addContent(&options.criteria);
        options.criteriaNames.append(QStringLiteral("content"));
    }
    // The default applies only while no criterion has been stored. It has to come before the kind
    // block: --kind=font alone then means fonts of the same content, where a later test would find
    // the kind already there and add no content criterion.
    if (options.criteria.isEmpty()) {
        addContent(&options.criteria);
        options.criteriaNames.append(QStringLiteral("content"));
    }
    if (parser.isSet(kind) && parser.isSet(notKind))
        return failure(QStringLiteral("--kind and --not-kind: give one of them"));
    // One pass serves both options, which differ only in whichItem: yes for --kind, no for
    // --not-kind. At most one of them is set by now.
    for (const QCommandLineOption* option : {&kind, &notKind}) {
        if (!parser.isSet(*option))
            continue;
        // The match is exact, case included, so Font gives -1 and is refused. For font the
        // position is 3 and the code stored is 4.
        const qsizetype code = kindNames().indexOf(parser.value(*option));
        if (code < 0)
            return failure(QStringLiteral("--%1: no such kind: %2 (alias, application, folder, font, document or sound)")
                               .arg(option->names().first(), parser.value(*option)));
        options.criteria.insert(isKind, true);
        options.criteria.insert(kindStruct, QVariantMap{{whichItem, option == &kind ? criteria_codes::codeYes : criteria_codes::codeNo},
                                                        {whichItem2, int(code + 1)}});
        options.criteriaNames.append(option->names().first() + u' ' + parser.value(*option));
    }

    // The action.
    if (parser.isSet(trash) && parser.isSet(moveTo))
        return failure(QStringLiteral("--trash and --move-to: give one of them"));
    if (parser.isSet(trash))
        options.action = Action::Trash;
    if (parser.isSet(moveTo)) {
        options.action = Action::Move;
        options.moveTo = parser.value(moveTo);
    }
    // Read after --trash and --move-to, because hard is accepted only while the action is still
    // None. With --move-to, relative keeps the action Move; alone, it becomes Trash with a
    // relative link. Hard leaves this block with the action Trash as well, so only the link field
    // tells it from a plain --trash.
    if (parser.isSet(link)) {
        const QString value = parser.value(link);
        if (value == QLatin1String("symbolic"))
            options.link = LinkKind::Symbolic;
        else if (value == QLatin1String("relative"))
            options.link = LinkKind::Relative;
        else if (value == QLatin1String("hard") && options.action == Action::None)
            options.link = LinkKind::Hard;
        else if (value == QLatin1String("hard"))
            return failure(QStringLiteral("--link=hard replaces each copy in place: give no --trash or --move-to"));
        else
            return failure(QStringLiteral("--link: no such link: %1 (symbolic, relative or hard)").arg(value));
        // A link stands where its copy was: the copy goes to the Trash unless it is moved.
        if (options.action == Action::None)
            options.action = Action::Trash;
    }

    // An action set by now rules sharing out, and that includes the Trash which --link puts in by
    // itself. The message therefore looks at --link first: after --link=hard the action is Trash
    // although --trash was never typed.
    if (parser.isSet(shareSpace)) {
        if (options.action != Action::None)
            return failure(QStringLiteral("--share-space and --%1: give one of them")
                               .arg(parser.isSet(link) ? QStringLiteral("link") : parser.isSet(trash) ? QStringLiteral("trash")
                                                                                                      : QStringLiteral("move-to")));
        options.action = Action::Share;
    }

    // The folders. "--keep outside:PATH", given once or more, keeps the items outside those folders.
    const QStringList positional = parser.positionalArguments();
    // Outside folders may be repeated and are collected, while a plain rule is accepted only as
    // the sole value: --keep=oldest --keep=newest fails, and so does a rule mixed with an outside
    // folder. A bare "outside:" has no path and ends in the same error. Without --keep, keepRule
    // stays at best.
    if (parser.isSet(keep)) {
        static const QStringList rules{QStringLiteral("best"),    QStringLiteral("first"),   QStringLiteral("oldest"),
                                       QStringLiteral("newest"),  QStringLiteral("largest"),
                                       QStringLiteral("shortest-path")};
        const QStringList values = parser.values(keep);
        const QString outsidePrefix = QStringLiteral("outside:");
        for (const QString& value : values) {
            if (value.startsWith(outsidePrefix) && value.size() > outsidePrefix.size()) {
                options.keepRule = QStringLiteral("outside");
                // Only the prefix is cut off and the rest is kept as typed: outside:/backup stores
                // /backup.
                options.keepOutside.append(value.mid(outsidePrefix.size()));
            } else if (rules.contains(value) && values.size() == 1) {
                options.keepRule = value;
            } else {
                return failure(QStringLiteral("--keep: no such rule: %1 (best, first, oldest, newest, largest, "
                                              "shortest-path, or outside:PATH once or more)").arg(value));
            }
        }
        // A rule says which item is spared when the others are acted on, so it has no meaning
        // without an action. The action is final at this point, with the one implied by --link
        // included.
        if (options.action == Action::None)
            return failure(QStringLiteral("--keep: give --trash, --move-to or --link too, or --share-space"));
    }
    // A link stands for the same bytes: pictures that only look alike are never linked.
    options.lookAlike = options.criteria.value(isLookAlike).toBool();
    // The test reads the criteria dictionary and not the option, so look-alike criteria that came
    // from a --criteria file are caught as well.
    if (options.lookAlike && options.link != LinkKind::None)
        return failure(QStringLiteral("--link: pictures that look alike are not the same bytes; they are trashed or "
                                      "moved, never linked"));
    options.folderCopies = parser.isSet(folderCopies);
    options.anyNames = parser.isSet(anyNames);
    if (options.anyNames && !options.folderCopies)
        return failure(QStringLiteral("--any-names: give --folders too"));
    if (options.folderCopies) {
        // Folders are compared by the content of every file in them; they are listed, never acted on here.
        const bool otherCriteria = options.criteriaNames != QStringList{QStringLiteral("content")};
        // --content is accepted with --folders, since it leaves the same single name as the
        // default does. Other criteria make the list differ: --size gives only "size", and
        // --kind=font gives "content" and "kind font".
        if (otherCriteria || parser.isSet(kind) || parser.isSet(notKind))
            return failure(QStringLiteral("--folders compares the content of every file: give no other criterion"));
        // --keep needs no test of its own: without an action it was refused above, and with one
        // the line is refused here.
        if (options.action != Action::None || options.json || !options.savePath.isEmpty() || options.dryRun)
            return failure(QStringLiteral("--folders only prints the folders that are copies: move them from the "
                                          "result window"));
    }
    // Stored as typed; whether they exist or can be read is not looked at during the parsing.
    options.folders = positional;
    if (options.folders.isEmpty())
        return failure(QStringLiteral("no folder to search (see --help)"));

    if (parser.isSet(timeout)) {
        bool ok = false;
        // toInt() clears ok for text that is no number and for one too large for an int. Zero is
        // refused because 0 in timeoutSeconds stands for no bound, which is asked for by leaving
        // the option out.
        options.timeoutSeconds = parser.value(timeout).toInt(&ok);
        if (!ok || options.timeoutSeconds <= 0)
            return failure(QStringLiteral("--timeout: not a number of seconds: %1").arg(parser.value(timeout)));
    }
    // A filled options field with an empty text is what tells the caller to go on with the search.
    return {options, {}, 0};
}

}  // namespace find_cli
