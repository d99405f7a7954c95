#pragma once
#include "search_window/QVSVSearchRoad.h"

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractButton;
class QVSVSearchPanel;
class QWidget;
class QVSVSearchProgress;

// The search road of one search window, wired to the window's parts: the location list, the basic mode
// or the criteria panes, the progress sheet and the result windows.
class QVSVSearchRoadWiring : public QVSVSearchRoadHost {
public:
    explicit QVSVSearchRoadWiring(QVSVSearchPanel& panel);
    ~QVSVSearchRoadWiring() override;

    QVSVSearchRoad& road() { return *road_; }
    // How a new search window is opened when a result window asks for an empty-folders search and no
    // search window is left (the document controller's new document).
    static void setNewSearchWindow(std::function<QVSVSearchPanel*()> newSearchWindow);
    static QVSVSearchPanel* openNewSearchWindow();
    // What a result window's report of folders left empty comes to (installed as its handler).
    static void handEmptyFoldersToSearchWindow(QWidget* resultWindow, const QVariantMap& userInfo);
    // The location list's request (set by the window once its list exists).
    void setListToScan(std::function<bool(QVariantMap&, bool)> listToScan) { listToScan_ = std::move(listToScan); }

    bool listToScan(QVariantMap& request, bool showFeedback) override;
    bool isBasicMode() const override;
    std::optional<QVariantMap> basicModeChosenJobCriteria() override;
    QVariantMap paneCriteria(bool updateViews) override;
    QString criteriaDescription() const override;
    QString styledCriteriaDescription() const override;
    QVariant criteriaDescriptionInfos() const override;
    QByteArray descriptionData() const override;
    void installInfoTimer(const QString& messageKey) override;
    QObject* searchWindowObject() override;
    QVSVSearchDelegate* progressDelegate() override;
    std::unique_ptr<QVSVResultWindowLink> createResultWindow() override;
    void requestUserAttention() override;
    void showResultTip() override;
    void showDeadRecords(const QVariantList& records, bool isiPhoto) override;

    // The check box the last collection of the criteria switched off for want of a value or a choice, if any.
    QAbstractButton* rowSwitchedOff() const;
    bool rowWasSwitchedOff() const override { return rowSwitchedOff() != nullptr; }
    void pointAtRefusingRows() override { pointAtRowSwitchedOff(); }
    // The note shown in the window below the row that made a search refuse, until that row changes.
    QLabel* rowNote() const { return rowNote_; }

private:
    QString advancedSummary() const;
    // A search refused for want of criteria: the row the collection switched off, or Content ticked
    // alone, says why below itself.
    void pointAtRowSwitchedOff();
    void showRowNote(QAbstractButton* box, const QString& note);
    // The refusal's info line goes once the criteria can search.
    void clearRefusalWhenSearchable();

    QVSVSearchPanel& panel;
    std::function<bool(QVariantMap&, bool)> listToScan_;
    QList<QPointer<QAbstractButton>> switchedOff_;
    bool contentAlone_ = false;
    QPointer<QLabel> rowNote_;
    QMetaObject::Connection refusalWatch_;
    std::unique_ptr<QVSVSearchProgress> progress;
    std::unique_ptr<QVSVSearchRoad> road_;
};
