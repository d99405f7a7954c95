#pragma once
#include "core/ui/views/NSView_extension.h"
#include "platform/handles.h"
#include "smart_baskets/SBCriteriaSentences.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <map>
#include <optional>

class QAbstractButton;
class QComboBox;

// The local notifications of the smart-basket editor sheet; their object is the sheet window's handle,
// except "installCriteriaNotification", whose object is the pane's own handle.
namespace sb_notifications {
inline const QString kSetControlsValueFromDictionary = QStringLiteral("setControlsValueFromDictionary");
inline const QString kStartUpdateSummaryField = QStringLiteral("startUpdateSummaryField");
inline const QString kCreateSummaryString = QStringLiteral("createSummaryString");
inline const QString kJustUpdateSummaryField = QStringLiteral("justUpdateSummaryField");
inline const QString kInstallCriteriaNotification = QStringLiteral("installCriteriaNotification");
inline const QString kFolderOptionWasTouched = QStringLiteral("folderOptionWasTouched");
inline const QString kEnableCreateBtn = QStringLiteral("enableCreateBtn");
inline const QString kEnableKey = QStringLiteral("enable");
}  // namespace sb_notifications

// A row of a pane as widgets: its controls under their row keys ("check1" only while the pane describes
// itself), the controls it shares with a sibling row, that sibling's check box and its list of locations
// or ticked library items.
struct SBRowWidgets {
    int controlsTag = 0;
    std::map<QString, QPointer<QObject>> controls;
    std::map<QString, QPointer<QObject>> controlInCommon;
    QPointer<QAbstractButton> extraCheck;
    std::optional<QStringList> locationsArray;
};

// What a pane's allDicts answers.
struct SBPaneDictionaries {
    QList<SBRowWidgets> allControlsDicts;
    OptionBoxTable allMainDictsViews;
    sbpane::PhraseDictionaries allNamesDicts;
    QString name;
    int senderViewTag = 0;
};

// Enabling or disabling a group of controls, then every row again by its check box.
struct RowEnableRequest {
    QList<QPointer<QWidget>> controlsArray;
    QList<QPointer<QWidget>> alternateControlsArray;
    bool enable = true;
    int controlsTag = 0;
    SBPaneDictionaries allDictionaryControls;
};

// Roles of the items of the editor's pop-ups: the item's tag (the pop-up's item data), and for the items
// that stand for a label basket, that basket's location label.
inline constexpr int kSBItemTagRole = Qt::UserRole;
inline constexpr int kSBLabelNumberRole = Qt::UserRole + 1;

// The base of the editor's panes: rows to criteria, multiple-choice pop-ups, rows following their check
// box, and the pane's part of the summary.
class QVSVSBCriteriaSuperview : public NSView_extension {
    Q_OBJECT
public:
    // The property of the sheet window that holds its handle, the object of the sheet's notifications.
    static constexpr char kWindowHandleProperty[] = "sbSheetHandle";
    // The pane colour of title strips and boxes.
    static inline const QColor kPaneColor = QColor::fromRgbF(0.4118f, 0.5098f, 0.6706f);

    explicit QVSVSBCriteriaSuperview(QWidget* parent = nullptr);
    ~QVSVSBCriteriaSuperview() override;

    bool isFlipped() const override { return true; }

    // The criterion struct of a row, or nullopt when the row's values are invalid; a rewritten type list
    // goes back into the row's field.
    std::optional<QVariantMap> criteriaWithDict(const SBRowWidgets& row, const QStringList& keys);
    static QVariantList multiplePopupValue(const QComboBox* popup);
    // Every pane of the sheet sets its controls from criteria.
    void setControlsValueFromCriteria(const QVariantMap& criteria);
    void updateCriteriaControl(QAbstractButton* sender, const SBRowWidgets& row);
    void enableForSpecialCriteria(const RowEnableRequest& request);
    // Asks every pane of the sheet for its part of the summary.
    void updateCriteriaSummary();
    void updateCriteriaSummaryWithDict(const SBPaneDictionaries& pane);

    // The handle of the sheet window this pane lies in (none outside a sheet), and the pane's own.
    pl::HandleId windowHandle() const;
    pl::HandleId paneHandle() const { return paneHandle_; }
    void postToWindow(const QString& name, const QVariantMap& userInfo = {}) const;

    // The utilities the rules use; tests replace single members.
    sbpane::SentenceEnvironment& environment() { return environment_; }

    static sbpane::ControlState readControl(const QObject* control);
    static sbpane::RowControlsDictionary readRow(const SBRowWidgets& row);
    static void applyRow(const SBRowWidgets& row, const sbpane::RowControlsDictionary& states);
    // A field that stands for a value of its own (today's date) stays disabled whatever its row says.
    static void holdFieldDisabled(class QLineEdit* field, bool held);

private:
    sbpane::SentenceEnvironment environment_;
    pl::HandleId paneHandle_ = pl::kNoHandle;
};
