#pragma once
#include "tests/common/file_panels.h"

#include <QFileDialog>
#include <QTimer>

#include <functional>

// Driving the program's folder panels as a person does: a folder's path typed and the panel's default
// button clicked, or its Cancel button. A panel asked for modally turns its own event loop until it ends,
// so FolderPanelAnswer answers it from inside that loop.
namespace testing_support {

// Answers the next panel that comes up while it lives: the folder typed and chosen, or, for an empty
// folder, Cancel clicked; beforeAnswer runs once the panel shows, just before. title() is the title the
// panel showed ("" while none came).
class FolderPanelAnswer {
public:
    explicit FolderPanelAnswer(const QString& folder, std::function<void()> beforeAnswer = {})
        : folder_(folder), beforeAnswer_(std::move(beforeAnswer))
    {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QVFilePanel* asked = QVFilePanel::current();
            QFileDialog* panel = asked ? asked->qtPanel() : nullptr;
            if (!panel || !panel->isVisible())
                return;
            poll_.stop();
            title_ = panel->windowTitle();
            if (beforeAnswer_)
                beforeAnswer_();
            if (folder_.isEmpty())
                cancelFilePanel(panel);
            else
                chooseInFilePanel(panel, folder_);
        });
        poll_.start();
    }
    QString title() const { return title_; }
    bool answered() const { return !title_.isNull(); }

private:
    QString folder_;
    std::function<void()> beforeAnswer_;
    QString title_;
    QTimer poll_;
};

}  // namespace testing_support
