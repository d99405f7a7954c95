#pragma once
#include <QRect>
#include <QStyledItemDelegate>
#include <QTreeView>

// Draws one line of a location's contents: the exclude button (not for an excluded item), the icon,
// half transparent for an invisible or excluded item, and the name shortened to the room left.
class QVSVImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QString kExcludeImageName = QStringLiteral("Exclude");
    static constexpr int kButtonSide = 14;
    static constexpr int kIconSide = 16;
    static constexpr int kTextInset = 3;

    explicit QVSVImageAndTextCell(QObject* parent = nullptr);

    void setExcludedIsSelected(bool selected, const QRect& rect);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Geometry of a line frame f with an icon of width iconWidth (y grows downwards).
    static QRect excludeButtonRect(const QRect& f);
    static QRect iconRect(const QRect& f, int iconWidth, int iconHeight);
    static QRect textRect(const QRect& f, int iconWidth);

private:
    QIcon eImage_;
    bool excludeIsSelected_ = false;
    QRect excludeRect_;
};

// The contents outline of a location row. A press on a line's exclude button is tracked until the
// release: released on the button, the row is told to exclude that line's item.
class QVSVLocationOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit QVSVLocationOutlineView(QWidget* parent = nullptr);

    bool excludeIsSelected() const { return excludeIsSelected_; }
    QRect excludeRect() const { return excludeRect_; }
    QVSVImageAndTextCell* cell() const { return cell_; }

signals:
    // A press on the exclude button of a line was released on it.
    void excludeAction(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPressed(bool inside);

    QVSVImageAndTextCell* cell_ = nullptr;
    bool tracking_ = false;
    bool excludeIsSelected_ = false;
    QRect excludeRect_;
    QPersistentModelIndex pressedIndex_;
};
