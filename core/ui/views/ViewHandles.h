#pragma once
#include <QVariant>

class QWidget;

// The opaque id that stands for a view in a notification's object (never its address). The id is
// made on first use, kept for the view's life and dropped from the registry when the view goes.
QVariant HandleForView(QWidget* view);
// The live view of an id made by HandleForView; nullptr when it is gone.
QWidget* ViewForHandle(const QVariant& handle);
