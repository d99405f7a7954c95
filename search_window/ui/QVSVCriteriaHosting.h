#pragma once
#include "criteria_panes/CriteriaViewsList.h"
#include "criteria_panes/ui/QVSVCriteriaPane.h"
#include "platform/handles.h"

#include <QIcon>
#include <QObject>
#include <QAbstractAnimation>
#include <QPointer>
#include <QVariantMap>

#include <array>

class QScrollArea;
class QVSVSearchPanelHost;
class QVSVSummaryCollector;

inline const QString kLastCriteriaUsedKey = QStringLiteral("Last Criteria Used");
inline const QString kAppendViewKey = QStringLiteral("appendView");
inline const QString kReplaceViewKey = QStringLiteral("replaceView");
inline const QString kRemoveViewKey = QStringLiteral("removeView");
inline const QString kCriteriaValueForViewChangedNotification = QStringLiteral("criteriaValueForViewChanged");

// The values of a pane's controls (check boxes, radio cells, text fields, pop-ups, number fields), read
// once and put back without a signal.
class PaneControlValues {
public:
    static PaneControlValues read(const QWidget* pane);
    void write(QWidget* pane) const;

private:
    QList<std::pair<QPointer<QWidget>, QVariant>> values_;
};

// The advanced mode of one search window: its six criteria panes, loaded and bound to the window when the
// advanced part is first built, stacked in the window's criteria container in the order of "Criteria
// Views", appended, replaced and removed with animations (ten seconds while Shift is held), and badged in
// the visibility bar while hidden with criteria on. It collects the window's criteria from the panes.
class QVSVCriteriaHosting : public QObject {
    Q_OBJECT
public:
    static constexpr int kPaneCount = 6;
    static constexpr int kDefaultAnimationMs = 500;
    static constexpr int kSlowAnimationMs = 10000;

    // scroll holds container; the panes are made as children of container.
    QVSVCriteriaHosting(QVSVSearchPanelHost& host, QScrollArea* scroll, QWidget* container, QObject* parent = nullptr);
    ~QVSVCriteriaHosting() override;

    // Loads the six panes (once), binds them to this window, shows the panes of "Criteria Views" and fills
    // them with "Last Criteria Used".
    void buildAdvancedPart();
    bool isBuilt() const { return panes_[0] != nullptr; }

    // The window's criteria dictionary, collected from the six panes in the order Common, Files, Music,
    // Miscellaneous, Photo, Special (shown or hidden alike). With updateViews, rows found invalid are
    // switched off, as before a search.
    QVariantMap criteriaDictionary(bool updateViews);
    // Puts a criteria dictionary into the six panes (a saved set, a criteria-set file, a job); then the
    // badges and the summary follow.
    void setControlsValueFromCriteria(const QVariantMap& criteria);
    // The reset: every criterion off and every row back to a new window's values.
    void resetAction();
    void updateCriteriaSummary();

    QVSVCriteriaPane* viewForTag(int tag) const;
    QWidget* mainCriteriaView() const { return container_; }
    const CriteriaViewsList& criteriaViews() const { return views_; }
    // The summary text of the panes, rebuilt after each change (for the drawer).
    QVSVSummaryCollector* summary() const { return summary_; }

    // The pane menu: 1 append, 2 replace, 3 remove the pane of tag.
    void criteriaMenuViewAction(int operation, int tag);
    bool validateMenuItem(int operation, int tag, bool basicMode, bool strategyShown) const;
    // The Criteria Panes menu: per pane a submenu with append, replace and remove, enabled as validateMenuItem.
    void fillCriteriaPanesMenu(class QMenu* menu, bool basicMode, bool strategyShown);
    // One pane's menu (a submenu of the Criteria Panes menu, or its pop-up in the visibility bar).
    void fillPaneMenu(class QMenu* paneMenu, int tag, bool basicMode, bool strategyShown);
    // The pane's name as menus and the visibility bar show it.
    static QString paneName(int tag);
    bool isAnimating() const;
    // Ends a running pane animation at once (its end state).
    void finishAnimations();
    // Tests and screenshots run the pane animations without delay.
    void setAnimated(bool animated) { animated_ = animated; }

    // Badges: a hidden pane that holds a criterion that is on.
    bool hasBadge(int tag) const { return tag >= 0 && tag < kPaneCount && badges_[size_t(tag)]; }
    // The line above the panes that names the hidden panes whose criteria still search; hidden when none.
    class QLabel* hiddenCriteriaNote() const { return hiddenNote_; }
    void addBadgetIcon(bool badge, int tag);
    static QIcon criteriaImageWithBadge(bool badge, const QString& imageName);
    void sendCriteriaValueChangedToAllViews();

    // The pane frames follow the panes' heights (a row box shown or hidden).
    void relayout();

signals:
    void paneIconChanged(int tag, const QIcon& icon);
    void criteriaViewsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadCriteriaPanes();
    void addViewNameToDictViews();
    void displayInitialViews();
    void startAnimation(QAbstractAnimation* animation, int tagChanged, bool replace);
    int animationDuration() const;
    QAbstractAnimation* fade(QWidget* pane, bool in, int duration);
    void criteriaValueForViewChanged(int tag);
    void updateHiddenCriteriaNote();

    QVSVSearchPanelHost& host_;
    QPointer<QScrollArea> scroll_;
    QPointer<QWidget> container_;
    std::array<QPointer<QVSVCriteriaPane>, kPaneCount> panes_{};
    std::array<bool, kPaneCount> badges_{};
    std::array<bool, kPaneCount> searchesWhileHidden_{};
    QPointer<class QLabel> hiddenNote_;
    CriteriaViewsList views_;
    QVariantMap paneDefaults_;
    std::array<PaneControlValues, kPaneCount> controlDefaults_{};
    QPointer<QAbstractAnimation> animation_;
    QVSVSummaryCollector* summary_ = nullptr;
    bool animated_ = true;
    bool relayoutPending_ = false;
};
