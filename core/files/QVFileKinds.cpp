/*
 * Holds the type code and extension lists as quoted text, turns them into codes and bare
 * extensions, and tests items against kinds. isImage() is built from the list texts, while the
 * other kind tests use tables of their own, so a change to a list text does not reach them. The
 * conversions take a pointer to a list method and split its text; typesInStringAreRigth() checks a
 * typed list for the same quoted form. kindNamesWithTypes() takes such texts and groups their
 * items under the kind names the platform layer gives.
 */
#include "core/files/QVFileKinds.h"

#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

using pl::fourCharCode;
using pl::OSType;

const QString QVFileKinds::kImagesListKeyword = QStringLiteral("Images");
const QString QVFileKinds::kSongsListKeyword = QStringLiteral("Songs");
const QString QVFileKinds::kKindTypesKey = QStringLiteral("types");
const QString QVFileKinds::kKindExtensionsKey = QStringLiteral("extensions");

namespace {

// With the two outer quotes removed, this is what stands between two items: "aif","aiff" becomes
// aif","aiff and splits into aif and aiff.
const QString kExtensionSeparator = QStringLiteral("\",\"");

// A kind test: its codes, the shortest extension it looks at, and its extensions.
struct KindTable {
    // These lists only refer to their arrays. A static table initialised in place with braces
    // keeps the arrays alive as long as itself; lists copied in from a temporary would be left
    // dangling.
    std::initializer_list<OSType> codes;
    // A shortcut that saves comparisons. No extension in the tables below is shorter than its
    // table's limit; one added below the limit would never match, so the limit has to be lowered
    // with it.
    qsizetype shortestExtension;
    std::initializer_list<const char*> extensions;
};

// Either a code or an extension is enough. The code is tried first, so a listed code matches
// whatever the extension is.
bool matchesKind(const KindTable& table, OSType type, const QString& extension)
{
    if (std::find(table.codes.begin(), table.codes.end(), type) != table.codes.end())
        return true;
    // An empty extension that is not null passes a limit of 0, but then equals none of the
    // candidates.
    if (extension.isNull() || extension.size() < table.shortestExtension)
        return false;
    return std::any_of(table.extensions.begin(), table.extensions.end(),
                       [&](const char* candidate) { return extension == QLatin1String(candidate); });
}

// The bare extensions of an extension list text: without the outer quotes, split at `","`.
QStringList splitExtensionList(const QString& list)
{
    // Too short to hold both outer quotes. A text of just the two quotes passes and gives one
    // empty extension.
    if (list.size() < 2)
        return {};
    return list.mid(1, list.size() - 2).split(kExtensionSeparator);
}

void addUnique(QVariantMap& entry, const QString& key, const QString& value)
{
    // A missing key reads as an empty list. The value is a copy, so the longer list must be put
    // back into the map.
    QStringList values = entry.value(key).toStringList();
    if (!values.contains(value)) {
        values.append(value);
        entry.insert(key, values);
    }
}

}  // namespace

// --- constant lists -----------------------------------------------------------------------------------

QString QVFileKinds::allImagesTypes() const
{
    // The codes are four characters long, and a trailing space is part of the code, as in 'GIF ';
    // trimming an item would change it. 'GIF ' and 'GIFf' appear twice, which does no harm to a
    // search but counts in the number of items.
    return QStringLiteral("'GIF ','GIFf','8BIM','PNTG','qtif','JPEG','.SGI','TPIC','jp2 ','PNG ','SCRN','RSRC','GIF ',"
                          "'PCX ','BMP ','BMPf','8BPS','mjp2','PICT','TIFF','PXR ','PNGf','GIFf','EPSF','JPX ','CRW ',"
                          "'CR2 ','NEF ','DNG ','XBM '");
}

QString QVFileKinds::allImagesExtensions() const
{
    // Extensions are compared exactly, so an upper-case form counts only if it is listed itself:
    // "JPG" is, "PNG" is not.
    return QStringLiteral("\"gif\",\"pntg\",\"qtif\",\"qti\",\"jpg\",\"JPG\",\"jpeg\",\"jpe\",\"sgi\",\"tga\",\"jp2\","
                          "\"fpix\",\"targa\",\"rgb\",\"pnt\",\"mac\",\"ico\",\"pcx\",\"bmp\",\"psd\",\"mj2\",\"pct\","
                          "\"pict\",\"pic\",\"tif\",\"tiff\",\"pxr\",\"png\",\"gif\",\"jpx\",\"fpx\",\"FPX\",\"EXR\","
                          "\"exr\",\"XBM\",\"xbm\",\"CRW\",\"crw\",\"CR2\",\"cr2\",\"NEF\",\"nef\",\"RAF\",\"raf\","
                          "\"ORF\",\"orf\",\"MRW\",\"mrw\",\"SRF\",\"srf\",\"DCR\",\"dcr\",\"DNG\",\"dng\",\"epsf\","
                          "\"webp\",\"WEBP\",\"heic\",\"HEIC\",\"heif\",\"avif\"");
}

QString QVFileKinds::allImagesForContentCheckTypes() const
{
    // A narrower choice: each code here is also in allImagesTypes(), so the two have to be kept in
    // step by hand.
    return QStringLiteral("'GIF ','GIFf','PNTG','qtif','JPEG','jp2 ','GIF ','TIFF','GIFf','CRW ','CR2 ','NEF '");
}

QString QVFileKinds::allImagesContentCheckExtensions() const
{
    // The extension counterpart of the list above; each item is also in allImagesExtensions().
    return QStringLiteral("\"gif\",\"jpg\",\"JPG\",\"jpeg\",\"jpe\",\"jp2\",\"tif\",\"tiff\",\"gif\",\"CRW\",\"crw\","
                          "\"CR2\",\"cr2\",\"NEF\",\"nef\"");
}

QString QVFileKinds::allMoviesTypes() const
{
    // isMovieItem() holds these same codes in its own table, so a new code has to be entered in
    // both places to count in both.
    return QStringLiteral("'MPEG','MPG ','qtlk','VfW ','m2v ','MooV','moov','3gp2','mpg4','dvc!'");
}

QString QVFileKinds::allMoviesExtensions() const
{
    // Wider than the extensions of isMovieItem(): "3gp2", "wmv", "swf" and "flv" are listed here
    // but not there.
    return QStringLiteral("\"m1s\",\"m1a\",\"m75\",\"m15\",\"m2p\",\"m2s\",\"mpg\",\"mpeg\",\"qtl\",\"avi\",\"vfw\","
                          "\"m2v\",\"mov\",\"qt\",\"3g2\",\"m1v\",\"mp4\",\"mpg4\",\"dv\",\"3gp2\",\"wmv\",\"swf\","
                          "\"flv\"");
}

QString QVFileKinds::allMusicTypes() const
{
    // Together with allMusicExtensions(), this is what the typed word "Songs" is replaced by.
    return QStringLiteral("'AIFC','AIFF','amr ','.WAV','WAVE','ULAW','M4A ','M4P ','M4B ','MPG3','Mp3 ','SwaT','Midi'");
}

QString QVFileKinds::allMusicExtensions() const
{
    return QStringLiteral("\"aifc\",\"aiff\",\"aif\",\"mp2\",\"amr\",\"wav\",\"au\",\"ulw\",\"snd\",\"m4a\",\"mpa\","
                          "\"mpm\",\"m4p\",\"m4b\",\"m3url\",\"mp3\",\"swa\",\"kar\",\"mid\",\"smf\",\"midi\",\"cdda\","
                          "\"MP3\"");
}

QString QVFileKinds::allTextTypes() const
{
    // Wider than the codes of isText(), which knows nothing of 'osas', 'CWWP', 'HTML', 'ilht' or
    // 'LINK'. 'W8BN' appears twice and is counted twice.
    return QStringLiteral("'osas','TEXT','sEXT','ttro','W8BN','W6BN','CWWP','HTML','W8BN','RTF ','ilht','LINK'");
}

QString QVFileKinds::allTextExtensions() const
{
    return QStringLiteral("\"webarchive\",\"rtf\",\"rtfd\",\"xhtml\",\"xhtm\",\"xml\",\"scpt\",\"mbox\",\"html\","
                          "\"htm\",\"shtml\",\"jhtml\",\"xbl\",\"xsl\",\"xslt\",\"emlx\",\"eml\",\"url\",\"js\",\"txt\","
                          "\"text\",\"webloc\",\"h\",\"pch\",\"c\",\"hh\",\"hp\",\"hpp\",\"hxx\",\"h++\",\"pch++\",\"cc\","
                          "\"cp\",\"cpp\",\"cxx\",\"c++\",\"f\",\"for\",\"f77\",\"f95\",\"java\",\"jav\",\"l\",\"lm\","
                          "\"lmm\",\"lpp\",\"lxx\",\"m\",\"mm\",\"pas\",\"y\",\"ym\",\"ymm\",\"ypp\",\"yxx\",\"strings\","
                          "\"doc\",\"cwk\",\"docx\",\"dot\",\"dotx\",\"pages\"");
}

// --- conversions ----------------------------------------------------------------------------------------

std::vector<OSType> QVFileKinds::typesFormattedToCheckWithSelector(ListSelector selector, qint32* typesCount) const
{
    // A plain comma is a sufficient separator because no listed code contains one. The selector
    // must name a type list; nothing here checks that it does.
    const QStringList pieces = (this->*selector)().split(QLatin1Char(','));
    if (typesCount != nullptr)
        *typesCount = qint32(pieces.size());
    std::vector<OSType> codes;
    codes.reserve(size_t(pieces.size()));
    // The pieces still have their quotes when they are converted. Repeated items are kept, so the
    // result has one code for each item counted in typesCount.
    for (const QString& piece : pieces)
        codes.push_back(pl::typeCodeFromFileType(piece));
    return codes;
}

QStringList QVFileKinds::extensionsFormattedToCheckWithSelector(ListSelector selector) const
{
    return splitExtensionList((this->*selector)());
}

bool QVFileKinds::typesInStringAreRigth(QString& list, bool kindOFType, qint32* itemsCount) const
{
    // The words must match exactly, so "images" is not replaced. The image list that takes the
    // word's place then runs through the general check below like a typed one.
    if (list == kImagesListKeyword)
        list = kindOFType ? allImagesTypes() : allImagesExtensions();
    if (list == kSongsListKeyword) {
        list = kindOFType ? allMusicTypes() : allMusicExtensions();
        // The music list is returned without a check, so its items are counted here: one more than
        // its commas.
        if (itemsCount != nullptr)
            *itemsCount = qint32(list.count(QLatin1Char(',')) + 1);
        return true;
    }
    const QStringList pieces = list.split(QLatin1Char(','));
    // The count is set before the items are checked, so it is filled in for a refused list too. An
    // empty text splits into one empty piece: the count is 1 and the answer false.
    if (itemsCount != nullptr)
        *itemsCount = qint32(pieces.size());
    const QChar quote = kindOFType ? QLatin1Char('\'') : QLatin1Char('"');
    for (const QString& piece : pieces) {
        // An empty piece comes from a doubled, leading or trailing comma, as in 'AIFF', with
        // nothing after it.
        if (piece.isEmpty())
            return false;
        // Six characters are a four-character code with its quotes, such as 'GIF ' with its space;
        // two are an empty code, the quotes alone. Extensions have no fixed length. A space after
        // a comma becomes part of the next piece, so that piece fails one of these tests.
        if (kindOFType && piece.size() != 6 && piece.size() != 2)
            return false;
        // A lone quote would serve as both its opening and closing quote; it is no item.
        if (piece.size() < 2 || !piece.startsWith(quote) || !piece.endsWith(quote))
            return false;
    }
    return true;
}

// --- kind tests -------------------------------------------------------------------------------------------

bool QVFileKinds::isImage(OSType type, const QString& extension) const
{
    // Made from the lists once: they are constants, never destroyed, as workers may still ask at exit.
    static const auto& codes = *new std::vector<OSType>(typesFormattedToCheckWithSelector(&QVFileKinds::allImagesTypes, nullptr));
    // Both lists come from the same texts that the list methods return, so editing those texts
    // also changes this test.
    static const auto& extensions = *new QStringList(extensionsFormattedToCheckWithSelector(&QVFileKinds::allImagesExtensions));
    if (std::find(codes.begin(), codes.end(), type) != codes.end())
        return true;
    // An exact comparison, which is why the text lists some extensions in both cases.
    return !extension.isNull() && extensions.contains(extension, Qt::CaseSensitive);
}

bool QVFileKinds::isFont(OSType type, const QString& extension) const
{
    static const KindTable table{{fourCharCode("FFIL"), fourCharCode("LWFN"), fourCharCode("tfil")},
                                 0,
                                 {"ttf", "dfont", "otf"}};
    return matchesKind(table, type, extension);
}

bool QVFileKinds::isText(OSType type, const QString& extension) const
{
    // This table is separate from allTextTypes() and allTextExtensions(), and neither contains the
    // other: "py" is only here, "docx" only there.
    static const KindTable table{
        {fourCharCode("RTF "), fourCharCode("TEXT"), fourCharCode("W6BN"), fourCharCode("W8BN"), fourCharCode("sEXT"),
         fourCharCode("ttro")},
        1,
        {"c",     "cpp",  "cp",   "m",       "mm",      "h",     "java", "pl",   "py",          "lisp",
         "tcl",   "f",    "for",  "f77",     "f90",     "fpp",   "x",    "v",    "tex",         "txt",
         "text",  "log",  "strings", "csv",  "readme",  "rtf",   "rtfd", "doc",  "htm",         "html",
         "xhtml", "shtml", "cfm", "css",     "js",      "php",   "sh",   "rc",   "xml",         "wml",
         "plist", "sgm",  "sgml", "dtd",     "applescript", "TXT", "pch++", "cat", "a",         "ooutline",
         "emlx",  "eml",  "pch",  "sdef",    "rb",      "yaml"}};
    return matchesKind(table, type, extension);
}

bool QVFileKinds::isHtml(OSType type, OSType creator, const QString& extension) const
{
    // The code 'TEXT' alone is not enough; it takes one of these two creators as well. Otherwise
    // only the extension can decide, since the table below has no codes.
    if (type == fourCharCode("TEXT") && (creator == fourCharCode("MOSS") || creator == fourCharCode("MSIE")))
        return true;
    static const KindTable table{{}, 0, {"html", "htm", "webarchive", "shtml"}};
    return matchesKind(table, type, extension);
}

bool QVFileKinds::isAACFile(OSType type, const QString& extension) const
{
    // Kinds overlap: "mp4" is accepted here and by isMovieItem(), so a caller that asks for
    // several kinds gets a result that depends on the order of its questions.
    static const KindTable table{{fourCharCode("M4A "), fourCharCode("M4B "), fourCharCode("M4P ")},
                                 2,
                                 {"m4a", "m4p", "m4b", "adts", "aac", "aa", "mp4", "m4v"}};
    return matchesKind(table, type, extension);
}

bool QVFileKinds::isMP3File(OSType type, const QString& extension) const
{
    // Only the two listed spellings match; "Mp3" as an extension does not, although 'Mp3 ' is one
    // of the codes.
    static const KindTable table{{fourCharCode("MP3!"), fourCharCode("MPG3"), fourCharCode("Mp3 "),
                                  fourCharCode("mp3!"), fourCharCode("mpg3")},
                                 3,
                                 {"mp3", "MP3"}};
    return matchesKind(table, type, extension);
}

bool QVFileKinds::isMediaSound(OSType type, const QString& extension) const
{
    // This is not every sound: "mp3" and "m4a" are absent and are accepted by isMP3File() and
    // isAACFile(). On the other hand 'mpg4' and "mov" are here and pass isMovieItem() as well.
    static const KindTable table{
        {fourCharCode(".WAV"), fourCharCode("AIFC"), fourCharCode("AIFF"), fourCharCode("AUDB"), fourCharCode("M4B "),
         fourCharCode("M4P "), fourCharCode("PLS "), fourCharCode("RMP "), fourCharCode("Sd2f"), fourCharCode("mpg4"),
         fourCharCode("sfil")},
        2,
        {"aif", "aiff", "pls", "rmp", "aifc", "wav", "wave", "nvf", "cdda", "aa", "m4p", "m4b", "au", "mid", "snd",
         "mov", "AIF", "AIFF"}};
    return matchesKind(table, type, extension);
}

bool QVFileKinds::isMediaItem(OSType type, const QString& extension) const
{
    // Covers everything isMP3File() accepts and all codes of isMediaSound(). Some film formats
    // pass too: "mpg" is accepted here and by isMovieItem(), while "wmv", "swf" and "flv" are
    // accepted here only.
    static const KindTable table{
        {fourCharCode(".WAV"), fourCharCode("AIFC"), fourCharCode("AIFF"), fourCharCode("AUDB"), fourCharCode("M4A "),
         fourCharCode("M4B "), fourCharCode("M4P "), fourCharCode("MP3 "), fourCharCode("MP3!"), fourCharCode("MP3U"),
         fourCharCode("MPEG"), fourCharCode("MPG "), fourCharCode("MPG2"), fourCharCode("MPG3"), fourCharCode("Midi"),
         fourCharCode("MooV"), fourCharCode("Mp3 "), fourCharCode("PLAY"), fourCharCode("PLS "), fourCharCode("RMP "),
         fourCharCode("Sd2f"), fourCharCode("SwaT"), fourCharCode("ULAW"), fourCharCode("WAVE"), fourCharCode("amr "),
         fourCharCode("mp3!"), fourCharCode("mpg3"), fourCharCode("mpg4"), fourCharCode("sfil")},
        0,
        {"aif", "aiff", "m3u", "pls", "rmp", "mp3", "mp2", "aifc", "wav", "wave", "mpg", "nvf", "cdda", "aa", "m4a",
         "m4p", "m4b", "au", "mid", "snd", "AIF", "AIFF", "amr", "ulw", "mpa", "mpm", "m3url", "swa", "kar", "smf",
         "midi", "MP3", "wmv", "swf", "flv"}};
    return matchesKind(table, type, extension);
}

bool QVFileKinds::isMovieItem(OSType type, const QString& extension) const
{
    // Limit 0 leaves the length test without effect, so the extension is compared with the whole
    // table unless it is null.
    static const KindTable table{
        {fourCharCode("3gp2"), fourCharCode("MPEG"), fourCharCode("MPG "), fourCharCode("MooV"), fourCharCode("VfW "),
         fourCharCode("dvc!"), fourCharCode("m2v "), fourCharCode("moov"), fourCharCode("mpg4"), fourCharCode("qtlk")},
        0,
        {"m1s", "m1a", "m75", "m15", "m2p", "m2s", "mpg", "mpeg", "qtl", "avi", "vfw", "m2v", "mov", "qt", "3g2",
         "m1v", "mp4", "mpg4", "dv"}};
    return matchesKind(table, type, extension);
}

// --- items for the user --------------------------------------------------------------------------------------

bool QVFileKinds::itemIsRightForUser(pl::CatalogInfo catalogInfo, const QString& itemName) const
{
    // A leading dot hides files only; a directory with such a name goes on to the type and creator
    // tests.
    if (itemName.startsWith(QLatin1Char('.')) && !catalogInfo.isDirectory())
        return false;
    const OSType type = catalogInfo.finderInfo.fileType;
    for (OSType systemType : {fourCharCode("BTFL"), fourCharCode("DTFL"), fourCharCode("Icon"), fourCharCode("dtpl"),
                              fourCharCode("icon")}) {
        if (type == systemType)
            return false;
    }
    // This creator rules an item out whatever its type, so an ordinary type code does not save it.
    return catalogInfo.finderInfo.fileCreator != fourCharCode("MACS");
}

// --- kind names -------------------------------------------------------------------------------------------------

QVariantMap QVFileKinds::kindNamesWithTypes(const QString& types, const QString& extensions,
                                            QStringList* orderedResult) const
{
    QVariantMap result;
    // The first item of a kind makes an entry with a single key, so an entry may lack "types" or
    // "extensions" and readers must allow for that. Later items are added to the entry, each value
    // once.
    const auto enter = [&](const QString& kind, const QString& key, const QString& value) {
        if (!result.contains(kind)) {
            result.insert(kind, QVariantMap{{key, QStringList{value}}});
            // The map sorts its keys, so the order of arrival survives only in this list. Names
            // are appended to whatever the caller's list already holds.
            if (orderedResult != nullptr)
                orderedResult->append(kind);
            return;
        }
        // The entry taken out is a copy; without the insert at the end the added value would be
        // lost.
        QVariantMap entry = result.value(kind).toMap();
        addUnique(entry, key, value);
        result.insert(kind, entry);
    };

    // Two characters are just a pair of quotes with no item between them. The types go first, so
    // their kinds come before those met only through an extension.
    if (types.size() > 2) {
        const QString folder = pl::folderKind();
        for (const QString& piece : types.split(QLatin1Char(','))) {
            const auto kind = pl::kindStringForTypeInfo(pl::typeCodeFromFileType(piece), 0, QString());
            // The piece is stored with its quotes, unlike the extensions below, which are stored
            // bare. If 'AIFF' and 'AIFC' have the same kind name, that name gets one entry with
            // both quoted codes.
            if (kind && *kind != folder)
                enter(*kind, kKindTypesKey, piece);
        }
    }
    if (extensions.size() > 2) {
        for (const QString& extension : splitExtensionList(extensions)) {
            // The zero codes leave the extension as the only thing the kind can be found by.
            if (const auto kind = pl::kindStringForTypeInfo(0, 0, extension))
                enter(*kind, kKindExtensionsKey, extension);
        }
    }
    return result;
}

QString QVFileKinds::applicationNameWithCreator(const QString& creator) const
{
    const QString application = pl::applicationPathForCreator(pl::typeCodeFromFileType(creator));
    if (application.isEmpty())
        return QString();
    const QFileInfo info(application);
    // Only the part after the last dot is dropped, so "Viewer.1.app" gives "Viewer.1". A name with
    // no suffix is returned whole.
    return info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
}
