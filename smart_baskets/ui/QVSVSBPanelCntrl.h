#pragma once
#include "baskets/QVSVSmartBasketEditor.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "smart_baskets/ui/QVSVSBCriteriaSuperview.h"
#include "smart_baskets/ui/QVSVSBCriteriaViewCntrl.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVSVSBMiscView;
class QVSVSBMusicView;
class QVSVSBPane;
class QVSVSBPhotoView;
namespace sb_parts {
class MultipleChoicePopup;
}

// The sheet window: always drawn opaque over its result window.
class QVSVSBPanel : public QDialog {
    Q_OBJECT
public:
    explicit QVSVSBPanel(QWidget* parent);
};

// The smart-basket editor of one result window: a sheet in which the user names a basket, fills in its
// criteria in the panes and creates or modifies it; every basket made or changed here is saved at once
// in the "Baskets" preference and shown by the window's basket column.
class QVSVSBPanelCntrl : public QObject,
                         public QVSVSmartBasketEditor,
                         public QVSVSBCriteriaViewDelegate,
                         public QVWindowActivityDelegate {
    Q_OBJECT
public:
    static constexpr int kCreateTag = 1;
    static constexpr int kModifyInstallTag = 2;
    static constexpr int kCloseTag = 0;
    static constexpr int kAnyBasketTag = 1001;

    QVSVSBPanelCntrl(QVSVSmartBasketEditorDelegate& delegate, const QVariantMap& settings);
    ~QVSVSBPanelCntrl() override;

    // An empty entry creates a basket; a "Baskets" entry modifies it.
    void showPanel(const QVariantMap& entry) override;
    // tag 1 or 2 saves (create or modify), any other closes without saving.
    void performAction(int tag);
    int basketWithLocation(const QVariantMap& info) override;
    int basketWithStrategy(const QVariantMap& criteria) override;
    // Marks the entry of that id as a temporary basket of this run and saves the preferences.
    void setBasketID(int basketId, int type);
    // The library refresh of a saved basket filled in this window (see QVSVSmartBasketEditor).
    void criteriaAppSuppIsIn(const QVariantMap& criteria, QVSVFoundItemsController* sender) override;
    // Sets the sheet's own controls and every pane from criteria.
    void setupCriteriaToModify(const QVariantMap& criteria) override;
    sbpane::SummaryOptions summaryOptions() const override;
    QString basketItemImageName(int tag) const override;
    bool isNameAlreadyTaken(const QString& name) const;

    QVSVSBPanel* panel() const { return panel_; }
    // The sheet's shaded views ask this: true from the moment the sheet becomes active until it resigns.
    bool windowIsActive() const override { return windowIsActive_; }
    QLineEdit* nameFld = nullptr;
    QCheckBox* loadAlwaysCheck = nullptr;
    QCheckBox* doNotReportOtherBasketCheck = nullptr;
    sb_parts::MultipleChoicePopup* doNotReportOtherBasketPopup = nullptr;
    QPushButton* createBtn = nullptr;
    QPushButton* modifyInstallBtn = nullptr;
    QPushButton* closeBtn = nullptr;
    QPushButton* resetBtn = nullptr;
    QTextEdit* summaryFld = nullptr;
    QVSVSBCriteriaViewCntrl* criteriaViewCntrl = nullptr;
    QVSVSBMiscView* miscView = nullptr;
    QVSVSBMusicView* musicView = nullptr;
    QVSVSBPhotoView* photoView = nullptr;

    // The summary as the sheet shows it.
    QString descriptionHtml() const;
    // The summary as the saved entry keeps it: without the manual baskets, which are not saved, and
    // without the leave-out phrase when no saved basket is left.
    QString savedDescriptionHtml(const QVariantMap& criteria, const QStringList& manualTitles, bool noBasketLeft) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The miscellaneous pane ticked a refreshed basket's saved choices again: the criteria go to the asker.
    void updateAppSuppCriteria(const QStringList& missing);
    void rebuildBasketPopup();
    void basketCheckAction();
    void updateSummary();
    void enableSaving();
    QVariantMap collectCriteria();
    QString defaultName() const;
    // Saves what the sheet holds as the main button does; the new or modified basket's id, 0 when
    // nothing was saved.
    int saveBasket(int tag);
    // Fills a location or strategy basket's name and options without showing the sheet.
    void prepareBackgroundBasket(const QString& name);

    QVSVSmartBasketEditorDelegate& delegate;
    QVariantMap settings;
    QPointer<QVSVSBPanel> panel_;
    std::vector<QVSVSBPane*> panes;
    QPointer<QScrollArea> scroll_;
    QString baseName;
    QString excludeCheckName;
    int basketCreatedCount = 1;
    QVariantMap oldCriteria;
    bool isModified = false;
    bool isInstalled = true;
    // While a location or strategy basket is made without the sheet: nothing is shown or asked.
    bool createInBackground = false;
    bool gathering = false;
    // The library refresh: who asked, and whether an answer is pending.
    QVSVFoundItemsController* foundItemsController = nullptr;
    bool isForCreating = false;
    // A refresh asked while the user edits in the sheet: run once the sheet is done.
    std::optional<QVariantMap> refreshAfterSheet;
    void refreshLibraryCriteria(const QVariantMap& criteria);
    bool windowIsActive_ = false;
};

// Makes the editor the one every basket column opens.
void installSmartBasketEditor();
// The sheet's criteria view makes the miscellaneous, music and photo panes through these.
void registerPaneLoaders();
