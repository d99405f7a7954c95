#pragma once
#include "core/ui/state/ResourceBundle.h"

#include <QHeaderView>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;

// The process-wide values of the application's windows: the last window served, the menus of the menu
// bar and the images shared by every window. Main thread only, except the images.

void SetLastServedWindow(QWidget* window);  // not owned
QWidget* LastServedWindow();

// Menus of the menu bar (not owned; nullptr once destroyed).
void SetFileMenu(QMenu* menu);
QMenu* FileMenu();
void SetBasketWithFolderMenu(QMenu* menu);
QMenu* BasketWithFolderMenu();
void SetBasketWithParentMenu(QMenu* menu);
QMenu* BasketWithParentMenu();
// The menu bar's Quit item, which an application-modal panel carries too so that its key reaches it.
void SetQuitItem(QAction* item);
QAction* QuitItem();

void SetColumnResizable(QHeaderView* header, int column, QHeaderView::ResizeMode resizingMask);

// Images loaded once from the application's bundle and shared.
// The eight label images, "Orange_O_Label" … "Black_O_Label", in that order.
QList<QIcon> Labelmages();
inline const QStringList& kLabelImageNames = *new QStringList{
    QStringLiteral("Orange_O_Label"), QStringLiteral("Red_O_Label"),    QStringLiteral("Yellow_O_Label"),
    QStringLiteral("Green_O_Label"),  QStringLiteral("Blue_O_Label"),   QStringLiteral("Purple_O_Label"),
    QStringLiteral("Gray_O_Label"),   QStringLiteral("Black_O_Label")};
inline const QString kFlagImageName = QStringLiteral("Flag");
inline const QStringList& kDisclosureImageNames = *new QStringList{
    QStringLiteral("DisclosureEast_white"), QStringLiteral("DisclosureSouthEast_white"),
    QStringLiteral("DisclosureSouth_white"), QStringLiteral("DisclosureEast_Gray"),
    QStringLiteral("DisclosureSouthEast_Gray"), QStringLiteral("DisclosureSouth_Gray")};
QIcon FlagImage(const ResourceBundle* bundle);
// index 1 to 6: east, south-east, south in white, then the same in gray; a null icon otherwise.
QIcon DisclosureImages(int index, const ResourceBundle* bundle);
