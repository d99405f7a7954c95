#pragma once
#include "core/files/QVPathLook.h"

#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// A folder whose volume does not answer, for the panels' looks: a look at anything under it waits until
// the test ends (20 s at most, so that a fault shows as a failed test and not as one that never ends).
class SilentFolder {
public:
    explicit SilentFolder(const QString& folder) : state_(std::make_shared<State>())
    {
        path_look::setStatusCallForTests([state = state_, folder](const QString& path) {
            if (path == folder || path.startsWith(folder + QLatin1Char('/'))) {
                std::unique_lock guard(state->lock);
                ++state->held;
                state->wake.wait_for(guard, std::chrono::seconds(20), [&] { return state->letGo; });
                --state->held;
                state->wake.notify_all();
            }
            const QFileInfo info(path);
            return path_look::Status{info.exists(), info.isDir()};
        });
    }
    ~SilentFolder()
    {
        path_look::setStatusCallForTests({});
        std::unique_lock guard(state_->lock);
        state_->letGo = true;
        state_->wake.notify_all();
        state_->wake.wait_for(guard, std::chrono::seconds(20), [&] { return state_->held == 0; });
    }
    int held() const
    {
        std::lock_guard guard(state_->lock);
        return state_->held;
    }

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable wake;
        bool letGo = false;
        int held = 0;
    };
    std::shared_ptr<State> state_;
};
