#pragma once
#include "criteria_panes/ui/QVSVCriteriaSuperview.h"

#include <QVariantMap>

#include <optional>

// The music and photo panes tell the other panes when their own criteria make the folder rows unusable
// ("notForImagesSongsWasTouched"), and hear the same message from the others. This keeps what one pane
// needs for it: whether the message it hears is its own echo, and the state the kind row last set.
class NotForImagesSongsEcho {
public:
    static inline const QString kIsFromKindKey = QStringLiteral("isFromKind");

    // The message's user info for a pane whose criteria are ticked (or not).
    QVariantMap messageFor(bool paneHasCriteria)
    {
        sentFromHere_ = paneHasCriteria;
        return {{kEnableKey, !paneHasCriteria}};
    }

    // Whether the pane's rows go on or off for a message heard; nothing when the pane lets it pass (its own
    // echo, or a library of another kind is chosen).
    std::optional<bool> enablingFor(const QVariantMap& info, bool otherLibraryChosen)
    {
        if (sentFromHere_ || otherLibraryChosen) {
            sentFromHere_ = false;
            return std::nullopt;
        }
        bool enable = info.value(kEnableKey).toBool();
        if (info.value(kIsFromKindKey).toBool()) {
            if (enable && !wasEnabled_)
                enable = false;
        } else {
            wasEnabled_ = enable;
        }
        return enable;
    }

    void reset() { *this = NotForImagesSongsEcho(); }

private:
    bool sentFromHere_ = false;
    bool wasEnabled_ = true;
};
