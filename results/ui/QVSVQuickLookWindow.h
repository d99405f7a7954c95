#pragma once
#include "results/QVSVFoundItem.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVSVPreviewController;
class QVSVResultDrawer;

// The application's one preview window, fed with the selection of the key result window by its
// drawer. It follows the selection across result windows, hides itself while another kind of window is
// used and shows again when a result window becomes key; closing it by hand ends Quick Look.
class QVSVQuickLookWindow : public QWidget {
    Q_OBJECT
public:
    static QVSVQuickLookWindow& shared();
    // A drawer that goes away stops being a source.
    static void forgetSource(QVSVResultDrawer* drawer);
    static void addSource(QVSVResultDrawer* drawer);
    // The key window is now `now`: another kind of window than a result window puts the panel to sleep.
    void keyWindowChanged(QWidget* now);

    void showPanel();
    void hidePanel();
    // Shows the item at `index` of the items that `source` hands over (all of them are the panel's);
    // the left and right arrows go to the others.
    void showItems(const QVSVFoundItemList& items, int index, QVSVResultDrawer* source);
    // The shown item's name, with its place among several ("name (2/3)").
    QString title() const;
    QVSVPreviewController* previewCntrl() const { return previewCntrl_; }
    const QVSVFoundItemList& items() const { return items_; }
    QVSVResultDrawer* source() const { return source_; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVSVQuickLookWindow();
    void showItemAt(int index);

    QVSVPreviewController* previewCntrl_ = nullptr;
    QLabel* titleFld_ = nullptr;
    QVSVFoundItemList items_;
    int index_ = 0;
    QPointer<QVSVResultDrawer> source_;
};
