#pragma once
#include "criteria_panes/ui/QVSVMediaPane.h"

#include <memory>

namespace Ui {
class Music;
}

// The music pane: song name, artist, album, genre, year and duration (each a duplicate key, a uniqueness
// key or a filter by value) and the song options. Song criteria and photo criteria exclude each other.
class QVSVSongView : public QVSVMediaPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Music");
    static constexpr int kPaneTag = 3;
    enum Row { kSongNameRow = 0, kArtistRow, kAlbumRow, kGenreRow, kYearRow, kDurationRow, kOptionsRow };

    explicit QVSVSongView(QWidget* parent = nullptr);
    ~QVSVSongView() override;

    int senderViewTag() const override { return kPaneTag; }
    std::optional<QColor> paneColor() const override { return QColor::fromRgbF(0.1338f, 0.3937f, 0.9921f); }
    QList<PaneRow> paneRows() const override;
    void setButtonsValues(const QVariantMap& criteria) override;
    Ui::Music& outlets() { return *ui_; }

    RowWidgets sNameControlsDict() const;
    RowWidgets artistControlsDict() const;
    RowWidgets albumControlsDict() const;
    RowWidgets genreControlsDict() const;
    RowWidgets yearControlsDict() const;
    RowWidgets durationControlsDict() const;
    RowWidgets optionControlsDict() const override;

    // The first ticked song row, else the library's check box while iTunes or an iPod is searched.
    QAbstractButton* isSong() const;
    bool isOnlyAppSupport() const;

    void sliderAction();
    void playlistCheckAction();

private:
    QList<QAbstractButton*> rowChecks() const override;
    QAbstractButton* tickedCriterion() const override { return isSong(); }
    QList<QButtonGroup*> criterionMatrices() const override;
    void appsSupportWasTouched(const QVariantMap& info) override;
    void followCriterionRow(QAbstractButton* check) override;

    std::unique_ptr<Ui::Music> ui_;
    bool isiTunes_ = false, isiPod_ = false;
    QPointer<QAbstractButton> iTunesCheckBtn_, isiPodCheckBtn_;
    bool isForCriteriaValue_ = false;
};
