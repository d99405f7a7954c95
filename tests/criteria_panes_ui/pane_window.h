#pragma once
// One search window's advanced part with its six panes, without the window.
#include "criteria_panes/QVSVSummaryCollector.h"
#include "criteria_panes/ui/QVSVCommonView.h"
#include "criteria_panes/ui/QVSVFileView.h"
#include "criteria_panes/ui/QVSVOtherCommonView.h"
#include "criteria_panes/ui/QVSVPhotoView.h"
#include "criteria_panes/ui/QVSVSongView.h"
#include "criteria_panes/ui/QVSVSpecialCriteriaView.h"
#include "criteria_panes/ui/RowWidgets.h"
#include "fake_host.h"
#include "platform/notify.h"
#include "search_window/ui/QVSVCriteriaHosting.h"
#include "ui_Common_Attributes.h"
#include "ui_Files_Packages.h"
#include "ui_Miscellaneous.h"
#include "ui_Music.h"
#include "ui_Photo.h"
#include "ui_Special.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QCheckBox>
#include <QScrollArea>

#include <gtest/gtest.h>

struct PaneWindow {
    FakeSearchPanelHost host;
    QScrollArea scroll;
    QWidget* container = new QWidget;
    QVSVCriteriaHosting hosting{host, &scroll, container};
    PaneWindow()
    {
        scroll.setWidget(container);
        scroll.setWidgetResizable(true);
        scroll.resize(640, 480);
        hosting.setAnimated(false);
        hosting.buildAdvancedPart();
    }
    template <class Pane>
    Pane& pane(int tag)
    {
        return *static_cast<Pane*>(hosting.viewForTag(tag));
    }
    Ui::Common_Attributes& c() { return pane<QVSVCommonView>(0).outlets(); }
    Ui::Files_Packages& f() { return pane<QVSVFileView>(1).outlets(); }
    QVSVFileView& fileView() { return pane<QVSVFileView>(1); }
    QVSVOtherCommonView& miscPane() { return pane<QVSVOtherCommonView>(2); }
    QVSVSongView& musicPane() { return pane<QVSVSongView>(3); }
    QVSVPhotoView& photoPane() { return pane<QVSVPhotoView>(4); }
    QVSVSpecialCriteriaView& specialPane() { return pane<QVSVSpecialCriteriaView>(5); }
    Ui::Miscellaneous& m() { return miscPane().outlets(); }
    Ui::Music& s() { return musicPane().outlets(); }
    Ui::Photo& p() { return photoPane().outlets(); }
    Ui::Special& sp() { return specialPane().outlets(); }
};

// Chooses the item of that tag as a user does: the pop-up's selection, then its action.
inline void choose(QComboBox* popup, int tag)
{
    const int index = popup->findData(tag);
    ASSERT_GE(index, 0) << "no item tagged " << tag << " in " << popup->objectName().toStdString();
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

// Types into a field as a user does: the text, then the edit signal the panes listen to.
inline void typeInto(QLineEdit* field, const QString& text)
{
    field->setText(text);
    emit field->textEdited(text);
}

inline void clickCell(QButtonGroup* matrix, int tag) { matrix->button(tag)->click(); }

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
