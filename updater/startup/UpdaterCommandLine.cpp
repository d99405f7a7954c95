/*
 * Turns the process arguments into an UpdaterRunState, stopping with a start error at the first
 * thing that cannot be used. The long form only puts mode and language in front, so both forms
 * share one path in which base shifts the positions. Nothing is kept between calls.
 */
#include "updater/startup/UpdaterCommandLine.h"

#include "updater/check/UpdateFeed.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QVariantMap>

namespace {

constexpr qsizetype kShortFormFixedCount = 3;  // identifier, feed folder, window flag
constexpr qsizetype kLongFormPrefixCount = 2;  // mode, language

// Starts from a fresh state, so nothing parsed before the error reaches the caller.
UpdaterRunState startError(const QString& why)
{
    UpdaterRunState state;
    state.startErr = true;
    state.startErrDescription = why;
    return state;
}

bool isHttpsFolder(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
           && url.query().isEmpty() && url.fragment().isEmpty();
}

}  // namespace

// '/' is outside the set, so a name cannot add a folder to a path or address; the leading dot test
// also refuses "..". An empty name fails the "+".
bool isPlainItemName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._ -]+$"));
    return !name.startsWith(QLatin1Char('.')) && plain.match(name).hasMatch();
}

UpdaterRunState SetCurrentRequestVariables(const QStringList& arguments)
{
    // Two arguments are the least that lets arguments.at(1) be read below.
    if (arguments.size() < 2)
        return startError(QStringLiteral("too few arguments"));

    UpdaterRunState state;
    const long long mode = integerValueOfText(arguments.first());
    qsizetype base = 0;
    if (mode != 0) {
        state.isLongForm = true;
        state.showDownloadNoteWhenInstall = true;
        state.isInstall = mode == 1;
        state.language = arguments.at(1);
        base = kLongFormPrefixCount;
    }
    // Needs five arguments in the long form and three in the short one before the fixed positions
    // are read.
    if (arguments.size() < base + kShortFormFixedCount)
        return startError(QStringLiteral("the identifier, the feed folder or the window flag is missing"));

    state.identifier = arguments.at(base);
    state.URLFolderStringXML = arguments.at(base + 1);
    const QString windowFlag = arguments.at(base + 2);
    // Any other flag value leaves both booleans false.
    state.showOnlyDownloadNote = windowFlag == kNoteOnlyWindowFlag;
    state.UIAllowed = windowFlag == kShowWindowFlag;

    if (state.identifier.isEmpty())
        return startError(QStringLiteral("the identifier is empty"));
    if (!isHttpsFolder(state.URLFolderStringXML))
        return startError(QStringLiteral("the feed folder is not an https address"));

    const qsizetype firstItem = base + kShortFormFixedCount;
    if (arguments.size() <= firstItem)
        return startError(QStringLiteral("no item to check"));
    // In the long form items begin at index 5: seven arguments give one pair, eight leave a name
    // without its version.
    if ((arguments.size() - firstItem) % 2 != 0)
        return startError(QStringLiteral("the last item has no version"));

    QSet<QString> names;
    for (qsizetype i = firstItem; i + 1 < arguments.size(); i += 2) {
        const QString& name = arguments.at(i);
        const QString& version = arguments.at(i + 1);
        if (!isPlainItemName(name))
            return startError(QStringLiteral("the item name \"%1\" is not a plain file name").arg(name));
        if (names.contains(name))
            return startError(QStringLiteral("the item \"%1\" is given twice").arg(name));
        if (version.isEmpty())
            return startError(QStringLiteral("the item \"%1\" has an empty version").arg(name));
        names.insert(name);
        state.arrayToCheck.append(QVariantMap{{kItemNameKey, name}, {kVersionKey, version}});
    }
    // Mode 1 installs a single item; with several the run state drops the install request.
    if (state.arrayToCheck.size() > 1)
        state.isInstall = false;
    return state;
}
