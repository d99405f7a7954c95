#pragma once
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

// The icon and the title of an item view: their frames make up the area the item reacts in.
class QVCImageView : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

class QVCTextField : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// A rectangle of a view that reports the mouse entering and leaving it.
struct QVTrackingArea {
    QRect rect;
};

// The view of one item of a QVCollectionView: reacts only over its icon and title, shows the
// pointing hand there and is redisplayed when the mouse enters or leaves that area. While a press
// that started in one item goes on, only that item reacts to the mouse coming back in.
class QVCView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDelegateKey = QStringLiteral("delegate");
    static constexpr int kRedisplayDelay = 200;  // milliseconds from entering to the redisplay
    static constexpr int kTitleGap = 4;

    explicit QVCView(QWidget* parent = nullptr);
    ~QVCView() override;

    void setItem(const QVariantMap& itemInfo);
    QVariantMap itemInfo() const { return itemInfo_; }
    QVariant delegate() const;

    // Frame of the first subview of that class or a subclass; an empty rectangle when there is none.
    QRect rectWithClassName(const QMetaObject& className) const;
    QRect trackingRect() const;

    void setTrackingAreas();
    void removeTrackingAreas();
    void updateTrackingAreas();
    const QVTrackingArea* trackingArea() const { return trackingArea_.get(); }
    const QVTrackingArea* currArea() const { return currArea_; }
    bool isInside() const { return isInside_; }

    // point in the parent's coordinates: this view when it falls in the tracking rectangle.
    QVCView* hitTest(const QPoint& point);

    virtual void markForDisplay();
    // A view with the same frame and nothing else.
    QVCView* copy(QWidget* parent = nullptr) const;

    // The values shared by every item view: the area a press started in, and the button being down.
    static const QVTrackingArea* sharedCurrentArea();
    static bool sharedMouseIsDown();

protected:
    void mouseEntered(const QVTrackingArea* area);
    void mouseExited(const QVTrackingArea* area);
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void followPointer(const QPoint& position);

    bool isSelected_ = false;
    QPointer<QObject> delegate_;
    const QVTrackingArea* currArea_ = nullptr;
    std::unique_ptr<QVTrackingArea> trackingArea_;
    bool isInside_ = false;
    bool hitInside_ = false;
    QVariantMap itemInfo_;
};

// A grid of item views made from the content objects; draws no background and ignores clicks on
// its own surface.
class QVCollectionView : public QWidget {
    Q_OBJECT
public:
    // Makes the view of one content object (the window file's item prototype).
    using ItemFactory = std::function<QVCView*(QWidget* parent)>;

    explicit QVCollectionView(QWidget* parent = nullptr);

    void setItemPrototype(ItemFactory factory) { factory_ = std::move(factory); }
    void setMaxNumberOfColumns(int columns);
    void setContent(const QVariantList& content);
    QVariantList content() const { return content_; }
    QList<QVCView*> itemViews() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutItems();

    ItemFactory factory_;
    QVariantList content_;
    QList<QPointer<QVCView>> items_;
    int maxColumns_ = 0;
};

// The item class of window files; nothing of its own.
class QVCollectionViewItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
