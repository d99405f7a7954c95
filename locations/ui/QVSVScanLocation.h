#pragma once
#include "core/ui/views/NSView_extension.h"

#include <QVariant>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QToolButton;
class QVDisclosureButton;
class QVSVLocationOutlineView;
namespace Ui {
class ScanLocation;
}

// The drawing base of the location rows: the raised card behind an open row's header, the
// translucent background of an open row, the rounded selection highlight and the line under a row.
// Rectangles are in the receiver's y-up coordinates; the painter draws in Qt's.
class QVSVScanListSuperview : public NSView_extension {
    Q_OBJECT
public:
    using NSView_extension::NSView_extension;
    bool isFlipped() const override { return true; }

    QRectF hilightRectFromControl(const QWidget* view) const;
    static QRectF closedRectWithRect(const QRectF& rect, bool isSmall);
    void drawOpenBackgroundRect(QPainter& painter, const QRectF& rect) const;
    void drawLocationRect(QPainter& painter, const QRectF& cardRect, const QRectF& openRect) const;
    void drawHilitedRect(QPainter& painter, const QRectF& rect) const;
    void drawHorizontalLine(QPainter& painter, const QRectF& rect, float fraction) const;
    // The grey of the line for a fraction (0.58 / fraction, as white).
    static qreal lineWhite(float fraction);
    static qreal cardWhite();

protected:
    // A rectangle of this view's y-up frame in Qt coordinates.
    QRectF toPaint(const QRectF& rect) const;
};

// The row view of a folder, disk or smart folder, from the window file "ScanLocation".
class QVSVScanLocation : public QVSVScanListSuperview {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("ScanLocation");
    static constexpr float kShowAfterPixels = 3;

    explicit QVSVScanLocation(QWidget* parent = nullptr);
    ~QVSVScanLocation() override;
    bool isFlipped() const override { return false; }

    QCheckBox* locCheck() const;
    QToolButton* locImage() const;
    QLabel* locInfoFld() const;
    QLabel* locInfoFld2() const;
    QVDisclosureButton* triangle() const;
    QWidget* invisibleBox() const;
    QLabel* lockedImg() const;
    QLabel* locCapacityFld() const;
    QLabel* locFreeSizeFld() const;
    QLabel* invisibleFld() const;
    QToolButton* excludedPopup() const;
    QVSVLocationOutlineView* locContentList() const;
    QCheckBox* excludeSystemCheck() const;
    QCheckBox* showInvisiblesCheck() const;

    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    bool wasSelected() const { return wasSelected_; }
    void setWasSelected(bool was) { wasSelected_ = was; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool imLastDisk() const { return imLastDisk_; }
    void setImLastDisk(bool mark, bool needsUpdateSuper);
    void setIsAnimating(bool animating);
    bool isAnimating() const { return isAnimating_; }
    void setAnimatioProgress(float progress);
    float progress() const { return progress_; }
    void setIsDisk(bool disk) { isDisk_ = disk; }
    void isSmartFolder(bool smartFolder) { isSmartFolder_ = smartFolder; }
    void setPath(const QString& path);
    const QString& path() const { return path_; }
    QRect bigSize() const { return bigSize_; }
    const OptionBoxTable& dictViews() const { return dictViews_; }
    // Takes the list's width: the controls follow their autoresizing masks, those of the box too.
    void setRowWidth(int width);
    // Size fields show their represented size ("size" property) fitted to their widths.
    void setInfoFldFormattedValue();
    // Is the box shown below the header?
    bool isOpen() const;
    // The path drawn under a big folder row's name; empty when none is drawn.
    QString pathTextToDraw() const;
    // The object of this window's messages (its id).
    void setWindowId(const QVariant& id) { windowId_ = id; }
    const QVariant& windowId() const { return windowId_; }
    // Small rows while the preference "Location Size" is YES.
    static bool smallRowsPreferred();

    void locImageAction();
    void checkAction(QAbstractButton* sender);
    void triangleAction(QAbstractButton* sender);

signals:
    void triangleDidOpen();
    void triangleDidClose();
    // The box of its items has opened or closed (its animation has ended).
    void boxDidSettle();
    void frameDidChange();
    void contextMenuAsked(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void animationDidEnd(QAbstractAnimation* animation) override;

private:
    void layOutInfoLine(const QString& capacity, const QString& free);

    std::unique_ptr<Ui::ScanLocation> ui_;
    OptionBoxTable dictViews_;
    QString path_;
    QVariant windowId_;
    bool isSelected_ = false;
    bool imLastDisk_ = false;
    bool wasSelected_ = false;
    int tag_ = 0;
    QRect bigSize_;
    bool isAnimating_ = false;
    float progress_ = 0;
    bool isDisk_ = false;
    bool isSmartFolder_ = false;
};
