#pragma once
#include "core/ui/ui_text/QVFilePanel.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

// Driving the program's file panels as a person does. A panel first asks the desktop's portal (none on
// the tests' bus) and looks at its folder on a worker: Qt's panel shows a moment later.
namespace testing_support {

inline QFileDialog* waitForFilePanel(int ms = 10000)
{
    QFileDialog* found = nullptr;
    QTest::qWaitFor(
        [&] {
            QVFilePanel* panel = QVFilePanel::current();
            found = panel ? panel->qtPanel() : nullptr;
            return found && found->isVisible();
        },
        ms);
    return found && found->isVisible() ? found : nullptr;
}

inline bool waitForFilePanelEnd(int ms = 10000)
{
    return QTest::qWaitFor([] { return QVFilePanel::current() == nullptr; }, ms);
}

// Types text (a name, or a whole path) in the panel's name field and clicks its default button.
inline void chooseInFilePanel(QFileDialog* panel, const QString& text)
{
    auto* edit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    auto* box = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>{})
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
}

}  // namespace testing_support
