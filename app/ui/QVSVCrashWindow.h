#pragma once
#include "app/crash/QVSVCrashReports.h"

#include <QDialog>
#include "core/ui/ui_text/QVFilePanel.h"

#include <QFileDialog>
#include <QPointer>

#include <optional>

class QPlainTextEdit;
class QPushButton;

// The window that shows the report of the last crash at the next launch: the report's text, which can be
// copied or saved, and Close. Once it has closed it tells this process's documents, which then open
// their first search window.
class QVSVCrashWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString kCrashWindowDidClose = QStringLiteral("crashWindowDidClose");
    static inline const QString kTitleKey = QStringLiteral("Crash_Window_Title");
    static inline const QString kMessageKey = QStringLiteral("Crash_Window_Message");
    static inline const QString kTextKey = QStringLiteral("Crash_Report_Text");
    static inline const QString kCopyKey = QStringLiteral("Crash_Copy");
    static inline const QString kSaveAsKey = QStringLiteral("Crash_Save_As");
    static inline const QString kCloseKey = QStringLiteral("Crash_Close");
    static inline const QString kSavePromptKey = QStringLiteral("Crash_Save_Prompt");
    static inline const QString kNotSavedKey = QStringLiteral("Crash_Report_Not_Saved");
    static inline const QString kNotSavedMessageKey = QStringLiteral("Crash_Report_Not_Saved_Mess");

    explicit QVSVCrashWindow(QVSVCrashReports::Report report, QWidget* parent = nullptr);
    ~QVSVCrashWindow() override;

    // The object of "crashWindowDidClose": this process's id written with "%d".
    static QString processObject();

    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* saveAsButton() const { return saveAsButton_; }
    QPushButton* closeButton() const { return closeButton_; }
    QPlainTextEdit* reportView() const { return reportView_; }
    // Qt's save panel while it is up (none while the desktop's portal asks).
    QFileDialog* savePanel() const { return savePanel_ ? savePanel_->qtPanel() : nullptr; }

    // Close, Escape and the window's own close button all end here. While a save runs, the window
    // closes once it has ended.
    void done(int result) override;
    bool isSaving() const { return saving_; }

private:
    void copyReport();
    void openSavePanel();
    void saveReportTo(const QString& path);
    void saveDidEnd(const QString& path, bool written, const QString& cause);
    void windowWillClose();

    QVSVCrashReports::Report report_;
    QPlainTextEdit* reportView_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* saveAsButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPointer<QVFilePanel> savePanel_;
    bool closeTold_ = false;
    bool saving_ = false;
    std::optional<int> closeAfterSave_;
};
