#pragma once
// Records every look the window's thread takes at a file under a folder (its status, attributes,
// content, or a folder listing), through the file-access seam; the test's fault when there is one.
#include "platform/fileaccess.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QThread>

#include <mutex>

namespace testing_support {

class WindowThreadLooks {
public:
    explicit WindowThreadLooks(const QString& folder) : folder_(pl::encodeNativePath(folder))
    {
        pl::setFileAccessWatcher([this](pl::FileAccess access, const QByteArray& path) {
            const bool under = path == folder_ || path.startsWith(QByteArray(folder_ + '/'));
            if (!under || !QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
                return;
            std::lock_guard guard(lock_);
            looks_.append(QStringLiteral("%1 %2").arg(int(access)).arg(QString::fromUtf8(path)));
        });
    }
    ~WindowThreadLooks() { pl::setFileAccessWatcher({}); }
    WindowThreadLooks(const WindowThreadLooks&) = delete;
    WindowThreadLooks& operator=(const WindowThreadLooks&) = delete;

    QStringList looks() const
    {
        std::lock_guard guard(lock_);
        return looks_;
    }

private:
    QByteArray folder_;
    mutable std::mutex lock_;
    QStringList looks_;
};

}  // namespace testing_support
