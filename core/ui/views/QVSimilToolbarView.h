#pragma once
#include <QWidget>

class QPainter;

// The toolbar-like strip of the result, search and smart-basket windows: darker while its window is
// active, with a one-point line along its bottom edge.
class QVSVSimilToolbarView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// A plain light-gray filled view.
class QVSubSplitPathView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain dark filled view with a slightly lighter outline.
class QVGenericView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Fills rect with gray 0.2 and, when stroke, outlines it with gray 0.24.
    void drawGenericRect(QPainter& painter, const QRectF& rect, bool stroke) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
