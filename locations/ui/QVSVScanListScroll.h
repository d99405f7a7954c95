#pragma once
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QTimer>
#include <functional>

class QMimeData;

class QVSVScanListScroll;

// The rubber band's layer: a transparent view over the list that draws the band being dragged.
class QVSVDragLayerView : public QWidget {
    Q_OBJECT
public:
    explicit QVSVDragLayerView(QWidget* parent = nullptr);
    void setMainViewDelegate(QWidget* documentView) { mainViewDelegate_ = documentView; }
    static QRect rubberRect();
    static QRect cleanRubberRect();
    static void setRubberRect(const QRect& rect);
    static void setCleanRubberRect(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> mainViewDelegate_;
};

// The document view of the list: rows are stacked from its top. Clicks that no row control takes
// start the rubber band.
class QVSVScanListDocumentView : public QWidget {
    Q_OBJECT
public:
    explicit QVSVScanListDocumentView(QVSVScanListScroll* scroll);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QVSVScanListScroll* scroll_;
};

// The scroll view of a search window's location list: draws the list's background, takes folders,
// volumes and smart folders dropped on it, and tracks the rubber band.
class QVSVScanListScroll : public QScrollArea {
    Q_OBJECT
public:
    static inline const QString kSelectByRectNotification = QStringLiteral("SelectByRect");
    static inline const QString kRubberRectKey = QStringLiteral("rubberRect");
    static constexpr int kDashOn = 10;
    static constexpr int kDashOff = 6;
    static constexpr int kAutoscrollInterval = 100;

    explicit QVSVScanListScroll(QWidget* parent = nullptr);

    QWidget* documentView() const { return documentView_; }
    QVSVDragLayerView* layerDragView() const { return layerDragView_; }
    // Asks which dragged paths can be locations (folder information answers); the answer comes later, on
    // the window's thread, with those paths. Set by the list.
    using LocationLook = std::function<void(const QStringList& paths, std::function<void(const QStringList&)> answer)>;
    void setLocationLook(LocationLook look) { lookUpLocations_ = std::move(look); }
    // The object of the window's messages.
    void setWindowId(const QVariant& id) { windowId_ = id; }
    bool locHighlight() const { return locHighlight_; }
    qreal dashPhase() const { return dashPhase_; }

signals:
    // The pointer came over the rows, and left them.
    void pointerEntered();
    void pointerLeft();

public:
    // Rubber band, in the document view's coordinates.
    void rubberBandPressed(const QPoint& point);
    void rubberBandMoved(const QPoint& point);
    void rubberBandReleased();
    void moveRubberRectWithPoint(QPoint point, const QPoint& start);
    // The rectangle spanned by two points.
    static QRect RectFromPoints(const QPoint& a, const QPoint& b);
    // "{{x, y}, {w, h}}" and back.
    static QString stringFromRect(const QRect& rect);
    static QRect rectFromString(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void fitDocumentWidth();
    void autoscrollTick();
    static QStringList droppedPaths(const QMimeData* mime);
    static Qt::DropAction referringAction(Qt::DropActions offered);

    QVSVScanListDocumentView* documentView_ = nullptr;
    QVSVDragLayerView* layerDragView_ = nullptr;
    LocationLook lookUpLocations_;
    // The drag over the list: which of its paths are locations once the look answered.
    int dragNumber_ = 0;
    bool dragAnswered_ = false;
    QStringList dragLocations_;
    QVariant windowId_;
    qreal dashPhase_ = 0;
    bool locHighlight_ = false;
    bool tracking_ = false;
    QPoint start_;
    QPoint lastPoint_;
    QTimer autoscroll_;
};
