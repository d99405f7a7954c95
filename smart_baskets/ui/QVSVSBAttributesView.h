#pragma once
#include "criteria_panes/ui/QVSVKindCodeChooser.h"
#include "smart_baskets/ui/QVSVSBCriteriaSuperview.h"

#include <QRect>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace Ui {
class SBAttributesView;
}
class QComboBox;
class QVSVSBCriteriaViewCntrl;

// The editor's first pane: items by name, dates, type, extension and creator codes, size, kind, Finder
// label and permissions.
class QVSVSBAttributesView : public QVSVSBCriteriaSuperview {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("SBAttributesView");
    static constexpr int kPaneTag = 0;
    static inline const QString kSavedTypesKey = QVSVKindCodeChooser::kSavedTypesKey;
    static inline const QString kSavedExtensionsKey = QVSVKindCodeChooser::kSavedExtensionsKey;
    static inline const QString kJustUpdateMenuNotification = QVSVKindCodeChooser::kJustUpdateMenuNotification;

    explicit QVSVSBAttributesView(QWidget* parent = nullptr);
    ~QVSVSBAttributesView() override;

    bool isFlipped() const override { return false; }
    Ui::SBAttributesView& outlets() { return *ui_; }

    void initializeViewsWithWidth(int width, QVSVSBCriteriaViewCntrl* controller);
    // This pane's keys of the criteria dictionary; a row that cannot be used is switched off.
    void criteriaValue(QVariantMap* criteria);
    void setButtonsValues(const QVariantMap& criteria);
    SBPaneDictionaries allDicts() const;
    RowEnableRequest isFolderControlsDict(bool enable);
    void windowWillClose();

    SBRowWidgets nameControlsDict() const;
    SBRowWidgets dateModifiedControlsDict() const;
    SBRowWidgets dateCreatedControlsDict() const;
    SBRowWidgets typeControlsDict() const;
    SBRowWidgets extControlsDict() const;
    SBRowWidgets creatorControlsDict() const;
    SBRowWidgets sizeControlsDict() const;
    SBRowWidgets kindControlsDict() const;
    SBRowWidgets labelControlsDict() const;
    SBRowWidgets permissionsControlsDict() const;
    SBRowWidgets controlsDictOfRow(int row) const;

    void checksAction(QAbstractButton* sender);
    void popupsAction(QObject* sender);
    void basicsAction(QObject* sender);
    void chooseAction(QObject* sender, int itemIndex);
    void triangleAction(QAbstractButton* sender);
    // Enables the save and remove commands of the type and extension pull-downs.
    void validateMenuItems();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void installCriteriaNotification();
    void initializeNamesDicts();
    void initializeDictViews();
    void postKindCheckNotification();
    void textDidChange();
    QAbstractButton* checkOfRow(int row) const;
    QString egStringModified() const;

    std::unique_ptr<Ui::SBAttributesView> ui_;
    OptionBoxTable dictViews;
    sbpane::PhraseDictionaries dictNamesViews;
    QVSVKindCodeChooser* kindCodes = nullptr;
    bool isForDescrString = false;
    QRect originalRect;
    QString egString;
    QString anyOf;
    QString noNumber;
    QStringList comboValues;
    QObject windowObservers_;
};

// Loads the attributes pane from its window file.
class QVSVSBAttributesCntrl {
public:
    // The pane, laid out for width.
    static QVSVSBAttributesView* initWithWidth(int width, QVSVSBCriteriaViewCntrl* controller);
};
