#pragma once
#include <QAbstractItemView>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

// One member of a duplicate group in the alias window's list: its icon, its name, its path in grey
// below, and a round button that makes it the group's master. The button and the name beside it are
// one clickable area; the icon and the path are not.
class QVAliasMasterCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Roles of a member row: the path shown under the name, whether it can be chosen, whether it is.
    enum Role { PathRole = Qt::UserRole + 40, EnabledRole, CheckedRole, IsMemberRole };

    explicit QVAliasMasterCell(QObject* parent = nullptr);

    static QRect imageRectForBounds(const QRect& b);
    static QRect radioButtonRectForBounds(const QRect& b);
    QRect titleRectForBounds(const QRect& b, const QString& title, const QFont& font) const;
    // The radio button widened by the title, so that the name is clickable with it.
    QRect radioButtonRectWithBounds(const QRect& b, const QString& title, const QFont& font) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The name does not fit its place in a row of these bounds.
    bool titleIsCut(const QRect& b, const QString& title, const QFont& font) const;
    // The cell draws every row of the view and follows its mouse: pressed inside the button's area,
    // it chooses on a release inside that area only.
    void attachTo(QAbstractItemView* view);

signals:
    // The button was released inside its area.
    void radioButtonAction(const QModelIndex& index);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPersistentModelIndex pressedIndex_;
    QRect pressedArea_;
    QPointer<QAbstractItemView> view_;
    bool mouseDownInRadioButton_ = false;
};
