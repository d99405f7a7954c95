#pragma once
#include "core/ui/views/QVKindsTableDelegate.h"
#include "strategy/StrategySteps.h"
#include "strategy/ui/QVSVSMSuperview.h"

#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class QTableWidget;
class QTreeWidget;
class QVSVStrategyDropRules;
class QVFilePanel;

// Step 0, and step 7: one pop-up.
class QVSVSMPopupStep : public QVSVSMSuperview {
    Q_OBJECT
public:
    QVSVSMPopupStep(int index, QVSVStrategyPopupStep& rules, WindowFile windowFile, QWidget* parent);
    QComboBox* popup() const { return popup_; }
    // Shows the choice of the rules (after a replay).
    void syncControls();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVSVStrategyPopupStep& rules_;
    QComboBox* popup_ = nullptr;
};
class QVSVSMStart : public QVSVSMPopupStep {
    Q_OBJECT
public:
    QVSVSMStart(QVSVSMStartRules& rules, QWidget* parent);
};
class QVSVSMVisibility : public QVSVSMPopupStep {
    Q_OBJECT
public:
    QVSVSMVisibility(QVSVSMVisibilityRules& rules, QWidget* parent);
};

// Steps 1 to 5: a pop-up of kinds and, for some entries, the kinds table below it.
class QVSVSMKindStep : public QVSVSMSuperview, public QVKindsTableDelegate {
    Q_OBJECT
public:
    // rules: the family step (1 to 4) or the document step (5).
    QVSVSMKindStep(int index, QVSVStrategyPopupStep& rules, WindowFile windowFile, QWidget* parent);
    QComboBox* popup() const { return popup_; }
    QTableView* list() const { return list_; }
    void popupAction();
    void showTable(QAbstractItemView* table, bool showFlag) override;
    void syncControls();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool tableEntrySelected() const;
    void tableSelectionDidChange();
    void fillDocumentKinds();
    void showLoading(bool loading);
    StrategyFormat tableSelection() const;
    int& oldPopupMenuItemTag();

    QVSVStrategyPopupStep& rules_;
    bool isDocuments_ = false;
    QComboBox* popup_ = nullptr;
    QTableView* list_ = nullptr;
    // The document kinds are listed by a worker; these show that it runs (document step only).
    QWidget* spinning_ = nullptr;
    QWidget* text_ = nullptr;
    QString oListTitle_;
    QVariantMap documentsDict_;
    bool documentsLoaded_ = false;
};
class QVSVSMImage : public QVSVSMKindStep { Q_OBJECT public: QVSVSMImage(QVSVSMKindFamilyRules& rules, QWidget* parent); };
class QVSVSMMusic : public QVSVSMKindStep { Q_OBJECT public: QVSVSMMusic(QVSVSMKindFamilyRules& rules, QWidget* parent); };
class QVSVSMMovie : public QVSVSMKindStep { Q_OBJECT public: QVSVSMMovie(QVSVSMKindFamilyRules& rules, QWidget* parent); };
class QVSVSMText : public QVSVSMKindStep { Q_OBJECT public: QVSVSMText(QVSVSMKindFamilyRules& rules, QWidget* parent); };
class QVSVSMDocument : public QVSVSMKindStep { Q_OBJECT public: QVSVSMDocument(QVSVSMDocumentRules& rules, QWidget* parent); };

// Steps 6 and 8: a radio matrix.
class QVSVSMMatrixStep : public QVSVSMSuperview {
    Q_OBJECT
public:
    QVSVSMMatrixStep(int index, QVSVStrategyMatrixStep& rules, WindowFile windowFile, QWidget* parent);
    QButtonGroup* matrix() const { return matrix_; }
    void syncControls();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVSVStrategyMatrixStep& rules_;
    QButtonGroup* matrix_ = nullptr;
};
class QVSVSMMusicInfo : public QVSVSMMatrixStep { Q_OBJECT public: QVSVSMMusicInfo(QVSVSMMusicInfoRules& rules, QWidget* parent); };
class QVSVSMMatchKind : public QVSVSMMatrixStep { Q_OBJECT public: QVSVSMMatchKind(QVSVSMMatchKindRules& rules, QWidget* parent); };

// Steps 9 and 10: text only.
class QVSVSMLocation : public QVSVSMSuperview {
    Q_OBJECT
public:
    explicit QVSVSMLocation(QWidget* parent);

protected:
    // The location labels are switched on while the user picks the locations.
    void showEvent(QShowEvent* event) override;
};
class QVSVSMStartBasket : public QVSVSMSuperview {
    Q_OBJECT
public:
    explicit QVSVSMStartBasket(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
};

// Steps 11 and 13: a table of the locations with a check box each.
class QVSVSMLocationTableStep : public QVSVSMSuperview {
    Q_OBJECT
public:
    QVSVSMLocationTableStep(int index, QVSVStrategyLocationTable& rules, WindowFile windowFile, QWidget* parent);
    QTableWidget* list() const { return list_; }
    void reloadData();

protected:
    void showEvent(QShowEvent* event) override;
    QVSVStrategyLocationTable& rules_;

private:
    QTableWidget* list_ = nullptr;
    bool reloading_ = false;
};
class QVSVSMLabel : public QVSVSMLocationTableStep {
    Q_OBJECT
public:
    QVSVSMLabel(QVSVSMLabelRules& rules, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVSVSMLabelRules& labelRules_;
};
class QVSVSMDuplicateIn : public QVSVSMLocationTableStep {
    Q_OBJECT
public:
    QVSVSMDuplicateIn(QVSVSMDuplicateInRules& rules, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVSVSMDuplicateInRules& duplicateRules_;
    QLabel* infoTxt_ = nullptr;
};

// How a drop of sub-locations is checked against the strategy's locations.
class QVSVStrategyDropRules {
public:
    virtual ~QVSVStrategyDropRules() = default;
    // The drag comes from one of the strategy's locations (and, with labels, from one of those rows).
    virtual bool dragIsFromStrategyLocation(const QObject* source, const QList<int>* labels) const = 0;
};
inline const QString kSublocationItemsMimeType = QStringLiteral("application/x-qvsv-sublocation-items");

// Step 12: sub-locations dropped under the chosen locations stay out of the basket.
class QVSVSMKeep : public QVSVSMSuperview {
    Q_OBJECT
public:
    QVSVSMKeep(QVSVSMKeepRules& rules, QWidget* parent);
    QTreeWidget* list() const { return list_; }
    QPushButton* removeBtn() const { return removeBtn_; }
    void setDropRules(const QVSVStrategyDropRules* rules) { dropRules_ = rules; }
    void reloadData();
    // The drop of paths on a node (nullopt: the top of the list), checked as a drag would be.
    bool validateDrop(const QObject* source, const std::optional<int>& node, const QStringList& paths) const;
    bool acceptDrop(const QObject* source, const std::optional<int>& node, const QStringList& paths);
    void buttonsAction();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVSVSMKeepRules& rules_;
    const QVSVStrategyDropRules* dropRules_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* removeBtn_ = nullptr;
};

// Step 15: sub-locations of the one searched folder that hold the copies.
class QVSVSMMarkCopy : public QVSVSMSuperview {
    Q_OBJECT
public:
    QVSVSMMarkCopy(QVSVSMMarkCopyRules& rules, QWidget* parent);
    QListWidget* list() const { return list_; }
    QPushButton* removeBtn() const { return removeBtn_; }
    // Add Folder…: the folder panel, for folders inside the searched one (the keyboard's way to the list).
    QPushButton* addBtn() const { return addBtn_; }
    void setDropRules(const QVSVStrategyDropRules* rules) { dropRules_ = rules; }
    void reloadData();
    bool validateDrop(const QObject* source) const;
    bool acceptDrop(const QObject* source, const QStringList& paths);
    void buttonsAction();
    void addFolderAction();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The folders chosen in the panel: those inside the searched folder join the list, the others are said.
    void foldersChosen(const QStringList& nativePaths);

    QVSVSMMarkCopyRules& rules_;
    const QVSVStrategyDropRules* dropRules_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* removeBtn_ = nullptr;
    QPushButton* addBtn_ = nullptr;
    QPointer<QVFilePanel> panel_;
};

// Step 14: which items of each group, or the bit rate.
class QVSVSMGroups : public QVSVSMSuperview {
    Q_OBJECT
public:
    QVSVSMGroups(QVSVSMGroupsRules& rules, QWidget* parent);
    QCheckBox* bitRateCheck() const { return bitRateCheck_; }
    QComboBox* popup() const { return popup_; }
    QCheckBox* multipleCheck() const { return multipleCheck_; }
    QButtonGroup* matrix() const { return matrix_; }
    QWidget* box() const { return box_; }
    void syncControls();
    void bitrateCheckAction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVSVSMGroupsRules& rules_;
    QWidget* box_ = nullptr;
    QCheckBox* bitRateCheck_ = nullptr;
    QComboBox* popup_ = nullptr;
    QCheckBox* multipleCheck_ = nullptr;
    QButtonGroup* matrix_ = nullptr;
    bool syncing_ = false;
};

// Step 16: run the search now, name and save the strategy.
class QVSVSMEnd : public QVSVSMSuperview {
    Q_OBJECT
public:
    QVSVSMEnd(QVSVSMEndRules& rules, QWidget* parent);
    QCheckBox* installCheck() const { return installCheck_; }
    QPushButton* saveBtn() const { return saveBtn_; }
    QLineEdit* strategyFld() const { return strategyFld_; }
    void syncControls();
    void saveAction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVSVSMEndRules& rules_;
    QCheckBox* installCheck_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
    QLineEdit* strategyFld_ = nullptr;
};
