/*
 * Declares the photo pane, which a criteria sheet fills from saved criteria, reads back into them
 * and asks for a description of its rows. The control pointers are taken from the loaded form in
 * the constructor and are not replaced afterwards. Private handlers keep dependent controls in
 * step and report changes through criteriaChanged.
 */
#pragma once
#include "smart_baskets/ui/QVSVSBPane.h"

#include <QList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
namespace Ui {
class SBPhotoView;
}

// The photo pane: found pictures by when and where they were taken, their size in pixels, their
// orientation and the camera.
class QVSVSBPhotoView : public QVSVSBPane {
    Q_OBJECT
public:
    explicit QVSVSBPhotoView(QWidget* parent = nullptr);
    ~QVSVSBPhotoView() override;

    // Identifies this pane both through senderViewTag and in the dictionaries that allDicts
    // returns.
    static constexpr int kPaneTag = 3;
    int senderViewTag() const override { return kPaneTag; }
    void criteriaValue(QVariantMap& criteria) override;
    void setButtonsValues(const QVariantMap& criteria) override;
    void folderOptionWasTouched(bool enable) override;
    SBPaneDictionaries allDicts() const override;

    // One coordinate row: two bounds of degrees, minutes and seconds and the hemisphere.
    struct Coordinate {
        QCheckBox* check = nullptr;
        QComboBox* popup1 = nullptr;
        QLineEdit *degrees1 = nullptr, *minutes1 = nullptr, *seconds1 = nullptr;
        // One hemisphere for both bounds of the row.
        QComboBox* cardPopup = nullptr;
        QLabel* andText = nullptr;
        QLineEdit *degrees2 = nullptr, *minutes2 = nullptr, *seconds2 = nullptr;
        // The unit labels of the second bound, shown and hidden together with its fields.
        QList<QLabel*> secondUnits;
    };

    QCheckBox* dateTakenCheck = nullptr;
    QComboBox* dateTakenPopup = nullptr;
    QLineEdit* dateTakenFld1 = nullptr;
    QLabel* dateTakenAnd = nullptr;
    QLineEdit* dateTakenFld2 = nullptr;
    Coordinate locationLat, locationLon;
    QLineEdit* locationToleranceDegressFld = nullptr;
    QLineEdit* locationToleranceMinutesFld = nullptr;
    QLineEdit* locationToleranceSecsFld = nullptr;
    // The steppers hold whole numbers, while the seconds field beside them may carry a fraction.
    QSpinBox* locationDegressStep = nullptr;
    QSpinBox* locationMinutesStep = nullptr;
    QSpinBox* locationSecsStep = nullptr;
    QCheckBox* pixelSizeWidthCheck = nullptr;
    QCheckBox* pixelSizeHeightCheck = nullptr;
    // The one comparison used for width and height alike.
    QComboBox* pixelSizePopup = nullptr;
    QLineEdit *pixelSizeWidthFld1 = nullptr, *pixelSizeWidthFld2 = nullptr;
    QLineEdit *pixelSizeHeightFld1 = nullptr, *pixelSizeHeightFld2 = nullptr;
    QLabel *pixelSizeWidthAnd = nullptr, *pixelSizeHeightAnd = nullptr;
    QCheckBox* orientationCheck = nullptr;
    QComboBox* orientationPopup1 = nullptr;
    QComboBox* orientationPopup2 = nullptr;
    QCheckBox* cameraMakeCheck = nullptr;
    QComboBox* cameraMakePopup = nullptr;
    QLineEdit* cameraMakeFld = nullptr;
    QCheckBox* cameraModelCheck = nullptr;
    QComboBox* cameraModelPopup = nullptr;
    QLineEdit* cameraModelFld = nullptr;

private:
    // Must run again whenever a box is ticked, restored or enabled by code, since shared controls
    // depend on two boxes.
    void checksAction(QCheckBox* sender);
    void popupsAction(int tag);
    void stepperAction(int tag);
    void textDidChange(QLineEdit* field);
    QList<QWidget*> rowControls(QCheckBox* check) const;
    QList<QWidget*> toleranceControls() const;
    void initializeNamesDicts();
    SBRowWidgets coordinateControlsDict(int controlsTag, const Coordinate& c, const Coordinate& other) const;
    SBRowWidgets pixelsControlsDict(int controlsTag, QCheckBox* check, QLineEdit* fld1, QLineEdit* fld2, QLabel* andText,
                                    QCheckBox* other) const;

    // Owns the form object; the widgets themselves belong to the Qt parent tree.
    std::unique_ptr<Ui::SBPhotoView> ui_;
    // The row boxes in the order in which criteriaValue lists its rows.
    QList<QCheckBox*> checks;
    // True while code sets the steppers, so that stepperAction leaves the text fields alone.
    bool settingText = false;
    // Indexed by row in the order of allDicts and filled once during construction.
    sbpane::PhraseDictionaries dictNamesViews;
};
