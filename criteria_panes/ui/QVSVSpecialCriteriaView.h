#pragma once
#include "criteria_panes/ui/QVSVCriteriaPane.h"

#include <memory>

namespace Ui {
class Special;
}

// The special pane: one row choosing one of four special searches (compressed files, temporary items,
// orphan files, unused preference files); it tells the other panes which of their rows stay usable.
class QVSVSpecialCriteriaView : public QVSVCriteriaPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Special");
    static constexpr int kPaneTag = 5;

    explicit QVSVSpecialCriteriaView(QWidget* parent = nullptr);
    ~QVSVSpecialCriteriaView() override;

    int senderViewTag() const override { return kPaneTag; }
    std::optional<QColor> paneColor() const override { return QColor::fromRgbF(0.2559f, 0.1811f, 0.0551f); }
    QList<PaneRow> paneRows() const override;
    void setButtonsValues(const QVariantMap& criteria) override;
    void enableControls() override;
    using QVSVCriteriaSuperview::enableControls;
    Ui::Special& outlets() { return *ui_; }

    RowWidgets specialDict() const;
    void checksAction(QAbstractButton* check) override;
    void basicAction();

protected:
    void installWindowObservers() override;

private:
    void postNotification();

    std::unique_ptr<Ui::Special> ui_;
    bool isImage_ = false, isMusic_ = false, isMail_ = false;
};
