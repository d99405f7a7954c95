#pragma once
#include "criteria_panes/ui/QVSVCriteriaPane.h"

#include <memory>

namespace Ui {
class Miscellaneous;
}
class QComboBox;

// The miscellaneous pane: custom icon, locked, visibility, empty folders, kind, label and permissions.
// None of its rows is a duplicate key; the folder and kind rows switch rows of the other panes off.
class QVSVOtherCommonView : public QVSVCriteriaPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Miscellaneous");
    static constexpr int kPaneTag = 2;
    enum Row { kCustomIconRow = 0, kLockedRow, kVisibilityRow, kFolderRow, kKindRow, kLabelRow, kPermissionsRow, kFolderCopiesRow };

    explicit QVSVOtherCommonView(QWidget* parent = nullptr);
    ~QVSVOtherCommonView() override;

    int senderViewTag() const override { return kPaneTag; }
    std::optional<QColor> paneColor() const override { return QColor::fromRgbF(0.5551f, 0.0196f, 0.1456f); }
    QList<PaneRow> paneRows() const override;
    void setButtonsValues(const QVariantMap& criteria) override;
    void enableControls() override;
    using QVSVCriteriaSuperview::enableControls;
    Ui::Miscellaneous& outlets() { return *ui_; }

    RowWidgets hasControlsDict() const;
    RowWidgets lockedControlsDict() const;
    RowWidgets visibilityControlsDict() const;
    RowWidgets folderControlsDict() const;
    RowWidgets kindControlsDict() const;
    RowWidgets labelControlsDict() const;
    RowWidgets permissionsControlsDict() const;
    RowWidgets folderCopiesControlsDict() const;

    void checksAction(QAbstractButton* check) override;
    void popupsActions(QComboBox* popup);
    void updatePermissionsDescr();

protected:
    void installWindowObservers() override;

private:
    bool kindIsFolder() const;
    // The label pop-up's items with the labels' images and names as the label table has them now.
    void showLabelNames();
    void postKindCheckNotification();
    void sendNotForImagesSongsWasTouchedNotification();
    void appsSupportWasTouched(const QVariantMap& info);
    QList<QPointer<QWidget>> librarySensitiveControls() const;

    std::unique_ptr<Ui::Miscellaneous> ui_;
    bool senderIsKind_ = false;
    bool isImage_ = false, isMusic_ = false, isMail_ = false;
    bool alreadyDisabled_ = false;
    bool isAppSupport_ = false;
    QList<bool> oldConditions_;
};
