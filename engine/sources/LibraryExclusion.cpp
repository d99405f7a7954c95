// Before a folder search walks anything, the files of every library the user left out are collected, so
// that the per-item test can drop them.
#include "engine/search/QVSVSearchController.h"

#include "platform/mainthread.h"

namespace {

// Without a delegate nothing is shown, and the gathering goes on all the same.
void showLibraryOnSheet(QVSVSearchDelegate* delegate, const QVariantMap& entry)
{
    if (!delegate)
        return;
    const QVariantMap shown{{location_keys::name, entry.value(excluded_app_keys::name)},
                            {location_keys::path, entry.value(excluded_app_keys::path)}};
    // The lambda holds its own copy of the map, so it does not depend on this function's locals
    // when the main thread runs it.
    pl::performOnMainThread(QVSVSearchDelegate::guarded(delegate, [shown](QVSVSearchDelegate* d) { d->setLocationName(shown); }));
}

}  // namespace

// iTunes and iPod libraries share one reader; the flag, passed on as 1 or 0, tells them apart.
void QVSVSearchController::gatherITunesExcluded(bool iTunes)
{
    const QVariantMap& entry = iTunes ? criteria.excludeiTunesItemsDict : criteria.excludeiPodItemsDict;
    showLibraryOnSheet(delegate, entry);
    processiTunesLocation(entry.value(excluded_app_keys::libraryPath).toString(), iTunes ? 1 : 0, 0, {});
}

void QVSVSearchController::gatherIPhotoExcluded()
{
    const QVariantMap& entry = criteria.excludeiPhotoItemsDict;
    showLibraryOnSheet(delegate, entry);
    processiPhotoLocation(entry.value(excluded_app_keys::libraryPath).toString(), 0, {});
}

// Masters and versions are separate runs, and an entry may ask for both or for neither. The runs
// collect files instead of testing them because criteria.excludeApertureItems is set, which
// gatherExcludedLibraries checks before it calls this; the label 0 has no effect then.
void QVSVSearchController::gatherApertureExcluded()
{
    const QVariantMap& entry = criteria.excludeApertureItemsDict;
    showLibraryOnSheet(delegate, entry);
    const QString path = entry.value(excluded_app_keys::libraryPath).toString();
    const bool allProjects = entry.value(excluded_app_keys::isAllProjects).toBool();
    const QVariantList projects = entry.value(excluded_app_keys::apProjects).toList();
    const QVariantList keys = entry.value(excluded_app_keys::keyList).toList();
    if (entry.value(excluded_app_keys::isMasterImages).toBool())
        processApertureLocation(path, 0, true, allProjects, projects, keys);
    if (!searchIsStopped() && entry.value(excluded_app_keys::isVersionImages).toBool())
        processApertureLocation(path, 0, false, allProjects, projects, keys);
}

void QVSVSearchController::gatherMailExcluded()
{
    const QVariantMap& entry = criteria.excludeMailsItemsDict;
    showLibraryOnSheet(delegate, entry);
    processMailLocations(entry.value(excluded_app_keys::libraryPath).toString(), 0);
}

// Gathers the wanted libraries one after another, in the order of the table. A stop is noticed
// here only between steps, so a library being gathered has to look for it itself. The table holds
// the flags as they were when it was built.
void QVSVSearchController::gatherExcludedLibraries()
{
    struct Step {
        bool wanted;
        std::function<void()> gather;
    };
    const Step steps[] = {
        {criteria.excludeiTunesItems, [this] { gatherITunesExcluded(true); }},
        {criteria.excludeiPodItems, [this] { gatherITunesExcluded(false); }},
        {criteria.excludeiPhotoItems, [this] { gatherIPhotoExcluded(); }},
        {criteria.excludeApertureItems, [this] { gatherApertureExcluded(); }},
        {criteria.excludeMailsItems, [this] { gatherMailExcluded(); }},
    };
    for (const Step& step : steps) {
        if (searchIsStopped())
            return;
        if (step.wanted)
            step.gather();
    }
}
