#pragma once
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTreeView;
namespace Ui {
class DeadTracks;
class DeadImages;
}

// The records of a library (iTunes and iPod songs, or iPhoto images) whose files are missing: listed,
// sorted, looked up in their application (the name goes to the clipboard) and deleted from the library
// through the library bridge. One panel for song records and one for image records.
class QVSNBDeadRecords : public QObject {
    Q_OBJECT
public:
    static inline const QString kIsReportDeadRecordsKey = QStringLiteral("isReportDeadRecords");
    static inline const QString kIsiPhotoKey = QStringLiteral("isiPhoto");

    static QVSNBDeadRecords& sharedControl();
    static QVSNBDeadRecords& iPhotoSharedControl();
    // The handler the found-items model calls with the dead records of a search.
    static void showDeadRecords(const QVariantList& records, bool isiPhoto);
    ~QVSNBDeadRecords() override;

    void showDeadRecsPanel(const QVariantList& records, const QVariantMap& options);
    void deleteAction();
    void closeAction();
    void doubleClick();

    QDialog* panel() const { return panel_; }
    QTreeView* recsList() const { return recsList_; }
    QPushButton* deleteBtn() const { return deleteBtn_; }
    QLabel* foundCountFld() const { return foundCountFld_; }
    QLabel* infofld() const { return infofld_; }
    // The records in list order.
    QVariantList deadsTree() const;
    bool isDeleting() const { return deleting_.load(); }

    // The lines of the ids to delete of the selected records, by list: photos, iPod songs, library
    // songs. A record whose id is no whole number is kept, never put in a script.
    struct IdLists {
        QString photos, iPod, library;
        QList<int> rows;  // the rows that go when a deletion succeeds
    };
    IdLists selectedIds() const;

signals:
    void deletionDidEnd(bool anyDeleted);

private:
    explicit QVSNBDeadRecords(bool isiPhoto);
    void initializeSession(const QVariantList& records, const QVariantMap& options);
    void reload(const QVariantList& records);
    void deletionEnded(bool anyDeleted, QList<int> rows);

    bool isiPhoto;
    std::unique_ptr<Ui::DeadTracks> tracksUi_;
    std::unique_ptr<Ui::DeadImages> imagesUi_;
    QPointer<QDialog> panel_;
    QTreeView* recsList_ = nullptr;
    QPushButton* deleteBtn_ = nullptr;
    QPushButton* closeBtn_ = nullptr;
    QLabel* infofld_ = nullptr;
    QLabel* foundCountFld_ = nullptr;
    QLabel* kindSearchFld_ = nullptr;
    QProgressBar* spinning_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QStringList columns_;
    QString diplayingDeads;
    bool panelIsOpen = false;
    QVariantMap options_;
    std::thread worker_;
    std::atomic<bool> deleting_{false};
};
