/*
 * Gives a widget a registry id on first request and stores it as a dynamic property, so later
 * calls return the same id.
 */
#include "core/ui/views/ViewHandles.h"

#include "platform/handles.h"

#include <QWidget>

namespace {
constexpr char kHandleProperty[] = "sorvaneViewHandle";
}

QVariant HandleForView(QWidget* view)
{
    if (!view)
        return {};
    const QVariant existing = view->property(kHandleProperty);
    if (existing.isValid())
        return existing;
    const pl::HandleId id = pl::HandleRegistry::shared().add<QWidget>(view);
    view->setProperty(kHandleProperty, QVariant::fromValue<quint64>(id));
    // Captures the id alone, since the widget is already being destroyed when this runs.
    QObject::connect(view, &QObject::destroyed, [id] { pl::HandleRegistry::shared().remove(id); });
    return QVariant::fromValue<quint64>(id);
}

QWidget* ViewForHandle(const QVariant& handle)
{
    bool ok = false;
    const quint64 id = handle.toULongLong(&ok);
    return ok ? pl::HandleRegistry::shared().lookup<QWidget>(id) : nullptr;
}
