#pragma once
#include "smart_baskets/ui/QVSVSBCriteriaSuperview.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <map>

class QVTitleTextFieldGray;

// One pane of the smart-basket editor sheet: its rows become its share of the basket's criteria and
// are set again from saved criteria. Once the sheet has it, it answers the sheet's notifications: its
// part of the summary, the saved criteria to show, the attributes pane's kind asking for folders.
class QVSVSBPane : public QVSVSBCriteriaSuperview {
    Q_OBJECT
public:
    ~QVSVSBPane() override;
    // 0 attributes, 1 miscellaneous, 2 music, 3 photo.
    virtual int senderViewTag() const = 0;
    QString paneName() const;
    // Adds this pane's flags and structs; a row that cannot be used is switched off and writes NO.
    virtual void criteriaValue(QVariantMap& criteria) = 0;
    virtual void setButtonsValues(const QVariantMap& criteria) = 0;
    // The attributes pane's kind row asks for folders (enable NO) or not.
    virtual void folderOptionWasTouched(bool /*enable*/) {}
    // The rows, phrase pieces, name and tag the summary's sentences are written from.
    virtual SBPaneDictionaries allDicts() const = 0;

signals:
    // A row changed: the summary is written again.
    void criteriaChanged();

protected:
    explicit QVSVSBPane(QWidget* parent);
    // Once the window file's controls are in place: the title strip and the pop-ups' item tags.
    void adoptLoadedControls();
    // A row's widgets under their keys, with its check box while the summary is written.
    SBRowWidgets rowOf(int controlsTag, QAbstractButton* check, std::map<QString, QPointer<QObject>> controls) const;
    // While the summary is written the rows also carry their check boxes and chosen items.
    bool isForDescrString() const { return describing_; }

private:
    void installCriteriaNotification();
    void createSummaryString();

    QObject windowObservers_;
    bool describing_ = false;
    QVTitleTextFieldGray* viewNameFld = nullptr;
};
