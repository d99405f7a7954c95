#pragma once
#include <QWidget>

class QLabel;
class QToolButton;

// The view of one basket of the column: its title row selects it (on release, only inside the row),
// a click while the result list is being rebuilt is refused with a beep and told once per job, and the
// selected or expanded basket draws its highlight. The kinds add their own gestures and states.
class QVSVBasketSuperview : public QWidget {
    Q_OBJECT
public:
    explicit QVSVBasketSuperview(QWidget* parent = nullptr);

    bool isKey() const { return isKey_; }
    // The title turns white on the highlight; the caller asks for the redraw.
    void setIsKey(bool key);
    // The result list is being rebuilt: clicks are refused (the refusal is told again in a new job).
    void setDiplayingIsWorking(bool working);
    bool alreadyHappened() const { return alreadyHappened_; }
    void setAlreadyHappened(bool happened) { alreadyHappened_ = happened; }
    // The title row, where a click selects: the view's width at the height of the icon.
    QRect hilightRect() const;
    // The expandable box under the title row ("infoView" of the window file) and its triangle.
    QWidget* infoView() const;
    QToolButton* triangle() const;
    // The triangle of the title row, whatever the kind (the all-items basket's opens its info box). The
    // column's keys work it: Right opens, Left closes.
    QToolButton* titleRowTriangle() const;
    // The triangle opens or closes the box (the all-items box has triangles of its own).
    void triangleAction();
    bool isOpen() const;
    QLabel* imageBtn() const;
    QLabel* titleFld() const;

    // A press and its release, in this view's coordinates (the mouse, or the column for a click that
    // reached its list): the release inside the title row selects.
    void pressAt(const QPoint& point);
    void releaseAt(const QPoint& point, Qt::KeyboardModifiers modifiers, int clickCount = 1);
    // Neither a click nor a key selects it now; a refused one beeps and tells why, once.
    bool refusesSelection() const { return refusesClicks(); }
    void refuseSelection();


signals:
    // The user selected this basket; optionHeld: Alt was held.
    void basketSelectionDidChange(bool optionHeld);
    // A click was refused while the list is being rebuilt, the first time in this job.
    void userInfoMessage();
    // A double click on the title of the selected basket.
    void openFieldNameRequested();
    // The box opened or closed: the basket's height changed.
    void boxToggled(bool open);

protected:
    // Clicks are refused in this state too (a smart basket filled at start-up).
    virtual bool refusesClicks() const { return displayingIsWorking_; }
    // Kinds without renaming answer false.
    virtual bool canRename() const { return false; }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawHilitedRect(QPainter& painter, const QRect& rect, bool isSelectedKey, bool isOpen) const;
    // The title row's strip as the highlight draws it.
    QRect stripRect(const QRect& rect, bool isOpen) const;
    // The keyboard is in the basket list, on this basket: its strip is ringed.
    bool showsListFocus() const;

private:
    bool isKey_ = false;
    bool displayingIsWorking_ = false;
    bool alreadyHappened_ = false;
    bool pressed = false;
};

// The all-items basket: its info box opens with the triangle of its title row.
class QVSVAllItemsBasketView : public QVSVBasketSuperview {
    Q_OBJECT
public:
    using QVSVBasketSuperview::QVSVBasketSuperview;
};

// A basket of one searched location: every click inside it selects it.
class QVSVLabelBasket : public QVSVBasketSuperview {
    Q_OBJECT
public:
    using QVSVBasketSuperview::QVSVBasketSuperview;
};

// A smart basket: Alt-click on an unselected basket empties it for a new evaluation; greyed and not
// selectable while it is filled at start-up, when a grey veil lies over it.
class QVSVSmartBasket : public QVSVBasketSuperview {
    Q_OBJECT
public:
    using QVSVBasketSuperview::QVSVBasketSuperview;
    void setLoadDefaultIsWorking(bool working);

protected:
    bool refusesClicks() const override { return QVSVBasketSuperview::refusesClicks() || loadDefaultIsWorking_; }
    bool canRename() const override { return !loadDefaultIsWorking_; }
    void resizeEvent(QResizeEvent* event) override;

private:
    bool loadDefaultIsWorking_ = false;
    QWidget* veil_ = nullptr;  // a child, over the others while it shows
};

// A manual or search basket: a valid drag over it shows a crawling dashed frame.
class QVSVManualBasket : public QVSVBasketSuperview {
    Q_OBJECT
public:
    using QVSVBasketSuperview::QVSVBasketSuperview;
    bool locHighlight() const { return locHighlight_; }
    // A drag enters (phase 0), moves (the frame crawls) or leaves.
    void setLocHighlight(bool on);
    void dragMoved();

protected:
    bool canRename() const override { return true; }
    void paintEvent(QPaintEvent* event) override;

private:
    bool locHighlight_ = false;
    qreal dashPhase = 0;
};
