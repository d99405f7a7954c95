/*
 * Ranks two members of a duplicate group by a chain of tests, each deciding only when the two
 * differ, with path and id as the last resorts. Places and sound formats are judged from the names
 * in the path: its folders, copy-like wording and the extension. The order is passed in by the
 * caller, which can get it from the stored preference through orderInForce.
 */
#include "smart_baskets/SmartBasketKeepOrder.h"

#include "platform/paths.h"
#include "results/ResultPreferences.h"

#include <QByteArrayList>
#include <QRegularExpression>

namespace keep_order {

namespace {

// Folder names that say what is inside is a spare: compared without case, whole.
const QByteArrayList& spareFolderNames()
{
    // Allocated once and never destroyed, so the list stays valid even for calls made while the
    // program shuts down.
    static const QByteArrayList& names = *new QByteArrayList{
        "backup", "backups", "back up", "bak", "archive", "archives", "old", "copy", "copies", "trash", ".trash",
        "$recycle.bin", "recycled", "recycler"};
    return names;
}

// A name that says it is a copy: "Copy of …", "… copy", "… copy 3", "… - Copy", "….bak", "….old", a
// Trash of a volume (".Trash-1000", ".Trashes").
bool nameSaysCopy(const QString& name)
{
    static const QRegularExpression& pattern = *new QRegularExpression(
        QStringLiteral("^(copy of |\\.trash)|( |-|_)copy( \\d+)?(\\.[^.]*)?$|\\((copy|\\d+)\\)(\\.[^.]*)?$|\\.(bak|old)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

QString lastExtension(QByteArrayView nativePath)
{
    const qsizetype slash = nativePath.lastIndexOf('/');
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole text.
    const QByteArrayView name = nativePath.sliced(slash + 1);
    const qsizetype dot = name.lastIndexOf('.');
    // A dot in first place begins a hidden name, not an extension: ".flac" gives an empty text,
    // "a.FLAC" gives "flac".
    return dot <= 0 ? QString() : QString::fromLatin1(name.sliced(dot + 1)).toLower();
}

int componentCount(const pl::NativePath& path)
{
    const QByteArray bytes = path.toByteArray();
    return int(bytes.count('/'));
}

}  // namespace

Order orderInForce()
{
    // Any stored number other than that of PathOrder falls back to BestCopyFirst.
    return result_prefs::value(kKeepOrderKey, int(Order::BestCopyFirst)).toInt() == int(Order::PathOrder)
        ? Order::PathOrder
        : Order::BestCopyFirst;
}

bool isInCopyPlace(QByteArrayView nativePath)
{
    const QList<QByteArrayView> parts = [&] {
        QList<QByteArrayView> list;
        qsizetype start = 0;
        // Runs one step past the last byte so that the final component is closed like the others;
        // empty parts from leading or doubled slashes are dropped.
        for (qsizetype i = 0; i <= nativePath.size(); ++i)
            if (i == nativePath.size() || nativePath[i] == '/') {
                if (i > start)
                    list.append(nativePath.sliced(start, i - start));
                start = i + 1;
            }
        return list;
    }();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The last component is the item itself, so a file called "old" is no spare by the folder
        // list, while "old/song.mp3" is.
        const bool isFolder = i + 1 < parts.size();
        const QString name = pl::decodeNativePath(parts.at(i).toByteArray());
        if (isFolder && spareFolderNames().contains(name.toLower().toUtf8()))
            return true;
        if (nameSaysCopy(name))
            return true;
    }
    return false;
}

bool isLosslessSound(QByteArrayView nativePath)
{
    static const QStringList& lossless = *new QStringList{
        QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("wave"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("aifc"), QStringLiteral("ape"), QStringLiteral("wv"), QStringLiteral("alac"), QStringLiteral("tta")};
    return lossless.contains(lastExtension(nativePath));
}

bool isSound(QByteArrayView nativePath)
{
    static const QStringList& lossy = *new QStringList{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("oga"),
        QStringLiteral("opus"), QStringLiteral("wma"), QStringLiteral("mp2"), QStringLiteral("mpc")};
    return isLosslessSound(nativePath) || lossy.contains(lastExtension(nativePath));
}

bool keepsBefore(const Member& a, const Member& b, Order order)
{
    if (order == Order::BestCopyFirst) {
        if (a.isLinkTarget != b.isLinkTarget)
            return a.isLinkTarget;
        const QByteArray pathA = a.path.toByteArray(), pathB = b.path.toByteArray();
        // Exactly one of the two is in a spare place here, so a goes first when that one is b.
        if (const bool spareA = isInCopyPlace(pathA), spareB = isInCopyPlace(pathB); spareA != spareB)
            return spareB;
        if (a.isLossless != b.isLossless)
            return a.isLossless;
        // An unknown rate is left at 0 and so ranks behind any known one.
        if (a.bitRate != b.bitRate)
            return a.bitRate > b.bitRate;
        if (a.pixels != b.pixels)
            return a.pixels > b.pixels;
        if (a.modified != b.modified)
            return a.modified < b.modified;
        if (const int depthA = componentCount(a.path), depthB = componentCount(b.path); depthA != depthB)
            return depthA < depthB;
        if (a.path.size() != b.path.size())
            return a.path.size() < b.path.size();
    }
    if (const int byPath = pl::NativePath::compareAsText(a.path, b.path); byPath != 0)
        return byPath < 0;
    // Reached only when the path texts compare equal; distinct ids then keep the order strict, as
    // a sort needs.
    return a.id < b.id;
}

}  // namespace keep_order
