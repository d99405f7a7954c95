#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

// The screenshot program renders windows offscreen with QWidget::grab at scale 1 and 2.
// Each *_shots.cpp registers its windows with SORVANE_SCREENSHOT(name) { return widget; }.
namespace shots {

using Factory = std::function<std::unique_ptr<QWidget>()>;
bool registerShot(const QString& name, Factory factory);
const std::map<QString, Factory>& registeredShots();

// A shot that is a picture of a live window (kept hidden) names that window, so that a check can walk
// the window itself rather than its picture.
inline constexpr char kSourceProperty[] = "shotSource";
// A shot that stands for a window a person resizes (not a part shown alone) says so, with its least size
// as that window's minimum, so that a check also lays it out at its smallest.
inline constexpr char kResizableProperty[] = "shotResizable";
void rememberSource(QWidget* picture, QWidget* source);
QWidget* sourceOf(QWidget* shot);

}  // namespace shots

#define SORVANE_SHOT_JOIN2(a, b) a##b
#define SORVANE_SHOT_JOIN(a, b) SORVANE_SHOT_JOIN2(a, b)
#define SORVANE_SCREENSHOT(name)                                                                     \
    static std::unique_ptr<QWidget> SORVANE_SHOT_JOIN(makeShot_, __LINE__)();                        \
    static const bool SORVANE_SHOT_JOIN(registered_, __LINE__) =                                     \
        shots::registerShot(QStringLiteral(name), &SORVANE_SHOT_JOIN(makeShot_, __LINE__));          \
    static std::unique_ptr<QWidget> SORVANE_SHOT_JOIN(makeShot_, __LINE__)()
