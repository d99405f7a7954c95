#pragma once
#include "search_window/NamedSets.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTreeWidget;

// The sheet that asks for a name and stores a named set under it; one for the whole application.
class QVSVNamedSetSave : public QDialog {
    Q_OBJECT
public:
    static QVSVNamedSetSave& sharedControl();

    // Shows the sheet on window (application-modal without one). A second request while it is up beeps.
    void askNameToSave(const named_sets::SaveRequest& request, QWidget* window);
    bool panelAreadyOpen() const { return panelAreadyOpen_; }

    // The sheet's controls, for tests that drive it.
    QLineEdit* nameField() const { return nameField_; }
    QCheckBox* keepCheck() const { return keepCheck_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    QVSVNamedSetSave();
    void performSave();
    void customSaveSheetDidEnd();

    QLineEdit* nameField_;
    QCheckBox* keepCheck_;
    QPushButton* saveButton_;
    QPushButton* cancelButton_;
    named_sets::SaveRequest cDict_;
    bool panelAreadyOpen_ = false;
};

// The sheet that lists the names of one named-set dictionary and removes the chosen ones.
class QVSVNamedSetRemove : public QDialog {
    Q_OBJECT
public:
    static QVSVNamedSetRemove& sharedControl();

    // windowName: strings-table key of the kind of set, shown in the title. Beeps when nothing is saved.
    void showRemovePanel(const QString& key, const QString& windowName, QWidget* window);
    bool panelAreadyOpen() const { return panelAreadyOpen_; }

    // The sheet's controls, for tests that drive it.
    QTreeWidget* dList() const { return dList_; }
    QTextEdit* infoFld() const { return infoFld_; }
    QLabel* titleField() const { return titleField_; }
    QPushButton* removeButton() const { return removeButton_; }
    QPushButton* closeButton() const { return closeButton_; }

private:
    QVSVNamedSetRemove();
    bool dataToDelete();
    void selectionDidChange();
    void performRemove();
    void removeSheetDidEnd();

    QTreeWidget* dList_;
    QTextEdit* infoFld_;
    QLabel* titleField_;
    QPushButton* removeButton_;
    QPushButton* closeButton_;
    QString key_;
    bool panelAreadyOpen_ = false;
};
