#pragma once
#include "criteria_panes/CriteriaSummary.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVariantMap>

#include <QDockWidget>
class QMainWindow;
#include "criteria_panes/ui/QVSVSearchTextView.h"

// The drawer of a search window: the criteria of the panes in words, one paragraph per pane, and the
// drawer's width and open state kept in "Search Drawer Settings" for every search window.
class QVSVSearchDrawer : public QObject {
    Q_OBJECT
public:
    static inline const QString kSettingsKey = QStringLiteral("Search Drawer Settings");
    static inline const QString kDrawerSizeKey = QStringLiteral("Drawer Size");
    static inline const QString kIsOpenKey = QStringLiteral("Is Open");
    static constexpr int kMinimumWidth = 170;

    QVSVSearchDrawer(QMainWindow* parentWindow, QObject* parent = nullptr);
    ~QVSVSearchDrawer() override;

    QDockWidget* searchDrawer() const { return searchDrawer_; }
    QVSVSearchTextView* summaryFld() const { return summaryFld_; }

    // A new summary of the six panes (the panes' cycle has ended).
    void setSummary(const RenderedSummary& summary);
    void openDrawer();
    // The toolbar button and the Search menu's item: toggles and keeps the open state.
    void toolbarSummaryAction();
    bool isOpen() const;
    // The stored choice: whether a window in advanced mode shows its drawer.
    static bool storedIsOpen();
    // The user resized the drawer: the width is kept for the next windows.
    void drawerWillResizeContents(const QSize& size);
    // A criteria-set file's note, shown below the summary (plain text).
    void addNote(const QString& note);
    // The summary without a note.
    QString description() const;
    QVariantList infos() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void storeSettings();
    void applyStoredSize();

    QPointer<QMainWindow> window_;
    QPointer<QDockWidget> searchDrawer_;
    QPointer<QVSVSearchTextView> summaryFld_;
    QVariantMap drawerDict_;
    int lenght_ = 0;
    bool sizeApplied_ = false;
};
