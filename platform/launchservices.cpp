/*
 * Answers what a file, an extension or a four-character type code is called, and which application
 * opens it. Kinds come from two fixed tables and Qt's MIME database. Applications come from
 * desktop entries ranked by the mimeapps.list files, or from bundle folders searched for a creator
 * code. Desktop entries and association lists share one small INI reader and are read again at
 * each lookup, so no order of calls is needed. The state kept between calls is two tables and a
 * folder name built on first use, and the mutex-guarded list of application folders.
 */
#include "platform/launchservices.h"

#include "platform/fileaccess.h"
#include "platform/paths.h"
#include "platform/plist.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QMutex>
#include <QSet>

#include <functional>

namespace pl {
namespace {

// Desktop entries and mimeapps.list files are small; anything bigger is not one.
constexpr qint64 kMaxEntryFileSize = 1024 * 1024;
// Application folders nest a few levels at most; the limit keeps a deep tree from being walked for ever.
constexpr int kMaxApplicationFolderDepth = 8;

const char kDesktopEntryGroup[] = "Desktop Entry";
// The three groups associationsOf reads from a list file. Within each, the key is a MIME type and
// the value a ";" list of desktop entry ids.
const char kDefaultApplicationsGroup[] = "Default Applications";
const char kAddedAssociationsGroup[] = "Added Associations";
const char kRemovedAssociationsGroup[] = "Removed Associations";
// Read from a bundle's own Info.plist, not written into a dictionary made here.
const char kBundleSignatureKey[] = "CFBundleSignature";
// Keys of the information dictionary made from a desktop entry.
const char kBundleNameKey[] = "CFBundleName";
const char kBundleExecutableKey[] = "CFBundleExecutable";
const char kDocumentTypesKey[] = "CFBundleDocumentTypes";
// This key and the two after it are used inside each element of the document types array, not at
// the top of the dictionary.
const char kTypeMimeTypesKey[] = "CFBundleTypeMIMETypes";
const char kTypeExtensionsKey[] = "CFBundleTypeExtensions";
const char kTypeOSTypesKey[] = "CFBundleTypeOSTypes";

// --- four-character codes -------------------------------------------------------------------------

QString latin1Code(OSType code)
{
    // The highest byte comes first, each byte becoming one Latin-1 character: 0x54455854 gives
    // "TEXT". A zero byte becomes a null character, so the text has four characters for any code
    // and compares unequal to a shorter string.
    QString text(4, QChar());
    for (int i = 0; i < 4; ++i)
        text[i] = QChar(ushort((code >> (24 - 8 * i)) & 0xFF));
    return text;
}

// --- the uniform type identifier table ------------------------------------------------------------

QList<UniformTypeRecord> makeUniformTypeRecords()
{
    // Each record holds an identifier, its type codes and its extensions. Codes and extensions are
    // compared exactly, so case and padding count: "RTF " needs its trailing space, and "MPG3" and
    // "mpg3" are separate entries. A code may stand in several records, as "APPL" does;
    // kindOfTypeCode tries them from the top, so the order of records can decide which kind is
    // given.
    const QStringList none;
    return {
        {QStringLiteral("public.utf8-plain-text"), {"utf8"}, none},
        {QStringLiteral("public.utf16-external-plain-text"), {"ut16"}, none},
        {QStringLiteral("public.utf16-plain-text"), {"utxt"}, none},
        {QStringLiteral("com.apple.traditional-mac-plain-text"), {"TEXT"}, none},
        {QStringLiteral("public.rtf"), {"RTF "}, {"rtf"}},
        {QStringLiteral("public.html"), {"HTML"}, {"html", "htm"}},
        {QStringLiteral("public.url"), {"url "}, none},
        {QStringLiteral("public.file-url"), {"furl"}, none},
        {QStringLiteral("public.url-name"), {"urln"}, none},
        {QStringLiteral("public.jpeg"), {"JPEG"}, {"jpg", "jpeg"}},
        {QStringLiteral("public.jpeg-2000"), {"jp2 "}, {"jp2"}},
        {QStringLiteral("public.tiff"), {"TIFF"}, {"tif", "tiff"}},
        {QStringLiteral("com.apple.pict"), {"PICT"}, {"pic", "pct", "pict"}},
        {QStringLiteral("com.apple.macpaint-image"), {"PNTG"}, {"pntg"}},
        {QStringLiteral("public.png"), {"PNGf"}, {"png"}},
        {QStringLiteral("com.apple.quicktime-image"), {"qtif"}, {"qif", "qtif"}},
        {QStringLiteral("com.apple.icns"), {"icns"}, {"icns"}},
        {QStringLiteral("com.apple.txn.text-multimedia-data"), {"txtn"}, none},
        {QStringLiteral("com.apple.quicktime-movie"), {"MooV"}, {"mov", "qt"}},
        {QStringLiteral("public.mpeg"), {"MPG ", "MPEG"}, {"mpg", "mpeg", "m75", "m15"}},
        {QStringLiteral("public.mpeg-4"), {"mpg4"}, {"mpg4"}},
        {QStringLiteral("public.mp3"), {"MPG3", "mpg3", "Mp3 ", "MP3 ", "mp3!", "MP3!"}, {"mp3"}},
        {QStringLiteral("public.mpeg-4-audio"), {"M4A "}, {"m4a"}},
        {QStringLiteral("com.apple.protected-mpeg-4-audio"), {"M4P ", "M4B "}, {"m4p", "m4b"}},
        {QStringLiteral("com.apple.coreaudio-format"), {"caff"}, {"caf"}},
        {QStringLiteral("com.apple.bundle"), {"BNDL"}, {"bundle"}},
        {QStringLiteral("com.apple.application-bundle"), {"APPL"}, {"app"}},
        {QStringLiteral("com.apple.application-file"), {"APPL"}, none},
        {QStringLiteral("com.apple.deprecated-application-file"),
         {"APPC", "APPD", "APPE", "appe", "CDEV", "cdev", "dfil"}, none},
        {QStringLiteral("com.apple.framework"), {"FMWK"}, {"framework"}},
        {QStringLiteral("com.apple.alias-record"), {"alis"}, none},
        {QStringLiteral("com.apple.truetype-datafork-suitcase-font"), {"dfon"}, {"dfont"}},
        {QStringLiteral("com.apple.font-suitcase"), {"FFIL", "ffil", "sfnt", "tfil"}, {"suit"}},
        {QStringLiteral("com.adobe.postscript-lwfn-font"), {"LWFN"}, none},
        {QStringLiteral("com.apple.colorsync-profile"), {"prof"}, {"icc", "icm", "pf"}},
        {QStringLiteral("com.adobe.pdf"), {"PDF "}, {"pdf"}},
        {QStringLiteral("com.adobe.photoshop-image"), {"8BPS"}, {"psd"}},
        {QStringLiteral("com.compuserve.gif"), {"GIFf"}, {"gif"}},
        {QStringLiteral("com.microsoft.bmp"), {"BMP "}, {"bmp"}},
        {QStringLiteral("com.microsoft.word.doc"), {"W8BN"}, {"doc"}},
        {QStringLiteral("com.microsoft.excel.xls"), {"XLS8"}, {"xls"}},
        {QStringLiteral("com.microsoft.powerpoint.ppt"), {"SLD8"}, {"ppt"}},
        {QStringLiteral("com.microsoft.waveform-audio"), {".WAV", "WAVE"}, {"wav", "wave"}},
        {QStringLiteral("com.microsoft.advanced-systems-format"), {"ASF_"}, {"asf"}},
        {QStringLiteral("com.microsoft.advanced-stream-redirector"), {"ASX_"}, {"asx"}},
        {QStringLiteral("com.truevision.tga-image"), {"TPIC"}, {"tga"}},
        {QStringLiteral("com.sgi.sgi-image"), {".SGI"}, {"sgi"}},
        {QStringLiteral("com.digidesign.sd2-audio"), {"Sd2f"}, {"sd2"}},
        {QStringLiteral("com.real.realmedia"), {"PNRM"}, {"rm"}},
        {QStringLiteral("com.real.realaudio"), {"PNRA"}, {"ram", "ra"}},
        {QStringLiteral("public.plain-text"), none, {"txt"}},
        {QStringLiteral("public.xml"), none, {"xml"}},
        {QStringLiteral("public.c-source"), none, {"c"}},
        {QStringLiteral("public.objective-c-source"), none, {"m"}},
        {QStringLiteral("public.c-plus-plus-source"), none, {"cp", "cpp", "c++", "cc", "cxx"}},
        {QStringLiteral("public.objective-c-plus-plus-source"), none, {"mm"}},
        {QStringLiteral("public.c-header"), none, {"h"}},
        {QStringLiteral("public.c-plus-plus-header"), none, {"hpp", "h++", "hxx"}},
        {QStringLiteral("com.sun.java-source"), none, {"java", "jav"}},
        {QStringLiteral("com.apple.rez-source"), none, {"r"}},
        {QStringLiteral("com.apple.symbol-export"), none, {"exp"}},
        {QStringLiteral("com.netscape.javascript-source"), none, {"js", "jscript", "javascript"}},
        {QStringLiteral("com.sun.java-web-start"), none, {"jnlp"}},
        {QStringLiteral("com.apple.applescript.text"), none, {"applescript"}},
        {QStringLiteral("com.apple.applescript.script"), none, {"scpt"}},
        {QStringLiteral("com.microsoft.windows-executable"), none, {"exe"}},
        {QStringLiteral("com.microsoft.windows-dynamic-link-library"), none, {"dll"}},
        {QStringLiteral("com.sun.java-class"), none, {"class"}},
        {QStringLiteral("com.sun.java-archive"), none, {"jar"}},
        {QStringLiteral("com.apple.quartz-composer-composition"), none, {"qtz"}},
        {QStringLiteral("org.gnu.gnu-tar-archive"), none, {"gtar"}},
        {QStringLiteral("org.gnu.gnu-zip-archive"), none, {"gz", "gzip"}},
        {QStringLiteral("org.gnu.gnu-zip-tar-archive"), none, {"tgz"}},
        {QStringLiteral("com.apple.binhex-archive"), none, {"hqx"}},
        {QStringLiteral("com.apple.macbinary-archive"), none, {"bin"}},
        {QStringLiteral("public.vcard"), none, {"vcf", "vcard"}},
        {QStringLiteral("com.apple.plugin"), none, {"plugin"}},
        {QStringLiteral("com.apple.metadata-importer"), none, {"mdimporter"}},
        {QStringLiteral("com.apple.dashboard-widget"), none, {"wdgt"}},
        {QStringLiteral("com.pkware.zip-archive"), none, {"zip"}},
        {QStringLiteral("com.apple.rtfd"), none, {"rtfd"}},
        {QStringLiteral("com.adobe.postscript-pfb-font"), none, {"pfb"}},
        {QStringLiteral("com.adobe.postscript.pfa-font"), none, {"pfa"}},
        {QStringLiteral("com.adobe.postscript"), none, {"ps"}},
        {QStringLiteral("com.adobe.encapsulated-postscript"), none, {"eps"}},
        {QStringLiteral("com.adobe.illustrator.ai-image"), none, {"ai"}},
        {QStringLiteral("com.microsoft.ico"), none, {"ico"}},
        {QStringLiteral("com.microsoft.windows-media-wm"), none, {"wm"}},
        {QStringLiteral("com.microsoft.windows-media-wmv"), none, {"wmv"}},
        {QStringLiteral("com.microsoft.windows-media-wmp"), none, {"wmp"}},
        {QStringLiteral("com.microsoft.windows-media-wma"), none, {"wma"}},
        {QStringLiteral("com.microsoft.windows-media-wmx"), none, {"wmx"}},
        {QStringLiteral("com.microsoft.windows-media-wvx"), none, {"wvx"}},
        {QStringLiteral("com.microsoft.windows-media-wax"), none, {"wax"}},
        {QStringLiteral("com.apple.keynote.key"), none, {"key"}},
        {QStringLiteral("com.apple.keynote.kth"), none, {"kth"}},
        {QStringLiteral("com.ilm.openexr-image"), none, {"exr"}},
        {QStringLiteral("com.kodak.flashpix.image"), none, {"fpx"}},
        {QStringLiteral("com.j2.jfx-fax"), none, {"jfx"}},
        {QStringLiteral("com.js.efx-fax"), none, {"efx"}},
        {QStringLiteral("com.real.smil"), none, {"smil"}},
        {QStringLiteral("com.allume.stuffit-archive"), none, {"sit", "sitx"}},
    };
}

// Codes that the identifier table has no extension for, or does not list: the extension (or, with a "/",
// the MIME type) whose kind they share. Only what the kinds of the file-kind lists need.
struct CodeKind {
    // Four characters, padded with spaces, as it is compared with the text latin1Code makes.
    const char* code;
    const char* extensionOrMimeType;
};
// Consulted after the identifier table, so an entry for a code listed there too is a fallback:
// "TEXT" has a record without extensions and gets its kind here, while "sfnt" is first tried as
// "suit" and comes to "ttf" only if that gives no kind. typeCodesForExtension reads the same table
// the other way round.
constexpr CodeKind kCodeKinds[] = {
    {"TEXT", "text/plain"}, {"utf8", "text/plain"}, {"ut16", "text/plain"}, {"utxt", "text/plain"},
    {"sEXT", "text/plain"}, {"ttro", "text/plain"}, {"osas", "scpt"},       {"W6BN", "doc"},
    {"CWWP", "cwk"},        {"ilht", "webloc"},     {"GIF ", "gif"},        {"8BIM", "psd"},
    {"PCX ", "pcx"},        {"BMPf", "bmp"},        {"mjp2", "mj2"},        {"PXR ", "pxr"},
    {"EPSF", "eps"},        {"JPX ", "jpx"},        {"CRW ", "crw"},        {"CR2 ", "cr2"},
    {"NEF ", "nef"},        {"DNG ", "dng"},        {"XBM ", "xbm"},        {"PNG ", "png"},
    {"qtlk", "qtl"},        {"VfW ", "avi"},        {"m2v ", "m2v"},        {"moov", "mov"},
    {"3gp2", "3g2"},        {"3gpp", "3gp"},        {"dvc!", "dv"},         {"amr ", "amr"},
    {"ULAW", "au"},         {"AIFC", "aifc"},       {"AIFF", "aiff"},       {"SwaT", "swa"},
    {"Midi", "mid"},        {"OTTO", "otf"},        {"ttcf", "ttc"},        {"sfnt", "ttf"},
    {"APPL", "application/x-executable"},           {"alis", "inode/symlink"},
};

// The MIME type's description serves as the kind. The database's default type, its answer for
// something it does not recognise, counts as no kind, so that callers can go on to their next
// source instead of stopping at a generic name.
std::optional<QString> kindOfMimeType(const QMimeType& type)
{
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    const QString comment = type.comment();
    if (comment.isEmpty())
        return std::nullopt;
    return comment;
}

// Looks the extension up through a made-up file name, "x.jpg" for "jpg". Matching by extension
// alone means that no such file has to exist. A "/" is refused because the text would then be a
// path with a different last part. An unknown extension gives the default type, which
// kindOfMimeType turns into no kind.
QMimeType mimeTypeForExtension(const QMimeDatabase& database, const QString& extension)
{
    if (extension.isEmpty() || extension.contains(QLatin1Char('/')))
        return QMimeType();
    return database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
}

// The "/" tells the two forms of CodeKind's second field apart: "text/plain" is looked up by name,
// "scpt" as an extension.
std::optional<QString> kindOfExtensionOrMimeType(const QMimeDatabase& database, const QString& text)
{
    if (text.contains(QLatin1Char('/')))
        return kindOfMimeType(database.mimeTypeForName(text));
    return kindOfMimeType(mimeTypeForExtension(database, text));
}

// The first source that yields a description wins: the extensions of each record listing the code,
// in table order, then kCodeKinds. An extension unknown to the installed MIME database does not
// end the search, so the result can differ between systems.
std::optional<QString> kindOfTypeCode(const QMimeDatabase& database, OSType type)
{
    const QString code = latin1Code(type);
    for (const UniformTypeRecord& record : uniformTypeRecords()) {
        if (!record.typeCodes.contains(code))
            continue;
        for (const QString& extension : record.extensions) {
            if (auto kind = kindOfExtensionOrMimeType(database, extension))
                return kind;
        }
    }
    for (const CodeKind& entry : kCodeKinds) {
        if (code == QLatin1String(entry.code)) {
            if (auto kind = kindOfExtensionOrMimeType(database, QString::fromLatin1(entry.extensionOrMimeType)))
                return kind;
        }
    }
    return std::nullopt;
}

// --- desktop entry files ----------------------------------------------------------------------------

using IniGroup = QHash<QString, QString>;
using IniFile = QHash<QString, IniGroup>;

// The groups and raw values of a desktop-entry style file; the first value of a key counts.
// Missing, unreadable or oversized files give nothing.
std::optional<IniFile> readIniFile(const QString& path)
{
    // Links are followed here, so an entry that is a link to a regular file is read.
    if (!QFileInfo(path).isFile())
        return std::nullopt;  // also keeps a named pipe from blocking the read
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryFileSize)
        return std::nullopt;
    // One byte more than the limit is asked for, so that a file that grew after the size check, or
    // whose reported size was too small, is still noticed and refused rather than cut off.
    const QByteArray bytes = file.read(kMaxEntryFileSize + 1);
    if (bytes.size() > kMaxEntryFileSize)
        return std::nullopt;
    IniFile ini;
    // Points into ini, where adding a group may move the others. That is harmless only because
    // groups are added solely at a header line, which sets this pointer anew; adding to ini
    // anywhere else in the loop would leave it dangling.
    IniGroup* group = nullptr;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        // Trimming also removes the carriage return of files with CRLF line ends.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A header without its closing bracket sets the pointer to null, so the lines below it
            // are dropped instead of being added to the group before. A group name that comes a
            // second time continues the first one, whose keys keep their values.
            group = line.endsWith(QLatin1Char(']')) ? &ini[line.mid(1, line.size() - 2)] : nullptr;
            continue;
        }
        // Only the first "=" separates: "Exec=env A=b prog" gives the key "Exec" and the value
        // "env A=b prog". Escapes stay in the value until unescapedValues, which has to see them
        // to tell "\;" from a separator.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (group == nullptr || equals <= 0)
            continue;  // a line outside any group or without a key is ignored
        const QString key = line.left(equals).trimmed();
        if (!group->contains(key))
            group->insert(key, line.mid(equals + 1).trimmed());
    }
    return ini;
}

// A value with its escapes (\s \n \t \r \\) resolved; with asList, split at the unescaped ";".
QStringList unescapedValues(const QString& raw, bool asList)
{
    // With asList, "a\;b;c;" gives "a;b" and "c". Without it the result holds one value, or none
    // when the raw text is empty.
    QStringList values;
    QString current;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A backslash at the very end has nothing to escape and is kept as an ordinary character
        // by the last branch.
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar next = raw.at(++i);
            switch (next.unicode()) {
            case 's': current += QLatin1Char(' '); break;
            case 'n': current += QLatin1Char('\n'); break;
            case 't': current += QLatin1Char('\t'); break;
            case 'r': current += QLatin1Char('\r'); break;
            case '\\': current += QLatin1Char('\\'); break;
            case ';': current += QLatin1Char(';'); break;
            // An unknown escape keeps both its characters, so a backslash meant for a later reader
            // of the value, such as the quoting in an Exec line, is not lost.
            default: current += c; current += next; break;
            }
        } else if (asList && c == QLatin1Char(';')) {
            values.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    // Adds what follows the last separator. The test keeps the usual closing ";" from adding an
    // empty value, and lets a list without one keep its last item.
    if (!asList || !current.trimmed().isEmpty())
        values.append(asList ? current.trimmed() : current);
    // An empty QString equals any empty string, so this drops the gaps of "a;;b" and the single
    // empty value of a missing key.
    values.removeAll(QString());
    return values;
}

// A missing key and an empty value both give an empty string; a caller that must tell them apart
// has to ask the group itself, as localizedStringValue does.
QString stringValue(const IniGroup& group, const QString& key)
{
    const QStringList values = unescapedValues(group.value(key), false);
    return values.isEmpty() ? QString() : values.first();
}

// Tries the full locale, then the language, then the plain key: for "de_DE" that is Name[de_DE],
// Name[de], Name. The first key present is used even when its value is empty, since the test is
// for the key and not for its text.
QString localizedStringValue(const IniGroup& group, const QString& key)
{
    const QString locale = QLocale().name();  // "de_DE"
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    for (const QString& candidate : {locale, language}) {
        const QString localizedKey = key + QLatin1Char('[') + candidate + QLatin1Char(']');
        if (!candidate.isEmpty() && group.contains(localizedKey))
            return stringValue(group, localizedKey);
    }
    return stringValue(group, key);
}

// Only this exact lower-case spelling counts; "True" and "1" are false.
bool isTrue(const QString& value)
{
    return value == QLatin1String("true");
}

// Order is precedence: the user's own folder comes first, so its entries mask those of the system
// folders in desktopApplications. Relative paths are passed over because they would depend on the
// current directory. The built-in system folders are used only when the variable is unset or
// empty, not when it merely holds no absolute path.
QStringList dataFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QStringList folders{QDir::cleanPath(home)};
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders.append(QDir::cleanPath(dir));
    }
    // Works on the cleaned paths, so "/usr/share/" and "/usr/share" count as one folder; the
    // earlier place is kept.
    folders.removeDuplicates();
    return folders;
}

// Follows the same rules as dataFolders, with the configuration variables and defaults.
QStringList configFolders()
{
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.config");
    QStringList folders{QDir::cleanPath(home)};
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders.append(QDir::cleanPath(dir));
    }
    folders.removeDuplicates();
    return folders;
}

// The mimeapps.list files, most important first (desktop-specific ones before the common one).
QStringList mimeAppsListFiles()
{
    // For "ubuntu:GNOME" the names are ubuntu-mimeapps.list, gnome-mimeapps.list and
    // mimeapps.list. The folder outranks the name: the common list in the user's folder comes
    // before a desktop-specific one in a system folder.
    QStringList names;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        names.append(desktop.toLower() + QStringLiteral("-mimeapps.list"));
    names.append(QStringLiteral("mimeapps.list"));
    QStringList files;
    for (const QString& folder : configFolders()) {
        for (const QString& name : names)
            files.append(folder + QLatin1Char('/') + name);
    }
    // The data folders come after all configuration folders, so what they say counts only where
    // those are silent.
    for (const QString& folder : dataFolders()) {
        for (const QString& name : names)
            files.append(folder + QStringLiteral("/applications/") + name);
        files.append(folder + QStringLiteral("/applications/defaults.list"));  // the older name
    }
    return files;
}

// What one list file says about one MIME type, as desktop entry ids in the file's order.
struct MimeAssociations {
    QStringList defaults;
    QStringList added;
    QStringList removed;
};

// Gives one entry for each list, in the same order, even where a list has nothing on the type. The
// type is compared with the keys as written, so callers pass the canonical name.
QList<MimeAssociations> associationsOf(const QList<IniFile>& lists, const QString& mimeType)
{
    QList<MimeAssociations> result;
    for (const IniFile& ini : lists) {
        MimeAssociations entry;
        entry.defaults = unescapedValues(ini.value(QLatin1String(kDefaultApplicationsGroup)).value(mimeType), true);
        entry.added = unescapedValues(ini.value(QLatin1String(kAddedAssociationsGroup)).value(mimeType), true);
        entry.removed = unescapedValues(ini.value(QLatin1String(kRemovedAssociationsGroup)).value(mimeType), true);
        result.append(entry);
    }
    return result;
}

// Files that are missing or refused by readIniFile leave no gap; those that remain keep their
// order of importance.
QList<IniFile> readMimeAppsLists()
{
    QList<IniFile> lists;
    for (const QString& path : mimeAppsListFiles()) {
        if (auto ini = readIniFile(path))
            lists.append(*ini);
    }
    return lists;
}

// Turns an alias into the name the database uses, so that two spellings of a type compare equal. A
// name the database does not know is returned as it is, which lets an application that declares
// such a type still be found by its text.
QString canonicalMimeName(const QMimeDatabase& database, const QString& name)
{
    const QMimeType type = database.mimeTypeForName(name);
    return type.isValid() ? type.name() : name;
}

// The ids in order of preference for one MIME type (no parents), each installed one once.
QStringList associatedIds(const QMimeDatabase& database, const QString& mimeType, const QList<IniFile>& lists,
                          const QList<DesktopApplication>& applications, const QHash<QString, int>& byId)
{
    QStringList ids;
    // Grows from list to list. A removal therefore hides the id in its own file, in less important
    // files and among the declared types below, but does not take back an id that a more important
    // file has already given.
    QSet<QString> removed;
    // Admits only ids in byId, so callers can look up the position of each returned id without
    // checking.
    const auto take = [&](const QString& id) {
        if (byId.contains(id) && !removed.contains(id) && !ids.contains(id))
            ids.append(id);
    };
    for (const MimeAssociations& entry : associationsOf(lists, mimeType)) {
        // Has to run before the two loops below, or a removal would come too late for the defaults
        // and additions of the same file. With a.desktop removed in the user's list and
        // "a.desktop;b.desktop" as defaults in a system list, only b.desktop is taken.
        for (const QString& id : entry.removed)
            removed.insert(id);
        for (const QString& id : entry.defaults)
            take(id);
        for (const QString& id : entry.added)
            take(id);
    }
    // Applications that merely declare the type come last, in the order of desktopApplications.
    // Their names are made canonical because an entry may declare an alias, while mimeType is
    // expected to be canonical already.
    for (const DesktopApplication& application : applications) {
        for (const QString& declared : application.mimeTypes) {
            if (canonicalMimeName(database, declared) == mimeType) {
                take(application.id);
                break;
            }
        }
    }
    return ids;
}

// The positions hold only for the very list passed in; reordering or filtering that list makes the
// index wrong.
QHash<QString, int> indexById(const QList<DesktopApplication>& applications)
{
    QHash<QString, int> byId;
    for (int i = 0; i < applications.size(); ++i)
        byId.insert(applications.at(i).id, i);
    return byId;
}

// --- application bundles --------------------------------------------------------------------------

const QStringList& standardApplicationFolders()
{
    // Allocated once and not deleted, so the list stays usable by code that runs while static
    // objects are being destroyed at exit.
    static const QStringList& folders = *new QStringList{QStringLiteral("/Applications"), QStringLiteral("/Developer/Applications"),
                                     QStringLiteral("/Network/Applications")};
    return folders;
}

// Guards applicationFoldersOverride, which may be set on one thread while another looks up an
// application.
QMutex applicationFoldersMutex;
// Empty means that the standard folders apply. Like them, it is left allocated at exit.
QStringList& applicationFoldersOverride = *new QStringList;

// This file is also the mark by which walkBundles tells a bundle from a plain folder.
QString infoPlistPath(const QString& bundlePath)
{
    return bundlePath + QStringLiteral("/Contents/Info.plist");
}

// Gives nothing when the property list cannot be read or when its root is something other than a
// dictionary, so callers can look up keys directly.
std::optional<QVariantMap> bundleInfoDictionary(const QString& bundlePath)
{
    const auto value = readPlistFile(infoPlistPath(bundlePath));
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

// Walks the bundles below folder in name order, never inside a bundle, until found answers true.
bool walkBundles(const QString& folder, int depth, const std::function<bool(const QString& path, OSType creator)>& found)
{
    // The starting folder has depth 0, so folders are listed at depths 0 to 8 and anything deeper
    // is passed over as if empty.
    if (depth > kMaxApplicationFolderDepth)
        return false;
    noteFileAccess(FileAccess::FolderListing, encodeNativePath(folder));
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                             QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A link back to a folder above would make the walk repeat itself, and a linked bundle
        // would be reported under a second path. The starting folder itself is not tested.
        if (entry.isSymLink())
            continue;
        const QString path = entry.filePath();
        if (QFileInfo::exists(infoPlistPath(path))) {
            const auto info = bundleInfoDictionary(path);
            // An unreadable dictionary or a missing signature leaves this empty. The quoted text
            // is then only two characters long, typeCodeFromFileType answers 0, and found has to
            // deal with a creator of 0.
            const QString signature = info ? info->value(QLatin1String(kBundleSignatureKey)).toString() : QString();
            if (found(path, typeCodeFromFileType(QString(QLatin1Char('\'') + signature + QLatin1Char('\'')))))
                return true;
            // Reached for a bundle whose dictionary could not be read as well, so applications
            // nested inside another bundle are not reported.
            continue;
        }
        // Passes a true answer up through all levels, which ends the whole walk and not just this
        // folder's part.
        if (walkBundles(path, depth + 1, found))
            return true;
    }
    return false;
}

// Gives the first match of the walk, or an empty path. A creator of 0 would match any bundle
// without a usable signature, so the caller has to rule it out first.
QString findBundleWithCreator(const QString& folder, OSType creator, int depth)
{
    QString bundle;
    walkBundles(folder, depth, [&](const QString& path, OSType declared) {
        if (declared != creator)
            return false;
        bundle = path;
        return true;
    });
    return bundle;
}

// A QStringList put into a QVariant directly would have a type of its own; converting it gives the
// arrays in the dictionary one type, QVariantList.
QVariantList variantList(const QStringList& strings)
{
    QVariantList list;
    list.reserve(strings.size());
    for (const QString& string : strings)
        list.append(string);
    return list;
}

}  // namespace

// --- codes ------------------------------------------------------------------------------------------

OSType typeCodeFromFileType(QStringView quotedCode)
{
    // The form is a quote, four characters and a quote. Anything else gives 0, which in this file
    // means "no code".
    if (quotedCode.size() != 6 || quotedCode.front() != QLatin1Char('\'') || quotedCode.back() != QLatin1Char('\''))
        return 0;
    OSType code = 0;
    for (qsizetype i = 1; i <= 4; ++i) {
        const char16_t c = quotedCode.at(i).unicode();
        // Such a character does not fit in one byte and would spill into its neighbour's bits in
        // the shift below.
        if (c > 0xFF)
            return 0;
        // Shifting in from the right puts the first character in the highest byte, the reverse of
        // latin1Code: 'TEXT' gives 0x54455854.
        code = (code << 8) | OSType(c);
    }
    return code;
}

// typeCodeFromFileType reads the result back to the same code for any value, including 0, which
// becomes four null characters between the quotes.
QString fileTypeFromTypeCode(OSType code)
{
    return QLatin1Char('\'') + latin1Code(code) + QLatin1Char('\'');
}

QString typeCodeText(OSType code)
{
    return latin1Code(code);
}

// --- kinds ------------------------------------------------------------------------------------------

QString folderKind()
{
    // Looked up once, at the first call, so the text keeps the language in force at that moment.
    // The English word is the fallback for a MIME database that has no description for folders.
    static const QString& kind = *new QString([] {
        const auto comment = kindOfMimeType(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")));
        return comment.value_or(QStringLiteral("Folder"));
    }());
    return kind;
}

// The type code outranks the extension, and "fold" is answered before either table is asked. When
// the code is 0 or yields no kind the extension decides, and with no usable extension either there
// is no answer.
std::optional<QString> kindStringForTypeInfo(OSType type, OSType creator, const QString& extension)
{
    Q_UNUSED(creator);  // no registry of creators gives kinds here
    if (type == fourCharCode("fold"))
        return folderKind();
    const QMimeDatabase database;
    if (type != 0) {
        if (auto kind = kindOfTypeCode(database, type))
            return kind;
    }
    return kindOfMimeType(mimeTypeForExtension(database, extension));
}

// Looks at the file itself, so its content can decide where the name does not. Unlike
// kindOfMimeType it accepts the default type: an existing file that is not recognised gets the
// database's generic description. A link whose target is gone counts as not existing.
std::optional<QString> kindStringForFile(const QString& nativePath)
{
    const QFileInfo info(nativePath);
    if (!info.exists())
        return std::nullopt;
    if (info.isDir())
        return folderKind();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (!type.isValid() || type.comment().isEmpty())
        return std::nullopt;
    return type.comment();
}

// Built at the first call and kept until the process ends, so references to it and its records
// stay valid.
const QList<UniformTypeRecord>& uniformTypeRecords()
{
    static const QList<UniformTypeRecord>& records = *new QList<UniformTypeRecord>(makeUniformTypeRecords());
    return records;
}

// Collects from both tables, the identifier table first: "gif" gives "GIFf" then "GIF ", "psd"
// gives "8BPS" then "8BIM". The comparison respects case, so "GIF" gives nothing; a caller with an
// extension taken from a file name has to lower it first.
QStringList typeCodesForExtension(const QString& extension)
{
    QStringList codes;
    if (extension.isEmpty())
        return codes;
    for (const UniformTypeRecord& record : uniformTypeRecords()) {
        if (record.extensions.contains(extension))
            codes += record.typeCodes;
    }
    for (const CodeKind& entry : kCodeKinds) {
        if (extension == QLatin1String(entry.extensionOrMimeType))
            codes.append(QString::fromLatin1(entry.code));
    }
    codes.removeDuplicates();
    return codes;
}

// --- desktop entries --------------------------------------------------------------------------------

std::optional<DesktopApplication> readDesktopEntry(const QString& path, const QString& id)
{
    // Gives nothing for a file that is not an application, is marked Hidden or has no name.
    // desktopApplications relies on this to drop such entries after noting their ids.
    const auto ini = readIniFile(path);
    if (!ini || !ini->contains(QLatin1String(kDesktopEntryGroup)))
        return std::nullopt;
    const IniGroup& group = ini->value(QLatin1String(kDesktopEntryGroup));
    if (stringValue(group, QStringLiteral("Type")) != QLatin1String("Application")
        || isTrue(stringValue(group, QStringLiteral("Hidden"))))
        return std::nullopt;
    DesktopApplication application;
    // The file name equals the id only for an entry directly in an applications folder; for one in
    // a subfolder the caller has to pass the id, as desktopApplications does.
    application.id = id.isEmpty() ? QFileInfo(path).fileName() : id;
    application.path = path;
    application.name = localizedStringValue(group, QStringLiteral("Name"));
    // Only the general escapes are resolved; quoting and field codes such as %f remain for whoever
    // runs the command.
    application.exec = stringValue(group, QStringLiteral("Exec"));
    application.mimeTypes = unescapedValues(group.value(QStringLiteral("MimeType")), true);
    if (application.name.isEmpty())
        return std::nullopt;  // a name is required
    return application;
}

QList<DesktopApplication> desktopApplications()
{
    QList<DesktopApplication> applications;
    QSet<QString> seenIds;
    for (const QString& dataFolder : dataFolders()) {
        const QString root = dataFolder + QStringLiteral("/applications");
        QStringList relativePaths;
        // Subfolders are searched because their names are part of the id. Links to folders are not
        // entered.
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            relativePaths.append(QDir(root).relativeFilePath(it.next()));
        // The iterator's order depends on the file system. Sorting makes the result repeatable and
        // settles which file wins when two have the same id: "a-b.desktop" sorts before
        // "a/b.desktop", and both have the id "a-b.desktop".
        relativePaths.sort();
        for (const QString& relative : relativePaths) {
            QString id = relative;
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);  // a hidden or broken entry still masks the same id further down
            if (auto application = readDesktopEntry(root + QLatin1Char('/') + relative, id))
                applications.append(*application);
        }
    }
    return applications;
}

// Gives the applications in order of preference, for this type alone: those that know only a
// parent type are left out, unlike in defaultApplicationForMimeType.
QList<DesktopApplication> applicationsForMimeType(const QString& mimeType)
{
    const QMimeDatabase database;
    const QList<DesktopApplication> applications = desktopApplications();
    const QHash<QString, int> byId = indexById(applications);
    QList<DesktopApplication> result;
    for (const QString& id : associatedIds(database, canonicalMimeName(database, mimeType), readMimeAppsLists(),
                                           applications, byId))
        result.append(applications.at(byId.value(id)));
    return result;
}

std::optional<DesktopApplication> defaultApplicationForMimeType(const QString& mimeType)
{
    const QMimeDatabase database;
    const QList<DesktopApplication> applications = desktopApplications();
    const QHash<QString, int> byId = indexById(applications);
    const QList<IniFile> lists = readMimeAppsLists();
    // The type itself comes first, then its ancestors, so a source file with no application of its
    // own can fall back to one for plain text. A name unknown to the database has no ancestors and
    // is tried alone.
    QStringList chain{canonicalMimeName(database, mimeType)};
    const QMimeType type = database.mimeTypeForName(mimeType);
    if (type.isValid())
        chain += type.allAncestors();
    for (const QString& name : chain) {
        // Defaults from all lists are tried before any added association. associatedIds alone
        // would mix them: with a.desktop added in the user's list and b.desktop the default in a
        // system list it puts a.desktop first, whereas this loop picks b.desktop. Removals are not
        // consulted here, and a default that is not installed is passed over.
        for (const MimeAssociations& entry : associationsOf(lists, name)) {
            for (const QString& id : entry.defaults) {
                if (byId.contains(id))
                    return applications.at(byId.value(id));
            }
        }
        // Without an installed default, the best added or declared application is taken. This
        // happens before the next ancestor is tried, so an application that merely declares the
        // exact type beats the default of a parent type.
        const QStringList ids = associatedIds(database, name, lists, applications, byId);
        if (!ids.isEmpty())
            return applications.at(byId.value(ids.first()));
    }
    return std::nullopt;
}

// The type is found from the file's content as well as its name, so a file without an extension
// can still have a default application.
std::optional<DesktopApplication> defaultApplicationForFile(const QString& nativePath)
{
    const QFileInfo info(nativePath);
    if (!info.exists())
        return std::nullopt;
    return defaultApplicationForMimeType(QMimeDatabase().mimeTypeForFile(info).name());
}

// --- information dictionaries ------------------------------------------------------------------------

std::optional<QVariantMap> applicationInfoDictionary(const QString& nativePath)
{
    // A folder is taken to be a bundle and its own dictionary is returned unchanged; a desktop
    // entry gets one with the same layout, built from its fields, so callers can handle both
    // alike.
    const QFileInfo info(nativePath);
    if (info.isDir())
        return bundleInfoDictionary(nativePath);
    if (!info.isFile() || info.suffix() != QLatin1String("desktop"))
        return std::nullopt;
    const auto application = readDesktopEntry(nativePath);
    if (!application)
        return std::nullopt;
    const QMimeDatabase database;
    QVariantList documentTypes;
    for (const QString& mimeName : application->mimeTypes) {
        const QMimeType type = database.mimeTypeForName(mimeName);
        // A type the database does not know still gets its entry below, with empty lists, so the
        // declared MIME type is not lost.
        const QStringList extensions = type.isValid() ? type.suffixes() : QStringList();
        QStringList codes;
        for (const QString& extension : extensions)
            codes += typeCodesForExtension(extension);
        // Several extensions of one type often share a code: "jpg" and "jpeg" both bring "JPEG",
        // which is kept once.
        codes.removeDuplicates();
        documentTypes.append(QVariantMap{{QLatin1String(kTypeMimeTypesKey), QVariantList{mimeName}},
                                         {QLatin1String(kTypeExtensionsKey), variantList(extensions)},
                                         {QLatin1String(kTypeOSTypesKey), variantList(codes)}});
    }
    return QVariantMap{{QLatin1String(kBundleNameKey), application->name},
                       {QLatin1String(kBundleExecutableKey), application->exec},
                       {QLatin1String(kDocumentTypesKey), documentTypes}};
}

QStringList applicationFolders()
{
    // The lock is held until the returned copy has been made. Callers then walk their copy without
    // the lock, so a slow search does not hold up setApplicationFolders.
    const QMutexLocker locker(&applicationFoldersMutex);
    return applicationFoldersOverride.isEmpty() ? standardApplicationFolders() : applicationFoldersOverride;
}

// An empty list brings the standard folders back. A search already under way goes on with the
// folders it started with.
void setApplicationFolders(const QStringList& folders)
{
    const QMutexLocker locker(&applicationFoldersMutex);
    applicationFoldersOverride = folders;
}

QString applicationPathForCreator(OSType creator)
{
    // Bundles without a signature are reported with creator 0, so searching for 0 would return
    // some unrelated application.
    if (creator == 0)
        return QString();
    // The order of the folders decides first, then the order of the walk within each; the search
    // stops at the first match.
    for (const QString& folder : applicationFolders()) {
        const QString found = findBundleWithCreator(folder, creator, 0);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// Gathers in one walk what applicationPathForCreator would find by walking anew for each creator.
// Both go through the folders in the same order and the first bundle of a creator is kept, so they
// agree as long as the folders do not change.
QHash<OSType, QString> applicationPathsByCreator()
{
    QHash<OSType, QString> paths;
    for (const QString& folder : applicationFolders())
        walkBundles(folder, 0, [&](const QString& path, OSType creator) {
            if (creator != 0 && !paths.contains(creator))
                paths.insert(creator, path);
            // Asks walkBundles to go on, since all bundles are wanted here and not just the first.
            return false;
        });
    return paths;
}

}  // namespace pl
