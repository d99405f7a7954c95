#pragma once
#include "core/ui/ui_text/QVFilePanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Driving the program's file panels as a person does. A panel first asks the desktop's portal (none on
// the tests' bus) and looks at its folder on a worker: Qt's panel shows a moment later.
namespace testing_support {

inline QFileDialog* waitForFilePanel(int ms = 10000)
{
    QFileDialog* found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            QVFilePanel* panel = QVFilePanel::current();
            found = panel ? panel->qtPanel() : nullptr;
            return found && found->isVisible();
        },
        ms);
    return shown ? found : nullptr;
}

inline bool waitForFilePanelEnd(int ms = 10000)
{
    return QTest::qWaitFor([] { return QVFilePanel::current() == nullptr; }, ms);
}

// Types text (a name, or a whole path) in the panel's name field and clicks its default button. In a
// folder panel a folder's whole path chooses that folder.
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

// Clicks the panel's Cancel button.
inline void cancelFilePanel(QFileDialog* panel)
{
    auto* box = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (QAbstractButton* cancel = box ? box->button(QDialogButtonBox::Cancel) : nullptr)
        QTest::mouseClick(cancel, Qt::LeftButton);
}

// Opens a pop-up with a click and picks its item of this text with the keys, as the open list is gone
// through; false when it has none or it did not open.
inline bool chooseInPopup(QComboBox* popup, const QString& text)
{
    const int index = popup ? popup->findText(text) : -1;
    if (index < 0)
        return false;
    QTest::mouseClick(popup, Qt::LeftButton);
    QAbstractItemView* list = popup->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); }, 3000))
        return false;
    QTest::keyClick(list, Qt::Key_Home);
    for (int step = 0; step < index; ++step)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    return QTest::qWaitFor([&] { return !list->isVisible(); }, 3000) && popup->currentIndex() == index;
}

// The message the panel shows above its view; empty when it shows none.
inline QString filePanelMessage(QFileDialog* panel)
{
    auto* label = panel->findChild<QLabel*>(QStringLiteral("filePanelMessage"));
    return label && label->isVisible() ? label->text() : QString();
}

}  // namespace testing_support
