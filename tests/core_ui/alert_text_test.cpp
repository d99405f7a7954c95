// Alerts show the whole of their texts: wrapped by the box, a path in the title never clipped, a name
// elided in the middle only past what an alert can show.
#include "core/ui/ui_text/QVSVErrorDelegate.h"
#include "platform/strings.h"
#include "tests/core_ui/core_ui_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Whether the label has the room its text needs, inside its box.
::testing::AssertionResult showsWholeText(QMessageBox* box, const char* labelName)
{
    auto* label = box->findChild<QLabel*>(QString::fromLatin1(labelName));
    // A label that is absent or hidden passes: a box without a message has no informative text to
    // clip. The first case below relies on this.
    if (!label || !label->isVisible())
        return ::testing::AssertionSuccess();
    // A wrapped label needs only the width of its longest unbreakable piece, and its height
    // follows from the width it really got; an unwrapped one needs its full size hint in both
    // directions.
    const int neededWidth = label->wordWrap() ? label->minimumSizeHint().width() : label->sizeHint().width();
    const int neededHeight = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    // Moved into the box's coordinates, so that a label large enough in itself but cut off by the
    // edge of the box fails too.
    const QRect inBox(label->mapTo(box, QPoint(0, 0)), label->size());
    if (label->width() < neededWidth || label->height() < neededHeight || !box->rect().contains(inBox))
        return ::testing::AssertionFailure()
               << labelName << " is " << label->width() << "x" << label->height() << " at " << inBox.x() << ","
               << inBox.y() << " in a " << box->width() << "x" << box->height() << " box; its text needs "
               << neededWidth << "x" << neededHeight << ": " << qPrintable(label->text());
    return ::testing::AssertionSuccess();
}

// Builds a path without spaces to break at: deepPath(2) gives /folder0/folder1/C.bin.
QString deepPath(int levels)
{
    QString path;
    for (int level = 0; level < levels; ++level)
        path += QStringLiteral("/folder%1").arg(level);
    return path + QStringLiteral("/C.bin");
}

}  // namespace

TEST(AlertText, EveryTitleAndMessageShowsWhole)
{
    const QString spaced = QStringLiteral("“/home/someone/Documents/Saved results/Holiday photos 2024.svcri” is a saved "
                                          "result. This version of Sorvane cannot open saved results yet.");
    const QString unbroken = QStringLiteral("The location %1 cannot be found.").arg(deepPath(12));
    const QString shortTitle = QStringLiteral("Nothing found.");
    const QString longMessage = QStringLiteral("Sorvane cannot open “/tmp/x/some file.txt”: it is neither a criteria set "
                                               "nor a saved result, and no other program of this system says it is one.");
    // doNotShowAgain has a default, so the rows that leave it out run without the check box; the
    // last two repeat long texts with the box added to the layout.
    const struct {
        QString title;
        QString message;
        bool doNotShowAgain = false;
    } cases[] = {{spaced, {}}, {unbroken, QStringLiteral("Remove it from the list?")}, {shortTitle, longMessage},
                 {longMessage, spaced}, {shortTitle, longMessage, true}, {longMessage, spaced, true}};
    for (const auto& c : cases) {
        AlertRequest request;
        request.title = c.title;
        request.message = c.message;
        request.buttons << AlertRequest::Button{QStringLiteral("OK"), 1} << AlertRequest::Button{QStringLiteral("Cancel"), 0};
        if (c.doNotShowAgain)
            request.checkBox.reset(QVSVErrorDelegate::sharedControl().accessoryView());
        std::unique_ptr<QMessageBox> box(MessageBoxPresenter::buildMessageBox(request, nullptr, nullptr));
        // Shown without exec, so the test keeps control; the labels' sizes are only worth
        // measuring after the box is exposed and laid out.
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        EXPECT_EQ(box->text(), c.title);
        EXPECT_TRUE(showsWholeText(box.get(), "qt_msgbox_label"));
        EXPECT_TRUE(showsWholeText(box.get(), "qt_msgbox_informativelabel"));
        EXPECT_TRUE(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().bold());
    }
}

TEST(AlertText, ANameIsElidedInTheMiddleOnlyWhenItMustBe)
{
    // With 12 levels the path has 104 characters (10 parts of 8, 2 of 9 and 6 for the file) and
    // passes unchanged; with 400 it has 3896 and must be shortened.
    const QString usual = deepPath(12);
    EXPECT_EQ(MessageBoxPresenter::fittedName(usual), usual);
    const QString huge = deepPath(400);
    const QString fitted = MessageBoxPresenter::fittedName(huge);
    EXPECT_LT(fitted.size(), huge.size());
    EXPECT_TRUE(fitted.contains(QChar(0x2026)));
    EXPECT_TRUE(fitted.startsWith(QStringLiteral("/folder0/folder1/")));
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("/C.bin"))) << "the item's own name stays whole";
}

// Through the alert service, with the application's own message box.
TEST(AlertText, AnAlertWithALongPathShowsItWhole)
{
    QVSVErrorDelegate::sharedControl().setPresenter(nullptr);
    const QString path = deepPath(14);
    bool checked = false;
    QString shownTitle;
    // Queued before showError, which blocks in its own event loop: the timer fires in there, once
    // the box is up.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed assertion leaves only this lambda, so checked tells the test below whether the
        // whole body ran.
        ASSERT_NE(box, nullptr);
        QTest::qWait(20);
        shownTitle = box->text();
        EXPECT_TRUE(showsWholeText(box, "qt_msgbox_label"));
        EXPECT_TRUE(showsWholeText(box, "qt_msgbox_informativelabel"));
        checked = true;
        // Closes the box; without a click showError would not return and the test would hang.
        box->buttons().first()->click();
    });
    QVSVErrorDelegate::sharedControl().showError(QStringLiteral("No_item_at_path_sing"), QString(), {path});
    EXPECT_TRUE(checked);
    EXPECT_TRUE(shownTitle.contains(path));
}
