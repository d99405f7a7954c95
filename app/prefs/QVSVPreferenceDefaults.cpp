/*
 * Defines the preference keys with their kinds and default values, and moves the values between a
 * map and the stored preference domain. The table from keys() drives both directions: loading
 * takes the stored value when it fits the key's kind and the default otherwise, and saving stores
 * only what differs from the default. Both compare with the defaults held by the QVSVPreferences
 * object they are given. A new key therefore needs a row in keys() and a value in defaultValues,
 * or loading would hand out an invalid QVariant when nothing is stored.
 */
#include "app/prefs/QVSVPreferenceDefaults.h"

#include "app/updates/QVSVUpdaterLauncher.h"
#include "core/files/QVFilesUtilities.h"
#include "core/prefs/QVSVPreferences.h"
#include "platform/plist.h"
#include "platform/plistfile.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/variants.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>

#include <cmath>

namespace {

using Kind = QVSVPreferenceDefaults::Kind;

const QString kCriteriaKey = QStringLiteral("Criteria");
const QString kBasketNameKey = QStringLiteral("basketName");
constexpr quint32 kDocumentsFolderType = 0x646f6373;  // 'docs'

// Used for both the search and the result drawer. The size is one string, not a pair of numbers,
// so it must keep this text form.
QVariantMap drawerSettingsDefault()
{
    return {{QStringLiteral("Drawer Size"), QStringLiteral("260, 0")}, {QStringLiteral("Is Open"), true}};
}

// The map's keys are localized names and so depend on the language in use. Each value is a single
// string of quoted codes, all four characters long; the trailing space in a code such as 'PCX '
// belongs to it.
QVariantMap savedTypesDefault()
{
    return {
        {pl::localizedString(QStringLiteral("Photoshop documents")),
         QStringLiteral("'EPSF','8BPS','JP2 ','JPX ','8BPB','PCX ','APDF','SCRN','RSRC','PhMg','PXR ','PRAW','..CT',"
                        "'WBMP','WBPf','XMPT','PICT','GIF ','GIFf','JPEG','PDF ','PNG ','PNGf','TIFF','TPIC','BMP '")},
        {pl::localizedString(QStringLiteral("QuickTime documents")),
         QStringLiteral("'amc ','3gp2','m2v ','amr ','sdv ','M4P ','M4B ','M4A ','3gpp','attr','mxfd','jp2 ','qtlk',"
                        "'mpg4','CDDA','FPX ','FPix','PNG ','GIF ','BMPp','BMP ','TIFF','TPIC','.SGI','qdgx','PNGf',"
                        "'PICT','8BPS','PNTG','JPEG','BMPf','Midi','qtif','.SMI','SwaT','PLAY','MPG3','Mp3 ','SDP ',"
                        "'RTSP','SWFL','Cach','qmed','BINA','.WAV','Sd2f','GIFf','FLI ','dvc!','VfW ','ULAW','MPEG',"
                        "'WAVE','MPG ','AIFC','AIFF','TVex','sooV','MooV'")}};
}

// Uses the same two localized names as savedTypesDefault, so a group has the same key in both
// maps. The extensions are written without a dot, in double quotes.
QVariantMap savedExtensionsDefault()
{
    return {
        {pl::localizedString(QStringLiteral("Photoshop documents")),
         QStringLiteral("\"psd\",\"jpx\",\"psb\",\"pcx\",\"pdp\",\"pmg\",\"pxr\",\"sct\",\"wbmp\",\"XMP\",\"pct\","
                        "\"pict\",\"raw\",\"gif\",\"jp2\",\"jpg\",\"jpeg\",\"pdf\",\"png\",\"tif\",\"tiff\",\"tga\",\"bmp\"")},
        {pl::localizedString(QStringLiteral("QuickTime documents")),
         QStringLiteral("\"amc\",\"3g2\",\"m2v\",\"amr\",\"sdv\",\"m4p\",\"m4b\",\"m4a\",\"3gp\",\"atr\",\"dvd\",\"jp2\","
                        "\"qtl\",\"mp4\",\"cdda\",\"cdda\",\"fpx\",\"tiff\",\"tif\",\"tga\",\"sgi\",\"png\",\"pct\","
                        "\"pic\",\"pict\",\"psd\",\"pntg\",\"jpeg\",\"jpg\",\"bmp\",\"kar\",\"mid\",\"sml\",\"mp3\","
                        "\"swf\",\"sd2\",\"gif\",\"fli\",\"flc\",\"dv\",\"avi\",\"au\",\"ulw\",\"wav\",\"mpeg\",\"m15\","
                        "\"m75\",\"mpg\",\"aifc\",\"aiff\",\"aif\",\"qt\",\"mov\"")}};
}

QString documentsFolderDefault()
{
    // The translation may name another folder. A leading tilde is replaced by hand because Qt does
    // not expand it: with the home /home/user, "~/Documents" becomes /home/user/Documents. A text
    // without a tilde is passed on unchanged.
    QString fallback = pl::localizedString(QStringLiteral("~/Documents"));
    if (fallback.startsWith(QLatin1Char('~')))
        fallback = QDir::homePath() + fallback.mid(1);
    return QVFilesUtilities::sharedControl().defaultSystemFolder(kDocumentsFolderType, fallback);
}

QVariantMap column(const QString& identifier, double width, int position)
{
    return {{QStringLiteral("identifier"), identifier}, {QStringLiteral("width"), width},
            {QStringLiteral("position"), position}};
}

// The types a key of each kind may hold: a boolean is a number in a property list, and a number may
// stand for a boolean.
bool storedValueHasKind(const QVariant& value, Kind kind)
{
    switch (kind) {
    case Kind::Bool:
    case Kind::Integer:
    case Kind::Float:
        // NaN is refused although it is a number by type: it equals nothing, not even itself, so
        // no comparison with a default could ever succeed.
        return pl::isNumber(value) && !std::isnan(value.toDouble());
    case Kind::String:
        // The type must match exactly. QVariant would gladly turn a number into text, which would
        // hide a stray value.
        return value.metaType().id() == QMetaType::QString;
    case Kind::Dictionary:
        return value.metaType().id() == QMetaType::QVariantMap;
    case Kind::Array:
        return value.metaType().id() == QMetaType::QVariantList;
    }
    return false;
}

// Integer keys that hold one of a few choices: another number means nothing, and the last-copy guard
// would read it as "no check". A key that guards the user's files takes an integer only: a stray
// <false/> or <real>0.0</real> is no choice the user made, and must not turn the guard off.
bool storedValueIsAChoice(const QString& key, const QVariant& value)
{
    static const QHash<QString, QList<qint64>> choices{{QStringLiteral("Security Trash"), {0, 1, 2}}, {QStringLiteral("Keep Order"), {0, 1}}};
    const auto found = choices.constFind(key);
    // Keys outside the table pass with whatever number they hold. For "Security Trash" the integer
    // 2 passes and 3 does not. The integer test comes first because toLongLong would turn 0.0 into
    // 0, which is a listed choice.
    return found == choices.constEnd() || (pl::isInteger(value) && found->contains(value.toLongLong()));
}

}  // namespace

// Nothing is read here; defaultBaskets looks into the folder when it runs.
QVSVPreferenceDefaults::QVSVPreferenceDefaults(QString basketsFolder) : basketsFolder_(std::move(basketsFolder)) {}

// Each name is the exact key in the stored preferences. Changing even its spelling would leave a
// user's saved value unread and put the default in its place.
const QList<QVSVPreferenceDefaults::Key>& QVSVPreferenceDefaults::keys()
{
    // Built once, at the first call, and never deleted, so references to the table stay valid
    // until the process ends.
    static const QList<Key>& table = *new QList<Key>([] {
        QList<Key> list;
        for (const char* name :
             {"Show Applications Support", "Location Size", "Show Sorvane! Label", "Show Preview", "Auto Play",
              "Double Precision", "Calculate Folder Size", "Calculate Drawer Folder Size", "Show Song tag",
              "Basket Size", "Show Alternate Color BKGD Group", "Show Bullet Group", "Write Log", "Check for update",
              "Is basic search", "Drawer EXIF is Opened", "Drawer Attributes is Opened", "Drawer Options is Opened",
              "Ask App Supp and Other", "Ask Same Basket", "Ask Delete Basket", "Ask Restart iTunes",
              "Ask Restart iPhoto", "Ask Proceed Alias", "Ask Open Alias Widow", "Ask Close Window",
              "Show Application Support Mess", "Show Saved Info", "Ask Smart Folder and Other", "Ask Close Aperture",
              "Ask Report Missing files automatically", "Intructions Alias is Opened", "Alias Type is Opened",
              "Open Getting Started Panel", "Open Result Tip Panel"})
            list.append({QString::fromLatin1(name), Kind::Bool});
        // The kind only asks for a number; "Security Trash" and "Keep Order" are also held to
        // their listed choices by storedValueIsAChoice.
        for (const char* name : {"Size Scale", "Security Trash", "Max size to preview", "Keep Order"})
            list.append({QString::fromLatin1(name), Kind::Integer});
        list.append({kLastCheckedDateKey, Kind::Float});
        // Where the updater looks for new versions (an https address).
        list.append({QVSVUpdaterLauncher::kFeedFolderPreference, Kind::String});
        for (const char* name : {"Saved Types", "Saved Extensions"})
            list.append({QString::fromLatin1(name), Kind::Dictionary});
        list.append({QStringLiteral("Criteria Views"), Kind::Array});
        list.append({QStringLiteral("Removed Disks"), Kind::Array});
        list.append({QStringLiteral("Added Folders"), Kind::Array});
        for (const char* name : {"Search Drawer Settings", "Result Drawer Settings", "List View Sessions", "Baskets"})
            list.append({QString::fromLatin1(name), Kind::Dictionary});
        list.append({QStringLiteral("All items basket triangle value"), Kind::Array});
        for (const char* name : {"Custom Applications", "Last Criteria Used", "Saved Criteria"})
            list.append({QString::fromLatin1(name), Kind::Dictionary});
        list.append({QStringLiteral("Last List to Scan Used"), Kind::Array});
        for (const char* name : {"Saved list To Scan", "Last Strategy Used", "Saved Strategy", "AS triangle position"})
            list.append({QString::fromLatin1(name), Kind::Dictionary});
        list.append({QStringLiteral("Last Excluded Apps Used"), Kind::Array});
        for (const char* name : {"Saved Excluded Apps", "Visible basic views", "Search Found Items Option"})
            list.append({QString::fromLatin1(name), Kind::Dictionary});
        return list;
    }());
    return table;
}

// Inserts into the caller's map, replacing equal keys and leaving other entries alone. Not static
// in effect: the baskets are read from disk on each call.
void QVSVPreferenceDefaults::defaultValues(QVariantMap& defaults)
{
    // A Bool key is on unless it is named here: "Show Preview" gets true, "Auto Play" false. A new
    // Bool key that should start off must be added to this list as well as to keys().
    const QStringList booleansOffByDefault = {
        QStringLiteral("Location Size"), QStringLiteral("Auto Play"), QStringLiteral("Calculate Folder Size"),
        QStringLiteral("Calculate Drawer Folder Size"), QStringLiteral("Basket Size"), QStringLiteral("Check for update")};
    for (const Key& key : keys()) {
        if (key.kind == Kind::Bool)
            defaults.insert(key.name, !booleansOffByDefault.contains(key.name));
    }
    defaults.insert(QStringLiteral("Size Scale"), 4);
    defaults.insert(QStringLiteral("Security Trash"), 1);
    defaults.insert(QStringLiteral("Max size to preview"), 5);
    defaults.insert(QStringLiteral("Keep Order"), 0);
    defaults.insert(kLastCheckedDateKey, 0.0f);
    defaults.insert(QVSVUpdaterLauncher::kFeedFolderPreference, QVSVUpdaterLauncher::kDefaultFeedFolder);

    defaults.insert(QStringLiteral("Saved Types"), savedTypesDefault());
    defaults.insert(QStringLiteral("Saved Extensions"), savedExtensionsDefault());
    defaults.insert(QStringLiteral("Criteria Views"), arrayViewsDefaultValue());
    defaults.insert(QStringLiteral("Removed Disks"), QVariantList());
    defaults.insert(QStringLiteral("Added Folders"), QVariantList{documentsFolderDefault()});
    defaults.insert(QStringLiteral("Search Drawer Settings"), drawerSettingsDefault());
    defaults.insert(QStringLiteral("Result Drawer Settings"), drawerSettingsDefault());
    defaults.insert(QStringLiteral("List View Sessions"), defaultListViewSessions());
    // Depends on the files in the baskets folder; when they are missing, the other defaults are
    // still complete.
    defaults.insert(kBasketsKey, defaultBaskets());
    defaults.insert(QStringLiteral("All items basket triangle value"), QVariantList{true, true});
    for (const char* name : {"Custom Applications", "Last Criteria Used", "Saved Criteria", "Saved list To Scan",
                             "Last Strategy Used", "Saved Strategy", "Saved Excluded Apps"})
        defaults.insert(QString::fromLatin1(name), QVariantMap());
    for (const char* name : {"Last List to Scan Used", "Last Excluded Apps Used"})
        defaults.insert(QString::fromLatin1(name), QVariantList());
    defaults.insert(QStringLiteral("AS triangle position"),
                    QVariantMap{{QStringLiteral("1"), false}, {QStringLiteral("2"), false},
                                {QStringLiteral("3"), false}, {QStringLiteral("4"), false}});
    QVariantMap visibleBasicViews;
    // The numbers become text because a QVariantMap is keyed by strings: "1" to "10", all visible.
    for (int collection = 1; collection <= 10; ++collection)
        visibleBasicViews.insert(QString::number(collection), true);
    defaults.insert(QStringLiteral("Visible basic views"), visibleBasicViews);
    defaults.insert(QStringLiteral("Search Found Items Option"),
                    QVariantMap{{QStringLiteral("Create Search Basket"), false},
                                {QStringLiteral("Search Found Items Choice"), 1}});
}

// Gives every key of the table a value, stored or default, and leaves other entries of the map
// untouched. The domain is only read, so a stray value remains there until the next save.
void QVSVPreferenceDefaults::loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs)
{
    const QVariantMap defaults = prefs.defaultValues();
    QVSVCFPreferences& domain = prefs.cfPreferences();
    for (const Key& key : keys()) {
        // Defaults are handed out as copies: QVariant containers are values, so nothing reaches the table.
        const QVariant stored = domain.objectForKey(key.name);
        // The usual case for a setting left at its default, since saving removes such keys from
        // the domain.
        if (!stored.isValid()) {
            values.insert(key.name, defaults.value(key.name));
            continue;
        }
        // A value of another type is not the user's setting: reading it as one would give the null
        // answer (0, NO, nothing), often the least safe one. The default stands in, and the next save
        // removes the stray value.
        if (!storedValueHasKind(stored, key.kind) || !storedValueIsAChoice(key.name, stored)) {
            // The log line names the key, the value and its type, as the replacement by the
            // default is otherwise not reported.
            pl::systemLog(QStringLiteral("Preferences: \"%1\" holds %2 of type %3; its default is used")
                              .arg(key.name, stored.toString(), QString::fromLatin1(stored.typeName())));
            values.insert(key.name, defaults.value(key.name));
            continue;
        }
        // The kind was checked above, so each typed read meets a value it can represent. An
        // integer 1 under a Bool key passes that check and is read through boolForKey.
        switch (key.kind) {
        case Kind::Dictionary:
            // The empty map only steps in when the typed read yields nothing.
            values.insert(key.name, domain.dictionaryForKey(key.name).value_or(QVariantMap()));
            break;
        case Kind::Array:
            values.insert(key.name, domain.arrayForKey(key.name).value_or(QVariantList()));
            break;
        case Kind::Bool:
            values.insert(key.name, domain.boolForKey(key.name));
            break;
        case Kind::Integer:
            values.insert(key.name, domain.integerForKey(key.name));
            break;
        case Kind::Float:
            values.insert(key.name, domain.floatForKey(key.name));
            break;
        case Kind::String:
            values.insert(key.name, domain.stringForKey(key.name));
            break;
        }
    }
}

// The map must hold every key of the table. A missing one reads as an invalid QVariant, which
// differs from the default, so a Bool would be stored as false and a number as 0.
void QVSVPreferenceDefaults::savePreferencesToDefaults(const QVariantMap& values, QVSVPreferences& prefs)
{
    const QVariantMap defaults = prefs.defaultValues();
    QVSVCFPreferences& domain = prefs.cfPreferences();
    for (const Key& key : keys()) {
        const QVariant value = values.value(key.name);
        if (valuesAreEqual(defaults.value(key.name), value)) {
            // Equal values are erased, not written, so a later change of the default reaches users
            // who kept it. With a default of 5, a "Max size to preview" of 5 leaves no entry and 8
            // is written; setting it back to 5 erases it again.
            domain.removeObjectForKey(key.name);
            continue;
        }
        switch (key.kind) {
        case Kind::Dictionary:
        case Kind::Array:
        case Kind::String:
            domain.setObject(value, key.name);
            break;
        case Kind::Bool:
            domain.setBool(value.toBool(), key.name);
            break;
        case Kind::Integer:
            domain.setInteger(value.toInt(), key.name);
            break;
        case Kind::Float:
            domain.setFloat(value.toFloat(), key.name);
            break;
        }
    }
}

// Compares by value where QVariant types may differ between a default and what a property list
// returned. Containers are compared recursively, so the same leniency holds for numbers nested
// inside them.
bool QVSVPreferenceDefaults::valuesAreEqual(const QVariant& left, const QVariant& right)
{
    if (pl::isNumber(left) && pl::isNumber(right)) {
        const bool leftIsReal = left.metaType().id() == QMetaType::Float || left.metaType().id() == QMetaType::Double;
        const bool rightIsReal = right.metaType().id() == QMetaType::Float || right.metaType().id() == QMetaType::Double;
        // One real side is enough to compare as doubles: the integer 5 equals 5.0, and a float 0
        // equals a double 0.
        if (leftIsReal || rightIsReal)
            return left.toDouble() == right.toDouble();
        // Two integers stay integers, because a double is exact only up to 2^53: 9007199254740993
        // and 9007199254740992 would look equal.
        return left.toLongLong() == right.toLongLong();
    }
    const int leftType = left.metaType().id();
    if (leftType == QMetaType::QVariantMap && right.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap a = left.toMap();
        const QVariantMap b = right.toMap();
        // With equal sizes, finding each key of one map in the other proves that the key sets are
        // the same, so one direction is enough.
        if (a.size() != b.size())
            return false;
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            // The contains test is needed because value() returns an invalid QVariant for a
            // missing key, which could equal an invalid value on the left.
            if (!b.contains(it.key()) || !valuesAreEqual(it.value(), b.value(it.key())))
                return false;
        }
        return true;
    }
    if (leftType == QMetaType::QVariantList && right.metaType().id() == QMetaType::QVariantList) {
        const QVariantList a = left.toList();
        const QVariantList b = right.toList();
        if (a.size() != b.size())
            return false;
        // Position counts: {1, 2} and {2, 1} differ, so a reordered list is saved as a change.
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!valuesAreEqual(a.at(i), b.at(i)))
                return false;
        }
        return true;
    }
    // Strings end here, as do mixed pairs such as a map against a list.
    return left == right;
}

QVariantMap QVSVPreferenceDefaults::defaultListViewSessions() const
{
    // The leading space is part of the key: session 1002 is stored as "1002" and "1002 no
    // duplicate". Code looking up a session must build the same text.
    const QString noDuplicate = QStringLiteral(" no duplicate");
    return {{QString::number(1000), defaultColumnsForSession(1000, true)},
            {QString::number(1001), defaultColumnsForSession(1001, false)},
            {QString::number(1002), defaultColumnsForSession(1002, true)},
            {QString::number(1002) + noDuplicate, defaultColumnsForSession(1002, false)},
            {QString::number(1003), defaultColumnsForSession(1003, true)},
            {QString::number(1003) + noDuplicate, defaultColumnsForSession(1003, false)}};
}

// Turns a session number into records of identifier, width and position. sameSearch matters only
// for 1002 and 1003, where it adds the group column; 1000 has that column in any case and 1001
// never does.
QVariantList QVSVPreferenceDefaults::defaultColumnsForSession(int session, bool sameSearch)
{
    struct Column {
        const char* identifier;
        double width;
    };
    // No Type column: Linux files carry no four-character type, so it would be empty for every item. It stays
    // in the column chooser for items that bring one from a Mac.
    static const QList<Column>& plain = *new QList<Column>{{"Check", 20},          {"SystemLabel", 20}, {"SorvaneLabel", 20},
                                        {"Name", 200},          {"Date_Modified", 150}, {"Size", 80},
                                        {"Kind", 150}};
    static const QList<Column>& music = *new QList<Column>{{"Check", 20},     {"SystemLabel", 20}, {"SorvaneLabel", 20}, {"Name", 200},
                                        {"Size", 80},      {"Song_Name", 150},  {"Artist", 150},      {"Duration", 80},
                                        {"Bit_Rate", 60},  {"Album", 150},      {"Genre", 150},       {"Year", 150}};
    static const QList<Column>& photo = *new QList<Column>{{"Check", 20},          {"SystemLabel", 20},    {"SorvaneLabel", 20},
                                        {"Name", 200},          {"Size", 80},           {"Date_Taken", 150},
                                        {"Pixels_Width", 150},  {"Pixels_Height", 150}, {"Camera", 200},
                                        {"Orientation", 200},   {"Latitude", 200},      {"Longitude", 200}};
    const QList<Column>* columns = nullptr;
    bool groupColumn = false;
    switch (session) {
    case 1000:
        columns = &plain;
        groupColumn = true;
        break;
    case 1001:
        columns = &plain;
        break;
    case 1002:
        columns = &music;
        groupColumn = sameSearch;
        break;
    case 1003:
        columns = &photo;
        groupColumn = sameSearch;
        break;
    default:
        // An unknown session gives an empty list, and columns is not used while null.
        return {};
    }
    QVariantList records;
    // Must come before the loop, as it takes position 0 and shifts the rest by one: session 1000
    // has Check at 1 and Kind at 7, session 1001 has them at 0 and 6.
    if (groupColumn)
        records.append(column(QStringLiteral("DuplicateGroup"), 90, 0));
    // The size is taken before the record is appended, so it is the next free position and the
    // numbering has no gaps.
    for (const Column& entry : *columns)
        records.append(column(QString::fromLatin1(entry.identifier), entry.width, int(records.size())));
    return records;
}

// Describes six views with tags 0 to 5. Tags count from 0 but positions from 1: tag 0 gets
// position 1, tag 1 gets 2, and the four that are not installed all get 999.
QVariantList QVSVPreferenceDefaults::arrayViewsDefaultValue()
{
    QVariantList views;
    for (int tag = 0; tag < 6; ++tag) {
        const bool installed = tag < 2;
        views.append(QVariantMap{{QStringLiteral("Is Installed"), installed},
                                 {QStringLiteral("View Position"), installed ? tag + 1 : 999},
                                 {QStringLiteral("View Tag"), tag}});
    }
    return views;
}

// Reads up to two basket files and keys each by the name found inside it, not by its file name. A
// missing or unusable file is logged and skipped, so one bad file does not cost the other basket.
QVariantMap QVSVPreferenceDefaults::defaultBaskets() const
{
    struct BasketFile {
        const QString& name;
        const char* nullPathMessage;
    };
    const BasketFile files[] = {
        {kAnItemOfEachGroupBasket, "Path null for file \"An item of each duplicate group\""},
        {kAllButOneOfEachGroupBasket, "Null path for file \"All but one item of each duplicate group\""}};
    QVariantMap baskets;
    for (const BasketFile& file : files) {
        const QString path = QDir(basketsFolder_).filePath(file.name + QLatin1Char('.') + kBasketFileExtension);
        if (!QFileInfo::exists(path)) {
            pl::systemLog(QString::fromLatin1(file.nullPathMessage));
            continue;
        }
        QString error;
        const std::optional<QVariant> contents = pl::readPlistFileWithin(path, pl::kOutsidePreferenceLimit, &error);
        // A failed read and a file whose root is no dictionary both become an empty map, so the
        // single test below covers both.
        const QVariantMap entry = contents ? contents->toMap() : QVariantMap();
        // Each step yields an empty value when its level is missing, so a file without "Criteria"
        // or without "basketName" ends as an empty name and is refused.
        const QString basketName = entry.value(kCriteriaKey).toMap().value(kBasketNameKey).toString();
        if (entry.isEmpty() || basketName.isEmpty()) {
            pl::systemLog(QStringLiteral("Error while loading the \"%1\" file at path: %2").arg(file.name, path));
            continue;
        }
        baskets.insert(basketName, entry);
    }
    // Must follow the loop. The size is taken before this insertion, so the entry itself is not
    // counted: two loaded baskets give 2, none gives 0. The number sits in the same map as the
    // baskets, so code going through the map must tell this key from a basket name.
    baskets.insert(kLastBasketIdKey, int(baskets.size()));
    return baskets;
}
