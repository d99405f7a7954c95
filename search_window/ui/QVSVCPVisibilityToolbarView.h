#pragma once
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QToolButton>
#include <QWidget>

#include <array>

class QMenu;
class QVSVCPVisibilityToolbarView;

// The dark bubble with a pane's name, standing above the icon the pointer rests on. Clicks pass through it.
class QVInfoNameView : public QWidget {
    Q_OBJECT
public:
    QVInfoNameView(const QRect& frame, const QString& text, QWidget* parent);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// Laid over the icon while its bubble is up, it takes the click on the icon: it removes the bubble, then
// hands the same click to the covered pop-up, so that one click removes the bubble and opens the menu.
class QVInfoValetView : public QWidget {
    Q_OBJECT
public:
    QVInfoValetView(const QRect& frame, QVSVCPVisibilityToolbarView* delegate, QWidget* subview, QWidget* parent);
    QWidget* subview() const { return subview_; }
    // The bar lets go of it: from here on it tells the bar nothing.
    void detach() { delegate_ = nullptr; }
    bool hasPointer() const { return hasPointer_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<QVSVCPVisibilityToolbarView> delegate_;
    QPointer<QWidget> subview_;
    bool hasPointer_ = false;
};

// The criteria-pane visibility bar of the search toolbar: one icon pull-down per pane (tags 0 to 5), each
// offering to append, replace or remove its pane; the pane's name shows in a bubble while the pointer
// rests on its icon.
class QVSVCPVisibilityToolbarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaneCount = 6;
    static constexpr int kBarHeight = 28;
    static constexpr int kPopupExtraWidth = 4;
    static constexpr int kPopupTitleTag = 100000;

    explicit QVSVCPVisibilityToolbarView(QWidget* parent = nullptr);
    ~QVSVCPVisibilityToolbarView() override;

    QList<QToolButton*> popsArray() const;
    QToolButton* popupFromViewWithTag(int tag) const;
    // The pane's icon (with or without badge); a bubble that is up goes.
    void setPaneIcon(int tag, const QIcon& icon);

    void setEnabled(bool enabled);
    bool currActiveState() const { return currActiveState_; }

    // Bubbles.
    void installNewInfo(int tag);
    void relaseInfoView();
    void setInfoViewHidden(bool hidden);
    QVInfoNameView* infoView() const { return infoView_; }
    QVInfoValetView* valetView() const { return valetView_; }
    // The pointer left the icon the host view covers.
    void pointerLeftArea();
    int enteredTimes() const { return enteredTimes_; }
    // The icon rectangle of a pane (its pop-up narrowed by the overlap), in the bar.
    QRect areaRect(int tag) const;
    static QString paneNameKey(int tag);
    static QString paneImageName(int tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* popupViewWithTag(int tag, int x);
    void pointerEntered(int tag);
    void pointerLeftIconOrBar();
    void removeValetView();
    int areaAt(const QPoint& point) const;

    std::array<QPointer<QToolButton>, kPaneCount> popups_{};
    std::array<QRect, kPaneCount> areas_{};
    QIcon separators_;
    QPointer<QVInfoNameView> infoView_;
    QPointer<QVInfoValetView> valetView_;
    // The icon the pointer is over (-1: none), so that an icon shows its bubble once per visit.
    int pointerArea_ = -1;
    QRect currAreaRect_;
    int enteredTimes_ = 0;
    bool currActiveState_ = true;
};
