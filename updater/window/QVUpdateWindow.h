#pragma once
#include <QDialog>
#include <QWidget>
#include <memory>

namespace Ui {
class QVUpdateWindow;
class QVUpdateProgress;
}
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTreeView;
class QVUFoundItemsModel;

// The update window: the list of newer items, the release notes of the selected one, the download
// and Close buttons and the progress area, plus the progress sheet shown during a check.
class QVUpdateWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kProgressAreaHeight = 56;
    static constexpr int kButtonTitlePadding = 40;

    explicit QVUpdateWindow(QVUFoundItemsModel* model, QWidget* parent = nullptr);
    ~QVUpdateWindow() override;

    QTreeView* foundUList() const;
    QPushButton* downloadUBtn() const;
    QPushButton* closeBtn() const;
    QProgressBar* progressUBar() const;
    QLabel* infoQuantityUFld() const;
    QLabel* infoCurrSizeUFld() const;
    QLabel* totSizeFld() const;
    QLabel* infoPercentageUFld() const;
    QTextBrowser* infoWhatNewUFld() const;
    QWidget* progressArea() const;
    // "New versions are available…": shown only while the list holds some.
    QLabel* headerLabel() const;

    QDialog* progressPanel() const { return progressPanel_.get(); }
    QProgressBar* progressPBar() const;
    QPushButton* stopPBtn() const;

    // Title from a key of the strings table; the width follows the title, the right edge stays.
    void changeDownladButtonTitle(const QString& key);
    // Opens or closes the progress area; the window grows or shrinks by its height at the bottom.
    void showHideUProgress(bool show);
    bool progressShown() const { return progressShown_; }
    // The release notes of the selected item ("noDescription" when it has none; empty without a selection).
    void showWhatNewForSelection();

    // A close request (the title bar, Escape): answered by the owner.
    std::function<bool()> shouldClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showHeaderForList();

    std::unique_ptr<Ui::QVUpdateWindow> ui_;
    std::unique_ptr<Ui::QVUpdateProgress> progressUi_;
    std::unique_ptr<QDialog> progressPanel_;
    QVUFoundItemsModel* model_;
    bool progressShown_ = true;  // the window file holds the area shown
};
