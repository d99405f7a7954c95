#pragma once
#include "locations/ApertureProjects.h"
#include "locations/ui/QVSVScanLocation.h"
#include "core/ui/views/ConnectToggled.h"

#include <QIcon>

#include <memory>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QVariant>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class QVDisclosureButton;
namespace Ui {
class ASLocations;
}

// The view of the application-libraries row: a header (triangle, row icon, main check box or row
// name, the strip of the libraries' icons) and the libraries box with the sections iTunes and the
// iPod, iPhoto, Aperture (with its project list) and Mail. It keeps the check boxes to one library
// group at a time and tells the window's criteria panes which kind of library is chosen.
class QVSVASLocation : public QVSVScanListSuperview {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("ASLocations");
    static inline const QString kTrianglePositionPreference = QStringLiteral("AS triangle position");
    static inline const QString kMusicTitleKey = QStringLiteral("iTunes & iPod Music");
    static inline const QString kImagesTitleKey = QStringLiteral("iPhoto & Aperture Images");
    static inline const QString kAppsSupportWasTouched = QStringLiteral("appsSupportWasTouched");
    static constexpr int kBigHeight = 50;
    static constexpr float kShowAfterPixels = 3;

    explicit QVSVASLocation(QWidget* parent = nullptr);
    ~QVSVASLocation() override;
    bool isFlipped() const override { return false; }

    // Held while the program sets the row's boxes and triangles: their actions are for the user's changes.
    const ToggleFlag& actionFlag() const { return actionFlag_; }

    // Outlets.
    QCheckBox* mainCheck() const { return mainCheck_; }
    QLabel* mainName() const { return mainName_; }
    QToolButton* mainIcon() const { return mainIcon_; }
    QVDisclosureButton* triangle() const { return triangle_; }
    QWidget* invisibleBox() const { return invisibleBox_; }
    QWidget* invisibleNameBox() const { return invisibleNameBox_; }
    QToolButton* excludedPopup() const { return excludedPopup_; }
    // By application code (1 to 5); nullptr for another code.
    QCheckBox* checkWithTag(int code) const;
    QLabel* iconWithTag(int code) const;
    QLabel* infoFldWithTag(int code) const;
    QToolButton* excludeButtonWithTag(int code) const;
    // Sections by triangle tag (1 iTunes, 2 iPhoto, 3 Aperture, 4 Mail).
    QVDisclosureButton* sectionTriangle(int tag) const;
    QButtonGroup* apertureMtx() const { return apertureMtx_; }
    QButtonGroup* excludeMtx() const { return excludeMtx_; }
    QWidget* apertureMtxBox() const { return apertureMtxBox_; }
    QWidget* excludeMtxBox() const { return excludeMtxBox_; }
    QTreeView* apertureList() const { return apertureList_; }

    // The check boxes.
    void appsCheckAction(QCheckBox* box);
    void updateMainCheck(QCheckBox* box);
    void sendTouchedNotification(QCheckBox* box, bool needsUpdate);
    void mainIconAction();
    void triangleAction(QAbstractButton* sender);
    void addApplicationsViews();

    const QString& currName() const { return currName_; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    bool wasSelected() const { return wasSelected_; }
    void setWasSelected(bool was) { wasSelected_ = was; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    void setWindowId(const QVariant& id) { windowId_ = id; }
    const QVariant& windowId() const { return windowId_; }
    void setiPodIsMounted(bool mounted) { iPodIsMounted_ = mounted; }
    void setAvailability(int code, bool available);
    bool availability(int code) const;
    // An excluded library's box stays disabled whatever the group rule says.
    void setExcluded(int code, bool excluded);
    void setIsAnimating(bool animating);
    void setAnimatioProgress(float progress);
    // The height the row wants: the header, and the libraries box when it is open.
    int wantedHeight() const;
    void setHeaderHeight(int height);
    int headerHeight() const { return headerHeight_; }
    // Where the header's controls stand for a header of that height.
    struct HeaderFrames {
        QRect triangle, icon, nameBox, popup;
    };
    HeaderFrames headerFramesFor(int height) const;
    // The header takes that height while an animation moves its controls: the libraries box stays at
    // the row's bottom edge as the row's frame changes, and setHeaderHeight ends the change.
    void beginHeaderChange(int height);
    void setApertureIsExcluded(bool excluded);

    // The Aperture project list.
    // The projects list as a worker read it.
    void setApertureProjects(int version, QList<ApertureProjects::Project> projects);
    ApertureProjects& apProjects() { return apProjects_; }
    void reloadApertureList();
    void checkApProjectsWithArray(const QVariantList& records, bool all);
    bool isMasterImages() const;
    // The outline's rows: 0 the all-projects row, then the projects.
    QStandardItemModel* apertureModel() const { return apertureModel_; }

signals:
    void frameDidChange();
    void apertureExclusionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isTickedAndAvailable(int code) const;
    void fitHeight();

    std::unique_ptr<Ui::ASLocations> ui_;
    QCheckBox* mainCheck_ = nullptr;
    QLabel* mainName_ = nullptr;
    QToolButton* mainIcon_ = nullptr;
    QVDisclosureButton* triangle_ = nullptr;
    QWidget* invisibleBox_ = nullptr;
    QWidget* invisibleNameBox_ = nullptr;
    QToolButton* excludedPopup_ = nullptr;
    QMap<int, QCheckBox*> checks_;
    QMap<int, QLabel*> icons_;
    QMap<int, QLabel*> infoFlds_;
    QMap<int, QToolButton*> excludeBtns_;
    QMap<int, QVDisclosureButton*> sectionTriangles_;
    QMap<int, QWidget*> sectionViews_;
    QButtonGroup* apertureMtx_ = nullptr;
    QButtonGroup* excludeMtx_ = nullptr;
    QWidget* apertureMtxBox_ = nullptr;
    QWidget* excludeMtxBox_ = nullptr;
    QTreeView* apertureList_ = nullptr;

    QString currName_;
    bool isSelected_ = false;
    bool wasSelected_ = false;
    int tag_ = 0;
    QVariant windowId_;
    bool iPodIsMounted_ = false;
    QMap<int, bool> available_;
    QSet<int> excluded_;
    bool isAnimating_ = false;
    float progress_ = 1.0f;
    int headerHeight_ = kBigHeight;
    bool headerChanging_ = false;
    bool apertureIsExcluded_ = false;
    ApertureProjects apProjects_;
    QStandardItemModel* apertureModel_ = nullptr;
    bool reloading_ = false;
    ToggleFlag actionFlag_ = MakeToggleFlag();
};
