#pragma once
#include "criteria_panes/ui/QVSVCriteriaSuperview.h"

#include <QObject>
#include <QVariantMap>

class QButtonGroup;
class QComboBox;
class QLineEdit;

// What every criteria pane answers: its binding to its window, its part of the criteria dictionary,
// the values put back into it, its summary part and its check-box titles.
class QVSVCriteriaPane : public QVSVCriteriaSuperview {
    Q_OBJECT
public:
    explicit QVSVCriteriaPane(QWidget* parent = nullptr);
    ~QVSVCriteriaPane() override;

    // Binds the pane to its window once: from then on it answers that window's messages only. The window
    // calls it right after it made the pane; a second call (another window) is refused.
    bool installSummaryNotification(pl::HandleId window);
    bool loadTerminated() const { return loadTerminated_; }
    bool updateTerminated() const { return updateTerminated_; }
    void setUpdateTerminated(bool value) { updateTerminated_ = value; }
    // Before criteria are put in: the panes that exclude each other forget who spoke last.
    virtual void setInititalizeVars() {}

    // The pane's part of the criteria; added to *target when target is given. With updateViews, an invalid
    // row's check box is turned off.
    virtual QVariantMap criteriaValue(QVariantMap* target, bool updateViews);
    // Puts a criteria dictionary into the rows, then re-derives the controls and titles.
    void setControlsValueFromDictionary(const QVariantMap& criteria);
    virtual void setButtonsValues(const QVariantMap& criteria);
    // Every row follows its check box, then the options row follows its sender.
    virtual void enableControls();
    using QVSVCriteriaSuperview::enableControls;
    // Sets the width and collapses every row.
    virtual void initializeViewsWithWidth(int width);
    // The strategy assistant covers the panes (false) or not.
    virtual void setListsEnabled(bool enabled) { setStrategyIsOut(!enabled); }
    // A row's mode matrix: by value only retitles the row; same or unique goes to every pane of the window.
    virtual void radiosAction(int rowTag, int cell);

    QString name() const override;

protected:
    // The pane's own messages of its window; the base installs the summary request and the put-back.
    virtual void installWindowObservers() {}
    void observe(const QString& notification, std::function<void(const QVariantMap&)> handler);
    // The row's check box was clicked: the row follows it and the summary is rebuilt.
    virtual void checksAction(QAbstractButton* check);
    void triangleAction(QToolButton* triangle);
    // Connects the triangles, check boxes and mode matrices of the rows to the generic actions.
    void connectRowActions();
    void finishLoading(const QString& windowFile);

    // A stored criterion's mode: 0 same, 1 unique, 2 by value.
    static int modeOfStruct(const QVariantMap& nested);
    // A stored date: text as typed, or a number of days before today with its macro.
    static QString dateText(const QVariantMap& nested, const QString& key);

    // A date row. Its operator pop-up shows the second date for "between" and "not between", and puts
    // today's or yesterday's date into the first field, held there.
    struct DateRow {
        QAbstractButton* check;
        QButtonGroup* matrix;
        QLineEdit* first;
        QLabel* andLabel;
        QLineEdit* second;
        QComboBox* popup;
    };
    static RowWidgets dateRowControls(int kind, const DateRow& row);
    static void followDateOperator(const DateRow& row);
    void setDateRowValues(const QVariantMap& criteria, const QString& flag, const QString& structKey, const DateRow& row);

    // Panes whose last row holds options (music, photo): that row follows its sender.
    virtual void updateOptionsRow() {}

    QObject observerContext_;

private:
    bool loadTerminated_ = false;
    bool updateTerminated_ = false;
};

// Collapses a row's box under its check box (hidden box, closed triangle).
void collapseRow(const PaneRow& row);
