/*
 * Each constructor fills its pane from a form and marks the pane's update as terminated at once.
 * The form object can be a temporary because the widgets it creates are children of the pane,
 * which owns them from then on.
 */
#include "criteria_panes/ui/QVSVPlaceholderPanes.h"

#include "ui_Miscellaneous.h"
#include "ui_Music.h"
#include "ui_Photo.h"
#include "ui_Special.h"

QVariantMap QVSVPlaceholderPane::criteriaValue(QVariantMap*, bool)
{
    return {};
}

QVSVOtherCommonView::QVSVOtherCommonView(QWidget* parent) : QVSVPlaceholderPane(2, parent)
{
    Ui::Miscellaneous().setupUi(this);
    setUpdateTerminated(true);
}

QVSVSongView::QVSVSongView(QWidget* parent) : QVSVPlaceholderPane(3, parent)
{
    Ui::Music().setupUi(this);
    setUpdateTerminated(true);
}

QVSVPhotoView::QVSVPhotoView(QWidget* parent) : QVSVPlaceholderPane(4, parent)
{
    Ui::Photo().setupUi(this);
    setUpdateTerminated(true);
}

QVSVSpecialCriteriaView::QVSVSpecialCriteriaView(QWidget* parent) : QVSVPlaceholderPane(5, parent)
{
    Ui::Special().setupUi(this);
    setUpdateTerminated(true);
}
