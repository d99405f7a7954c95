#pragma once
#include "core/ui/ui_text/QVAttributedString.h"

#include <QList>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <map>
#include <optional>

class QAbstractAnimation;
class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class QPainter;
class QParallelAnimationGroup;

// Autoresizing of a view inside an unflipped (y-up) pane: which of its margins and sizes follow the
// pane's size changes. Kept as the widget property "autoresizingMask"; 0 keeps the frame as it is.
enum AutoresizingMask : unsigned {
    kViewNotSizable = 0,
    kViewMinXMargin = 1,
    kViewWidthSizable = 2,
    kViewMaxXMargin = 4,
    kViewMinYMargin = 8,
    kViewHeightSizable = 16,
    kViewMaxYMargin = 32,
};
unsigned AutoresizingMaskOf(const QWidget* view);
void SetAutoresizingMask(QWidget* view, unsigned mask);

// Frames as the panes see them: in the coordinates of the view's parent, y-up when the parent is an
// unflipped pane, Qt's own (y-down, which is flipped) otherwise.
bool IsFlippedView(const QWidget* view);
QRect ViewFrame(const QWidget* view);
void SetViewFrame(QWidget* view, const QRect& frame);

// One option box of a pane, keyed in the pane's table by the tag of its disclosure control.
struct OptionBoxRecord {
    QPointer<QWidget> box;           // the option box shown and hidden
    QPointer<QWidget> check;         // the control the box hangs under
    std::optional<float> deltaOriginY;  // extra gap between the control and the box
    QPointer<QWidget> boxSuperview;  // a container that grows and shrinks with the pane
    QList<QPointer<QWidget>> others; // further views of the record (the panes' "triangle")
};
using OptionBoxTable = std::map<int, OptionBoxRecord>;

// What the strategy panes hand to the sample-application panel and get back when it ends.
struct MultipleTypesPanelContext {
    QPointer<QAbstractItemView> list;  // the kinds table
    QString string;                    // the text for the table's header
    QPointer<QComboBox> popup;         // the popup that opened the panel
    int oldPopupMenuItemTag = 0;       // the popup item selected before
};

// The base of every pane view: animated option boxes, their installation, the kinds table of the
// strategy panes, the pane background and title strip, and the date macro of date fields.
// Its own coordinates are unflipped: frames of its subviews are y-up from its bottom edge.
class NSView_extension : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QRect frame READ frame WRITE setFrame)

public:
    static inline const QString kAnimationDidEndNotification = QStringLiteral("animationDidEnd");
    static inline const QString kUpdateContinueBtnNotification = QStringLiteral("updateContinueBtn");
    static inline const QString kEnableKey = QStringLiteral("enable");
    static inline const QString kDaysSubtractFromTodayMacro = QStringLiteral("days_subtract_from_today");
    static inline const QString kTypesKey = QStringLiteral("types");
    static inline const QString kExtensionsKey = QStringLiteral("extensions");
    // Role under which the kinds table's header keeps its text with the application's icon.
    static constexpr int kAttributedHeaderRole = Qt::UserRole + 1;
    // The platform's default length of a view animation, and the slow one while Shift is held.
    static constexpr int kDefaultAnimationDuration = 500;
    static constexpr int kSlowAnimationDuration = 10000;
    static constexpr float kProgressMarkStep = 0.0005f;

    explicit NSView_extension(QWidget* parent = nullptr);
    ~NSView_extension() override;

    virtual bool isFlipped() const { return false; }

    // The frame in the parent's coordinates; setting it resizes the subviews by their masks.
    QRect frame() const { return ViewFrame(this); }
    void setFrame(const QRect& frame);

    // Option boxes. sender's checked state shows (checked) or hides the box of the record keyed by
    // its "tag" property.
    void showHideBox(QAbstractButton* sender, const OptionBoxTable& proprieties, float showAfterPixels);
    bool viewIsAnimating() const { return viewIsAnimating_; }
    // The running (or last) animation; nullptr before the first.
    QAbstractAnimation* viewAnimation() const;

    void makeHiddenAndAppendView(QWidget* view, float afterYPosition, float width);
    struct InstallRequest {
        NSView_extension* superView = nullptr;
        QWidget* viewToInstall = nullptr;
        float afterYPosition = 0;
    };
    static void addViewWithDictionary(const InstallRequest& request);

    // "days_subtract_from_today": the short date of the day count days before today; null otherwise.
    QString performMacro(const QString& macro, int count) const;

    // Kinds table.
    void dataToShowWithTypes(const QString& types, const QString& extensions);
    QString typesFromSelection(const QAbstractItemView* table) const;
    QString extensionsFromSelection(const QAbstractItemView* table) const;
    QString kindFromSelection(const QAbstractItemView* table, const QVariantMap& kinds, bool extension);
    // A chosen application's kinds fill the table when a thread has read them.
    void multipleTypesPanelWillEnd(const QStringList& chosen, int returnCode, const QVariant& contextInfo);
    const QStringList& kindsArray() const { return kindsArray_; }
    const QVariantMap& kindsDict() const { return kindsDict_; }
    // The rows of kindsArray, for the kinds table to show.
    QStandardItemModel* kindsModel() { return &kindsModel_; }

    QVAttributedString attributedItemForTableView(const QString& path) const;
    QVAttributedString attributedItemWithLabelForTableView(const QString& path, const QIcon& label) const;

    // Drawing, in y-up coordinates of this view (the painter flipped with CocoaGeometry::flipPainter).
    void drawBackgroundBox(QPainter& painter, const QRectF& rect, float red, float green, float blue) const;
    void drawTitleBackRect(QPainter& painter, const QRectF& rect, float red, float green, float blue) const;
    // The frame drawTitleBackRect draws below a title of that rectangle, in the view's y-up points.
    QRectF titleFrameRect(const QRectF& titleRect) const;

protected:
    // Callbacks of the option-box animation; subclasses that run animations of their own pass the call
    // on while viewIsAnimating() is true.
    virtual void animationDidReachProgressMark(QAbstractAnimation* animation, float progress);
    virtual void animationDidEnd(QAbstractAnimation* animation);

private:
    struct ApplicationTypes {
        QString types, extensions;
        QIcon icon;
        QString name;
    };
    // Which end of the application panel an answer belongs to, and the popup entry it was asked under.
    struct ApplicationQuestion {
        quint64 number = 0;
        QVariant popupTag;
    };
    void applicationTypesWereRead(const MultipleTypesPanelContext& context, const ApplicationQuestion& question,
                                  const ApplicationTypes& read);
    struct SavedMask {
        QPointer<QWidget> control;
        unsigned mask;
    };
    void saveMask(QWidget* view, unsigned newMask);
    void resizeSubviewsWithOldSize(const QSize& oldSize);
    void onAnimationTick();
    void reloadKindsModel();

    QStringList kindsArray_;
    QVariantMap kindsDict_;
    QList<SavedMask> oldResizingMasks_;
    QPointer<QWidget> animatedView_;
    bool viewIsShown_ = false;
    QRect oldBoxRect_;
    QPointer<QWidget> oldDescriptionControl_;
    float showAfterSize_ = 0;
    bool viewIsAnimating_ = false;
    float extraOriginY_ = 0;

    QStandardItemModel kindsModel_;
    quint64 applicationQuestions_ = 0;  // ends of the application panel so far
    QPointer<QParallelAnimationGroup> animation_;
    float nextProgressMark_ = 0;
};

// A pane made only by window files, with nothing of its own.
class QVSubview : public NSView_extension {
    Q_OBJECT
public:
    using NSView_extension::NSView_extension;
};

Q_DECLARE_METATYPE(MultipleTypesPanelContext)
