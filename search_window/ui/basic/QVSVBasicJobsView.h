#pragma once
#include "search_window/BasicJobs.h"
#include "search_window/ui/basic/QVSVBasicViews.h"

#include "search_window/ui/basic/QVInfoFieldView.h"
#include "search_window/ui/basic/QVSVJobMatrix.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QToolButton>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAbstractAnimation;
class QVSVBasicJobChoiceView;
class QVSVJobLocationList;
namespace pl {
struct Notification;
}

// The collections of basic-mode jobs: choosing a job or a library option, the criteria of the choice,
// the availability of the library collections, which collections are visible (kept in step across the
// windows through the preference "Visible basic views"), their rows, job boxes and animations, and the
// tip box of the info buttons. Not flipped: frames of its subviews are y-up from its bottom edge.
class QVSVBasicJobsView : public QVSVBasicSuperview {
    Q_OBJECT
public:
    static inline const QString kShowBasicJobNotification = QStringLiteral("showBasicJobNotification");
    static inline const QString kHideBasicJobNotification = QStringLiteral("hideBasicJobNotification");
    static inline const QString kAppSupportChangedAvailabilityNotification =
        QStringLiteral("appSupportChangedAvailability");
    static inline const QString kIsAvailableKey = QStringLiteral("isAvaialble");
    static inline const QString kWithAnimationKey = QStringLiteral("withAnimation");
    static inline const QString kVisibleBasicViewsKey = QStringLiteral("Visible basic views");
    static inline const QString kTipsTable = QStringLiteral("Tips");
    static inline const QString kNoPaneToHideKey = QStringLiteral("No Pane to Hide");
    static inline const QString kAllCollectionsVisibleKey = QStringLiteral("All Collections are Visible");
    static inline const QString kNoBasicJobsKey = QStringLiteral("No_Basic_Jobs");
    static inline const QString kNoLibraryKey = QStringLiteral("BasicNoLibrary_");
    static inline const QString kLibraryNotListedKey = QStringLiteral("BasicLibraryNotListed_");
    static constexpr int kEmptyHeight = 47;
    static constexpr int kRowHeight = 37;
    static constexpr int kAllCollectionsTag = 1000;
    static constexpr int kJobsViewInfoTag = 100;
    static constexpr int kBoxShowAfterPixels = 20;
    static constexpr int kTipLifetime = 10000;
    static constexpr int kTipFadeOut = 900;
    static constexpr int kTipReplaceFadeOut = 200;

    // The four views of a collection ("triangle", "check", "box", "field1").
    struct CollectionViews {
        QPointer<QAbstractButton> triangle;
        QPointer<QLabel> check;
        QPointer<QVSVBasicJobChoiceView> box;
        QPointer<QLabel> field1;
    };

    explicit QVSVBasicJobsView(QWidget* parent = nullptr);
    ~QVSVBasicJobsView() override;
    bool isFlipped() const override { return false; }

    // Outlets that stand outside the view, then the start after the window file is loaded.
    void setOutlets(QLabel* choiceInfoFld, QToolButton* hideJobPopup, QToolButton* showJobPopup);
    void awakeFromNib();

    void setLocationList(QVSVJobLocationList* list) { locationList_ = list; }
    basic_jobs::BasicJobsFile& jobsFile() { return jobsFile_; }
    // The clock of the date macro.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Choice of jobs and options.
    void matrixesAction(QVSVJobMatrix* matrix);
    void checksAction(QAbstractButton* check);
    std::optional<QVariantMap> selectedJobWithTag(int tag) const;
    std::optional<QVariantMap> criteriaWithTag(int tag);
    void setiPhotoOption(bool on);
    void setiTunesOption(bool on);
    void deselectAllMatrixes();
    void deselectAllRadioButOneWithTag(int tag);
    QList<QVSVJobMatrix*> allMatrixes() const { return matrixes_; }
    QVSVJobMatrix* matrixWithTagIfAnySelected(int collectionTag) const;
    QAbstractButton* optionCheckWithTagIfAnySelected(int collectionTag) const;
    void setInfoChoiceWithSelectedMatrix(QWidget* sender);
    QString subTitleJob(const QVSVJobMatrix* matrix) const;
    int selectedJobTag() const { return selectedJobTag_; }
    int deadImagesTag() const { return deadImagesTag_; }
    int deadSongsTag() const { return deadSongsTag_; }
    QLabel* infoField() const { return choiceInfoFld_; }
    QCheckBox* iPhotoOptionCheck() const { return iPhotoOptionCheck_; }
    QCheckBox* iTunesOptionCheck() const { return iTunesOptionCheck_; }

    // Libraries and visible collections.
    void appSupportChangedAvailability(const pl::Notification& notification);
    void setAppSupportTag(int collectionTag, bool enabled);
    QList<int> visibleViews() const;
    QList<int> invisibleViews() const;
    void showJobAction(int collectionTag);
    void hideJobAction(int collectionTag);
    void showPopupWasTouched();
    void hidePopupWasTouched();
    void showHideBasicJobNotification(const pl::Notification& notification);
    void showJobsPossibilitiesWithAnimation(bool withAnimation);

    // Rows and their animations.
    void hideAllJobs();
    // Each answers whether the view is still there after the animations it waited for.
    [[nodiscard]] bool showJobs(const QList<int>& tags, const QList<int>& visible, bool withAnimation);
    [[nodiscard]] bool hideJobs(const QList<int>& tags, const QList<int>& visible, bool withAnimation);
    float positionForTag(int tag, const QList<int>& visible) const;
    void moveControls(const CollectionViews& views, float line, bool showJobsView);
    void showControls(const CollectionViews& views);
    [[nodiscard]] bool waitUntilAnimationIsTerminated();
    [[nodiscard]] bool waitUntilshowHideBoxAnimationIsTerminated();
    void disclosureAction(QAbstractButton* sender);
    QList<QAbstractButton*> openedView(QAbstractButton* sender) const;
    bool showJobIsAnimating() const { return showJobIsAnimating_; }
    bool hideJobIsAnimating() const { return hideJobIsAnimating_; }
    const std::map<int, CollectionViews>& dictViews() const { return dictViews_; }

    // Tip box.
    void infoAction(QAbstractButton* sender);
    QRect rectWithDict(int tag) const;
    void removeInfoViewWithDuration(int milliseconds);
    void removeInfoViewFromTimer();
    [[nodiscard]] bool waitUntilInfoViewAnimationIsTerminated();
    QVInfoFieldView* infoView() const { return infoView_; }
    QTimer* oneShotTimer() const { return oneShotTimer_; }
    QAbstractButton* infoButtonWithTag(int tag) const;

signals:
    // The jobs resource could not be read: no job can be chosen (the text says why).
    void jobsUnavailable(const QString& message);

protected:
    void animationDidEnd(QAbstractAnimation* animation) override;
    void resizeEvent(QResizeEvent* event) override;
    // The arrow keys on a collection's triangle: Right opens it, Left closes it (Space toggles it, as
    // any button); a box's resize moves its tip button along.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeInfoButton(QVSVBasicJobChoiceView* box);
    void showOneJob(int tag, const QList<int>& visible);
    void hideOneJob(int tag, const QList<int>& visible);
    QList<QWidget*> rowControls(const CollectionViews& views) const;
    QList<QWidget*> moveLocationViewDown(float line, int exceptTag) const;
    void setJobsHeight(int height);
    void saveMasks(const QList<QWidget*>& views, unsigned mask);
    void restoreMasks();
    void showHideJobsDidEnd(bool wasShow);
    void handToLocationList(const QVariantMap& entry);
    void clearInfoLine();
    void showLibraryNote(int collectionTag, bool show);
    // Whether each library lies under the home is looked up on a thread; the notes shown take its answer.
    void lookForLibrariesUnderHome();
    void setLibraryNoteText(int collectionTag);
    void revealBoxWhenOpen(int collectionTag);
    QVariantMap visibleBasicViews() const;
    void storeVisibleBasicViews(const QVariantMap& views);
    OptionBoxTable optionBoxTable() const;
    void layOutBox(QVSVBasicJobChoiceView* box);
    void relayOutClosedBoxes();
    void updateDisclosureImage(QAbstractButton* triangle);
    void rebuildPopupMenu(QToolButton* popup, const QList<int>& tags, bool hide);
    bool optionKeyHeld() const;
    bool shiftKeyHeld() const;
    void showJobsUnavailableIfNeeded();

    basic_jobs::BasicJobsFile jobsFile_;
    std::function<QDateTime()> clock_;
    QPointer<QLabel> choiceInfoFld_;
    QPointer<QToolButton> hideJobPopup_, showJobPopup_;
    QPointer<QCheckBox> iPhotoOptionCheck_, iTunesOptionCheck_;
    QVSVJobLocationList* locationList_ = nullptr;
    std::map<int, CollectionViews> dictViews_;
    QList<QVSVJobMatrix*> matrixes_;
    std::map<int, QPointer<QAbstractButton>> infoButtons_;
    int selectedJobTag_ = 0, deadImagesTag_ = 0, deadSongsTag_ = 0;

    bool showJobIsAnimating_ = false, hideJobIsAnimating_ = false, shiftKeyDown_ = false;
    QList<int> indexesToHide_;
    struct SavedMask {
        QPointer<QWidget> control;
        unsigned mask;
    };
    QList<SavedMask> originalResizingMasks_;
    QPointer<QAbstractAnimation> stepAnimation_;

    QPointer<QVInfoFieldView> infoView_;
    QPointer<QAbstractButton> oldInfoSender_;
    QPointer<QTimer> oneShotTimer_;
    bool infoViewIsAnimating_ = false;
    QObject observerContext_;
    std::map<int, bool> foundUnderHome_;  // by collection, as the last look found
    bool lookingUnderHome_ = false, lookAgainUnderHome_ = false;
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};

// The job box of a collection: the duplicate, similar and option sections, each a title, a description
// and its bottom control, drawn on task boxes. It uses only its own outlets; the job-choice machinery it
// inherits stays idle in it.
class QVSVBasicJobChoiceView : public QVSVBasicJobsView {
    Q_OBJECT
public:
    explicit QVSVBasicJobChoiceView(QWidget* parent = nullptr);

    // Finds the section outlets by the ends of their names (imageDupTitleFld is its dupTitleFld ...).
    void awakeFromNib();
    // Lays the sections out for a width (side by side, or one under the other in a narrow view) and
    // sizes the box to them; from then on its controls keep their frames, as the animations expect.
    void arrangeSections(int width);
    int arrangedWidth() const { return arrangedWidth_; }
    // A closed box is laid out again at the next chance (its texts changed).
    void forgetArrangement() { arrangedWidth_ = 0; }
    static constexpr int kNarrowWidth = 560;

    QLabel* dupTitleFld = nullptr;
    QLabel* dupDescrFld = nullptr;
    QWidget* dupeMatrix = nullptr;
    QLabel* simTitleFld = nullptr;
    QLabel* simDescrFld = nullptr;
    QWidget* simMatrix = nullptr;
    QLabel* optionTitleFld = nullptr;
    QLabel* optionDescrFld = nullptr;
    QLabel* atBottomDescrOptionFld = nullptr;
    QLabel* noLibraryFld = nullptr;
    QWidget* optionCheckHolder = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int arrangedWidth_ = 0;
};
