#pragma once
class QVSVCriteriaPane;
class QWidget;

// The owners of the pane window files: each loads its pane and answers the pane view (not itself),
// with its rows collapsed at the given width.
struct QVSVFilesPackagesCntrl {
    static QVSVCriteriaPane* initWithWidth(int width, QWidget* parent = nullptr);
};
struct QVSVCommonAttributesCntrl {
    static QVSVCriteriaPane* initWithWidth(int width, QWidget* parent = nullptr);
};
struct QVSVMusicCntrl {
    static QVSVCriteriaPane* initWithWidth(int width, QWidget* parent = nullptr);
};
struct QVSVMiscellaneousCntrl {
    static QVSVCriteriaPane* initWithWidth(int width, QWidget* parent = nullptr);
};
struct QVSVPhotoCntrl {
    static QVSVCriteriaPane* initWithWidth(int width, QWidget* parent = nullptr);
};
struct QVSVSpecialCntrl {
    static QVSVCriteriaPane* initWithWidth(int width, QWidget* parent = nullptr);
};

// The pane of a tag (0 to 5) made by its owner; nullptr for any other tag.
QVSVCriteriaPane* loadCriteriaPaneWithTag(int tag, int width, QWidget* parent = nullptr);
