#pragma once
#include <QScrollArea>

#include <functional>

// The scroll view that holds a search window's criteria. A criteria-set file dragged over it is
// accepted unless the window is searching or shows the strategy assistant; while it hovers the panes
// draw a moving dashed outline, and a drop hands the file's validated local path to the window.
class QVSVSearchScroll : public QScrollArea {
    Q_OBJECT
public:
    struct WindowState {
        std::function<bool()> isSearching;
        std::function<bool()> isStrategyVisible;
        // Loads the dropped file; false when it put nothing into the panes.
        std::function<bool(const QString& nativePath)> setCriteriaFromFile;
    };

    explicit QVSVSearchScroll(QWidget* parent = nullptr);
    void setWindowState(WindowState state) { window_ = std::move(state); }

    bool dragAndDropIsWorking() const { return locHighlight_; }
    float dashPhase() const { return dashPhase_; }

signals:
    // A drop that put nothing into the panes (refused by the window, or a file that is not a criteria set).
    void dropLoadedNothing(const QString& nativePath);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void redisplayPanes();

    WindowState window_;
    bool locHighlight_ = false;
    float dashPhase_ = 0.0f;
};
