#pragma once
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>

// What the search engine tells its progress sheet and asks it. Counters come from any engine thread
// (the sheet keeps them under its own lock); the location name and the main information line are
// performed on the main thread; prepareToSearch runs on the main thread before the search thread starts.
class QVSVSearchDelegate {
public:
    virtual ~QVSVSearchDelegate() = default;

    virtual void prepareToSearch() = 0;
    // True once the user asked the search to stop; asked from any engine thread.
    virtual bool wasStopped() = 0;
    // Stops the search as the Stop button does (a library question answered "No").
    virtual void stopAction() = 0;
    virtual void setIsSearching(bool isSearching) = 0;
    // {"name": shown name, "path": path of the location or of its icon}; a location of the list also
    // carries its "isDisk" and "isSmartFolder", from which its picture is told.
    virtual void setLocationName(const QVariantMap& location) = 0;
    virtual void setMainInfoName(const QString& text) = 0;
    virtual void setFoundCount(uint32_t count) = 0;
    virtual void setCheckedCount(uint32_t count) = 0;
    virtual void setItemsToCheckCount(uint32_t count) = 0;

    // Work an engine thread queues for the main thread keeps this and calls the delegate only while it
    // has not expired: the window (and its sheet) may close before the queued call runs.
    std::weak_ptr<void> lifetime() const { return lifetime_; }

    // A call queued for the main thread that reaches the delegate only while it lives.
    template <typename Call>
    static auto guarded(QVSVSearchDelegate* delegate, Call call)
    {
        return [delegate, alive = delegate->lifetime(), call = std::move(call)] {
            if (!alive.expired())
                call(delegate);
        };
    }

private:
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};
