#pragma once
#include "platform/launchservices.h"
#include "platform/processes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Asks the file manager to show an item in its folder, or to open items as a double click would.
// One object per request. Answers are status codes: 0, -43 (no such item), -600 (nobody answered).
class AESendEvent {
public:
    static constexpr quint32 kFinderProcessType = pl::fourCharCode("FNDR");
    static constexpr quint32 kFinderCreator = pl::fourCharCode("MACS");
    static constexpr quint32 kTypeApplSignature = pl::fourCharCode("sign");
    static constexpr qint16 kProcNotFound = -600;

    // nullptr when initFinderAE fails.
    static std::unique_ptr<AESendEvent> init();

    // Makes finderTarget, the address of the file manager by its signature.
    qint16 initFinderAE();
    // 0 when a running process has both codes (psn then names it), else -600 (end of the list).
    qint16 findAProcessWithType(quint32 processType, quint32 creator, pl::ProcessSerialNumber& psn);
    // path: in the stored "/Volumes/..." form or native.
    qint16 finderLaunchItems(const QStringList& paths);
    // Reveal and open for the window's thread, which never asks an item's status: the items are looked at
    // on a worker, then shown or opened back on the window's thread, where done gets the status (unless
    // context went meanwhile).
    static void revealLater(const QString& path, QObject* context, std::function<void(qint16)> done);
    static void launchItemsLater(const QStringList& paths, QObject* context, std::function<void(qint16)> done);
    // Handles no event while waiting for the user.
    bool idleProc() { return false; }

    quint32 finderTarget() const { return finderTarget_; }

private:
    AESendEvent() = default;
    quint32 finderTarget_ = 0;
};
