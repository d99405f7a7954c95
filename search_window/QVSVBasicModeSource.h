#pragma once
#include <QString>
#include <QVariantMap>

#include <optional>

// What the search road asks of a window's basic mode when the user presses Search.
class QVSVBasicModeSource {
public:
    virtual ~QVSVBasicModeSource() = default;

    // The chosen job's criteria with its library option merged and its date macro resolved, or the option's
    // criteria alone; nullopt when nothing is chosen or the job has no entry (the search then refuses).
    virtual std::optional<QVariantMap> basicModeChosenJobCriteria() = 0;
    // The chosen job's entry as the search sees it: "Criteria" as above, with the job's "Locations" and
    // "Excluded Apps"; nullopt as above.
    virtual std::optional<QVariantMap> basicModeChosenJobEntry() = 0;
    // The choice line, handed to the result window as the description of the search.
    virtual QString searchDescription() const = 0;
    // Forgets the chosen job and both options.
    virtual void resetJobs() = 0;
};
