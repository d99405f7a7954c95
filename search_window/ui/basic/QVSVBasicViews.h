#pragma once
#include "core/ui/views/NSView_extension.h"

#include <QScrollArea>

class QAbstractButton;
class QLabel;
class QPainter;

// The base of the basic-mode views: their dark background, the styling of their titles and buttons, and
// the task boxes drawn behind a collection's job choices. Flipped: its subviews stand from the top.
class QVSVBasicSuperview : public NSView_extension {
    Q_OBJECT
public:
    explicit QVSVBasicSuperview(QWidget* parent = nullptr);
    bool isFlipped() const override { return true; }

    // Buttons with a title get bold white-ish titles, text fields a light grey text; views and matrices are
    // walked through. Radio buttons and check boxes get marks that read on the dark background.
    static void setTextColorToFields(const QList<QWidget*>& items);
    // The title style: bold, white, with a dark shadow below.
    static void setAttributedStringToTitleFields(const QList<QLabel*>& fields, Qt::Alignment alignment);

    static QColor backgroundColor();
    // What shows the keyboard focus on the dark background.
    static QColor focusColor();
    // A borderless tool button of the dark pane (a triangle, an info button): a ring while it has the focus.
    static void showFocusOnDarkPane(QAbstractButton* button);
    // In the painter's own (Qt) coordinates.
    static void drawBackgroundRect(QPainter& painter, const QRectF& rect);
    // boxRect and titleRect in y-up coordinates of a view of the given height.
    static void drawTaskBoxRect(QPainter& painter, qreal viewHeight, const QRectF& boxRect, const QRectF& titleRect);
    static void drawOtherTitleRect(QPainter& painter, qreal viewHeight, const QRectF& titleRect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The basic-mode area the search window puts into its content.
class QVSVBasicMainView : public QVSVBasicSuperview {
    Q_OBJECT
public:
    using QVSVBasicSuperview::QVSVBasicSuperview;
    bool isFlipped() const override { return false; }
};

// The scroll view of the collections: no background of its own, the basic background behind its
// document, a black frame, scrollers only when needed.
class QVSVBasicModeScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit QVSVBasicModeScroll(QWidget* parent = nullptr);

protected:
    // The document keeps the viewport's width; its height is its own.
    void resizeEvent(QResizeEvent* event) override;
};
