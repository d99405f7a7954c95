/*
 * Declares the pane that filters found songs by their tags, with public pointers to the row
 * controls. They stay null until the constructor takes them from the form held by ui_. Ticking a
 * box goes through checksAction, which enables the controls listed for it in rows() and emits
 * criteriaChanged, while saved criteria enter by setButtonsValues and leave by criteriaValue.
 */
#pragma once
#include "smart_baskets/ui/QVSVSBPane.h"

#include <QList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
namespace Ui {
class SBMusicView;
}

// The music pane: found songs by their tags (song name, artist, album, genre, year, bit rate, duration
// with a tolerance).
class QVSVSBMusicView : public QVSVSBPane {
    Q_OBJECT
public:
    explicit QVSVSBMusicView(QWidget* parent = nullptr);
    // Defined in the source file, where Ui::SBMusicView is complete; unique_ptr cannot delete a
    // type that is only declared.
    ~QVSVSBMusicView() override;

    static constexpr int kPaneTag = 2;
    int senderViewTag() const override { return kPaneTag; }
    void criteriaValue(QVariantMap& criteria) override;
    void setButtonsValues(const QVariantMap& criteria) override;
    void folderOptionWasTouched(bool enable) override;
    SBPaneDictionaries allDicts() const override;

    QCheckBox* songNameCheck = nullptr;
    QComboBox* songNamePopup = nullptr;
    QLineEdit* songNameFld = nullptr;
    QCheckBox* artistCheck = nullptr;
    QComboBox* artistPopup = nullptr;
    QLineEdit* artistFld = nullptr;
    QCheckBox* albumCheck = nullptr;
    QComboBox* albumPopup = nullptr;
    QLineEdit* albumFld = nullptr;
    QCheckBox* genreCheck = nullptr;
    QComboBox* genrePopup = nullptr;
    QLineEdit* genreFld = nullptr;
    QCheckBox* yearCheck = nullptr;
    QComboBox* yearPopup = nullptr;
    QLineEdit* yearFld = nullptr;
    QCheckBox* bitRateCheck = nullptr;
    QComboBox* bitRatePopup = nullptr;
    QLineEdit* bitRateFld = nullptr;
    QLabel* bitRateDescrFld = nullptr;
    QCheckBox* durationCheck = nullptr;
    QComboBox* durationPopup = nullptr;
    QLineEdit* durationFld1 = nullptr;
    QLabel* durationColon = nullptr;
    QLineEdit* durationFld2 = nullptr;
    QLabel* durationStr1 = nullptr;
    QSlider* durationSlider = nullptr;
    // Its text is also data: criteriaValue reads the tolerance back from it.
    QLabel* durationSecs = nullptr;

private:
    struct Row {
        QCheckBox* check;
        QList<QWidget*> controls;
    };
    void checksAction(QCheckBox* sender);
    void sliderAction();
    QList<Row> rows() const;
    void initializeNamesDicts();

    std::unique_ptr<Ui::SBMusicView> ui_;
    // In the order of criteriaValue's table, since writeRows pairs the two by index.
    QList<QCheckBox*> checks;
    sbpane::PhraseDictionaries dictNamesViews;
};
