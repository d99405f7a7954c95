// Walks the accessibility tree of every window, sheet and pane the screenshot program renders, and fails
// on an interactive control that a screen reader could not name: the name is what the accessibility bus
// reads (Qt names a button by its text and an item by its display text), and a pop-up named only by the
// item it shows has no name.
#include "tests/screenshots/shots.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QMenu>
#include <QStringList>

#include <cctype>

namespace {

// Items of a long list are alike: the first ones show whether the list names its rows.
constexpr int kItemsLookedAt = 60;

bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::Link:
    case QAccessible::HotkeyField:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

bool isItemContainer(QAccessible::Role role)
{
    return role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree;
}

QString roleName(QAccessible::Role role)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// Where a control is: its object names up to the window, and its class.
QString placeOf(QAccessibleInterface* interface)
{
    if (!interface)
        return {};
    QObject* object = interface->object();
    QStringList names;
    for (QObject* up = object; up; up = up->parent())
        names.prepend(up->objectName().isEmpty() ? QString::fromLatin1(up->metaObject()->className()) : up->objectName());
    if (QAccessibleTableCellInterface* cell = interface->tableCellInterface()) {
        QStringList headers;
        for (QAccessibleInterface* header : cell->columnHeaderCells())
            headers << header->text(QAccessible::Name);
        QAccessibleInterface* table = cell->table();
        return QStringLiteral("%1: cell %2,%3 under \"%4\"")
            .arg(table ? placeOf(table) : QString())
            .arg(cell->rowIndex())
            .arg(cell->columnIndex())
            .arg(headers.join(u','));
    }
    return names.join(QLatin1Char('/'));
}

QString missingName(QAccessibleInterface* interface)
{
    const QAccessible::Role role = interface->role();
    const QString name = interface->text(QAccessible::Name).trimmed();
    if (role == QAccessible::ComboBox) {
        // On Linux a pop-up is read by its current item, and named by the label that stands for it.
        for (const auto& [label, relation] : interface->relations(QAccessible::Label))
            if (label && !label->text(QAccessible::Name).trimmed().isEmpty())
                return {};
        return QStringLiteral("named only by its current item \"%1\", no label").arg(name);
    }
    if (role == QAccessible::MenuItem && interface->state().disabled && name.isEmpty())
        return {};
    return name.isEmpty() ? QStringLiteral("no name") : QString();
}

void walk(QAccessibleInterface* interface, QStringList& unnamed, int depth = 0)
{
    if (!interface || !interface->isValid() || depth > 60)
        return;
    const QAccessible::State state = interface->state();
    if (state.invisible)
        return;
    const QAccessible::Role role = interface->role();
    if (role == QAccessible::Separator || role == QAccessible::ScrollBar)
        return;
    if (isInteractive(role)) {
        const QString problem = missingName(interface);
        if (!problem.isEmpty())
            unnamed << QStringLiteral("%1 %2: %3").arg(roleName(role), placeOf(interface), problem);
    }
    const int count = interface->childCount();
    const int looked = isItemContainer(role) ? std::min(count, kItemsLookedAt) : count;
    for (int i = 0; i < looked; ++i)
        walk(interface->child(i), unnamed, depth + 1);
}

void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 50)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

class AccessibleNames : public ::testing::TestWithParam<std::string> {};

TEST_P(AccessibleNames, EveryInteractiveControlHasAName)
{
    const auto& factory = shots::registeredShots().at(QString::fromStdString(GetParam()));
    std::unique_ptr<QWidget> shot = factory();
    ASSERT_TRUE(shot);
    shot->show();
    settle();
    QWidget* window = shots::sourceOf(shot.get());
    const bool wasHidden = !window->isVisible();
    if (wasHidden) {
        if (auto* menu = qobject_cast<QMenu*>(window))
            menu->popup(QPoint(0, 0));
        else
            window->show();
        settle();
    }
    QStringList unnamed;
    walk(QAccessible::queryAccessibleInterface(window), unnamed);
    if (wasHidden)
        window->hide();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.size() << " unnamed:\n  " << qPrintable(unnamed.join(QStringLiteral("\n  ")));
}

std::vector<std::string> shotNames()
{
    std::vector<std::string> names;
    for (const auto& [name, factory] : shots::registeredShots())
        names.push_back(name.toStdString());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Shots, AccessibleNames, ::testing::ValuesIn(shotNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // A test's name takes letters, digits and underscores only.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
