#include "platform/ui/accessiblecontainers.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class Panel : public QFrame {};

// An assistive tool counts a container's children, one of them goes, then it asks for the last one it
// counted: it gets nothing instead of a read past the list.
TEST(CheckedAccessibleContainers, AChildAskedForAfterItWentIsNothing)
{
    pl::installCheckedAccessibleContainers();
    QAccessible::setActive(true);

    QWidget plain;
    Panel panel;
    for (QWidget* container : {static_cast<QWidget*>(&plain), static_cast<QWidget*>(&panel)}) {
        new QLabel(QStringLiteral("one"), container);
        new QPushButton(QStringLiteral("two"), container);
        auto* last = new QLabel(QStringLiteral("three"), container);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(container);
        ASSERT_TRUE(read);
        const int counted = read->childCount();
        ASSERT_EQ(counted, 3);
        QAccessibleInterface* third = read->child(2);
        ASSERT_TRUE(third);
        EXPECT_EQ(read->indexOfChild(third), 2);
        delete last;
        EXPECT_EQ(read->child(counted - 1), nullptr);
        EXPECT_EQ(read->childCount(), 2);
        EXPECT_EQ(read->child(1)->role(), QAccessible::Button) << "a Qt control keeps Qt's own interface";
    }
    // The roles stay the ones Qt gives plain containers.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::Client);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&panel)->role(), QAccessible::Border);
}

// A scroll area lists its scroll bar while the bar shows; asked for it after it hid, it answers nothing.
TEST(CheckedAccessibleContainers, AScrollBarAskedForAfterItHidIsNothing)
{
    pl::installCheckedAccessibleContainers();
    QAccessible::setActive(true);
    QScrollArea area;
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.resize(200, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&area);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Client);
    const int counted = read->childCount();
    ASSERT_EQ(counted, 2) << "the viewport and the vertical bar's container";
    EXPECT_EQ(read->child(1)->object(), area.verticalScrollBar()->parentWidget());
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(read->child(counted - 1), nullptr);
    EXPECT_EQ(read->childCount(), 1);
}

}  // namespace
