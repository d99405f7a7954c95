/*
 * Works out the text of symbolic links that stand in for a master file, and creates, recognises
 * and removes such links. The text from linkTextFor is also the link's identity: makeLink writes
 * it, and isOurLink and removeOurLink accept a path only if it still holds exactly that text. An
 * empty text means failure throughout, and the functions that make or remove links return 0 or an
 * errno value.
 */
#include "actions/QVSVAliasLinks.h"

#include "actions/QVSVFileOps.h"
#include "platform/paths.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace alias_links {

namespace {

QString realFolder(const QString& folder)
{
    char resolved[PATH_MAX];
    if (::realpath(pl::encodeNativePath(folder).constData(), resolved) == nullptr)
        return QString();
    return pl::decodeNativePath(QByteArray(resolved));
}

QString readLinkText(const pl::EncodedPath& path)
{
    QByteArray buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
    // readlink adds no terminator and cuts long text silently, so a completely filled buffer
    // counts as a failure.
    if (length < 0 || length >= buffer.size())
        return QString();
    buffer.truncate(length);
    return pl::decodeNativePath(buffer);
}

}  // namespace

QString linkTextFor(const QString& linkPath, const QString& masterPath, int aliasType)
{
    if (aliasType == 0)
        return masterPath;
    // ".." in a link is followed from the real folder, so both parents are resolved first. A link
    // in /a/b to /a/c/x.txt gets "../c/x.txt". The master's own name is not resolved, so a master
    // that is itself a link stays the target.
    const QString from = realFolder(actions::parentOf(linkPath));
    const QString masterFolder = realFolder(actions::parentOf(masterPath));
    if (from.isEmpty() || masterFolder.isEmpty())
        return QString();
    const QString relative = QDir(from).relativeFilePath(actions::joinPath(masterFolder, actions::lastComponent(masterPath)));
    return relative.isEmpty() ? QString() : relative;
}

int makeLink(const QString& linkPath, const QString& text)
{
    return makeLink(pl::EncodedPath(linkPath), text);
}

int makeLink(const pl::EncodedPath& linkPath, const QString& text)
{
    // Catches the empty text that linkTextFor returns on failure.
    if (text.isEmpty())
        return EINVAL;
    if (const int error = actions::FileOps::fault(actions::FileOp::MakeLink, linkPath.text()))
        return error;
    if (::symlink(pl::encodeNativePath(text).constData(), linkPath.constData()) != 0)
        return errno;
    return 0;
}

bool isOurLink(const QString& path, const QString& text)
{
    return isOurLink(pl::EncodedPath(path), text);
}

bool isOurLink(const pl::EncodedPath& path, const QString& text)
{
    struct stat st {};
    // The empty check matters because readLinkText returns an empty string on failure, which would
    // otherwise compare equal.
    if (text.isEmpty() || ::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    return readLinkText(path) == text;
}

int removeOurLink(const QString& path, const QString& text)
{
    return removeOurLink(pl::EncodedPath(path), text);
}

int removeOurLink(const pl::EncodedPath& path, const QString& text)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return ENOENT;
    if (!isOurLink(path, text))
        return EEXIST;
    return actions::FileOps::removeFile(path);
}

// Searches forward from *index and leaves it on the match, so groups must be requested in the
// order of the masters. With groups 1, 1, 3, asking for 3 moves the index to 2, and asking for 1
// afterwards gives null. A failed search leaves the index as it was.
const QVSVMoveItem* masterForGroup(const QVSVMoveItems& masters, int* index, int group)
{
    for (int i = *index; i < masters.size(); ++i) {
        if (masters.at(i).groupCount == group) {
            *index = i;
            return &masters.at(i);
        }
    }
    return nullptr;
}

}  // namespace alias_links
