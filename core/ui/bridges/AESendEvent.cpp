#include "core/ui/bridges/AESendEvent.h"

#include "platform/fileref.h"
#include "platform/ui/finder.h"
#include "platform/volumes.h"

std::unique_ptr<AESendEvent> AESendEvent::init()
{
    std::unique_ptr<AESendEvent> sender(new AESendEvent);
    if (sender->initFinderAE() != 0)
        return nullptr;
    return sender;
}

qint16 AESendEvent::initFinderAE()
{
    finderTarget_ = kFinderCreator;
    return 0;
}

qint16 AESendEvent::findAProcessWithType(quint32 processType, quint32 creator, pl::ProcessSerialNumber& psn)
{
    psn = {};
    // The desktop's file manager is the only process known by these codes.
    if (processType == kFinderProcessType && creator == kFinderCreator) {
        if (const quint32 pid = pl::fileManagerProcessId()) {
            psn.lowLongOfPSN = pid;
            return 0;
        }
    }
    return kProcNotFound;
}

qint16 AESendEvent::aeSendRevealRequestForPath(const QString& path)
{
    int status = 0;
    const pl::FSRef ref = pl::makeFSRef(pl::nativePathFromVolumesPath(path), &status);
    if (!ref.isValid())
        return qint16(status != 0 ? status : pl::kFinderFileNotFound);
    // Without a file manager the item's folder is opened instead; -600 only when nothing answers.
    return pl::revealItem(ref.path());
}

qint16 AESendEvent::finderLaunchItems(const QStringList& paths)
{
    QStringList nativePaths;
    for (const QString& path : paths) {
        int status = 0;
        const pl::FSRef ref = pl::makeFSRef(pl::nativePathFromVolumesPath(path), &status);
        if (!ref.isValid())
            return qint16(status != 0 ? status : pl::kFinderFileNotFound);
        nativePaths << ref.path();
    }
    return pl::openItems(nativePaths);
}
