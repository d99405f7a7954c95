#pragma once
#include "criteria_panes/ui/QVSVMediaPane.h"

#include <memory>

namespace Ui {
class Photo;
}
class QComboBox;
class QLineEdit;
class QSpinBox;

// The photo pane: date taken, place taken, pixel size and camera (each a duplicate key, a uniqueness
// key or a filter by value), pictures that look alike (a duplicate key with a tolerance) and the photo options. Photo criteria and song criteria exclude each other.
class QVSVPhotoView : public QVSVMediaPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Photo");
    static constexpr int kPaneTag = 4;
    enum Row { kDateTakenRow = 0, kLocationRow, kPixelSizeRow, kCameraRow, kLookAlikeRow, kOptionsRow };

    explicit QVSVPhotoView(QWidget* parent = nullptr);
    ~QVSVPhotoView() override;

    int senderViewTag() const override { return kPaneTag; }
    std::optional<QColor> paneColor() const override { return QColor::fromRgbF(0.0f, 0.0f, 0.0f); }
    QList<PaneRow> paneRows() const override;
    void setButtonsValues(const QVariantMap& criteria) override;
    Ui::Photo& outlets() { return *ui_; }

    RowWidgets dateTakenControlsDict() const;
    RowWidgets locationControlsDict() const;
    RowWidgets pixelsControlsDict() const;
    RowWidgets cameraControlsDict() const;
    RowWidgets lookAlikeControlsDict() const;
    RowWidgets optionControlsDict() const override;

    // The first ticked photo row, else the location list's library check box (may be none).
    QAbstractButton* isPhoto() const;
    void setCameraModelMtxTitle();

    void otherChecksAction(QAbstractButton* sender);
    void popupsAction(QComboBox* popup);
    void stepperAction(QSpinBox* stepper);
    void controlTextDidChange(QLineEdit* field);
    void basicAction(QAbstractButton* sender);

    // Refused typing beeps; tests count them.
    std::function<void()> beep;

private:
    QList<QAbstractButton*> rowChecks() const override;
    QAbstractButton* tickedCriterion() const override { return isPhoto(); }
    QList<QButtonGroup*> criterionMatrices() const override;
    void appsSupportWasTouched(const QVariantMap& info) override;
    void restoreLocation(const QVariantMap& nested);
    DateRow dateTakenRow() const;

    std::unique_ptr<Ui::Photo> ui_;
    QStringList cameraStrs_;
    QString areStr_, isStr_;
    bool isiPhoto_ = false;
    QPointer<QAbstractButton> iPhotoCheck_;
};
