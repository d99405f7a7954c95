/*
 * Carries out an update from archive to replaced application, on a thread of its own when begun
 * with start(). install() checks the request, puts an earlier cut installation right, unpacks into
 * a fresh staging folder and hands the new application to FolderReplacer, or to FileSetReplacer
 * when the request lists single files. Two local objects clean up at each return: one deletes the
 * staging folder and then the note, the other the archive. The outcome goes back to the object's
 * own thread, where finished() is emitted.
 */
#include "updater/install/QVUInstaller.h"

#include "platform/interruptedinstall.h"
#include "platform/system.h"
#include "updater/download/QVDownload.h"
#include "updater/check/UpdateFeed.h"
#include "updater/install/ArchiveUnpacker.h"
#include "updater/install/FileSetReplacer.h"
#include "updater/install/FolderReplacer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

namespace {

constexpr char kApplicationExtension[] = ".app";
constexpr char kStagingTemplate[] = "install-XXXXXX";

const QString kBadNameMessage = QStringLiteral("The update names its application “%1”, which is not a plain name.");
const QString kBadExecutableMessage = QStringLiteral("The application's program name “%1” is not a plain name.");
const QString kNoApplicationFolderMessage =
    QStringLiteral("The application folder “%1” to replace is not there or is not a folder.");
const QString kNoStagingMessage = QStringLiteral("No private folder could be made to unpack the update in.");
const QString kNoNoteMessage = QStringLiteral("The installation could not note its steps: %1");
const QString kEarlierCutMessage =
    QStringLiteral("An earlier update was cut short and what it left could not be put right (see “%1”).");
const QString kNoNewApplicationMessage = QStringLiteral("The update holds no application folder “%1”.");
const QString kIncompleteMessage =
    QStringLiteral("The application folder in the update is incomplete: its program “%1” is missing.");
const QString kNotNewerMessage = QStringLiteral(
    "The update is version %1, which is not newer than the installed version %2; nothing was installed.");
const QString kInjectedMessage = QStringLiteral("The installation was stopped at step %1.");

// A link to a folder does not count, as lstat looks at the link itself. This holds for the target
// as well as for the folder found in the archive.
bool isRealFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Needs a regular file with the owner's execute bit; a link to a program is refused.
bool isExecutableFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
           && (info.st_mode & S_IXUSR);
}

// Unpacks and checks; answers the new application folder inside the staging folder, or "" with
// the reason in message.
QString unpackAndFind(const InstallRequest& request, const QString& staging, QString& message)
{
    const ArchiveUnpacker::Result unpacked = ArchiveUnpacker::unpack(request.archivePath, staging);
    if (!unpacked.succeeded) {
        message = unpacked.message;
        return {};
    }
    if (request.faultForTests && request.faultForTests(QVUInstaller::AfterUnpack)) {
        message = kInjectedMessage.arg(int(QVUInstaller::AfterUnpack));
        return {};
    }
    // For the name “Editor” the archive must hold “Editor.app” at its top level, with the program
    // directly in that folder.
    const QString folderName = request.QVUName + QLatin1String(kApplicationExtension);
    const QString found = QDir(staging).filePath(folderName);
    if (!isRealFolder(found)) {
        message = kNoNewApplicationMessage.arg(folderName);
        return {};
    }
    if (!isExecutableFile(QDir(found).filePath(request.executableName))) {
        message = kIncompleteMessage.arg(request.executableName);
        return {};
    }
    return found;
}

}  // namespace

InstallOutcome QVUInstaller::install(const InstallRequest& request)
{
    InstallOutcome outcome;
    // The archive has served its purpose whatever happens next.
    struct RemoveArchive {
        // Declared before all else in install(), so it is destroyed last, after the staging folder
        // and the note. It also runs when a check below refuses the request, so a caller cannot
        // use the same archive twice. The isFile() test leaves a folder at that path alone.
        QString path;
        ~RemoveArchive()
        {
            if (!path.isEmpty() && QFileInfo(path).isFile() && !QFile::remove(path))
                pl::systemLog(QStringLiteral("The update archive %1 could not be removed.").arg(path));
        }
    } removeArchive{request.archivePath};

    // Both names become parts of paths further down, so they are checked before any path is built
    // from them.
    if (!QVDownload::isSafeFileName(request.QVUName)) {
        outcome.message = kBadNameMessage.arg(request.QVUName);
        return outcome;
    }
    if (!QVDownload::isSafeFileName(request.executableName)) {
        outcome.message = kBadExecutableMessage.arg(request.executableName);
        return outcome;
    }
    const QString target = QDir::cleanPath(request.applicationFolder);
    // An empty path fails the first test, a link to a folder the second. The path was cleaned
    // before, so “//” or “/opt/..” is also recognised as the root.
    if (!QDir::isAbsolutePath(target) || !isRealFolder(target) || target == QLatin1String("/")) {
        outcome.message = kNoApplicationFolderMessage.arg(request.applicationFolder);
        return outcome;
    }
    // An empty installedVersion turns the comparison off. Otherwise a blank new version is refused
    // just like one that is not newer.
    if (!request.installedVersion.isEmpty()
        && (request.newVersion.trimmed().isEmpty() || !isNewerVersion(request.installedVersion, request.newVersion))) {
        outcome.message = kNotNewerMessage.arg(request.newVersion, request.installedVersion);
        return outcome;
    }
    // Judged by the file's name alone, so a wrong kind is refused before a staging folder or a
    // note exists.
    const QString kindMessage = ArchiveUnpacker::checkKind(request.archivePath);
    if (!kindMessage.isEmpty()) {
        outcome.message = kindMessage;
        return outcome;
    }

    // What an earlier cut installation left is put right first; its note is never written over.
    for (const QString& line : pl::recoverInterruptedInstall())
        pl::systemLog(line);
    // A note that is still there after the recovery names files that need putting right. Writing a
    // new one would lose those names, so the update stops here.
    if (QFileInfo::exists(pl::installNotePath())) {
        outcome.message = kEarlierCutMessage.arg(pl::installNotePath());
        return outcome;
    }
    const QString stagingParent =
        request.stagingParent.isEmpty() ? QVDownload::privateDownloadFolder() : request.stagingParent;
    if (stagingParent.isEmpty()) {
        outcome.message = kNoStagingMessage;
        return outcome;
    }
    // Qt replaces the six X with random characters, so each run gets a folder of its own.
    QTemporaryDir stagingDir(QDir(stagingParent).filePath(QLatin1String(kStagingTemplate)));
    if (!stagingDir.isValid()) {
        outcome.message = kNoStagingMessage;
        return outcome;
    }
    // Removal is left to RemoveStaging below, which has to delete the folder before the note that
    // names it.
    stagingDir.setAutoRemove(false);
    // Links in the path are resolved once here, so the note, the unpacking and the removal all use
    // the same path.
    const QString staging = QFileInfo(stagingDir.path()).canonicalFilePath();
    // The note goes last, once nothing it names is left to put right.
    // Where an old version stays under a hidden name the note stays too, for the next start to put it back.
    struct RemoveStaging {
        QString path;
        // False suits the returns before a replacer has run, since no installed file has been
        // moved by then. Each replacer's result sets it afterwards.
        bool keepNote = false;
        ~RemoveStaging()
        {
            FolderReplacer::removeTree(path);
            if (!keepNote)
                pl::removeInstallNote();
        }
    } removeStaging{staging};
    // The replacers take a copy of this note, add their own names and write it again, so the
    // staging folder stays noted during the replacement too.
    const pl::InstallNote note{staging, {}, {}, {}, {}, request.executableName};
    // Written before unpacking starts, so that a kill during it leaves a note of the staging
    // folder.
    if (QString why; !pl::writeInstallNote(note, &why)) {
        outcome.message = kNoNoteMessage.arg(why);
        return outcome;
    }

    const QString newApplication = unpackAndFind(request, staging, outcome.message);
    if (newApplication.isEmpty())
        return outcome;

    // Translates a replacer's step into the installer's own step for the tests. It holds request
    // by reference, which is enough because both replacers end with install().
    const auto fault = [&request](FolderReplacer::Step step) {
        if (!request.faultForTests)
            return false;
        switch (step) {
        case FolderReplacer::Step::Copied: return request.faultForTests(AfterCopy);
        case FolderReplacer::Step::Exchanged: return request.faultForTests(AfterExchange);
        case FolderReplacer::Step::SetAside: return request.faultForTests(AfterSetAside);
        case FolderReplacer::Step::PutInPlace: return request.faultForTests(AfterPutInPlace);
        }
        return false;
    };
    // Here target is a folder shared with other programs' files, and only the listed names are
    // taken from the new application. Without a list the whole target is exchanged.
    if (!request.ownFiles.isEmpty()) {
        FileSetReplacer replacer(target, request.ownFiles, note);
        replacer.setFaultForTests(fault);
        const FileSetReplacer::Result replaced = replacer.replaceWith(newApplication);
        outcome.succeeded = replaced.succeeded;
        outcome.message = replaced.message;
        // Must be set before the return, because the destructor that reads it runs right after.
        removeStaging.keepNote = replaced.leftToPutBack;
        return outcome;
    }
    FolderReplacer replacer(target, note);
    replacer.setFaultForTests(fault);
    const FolderReplacer::Result replaced = replacer.replaceWith(newApplication);
    outcome.succeeded = replaced.succeeded;
    outcome.message = replaced.message;
    removeStaging.keepNote = replaced.leftToPutBack;
    return outcome;
}

QVUInstaller::QVUInstaller(InstallRequest request, QObject* parent)
    : QObject(parent), request_(std::move(request))
{
}

QVUInstaller::~QVUInstaller()
{
    // Blocks until a running installation has ended, since it is not stopped halfway. The worker
    // therefore never outlives this object.
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

bool QVUInstaller::isRunning() const
{
    return thread_ && thread_->isRunning();
}

void QVUInstaller::start()
{
    // thread_ is kept after the run, so a second call does nothing, even when the first
    // installation has finished. A new attempt needs a new object.
    if (thread_)
        return;
    QPointer<QVUInstaller> self(this);
    // The worker gets its own copy, so it does not read request_ from another thread.
    const InstallRequest request = request_;
    thread_ = QThread::create([self, request] {
        const InstallOutcome outcome = install(request);
        if (!self)
            return;
        // Queued, so the inner function runs in the thread this object belongs to and needs an
        // event loop there.
        QMetaObject::invokeMethod(
            self.data(),
            [self, outcome] {
                if (!self)
                    return;
                // The result is posted while the worker is still finishing. Waiting here makes
                // isRunning() false by the time a receiver of finished() asks.
                self->thread_->wait();
                emit self->finished(outcome.succeeded, outcome.message);
            },
            Qt::QueuedConnection);
    });
    thread_->start();
}
