#pragma once
#include "baskets/QVSVBasketTotals.h"

#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QVSVSearchTextView;
class QToolButton;
namespace Ui {
class AllItemsBasket;
}

// The info box of the all-items basket, under the basket's title row in the window file "AllItemsBasket":
// what the search checked and found, what left the results since (removed or trashed), the search's
// criteria and the two list options that every result list follows.
// Its two sections open as they were last left ("All items basket triangle value"); the box itself
// opens with the basket's own triangle. While a job runs for the basket the triangles do not move.
class QVSVAllItemsBasket : public QWidget {
    Q_OBJECT
public:
    inline static const QString kTriangleValuePreference = QStringLiteral("All items basket triangle value");
    // Triangle tags: the info box, the criteria section, the options section.
    enum Tag { kInfoTag = 0, kCriteriaTag = 1, kOptionsTag = 2 };

    using QWidget::QWidget;
    // Takes the outlets of the loaded window file and puts the box in its first state.
    void awakeFromNib(const Ui::AllItemsBasket& ui);

    // The basket's triangle, shown in its title row.
    QToolButton* triangle() const { return searchInfoTriangle; }
    QToolButton* triangleWithTag(int tag) const;
    bool isSectionOpen(int tag) const;

    void setValues(const QVSVBasketTotals::Values& values, int32_t checkedCount);
    void setCriteriaText(const QString& text);
    QString criteriaText() const;
    // The paragraphs of the criteria text, each drawn in its pane's box.
    void setCriteriaInfos(const QVariantList& infos);
    void setJobInProgress(bool on) { jobInProgress = on; }
    // Sets the option check boxes from the preferences.
    void setMatrixValue();

signals:
    // A box opened or closed: the row's height changed.
    void layoutChanged();

private:
    void triangleAction(QToolButton* sender);
    void matrixAction(int cell, bool on);
    static void showState(QToolButton* triangle);

    QToolButton* searchInfoTriangle = nullptr;
    QToolButton* searchCriteriaTriangle = nullptr;
    QToolButton* optionsTriangle = nullptr;
    QWidget* descriptionView = nullptr;
    QWidget* optionsCustomView = nullptr;
    QVSVSearchTextView* searchCriteriaText = nullptr;
    QButtonGroup* optionsMatrixOne = nullptr;
    QLabel* itemsCheckedCountFld = nullptr;
    QLabel* itemsFoundCountFld = nullptr;
    QLabel* itemsFoundSizeFld = nullptr;
    QLabel* removedCountFld = nullptr;
    QLabel* removedSizeFld = nullptr;
    QLabel* trashedCountFld = nullptr;
    QLabel* trashedSizeFld = nullptr;
    bool jobInProgress = false;
};
