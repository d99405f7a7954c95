/*
 * Answers an accessibility client's questions about plain widgets, frames and scroll areas from a
 * child list built afresh at each call. Qt runs the installed factory when it needs an interface
 * for an object; the factory picks a role and one of two listing functions, or declines with null.
 * The interface then derives its count, lookup by index and reverse lookup from that one function,
 * so the three agree as long as the widget's children stay the same.
 */
#include "platform/ui/accessiblecontainers.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QFrame>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <dlfcn.h>

#include <cstring>

namespace pl {

namespace {

// The children Qt's own interface lists, in its order.
QWidgetList listedChildren(const QWidget* widget)
{
    QWidgetList widgets;
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Dialogs and popups parented to this widget are its QObject children too, but being
        // windows they are left out.
        if (!child || child->isWindow() || qobject_cast<QFocusFrame*>(child) || qobject_cast<QMenu*>(child))
            continue;
        const QString name = child->objectName();
        if (name == QLatin1String("qt_rubberband") || name == QLatin1String("qt_qmainwindow_extended_splitter"))
            continue;
        widgets.append(child);
    }
    return widgets;
}

// A scroll area's children as Qt lists them: the viewport, then each scroll bar's container while the
// bar shows (which changes as the content grows), then the corner widget.
QWidgetList scrollAreaChildren(const QWidget* widget)
{
    QWidgetList children;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
    if (!area)
        return children;
    if (QWidget* viewport = area->viewport())
        children.append(viewport);
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        if (bar && bar->isVisible() && bar->parentWidget())
            children.append(bar->parentWidget());
    }
    if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
        children.append(corner);
    return children;
}

// Nothing is cached between calls, so an index from an earlier count may be stale: after a count
// of 3 and the loss of one child, child(2) meets a size of 2 and answers null.
class CheckedContainer : public QAccessibleWidget {
public:
    using Children = QWidgetList (*)(const QWidget*);
    CheckedContainer(QWidget* widget, QAccessible::Role role, Children children)
        : QAccessibleWidget(widget, role), children_(children)
    {
    }

    int childCount() const override { return int(children_(widget()).size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList children = children_(widget());
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        // An interface whose object is no widget casts to null, which the list never holds, so the
        // answer is -1.
        return int(children_(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    Children children_;
};

bool isQtClass(const QMetaObject* meta)
{
    // Finds the library whose image holds the meta-object; a class defined in the program itself
    // resolves to the program's own file.
    Dl_info info{};
    return dladdr(meta, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libQt6") != nullptr;
}

QAccessibleInterface* checkedContainerFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Qt asks again with the names of the base classes; only the object's own class is answered,
    // as the walk below covers its bases.
    if (!widget || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // The nearest class Qt knows decides: only plain containers, whose interface Qt makes generically.
    const QMetaObject* meta = object->metaObject();
    while (meta && !isQtClass(meta))
        meta = meta->superClass();
    // Exact comparison keeps specialised widgets out: a QLabel is a QFrame, but its own
    // meta-object stops the walk first and matches none of these.
    if (meta == &QScrollArea::staticMetaObject || meta == &QAbstractScrollArea::staticMetaObject)
        return new CheckedContainer(widget, QAccessible::Client, scrollAreaChildren);
    if (meta == &QFrame::staticMetaObject)
        return new CheckedContainer(widget, QAccessible::Border, listedChildren);
    if (meta == &QWidget::staticMetaObject)
        return new CheckedContainer(widget, QAccessible::Client, listedChildren);
    return nullptr;
}

}  // namespace

void installCheckedAccessibleContainers()
{
    // Qt keeps interfaces it has already made, so widgets queried before this call are not
    // switched over.
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(checkedContainerFactory);
        installed = true;
    }
}

}  // namespace pl
