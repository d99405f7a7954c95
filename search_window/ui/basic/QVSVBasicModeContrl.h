#pragma once
#include "search_window/QVSVBasicModeSource.h"
#include "search_window/ui/basic/QVSVBasicJobsView.h"
#include "search_window/ui/basic/QVSVBasicViews.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QVSVJobLocationList;

// The basic mode of one search window: loads the window file "BasicModeView" and answers the search
// road's questions about the chosen job. The search window puts mainBasicView() into its content.
class QVSVBasicModeContrl : public QObject, public QVSVBasicModeSource {
    Q_OBJECT
public:
    // locationList: the window's location list (not owned, may be null until it exists); parent: the
    // widget mainBasicView is made in.
    static std::unique_ptr<QVSVBasicModeContrl> initWithDelegate(QVSVJobLocationList* locationList, const QRect& frame,
                                                                  QWidget* parent = nullptr);
    ~QVSVBasicModeContrl() override;

    void initializeViewWithRect(const QRect& rect);
    void setLocationList(QVSVJobLocationList* locationList);

    std::optional<QVariantMap> basicModeChosenJobCriteria() override;
    std::optional<QVariantMap> basicModeChosenJobEntry() override;
    QString searchDescription() const override;
    void resetJobs() override;

    QVSVBasicModeScroll* basicScrollView() const { return basicScrollView_; }
    QVSVBasicSuperview* mainJobsBasicView() const { return mainJobsBasicView_; }
    QVSVBasicMainView* mainBasicView() const { return mainBasicView_; }
    QVSVBasicJobsView* jobsBasicView() const { return jobsBasicView_; }

private:
    explicit QVSVBasicModeContrl(QVSVJobLocationList* locationList);
    bool loadWindowFile(QWidget* parent);

    QVSVJobLocationList* delegate_ = nullptr;
    QPointer<QVSVBasicMainView> mainBasicView_;
    QPointer<QVSVBasicModeScroll> basicScrollView_;
    QPointer<QVSVBasicSuperview> mainJobsBasicView_;
    QPointer<QVSVBasicJobsView> jobsBasicView_;
};
