#pragma once
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

// The one-line form of the path pane: the shown path's components from the volume down to the item,
// side by side. A click picks a component (the one the pane's commands then act on), a double click
// opens it, the contextual menu is the pane's.
class QVSVPathControl : public QWidget {
    Q_OBJECT
public:
    struct Component {
        QString name;
        QString path;  // as the pane's rows give it
        // What the icon is told from, as the pane's rows know it: the control never looks at the item.
        bool isFolder = true;
        bool isAlias = false;
    };

    explicit QVSVPathControl(QWidget* parent = nullptr);

    // Shows these components (none: an empty control); nothing is picked afterwards unless they are the
    // components shown already (the same paths, told better).
    void setComponents(const QList<Component>& components);
    QList<Component> components() const { return components_; }
    // The path of the component last clicked; empty when none.
    QString clickedPath() const;
    // The component's cell, for its icon and the tests' clicks.
    QToolButton* cellAt(int index) const;
    int count() const { return int(cells_.size()); }

signals:
    void componentDoubleClicked();
    void contextMenuRequestedAt(const QPoint& globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pick(int index);

    QHBoxLayout* layout_ = nullptr;
    QList<Component> components_;
    QList<QToolButton*> cells_;
    int clicked_ = -1;
};
