#pragma once
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QTimer;
class QToolButton;
class QWidget;
namespace Ui {
class ColorLabelPanel;
}

// The row of label swatches of the label sheet: none and the seven labels, with a rollover back while
// the mouse is over one, a chosen back on the chosen one, and the name of the hovered (else the chosen)
// label in quotes.
class QVColorLabelView : public QObject {
    Q_OBJECT
public:
    QVColorLabelView(QToolButton* none, const QList<QToolButton*>& cells, QLabel* labelFld, QObject* parent = nullptr);

    int chosenLabel() const { return isClicked ? clickedTag : -1; }
    void intitializeVars();
    void labelAction(int tag);
    QToolButton* swatch(int tag) const;
    // The name of a label 1..7, plain or in quotes; empty for none.
    static QString labelName(int tag);
    static QString quotedName(int tag);

signals:
    void updateContinueButton(bool enable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mouseEntered(int tag);
    void mouseExited();
    void updateRolloverTimer();
    void drawRect();

    QToolButton* noneImg;
    QList<QToolButton*> labelCells;
    QLabel* labelFld;
    QTimer* rolloverTimer = nullptr;
    int chosenTag = -1;   // hovered swatch
    int clickedTag = -1;  // chosen swatch
    bool isClicked = false;
    bool isInsideCell = false;
};

// The label sheet: which label the chosen items get, and which of them (all, unflagged, flagged). It
// only answers: continueToAssigLabel with {"label", "option"} or {"cancel": true}.
class QVColorLabelPanel : public QObject {
    Q_OBJECT
public:
    static inline const QString kLabelKey = QStringLiteral("label");
    static inline const QString kOptionKey = QStringLiteral("option");
    static inline const QString kCancelKey = QStringLiteral("cancel");

    QVColorLabelPanel();
    ~QVColorLabelPanel() override;

    struct ShowOptions {
        QWidget* window = nullptr;
        QString info;  // the sheet's text
        int count = 0; // the chosen items
        // How many of them an option takes (1 unflagged, 2 flagged, other all); none: count for all.
        std::function<int(int option)> countForOption;
    };
    void showPanelWithDict(const ShowOptions& options);
    void performAction(QAbstractButton* sender);
    void optionsMtxAction();

    QDialog* panel() const { return panel_; }
    QVColorLabelView* labelView() const { return labelView_.get(); }
    QButtonGroup* optionsMtx() const;
    QLabel* countFld() const;
    QLabel* infoFld() const;
    QAbstractButton* continueBtn() const;
    QAbstractButton* closeBtn() const;

signals:
    void continueToAssigLabel(const QVariantMap& answer);

private:
    void removeSheetDidEnd(int returnCode);

    std::unique_ptr<Ui::ColorLabelPanel> ui_;
    QPointer<QDialog> panel_;
    std::unique_ptr<QVColorLabelView> labelView_;
    ShowOptions options_;
    bool answered_ = true;
};
