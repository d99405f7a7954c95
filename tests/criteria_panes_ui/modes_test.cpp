/*
 * Checks how a search window moves between basic and advanced mode. One function turns the control
 * used and the states of the controls into the mode asked for, or into no value if there is
 * nothing to change. The mode object acts on such requests through callbacks: it builds a part
 * when it is first shown, then brings it to the front of the stack.
 */
#include "search_window/ui/QVSVSearchModes.h"
#include "core/ui/views/QVTitleTextField.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

TEST(SearchModes, WhatASwitchAsksFor)
{
    using S = ModeToggleSender;
    struct Case {
        S sender;
        bool senderIsOn, baseOn, advancedOn;
        // True asks for basic, false for advanced, and no value means the request changes nothing.
        std::optional<bool> basic;
    } cases[] = {
        {S::BasicButton, true, true, false, true},
        {S::BasicButton, false, false, true, std::nullopt},  // the mode already shown: beep
        {S::AdvancedButton, true, false, true, false},
        {S::BasicMenuItem, false, false, true, true},
        {S::BasicMenuItem, false, true, false, std::nullopt},
        {S::AdvancedMenuItem, false, true, false, false},
        {S::AdvancedMenuItem, false, false, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(basicModeChosenByToggle(c.sender, c.senderIsOn, c.baseOn, c.advancedOn), c.basic)
            << int(c.sender) << c.senderIsOn;
}

TEST(SearchModes, EachPartIsBuiltWhenFirstShown)
{
    QStackedWidget stack;
    auto* basic = new QWidget;
    auto* advanced = new QWidget;
    stack.addWidget(basic);
    stack.addWidget(advanced);
    QVTitleTextFieldBlack title;
    int basicBuilt = 0, advancedBuilt = 0, beeps = 0;
    // The two builders come first, then the two questions whether a part is built; the counters
    // answer both.
    QVSVSearchModes::Parts parts{&stack, basic, advanced, &title, [&] { ++basicBuilt; }, [&] { ++advancedBuilt; },
                                 [&] { return basicBuilt > 0; }, [&] { return advancedBuilt > 0; }};
    QVSVSearchModes modes(parts);
    modes.beep = [&] { ++beeps; };
    // Without animation the current widget can be checked right after each switch.
    modes.setAnimated(false);
    modes.initializeMode();  // no preference: basic
    EXPECT_TRUE(modes.isBasicMode());
    EXPECT_EQ(basicBuilt, 1);
    EXPECT_EQ(advancedBuilt, 0);  // no panes until advanced mode is asked for
    EXPECT_EQ(stack.currentWidget(), basic);
    modes.toggleModeAction(ModeToggleSender::AdvancedMenuItem, false, true, false);
    EXPECT_FALSE(modes.isBasicMode());
    EXPECT_EQ(advancedBuilt, 1);
    EXPECT_EQ(stack.currentWidget(), advanced);
    EXPECT_TRUE(title.isHidden());
    modes.toggleModeAction(ModeToggleSender::AdvancedButton, true, false, true);  // already shown
    EXPECT_EQ(beeps, 1);
    modes.toggleModeAction(ModeToggleSender::BasicButton, true, true, false);
    // Both modes are shown a second time, and the counters must still read 1.
    modes.toggleModeAction(ModeToggleSender::AdvancedButton, true, false, true);
    EXPECT_EQ(basicBuilt, 1);
    EXPECT_EQ(advancedBuilt, 1);  // each part is built once
}
