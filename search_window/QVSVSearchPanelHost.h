#pragma once
#include "platform/handles.h"

#include <QString>

class QWidget;

// What the parts of one search window (location list, criteria panes, basic mode, the search road) may ask
// of their window, so that none of them depends on the window class itself.
class QVSVSearchPanelHost {
public:
    virtual ~QVSVSearchPanelHost() = default;

    // The search window: parent of its sheets and dialogs.
    virtual QWidget* panel() const = 0;
    // The window's opaque id: the object of its own notifications (never its address).
    virtual pl::HandleId panelId() const = 0;
    // Shows the text of a strings-table key in the info line for 20 seconds; an empty key ends the message.
    virtual void installInfoTimer(const QString& messageKey) = 0;
    // Enables or disables one segment (by its tag) of the buttons under the location list.
    virtual void setLocationsSegmentEnabled(bool enabled, int segmentTag)
    {
        static_cast<void>(enabled);
        static_cast<void>(segmentTag);
    }
};
