/*
 * Builds the criteria panes and answers them ready to be placed in a window. A caller passes a tag
 * to loadCriteriaPaneWithTag, which picks an owner struct; that owner's initWithWidth names the
 * concrete pane class, and the shared template makes it and lays it out. The result comes back as
 * the base type, so callers work through its virtual methods. Binding the pane to a window is left
 * to the caller.
 */
#include "criteria_panes/ui/QVSVCriteriaPaneLoaders.h"

#include "criteria_panes/ui/QVSVCommonView.h"
#include "criteria_panes/ui/QVSVFileView.h"
#include "criteria_panes/ui/QVSVOtherCommonView.h"
#include "criteria_panes/ui/QVSVPhotoView.h"
#include "criteria_panes/ui/QVSVSongView.h"
#include "criteria_panes/ui/QVSVSpecialCriteriaView.h"

namespace {
template <class Pane>
QVSVCriteriaPane* loadPane(int width, QWidget* parent)
{
    auto* pane = new Pane(parent);
    // Called once the constructor has finished, so the pane class's own override is the one that
    // runs. With a null parent the caller owns the returned pane.
    pane->initializeViewsWithWidth(width);
    return pane;
}
}  // namespace

QVSVCriteriaPane* QVSVFilesPackagesCntrl::initWithWidth(int width, QWidget* parent)
{
    return loadPane<QVSVFileView>(width, parent);
}
QVSVCriteriaPane* QVSVCommonAttributesCntrl::initWithWidth(int width, QWidget* parent)
{
    return loadPane<QVSVCommonView>(width, parent);
}
QVSVCriteriaPane* QVSVMusicCntrl::initWithWidth(int width, QWidget* parent)
{
    return loadPane<QVSVSongView>(width, parent);
}
QVSVCriteriaPane* QVSVMiscellaneousCntrl::initWithWidth(int width, QWidget* parent)
{
    return loadPane<QVSVOtherCommonView>(width, parent);
}
QVSVCriteriaPane* QVSVPhotoCntrl::initWithWidth(int width, QWidget* parent)
{
    return loadPane<QVSVPhotoView>(width, parent);
}
QVSVCriteriaPane* QVSVSpecialCntrl::initWithWidth(int width, QWidget* parent)
{
    return loadPane<QVSVSpecialCriteriaView>(width, parent);
}

QVSVCriteriaPane* loadCriteriaPaneWithTag(int tag, int width, QWidget* parent)
{
    switch (tag) {
    case 0: return QVSVCommonAttributesCntrl::initWithWidth(width, parent);
    case 1: return QVSVFilesPackagesCntrl::initWithWidth(width, parent);
    case 2: return QVSVMiscellaneousCntrl::initWithWidth(width, parent);
    case 3: return QVSVMusicCntrl::initWithWidth(width, parent);
    case 4: return QVSVPhotoCntrl::initWithWidth(width, parent);
    case 5: return QVSVSpecialCntrl::initWithWidth(width, parent);
    default: return nullptr;
    }
}
