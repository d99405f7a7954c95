// The shots every *_shots.cpp registers; the screenshot program and the accessibility check share them.
#include "tests/screenshots/shots.h"

namespace shots {
namespace {
std::map<QString, Factory>& registry()
{
    static std::map<QString, Factory> shots;
    return shots;
}
}  // namespace

bool registerShot(const QString& name, Factory factory)
{
    registry()[name] = std::move(factory);
    return true;
}

const std::map<QString, Factory>& registeredShots() { return registry(); }

void rememberSource(QWidget* picture, QWidget* source)
{
    picture->setProperty(kSourceProperty, QVariant::fromValue<QObject*>(source));
}

QWidget* sourceOf(QWidget* shot)
{
    auto* source = qobject_cast<QWidget*>(shot->property(kSourceProperty).value<QObject*>());
    return source ? source : shot;
}

}  // namespace shots
