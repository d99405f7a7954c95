#pragma once
#include "criteria_panes/ui/QVSVCriteriaPane.h"

#include <memory>

namespace Ui {
class Files_Packages;
}

// The files and packages pane: type, extension, creator, size, content and empty files. The size and
// content rows hold together: comparing content needs the size row in same mode with the matching fork.
class QVSVFileView : public QVSVCriteriaPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Files_Packages");
    static constexpr int kPaneTag = 1;
    enum Row { kTypeRow = 0, kExtensionRow, kCreatorRow, kSizeRow, kContentRow, kEmptyFileRow };

    explicit QVSVFileView(QWidget* parent = nullptr);
    ~QVSVFileView() override;

    int senderViewTag() const override { return kPaneTag; }
    QList<PaneRow> paneRows() const override;
    QVariantMap criteriaValue(QVariantMap* target, bool updateViews) override;
    void setButtonsValues(const QVariantMap& criteria) override;
    Ui::Files_Packages& outlets() { return *ui_; }

    RowWidgets typeControlsDict() const;
    RowWidgets extControlsDict() const;
    RowWidgets creatorControlsDict() const;
    RowWidgets sizeControlsDict() const;
    RowWidgets contControlsDict() const;
    RowWidgets emptyControlsDict() const;

    // The actions of the window file.
    void checksAction(QAbstractButton* check) override;
    void radiosAction(int rowTag, int cell);
    void popupsAction(class QComboBox* popup);
    void sizeChecksAction(QAbstractButton* check);
    void basicAction(QAbstractButton* sender);
    void enableContBtns(int sizeCellTag, bool contentOn);
    void setExtensionForMail(bool mail);
    bool isSame() const { return isSame_; }
    bool mailIsChecked() const { return mailIsChecked_; }

    // Refused clicks beep; tests count them.
    std::function<void()> beep;

protected:
    void installWindowObservers() override;

private:
    void appsSupportWasTouched(const QVariantMap& info);
    void showSecondSizeField(int group);

    std::unique_ptr<Ui::Files_Packages> ui_;
    bool isSame_ = true;
    bool isImage_ = false, isMusic_ = false, isMail_ = false;
    bool alreadyDisabled_ = false;
    QList<bool> oldConditions_;
    bool mailIsChecked_ = false;
    std::optional<QString> oldExtensions_;
    int oldExteMtxState_ = 0;
    bool oldExteCheckState_ = false;
};
