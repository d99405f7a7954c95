// The smart-basket editor sheet over a result window with two located folders, and its music, photo
// and miscellaneous panes with a few rows on.
#include "smart_baskets/ui/QVSVSBMiscView.h"
#include "smart_baskets/ui/QVSVSBMusicView.h"
#include "smart_baskets/ui/QVSVSBPaneParts.h"
#include "smart_baskets/ui/QVSVSBPanelCntrl.h"
#include "smart_baskets/ui/QVSVSBPhotoView.h"
#include "tests/screenshots/shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

namespace {

// Supplies the editor with one user basket and two located folders, all fixed, so the sheet looks
// the same on each run. Storing, creating and modifying do nothing, so whatever a shot does to the
// sheet leaves nothing behind through this delegate.
class ShotColumn : public QVSVSmartBasketEditorDelegate {
public:
    QVariantMap savedBaskets() const override { return {{"Last Basket id", 2}}; }
    void storeSavedBaskets(const QVariantMap&) override {}
    QList<QVSVEditorUserBasket> editorUserBaskets() const override
    {
        return {{QStringLiteral("Keep these"), 3, true, QStringLiteral("12"), QStringLiteral("4.2 MB"),
                 QStringLiteral(":/images/Smart_Basket.svg")}};
    }
    QList<QVSVEditorLabelBasket> editorLabelBaskets() const override
    {
        return {{QStringLiteral("Music"), 0, QStringLiteral("/home/me/Music")},
                {QStringLiteral("Backup"), 1, QStringLiteral("/media/backup")}};
    }
    void createSmartBasket(const QVariantMap&, const QString&, const QVariantList&, int) override {}
    void modifySmartBasket(const QVariantMap&, const QString&, const QVariantList&, int, bool) override {}
};

// Chooses by the item's data, not by its row. Qt emits activated only when a user picks an item,
// so it is emitted by hand here for the slots that listen to it. For an unknown tag findData gives
// -1, which clears the choice.
void choose(QComboBox* popup, int tag)
{
    popup->setCurrentIndex(popup->findData(tag));
    emit popup->activated(popup->currentIndex());
}

// A picture of the sheet as it stands: the sheet is a window-modal dialog, drawn off screen.
// active: the sheet is the active window, so its band and pane titles take their active look.
std::unique_ptr<QWidget> sheetPicture(const std::function<void(QVSVSBPanelCntrl&)>& fill, int scrollTo = -1,
                                      bool active = false)
{
    // Declared before the editor because locals are destroyed in reverse order: the delegate must
    // still exist while the editor is torn down.
    ShotColumn column;
    QVSVSBPanelCntrl editor(column, {{"isSameSearch", true}, {"isMulipleLocations", true}, {"isiTunes", true}});
    QVSVSBPanel* sheet = editor.panel();
    // Has to be set before the sheet is shown. The sheet then goes through a normal show and
    // layout without appearing on the screen.
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    editor.showPanel({});
    fill(editor);
    // Lets the layout settle after fill, so that the pane positions read below are the final ones.
    QApplication::processEvents();
    // scrollTo is compared with a pane's senderViewTag; it is neither a pixel offset nor an index.
    // With -1, or a tag that no pane has, the sheet keeps its scroll position. The scroll bar
    // limits the value to its range, so a pane near the bottom may not reach the top edge.
    if (auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("criteriaScroll")); scroll && scrollTo >= 0) {
        const QList<QVSVSBPane*> panes = scroll->widget()->findChildren<QVSVSBPane*>();
        for (QVSVSBPane* pane : panes)
            if (pane->senderViewTag() == scrollTo)
                scroll->verticalScrollBar()->setValue(pane->y());
    }
    // The events processed next deliver the activation change, so the active look is in place
    // before the grab.
    if (active)
        QApplication::setActiveWindow(sheet);
    QApplication::processEvents();
    // The editor is a local and ends with this function, so the caller gets a copy of the pixels
    // and not the sheet.
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(sheet->grab());
    picture->resize(sheet->size());
    return picture;
}

}  // namespace

SORVANE_SCREENSHOT("smart_basket_sheet")
{
    return sheetPicture([](QVSVSBPanelCntrl& s) {
        s.nameFld->setText(QStringLiteral("Songs below 192 kbps"));
        s.musicView->bitRateCheck->setChecked(true);
        choose(s.musicView->bitRatePopup, 2);
        s.musicView->bitRateFld->setText(QStringLiteral("192"));
        s.doNotReportOtherBasketCheck->setChecked(true);
        // Takes the first choice offered; value(0) gives a default-constructed entry when there is
        // none, instead of reading out of range.
        s.doNotReportOtherBasketPopup->choose(s.doNotReportOtherBasketPopup->choices().value(0));
        s.loadAlwaysCheck->setChecked(true);
    });
}

SORVANE_SCREENSHOT("smart_basket_sheet_active")
{
    // -1 leaves the sheet unscrolled; it is spelled out only to reach the active argument after
    // it.
    return sheetPicture([](QVSVSBPanelCntrl& s) { s.nameFld->setText(QStringLiteral("Large photos")); }, -1, true);
}

SORVANE_SCREENSHOT("smart_basket_misc_pane")
{
    return sheetPicture(
        [](QVSVSBPanelCntrl& s) {
            QVSVSBMiscView& m = *s.miscView;
            m.sorvaneLabelCheck->setChecked(true);
            m.sorvaneLabelPopup2->choose(m.sorvaneLabelPopup2->choices().value(1));
            m.itemLocCheck->setChecked(true);
            m.itemLocFld->setText(QStringLiteral("/home/me/Downloads"));
            m.itemLocSFoldersCheck->setChecked(true);
            m.eachGroupCheck->setChecked(true);
        },
        1);
}

SORVANE_SCREENSHOT("smart_basket_music_pane")
{
    return sheetPicture(
        [](QVSVSBPanelCntrl& s) {
            QVSVSBMusicView& m = *s.musicView;
            m.artistCheck->setChecked(true);
            m.artistFld->setText(QStringLiteral("Beatles"));
            m.durationCheck->setChecked(true);
            m.durationFld1->setText(QStringLiteral("3"));
            m.durationFld2->setText(QStringLiteral("30"));
            m.durationSlider->setValue(5);
        },
        2);
}

SORVANE_SCREENSHOT("smart_basket_photo_pane")
{
    return sheetPicture(
        [](QVSVSBPanelCntrl& s) {
            QVSVSBPhotoView& p = *s.photoView;
            p.locationLat.check->setChecked(true);
            // Chosen through the helper so that slots reacting to the popup have run before the
            // two degree fields are filled with 45 and 46.
            choose(p.locationLat.popup1, 7);
            p.locationLat.degrees1->setText(QStringLiteral("45"));
            p.locationLat.degrees2->setText(QStringLiteral("46"));
            p.pixelSizeWidthCheck->setChecked(true);
            p.pixelSizeWidthFld1->setText(QStringLiteral("1600"));
            p.cameraModelCheck->setChecked(true);
            p.cameraModelFld->setText(QStringLiteral("D70"));
        },
        3);
}
