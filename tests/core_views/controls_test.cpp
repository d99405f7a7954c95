// The disclosure triangle, the title fields, the toolbar strip and the plain views.
#include "core/state/ApplicationState.h"
#include "core/ui/state/ApplicationWindows.h"
#include "core/ui/state/ResourceBundle.h"
#include "core/ui/views/QVDisclosureButton.h"
#include "core/ui/views/QVSimilToolbarView.h"
#include "core/ui/views/QVTitleTextField.h"
#include "core/ui/views/QVWindowActivityDelegate.h"
#include "platform/strings.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Answers with a value that the test switches, so drawing can be checked without making a real
// window active.
class FixedActivity : public QVWindowActivityDelegate {
public:
    bool windowIsActive() const override { return active; }
    bool active = false;
};

// Identifies an image by its cache key, which copies share. This works as long as DisclosureImages
// hands out the same stored image for a slot and does not load it anew.
qint64 slotKey(int slot)
{
    return DisclosureImages(slot, &ResourceBundle::mainBundle()).cacheKey();
}

// Slots count from 1, with the three gray images in the same order three places after the white
// ones. East is the closed triangle, south the open one, and south-east shows while the button is
// pressed.
enum { kEastWhite = 1, kSouthEastWhite, kSouthWhite, kEastGray, kSouthEastGray, kSouthGray };

// Puts a 13 by 13 button in an exposed window, so (6, 6) is a point inside it and (40, 40) one
// outside.
class Disclosure : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(100, 60);
        button = new QVDisclosureButton(&window);
        button->setGeometry(10, 10, 13, 13);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    QVDisclosureButton* button = nullptr;
};

TEST_F(Disclosure, AClickReleasedInsideTogglesAndSendsTheAction)
{
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    EXPECT_EQ(button->state(), 0);
    EXPECT_EQ(button->cell()->image().cacheKey(), slotKey(kEastWhite));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->state(), 1);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button->cell()->image().cacheKey(), slotKey(kSouthWhite));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->state(), 0);
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(Disclosure, PressingShowsTheHalfTurnedImageAndReleasingOutsideChangesNothing)
{
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    // The press changes the displayed image, while the state waits for the release.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_TRUE(button->cell()->isMouseDownInButton());
    EXPECT_EQ(button->cell()->displayedImage().cacheKey(), slotKey(kSouthEastWhite));

    // Built by hand so that the move carries the left button as held, which makes it a drag out of
    // the button.
    QMouseEvent drag(QEvent::MouseMove, QPointF(40, 40), button->mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &drag);
    EXPECT_FALSE(button->cell()->isMouseDownInButton());
    EXPECT_EQ(button->cell()->displayedImage().cacheKey(), slotKey(kEastWhite));

    // The release comes outside, so neither the state nor the action may follow.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(button->state(), 0);
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(Disclosure, GrayOnPlainRowsWhiteOnHighlightedOnes)
{
    button->setChangeColorWhenHighlighted(true);
    EXPECT_EQ(button->cell()->image().cacheKey(), slotKey(kEastGray));
    button->setState(1);
    EXPECT_EQ(button->cell()->image().cacheKey(), slotKey(kSouthGray));
    // A highlighted row calls for white even though the gray colouring is on; the open state is
    // kept.
    button->setSuperviewIsHighlighted(true);
    EXPECT_EQ(button->cell()->image().cacheKey(), slotKey(kSouthWhite));
    button->setSuperviewIsHighlighted(false);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(6, 6));
    // displayedImage() follows the press, while image() is checked once the button is at rest. The
    // button was open, so this release closes it and the gray east image comes back.
    EXPECT_EQ(button->cell()->displayedImage().cacheKey(), slotKey(kSouthEastGray));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(button->cell()->image().cacheKey(), slotKey(kEastGray));
    button->setChangeColorWhenHighlighted(false);
    EXPECT_EQ(button->cell()->image().cacheKey(), slotKey(kEastWhite));
}

TEST_F(Disclosure, KeyboardAndDisabledStates)
{
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(button->state(), 1);
    EXPECT_EQ(clicks.count(), 1);
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    // The state stays at 1, where the space key left it.
    EXPECT_EQ(button->state(), 1);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(TitleFields, BlackFieldAlwaysShowsBasicModeAndRebuildsItsText)
{
    QVTitleTextFieldBlack field;
    field.setMode(QVTitleTextFieldBlack::kAdvancedMode);
    // The mode is stored as 2 although the text still reads Basic Mode.
    EXPECT_EQ(field.currMode(), 2);
    EXPECT_EQ(field.text(), pl::localizedString(QStringLiteral("Basic Mode")));
    field.setText(QStringLiteral("Results"));
    field.setTextShadow(true, Qt::AlignLeft, true, 0);
    // The displayed text is built from the title with a tab in front, so it differs from what
    // setText was given.
    EXPECT_EQ(field.displayedText(), QStringLiteral("\tResults"));
    EXPECT_TRUE(field.hasTextShadow());
    EXPECT_EQ(field.palette().color(QPalette::WindowText), QColor::fromRgbF(0.9f, 0.9f, 0.9f));

    field.resize(120, 20);
    // Sampled at x 110 of 120, away from the text at the left. The top is near 0.4 * 255 = 102;
    // the bottom row's centre lies half a pixel up, 0.1 + 0.3 * 0.5 / 20 = 0.1075, which gives 27.
    const QImage image = field.grab().toImage();
    // Shading: 0.1 at the bottom rising to 0.4 at the top.
    EXPECT_NEAR(qRed(image.pixel(110, 0)), 102, 4);
    EXPECT_NEAR(qRed(image.pixel(110, 19)), 27, 4);
}

TEST(TitleFields, GrayFieldTintsOnlyWhileTheWindowIsActive)
{
    QWidget window;
    auto* field = new QVTitleTextFieldGray(&window);
    field->resize(100, 20);
    field->setPaneColor(1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(field->canDrawBackGround());
    EXPECT_EQ(field->alignment(), Qt::AlignCenter);
    FixedActivity activity;
    QVWindowActivityDelegate::setDelegateForWindow(&window, &activity);

    const QImage plain = field->grab().toImage();
    // 0.65 * 255 is about 166, and equal red and blue mean that the red pane colour is not mixed
    // in while the window is inactive.
    EXPECT_NEAR(qRed(plain.pixel(2, 19)), 166, 4);  // 0.65 at the bottom edge
    EXPECT_EQ(qRed(plain.pixel(2, 19)), qBlue(plain.pixel(2, 19)));
    // Changing the delegate's answer is enough: the field asks again when it is drawn for the next
    // grab.
    activity.active = true;
    const QImage tinted = field->grab().toImage();
    EXPECT_GT(qRed(tinted.pixel(2, 19)), qBlue(tinted.pixel(2, 19)));

    field->setCanDrawBackGround(false);
    // Back to inactive, so the one difference from the first image is the missing background.
    activity.active = false;
    const QImage bare = field->grab().toImage();
    EXPECT_NE(bare.pixel(2, 19), plain.pixel(2, 19));
}

TEST(DrawingViews, ToolbarStripIsDarkerWhileActiveAndHasABottomLine)
{
    QWidget window;
    auto* strip = new QVSVSimilToolbarView(&window);
    strip->resize(50, 30);
    FixedActivity activity;
    QVWindowActivityDelegate::setDelegateForWindow(&window, &activity);

    const QImage inactive = strip->grab().toImage();
    // The shades are fractions of 255: 0.9098 gives 232 and 0.8235 gives 210. Row 28 is the last
    // one of the shading, as row 29 holds the line, 0.48 * 255 = 122.
    EXPECT_NEAR(qRed(inactive.pixel(10, 0)), 232, 3);   // 0.9098 at the top
    EXPECT_NEAR(qRed(inactive.pixel(10, 28)), 210, 3);  // towards 0.8235
    EXPECT_EQ(inactive.pixel(10, 29), qRgb(122, 122, 122));  // the bottom line, white 0.48
    activity.active = true;
    const QImage active = strip->grab().toImage();
    EXPECT_NEAR(qRed(active.pixel(10, 0)), 191, 3);
    EXPECT_NEAR(qRed(active.pixel(10, 28)), 159, 3);
}

TEST(DrawingViews, PlainViewsFillTheirBounds)
{
    QVSubSplitPathView light;
    light.resize(20, 20);
    EXPECT_EQ(light.grab().toImage().pixel(10, 10), qRgb(230, 230, 230));
    QVGenericView dark;
    dark.resize(20, 20);
    const QImage image = dark.grab().toImage();
    EXPECT_EQ(image.pixel(10, 10), qRgb(51, 51, 51));
    // Column 0 belongs to the outline, so it must differ from the fill in the middle.
    EXPECT_NE(image.pixel(0, 10), image.pixel(10, 10));  // the outline
}

TEST(WindowActivity, TheWindowItselfCanBeTheDelegate)
{
    // One object is both the window and its delegate. Nothing is registered for it, so the child's
    // answer has to come from the window itself.
    class ActiveWindow : public QWidget, public QVWindowActivityDelegate {
    public:
        bool windowIsActive() const override { return true; }
    } window;
    QWidget child(&window);
    EXPECT_TRUE(WindowIsActive(&child));
    QWidget lonely;
    // With no delegate, registered or in the window itself, the answer is inactive.
    EXPECT_FALSE(WindowIsActive(&lonely));
    {
        FixedActivity activity;
        QVWindowActivityDelegate::setDelegateForWindow(&lonely, &activity);
        // Set after registering: the delegate is asked at each call, and its value is not copied
        // when it is registered.
        activity.active = true;
        EXPECT_TRUE(WindowIsActive(&lonely));
    }
    EXPECT_FALSE(WindowIsActive(&lonely));  // a delegate that goes takes its entry along
}

}  // namespace
