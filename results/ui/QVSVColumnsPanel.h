#pragma once
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QDialog;
class QWidget;
namespace Ui {
class Columns;
}

// The column chooser (window file "Columns"): one check box per column, grouped; "CellMark" asks for a
// mark column and the two choices below it say which one. Its done button hands the new column array
// to the answer given when it was shown. Shown on a window it is a sheet; without one, a modal window.
class QVSVColumnsPanel : public QObject {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Columns");
    using Answer = std::function<void(const QVariantList& columns)>;
    struct ShowOptions {
        QVariantList columns;         // the columns shown now
        Answer answer;                // receives the new array
        QWidget* window = nullptr;    // the sheet's window; none: a modal window
        QStringList toDisable;        // check boxes unticked and disabled
    };

    QVSVColumnsPanel();
    ~QVSVColumnsPanel() override;

    QDialog* panel() const;
    void showPanelWithDict(const ShowOptions& options);
    void checkMarkAction(QAbstractButton* sender);
    void doneAction();
    // The check box of a column identifier ("CellMark" included); nullptr when there is none.
    QAbstractButton* cell(const QString& identifier) const;
    QButtonGroup* sorvaneMarkMtx() const { return markGroup; }

private:
    void setMtxsWithColumns(const QVariantList& columns, const QStringList& toDisable);
    void setMarkEnabled(bool enabled);

    std::unique_ptr<Ui::Columns> ui_;
    QPointer<QDialog> panel_;
    QButtonGroup* markGroup = nullptr;
    std::unique_ptr<ShowOptions> optionDict;
};
