#pragma once
#include "criteria_panes/KindLists.h"
#include "criteria_panes/ui/QVSVCriteriaPane.h"

#include <memory>
#include <thread>
#include <vector>

class QComboBox;
class QVSVKindCodeChooser;
class QTableWidget;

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
    std::optional<QColor> paneColor() const override { return QColor::fromRgbF(0.6338f, 0.4921f, 0.0748f); }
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
    void radiosAction(int rowTag, int cell) override;
    void popupsAction(class QComboBox* popup);
    void sizeChecksAction(QAbstractButton* check);
    void basicAction(QAbstractButton* sender);
    void enableContBtns(int sizeCellTag, bool contentOn);
    void setExtensionForMail(bool mail);
    bool isSame() const { return isSame_; }
    bool mailIsChecked() const { return mailIsChecked_; }

    // Refused clicks beep; tests count them.
    std::function<void()> beep;

    // The kind lists of the type row (0) and the extension row (1).
    void filesSetPopupAction(QComboBox* kindSetPopup);
    void updateKindListWithTag(int row, bool updateTextField);
    // Shows entries in the row's list (none: an empty list); with updateField the field is rewritten from them.
    void updateList(int row, const KindListEntries* entries, bool updateField);
    void updateTextField(int row, const KindListEntries& entries);
    void allOnAction(int row);
    void allOffAction(int row);
    const KindListEntries& currKinds(int row) const { return row == 0 ? currTypesKinds_ : currExtensionsKinds_; }
    bool isGathering(int row) const;
    // The saved-lists pull-downs (type 0, extension 1) and the creator's sample-file button (2).
    void chooseBtnsAction(int sender, int itemIndex);
    void validateMenuItems();
    void setListsEnabled(bool enabled) override;
    // How the document kinds of the installed applications are gathered (on a thread of its own).
    std::function<KindLists::Gathered()> gatherDocumentKinds = &KindLists::gatherAllDocumentKinds;

protected:
    void installWindowObservers() override;

private:
    void setUpKindLists();
    void collectOtherKind(int row);
    void kindsGathered(int row, const KindLists::Gathered& gathered);
    void checkKindAt(int row, int index);
    QTableWidget* listOf(int row) const;
    QComboBox* kindSetPopupOf(int row) const;
    class QLineEdit* fieldOf(int row) const;
    void appsSupportWasTouched(const QVariantMap& info);
    // The applications' look answered: the creator row names its application.
    void creatorApplicationsChanged();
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
    KindLists kindLists_;
    KindListEntries currTypesKinds_, currExtensionsKinds_;
    QVSVKindCodeChooser* kindCodes_ = nullptr;
    std::vector<std::thread> gatherers_;
    int gatheringsRunning_[2] = {0, 0};
};
