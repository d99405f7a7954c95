/*
 * Declares the common attributes pane, which supplies its rows, colour and saved-value handling to
 * QVSVCriteriaPane and leaves the generic row work to that base.
 */
#pragma once
#include "criteria_panes/ui/QVSVCriteriaPane.h"

#include <memory>

namespace Ui {
class Common_Attributes;
}

// The common attributes pane: name, date modified and date created.
class QVSVCommonView : public QVSVCriteriaPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Common_Attributes");
    static constexpr int kPaneTag = 0;

    explicit QVSVCommonView(QWidget* parent = nullptr);
    // Defined in the .cpp, where Ui::Common_Attributes is a complete type; unique_ptr needs that
    // to delete the form.
    ~QVSVCommonView() override;

    int senderViewTag() const override { return kPaneTag; }
    std::optional<QColor> paneColor() const override { return QColor::fromRgbF(0.9724f, 0.4656f, 0.0944f); }
    QList<PaneRow> paneRows() const override;
    void setButtonsValues(const QVariantMap& criteria) override;
    // The reference is valid only as long as the pane lives.
    Ui::Common_Attributes& outlets() { return *ui_; }

    RowWidgets nameControlsDict() const;
    RowWidgets modifiedControlsDict() const;
    RowWidgets createdControlsDict() const;

    void popupsAction(class QComboBox* popup);

protected:
    void installWindowObservers() override;

private:
    DateRow modifiedRow() const;
    DateRow createdRow() const;

    std::unique_ptr<Ui::Common_Attributes> ui_;
};
