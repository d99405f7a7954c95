#pragma once
#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <QVariant>
#include <QWidget>

// A text the code itself shortens to the room a control gives it, measured in the control's own font. The
// whole text stays on the control: as its tool tip while it is shortened, so that a person reads it on
// hover, and under kWholeTextProperty, so that a look over the window can tell a text cut by the code from
// one shown whole.
inline constexpr char kWholeTextProperty[] = "wholeText";

// Shows shown on the control in place of whole, whole kept under kWholeTextProperty. The whole text is the
// tool tip when asked; else a tool tip that only repeated the previous whole text has nothing left to add.
inline void ShowInPlaceOfWholeText(QWidget* control, const QString& whole, const QString& shown, bool wholeAsToolTip)
{
    const QString previousWhole = control->property(kWholeTextProperty).toString();
    if (wholeAsToolTip)
        control->setToolTip(whole);
    else if (!previousWhole.isEmpty() && control->toolTip() == previousWhole)
        control->setToolTip(QString());
    control->setProperty(kWholeTextProperty, whole);
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(shown);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(shown);
}

inline void SetShortenedText(QWidget* control, const QString& whole, int width, Qt::TextElideMode mode = Qt::ElideRight)
{
    if (!control)
        return;
    const QString shown = QFontMetrics(control->font()).elidedText(whole, mode, qMax(0, width));
    ShowInPlaceOfWholeText(control, whole, shown, shown != whole);
}
