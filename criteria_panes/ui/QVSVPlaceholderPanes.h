#pragma once
#include "criteria_panes/ui/QVSVCriteriaPane.h"

// The panes whose rows come later: each shows its title and gives no criteria, and takes criteria put
// back like any pane (so the window's wait for all six ends).
class QVSVPlaceholderPane : public QVSVCriteriaPane {
    Q_OBJECT
public:
    QVSVPlaceholderPane(int paneTag, QWidget* parent = nullptr) : QVSVCriteriaPane(parent), paneTag_(paneTag) {}
    int senderViewTag() const override { return paneTag_; }
    QVariantMap criteriaValue(QVariantMap* target, bool updateViews) override;

private:
    int paneTag_;
};

class QVSVOtherCommonView : public QVSVPlaceholderPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Miscellaneous");
    explicit QVSVOtherCommonView(QWidget* parent = nullptr);
};

class QVSVSongView : public QVSVPlaceholderPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Music");
    explicit QVSVSongView(QWidget* parent = nullptr);
};

class QVSVPhotoView : public QVSVPlaceholderPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Photo");
    explicit QVSVPhotoView(QWidget* parent = nullptr);
};

class QVSVSpecialCriteriaView : public QVSVPlaceholderPane {
    Q_OBJECT
public:
    static inline const QString kWindowFile = QStringLiteral("Special");
    explicit QVSVSpecialCriteriaView(QWidget* parent = nullptr);
};
