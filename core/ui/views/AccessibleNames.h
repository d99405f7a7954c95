#pragma once
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QWidget>

// Names a control for assistive technology. On Linux a pop-up menu is read by its current item and its
// name comes from the label that stands for it (a buddy), so a pop-up without a label of its own gets a
// hidden one that carries the name.
inline void SetAccessibleNameOf(QWidget* control, const QString& name)
{
    if (!control || name.isEmpty())
        return;
    control->setAccessibleName(name);
    auto* popup = qobject_cast<QComboBox*>(control);
    if (!popup || !popup->parentWidget())
        return;
    for (QLabel* label : popup->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->buddy() == popup) {
            if (label->property("accessibleNameOnly").toBool())
                label->setText(name);
            return;
        }
    auto* label = new QLabel(name, popup->parentWidget());
    label->setProperty("accessibleNameOnly", true);
    label->setBuddy(popup);
    label->hide();
}
