/*
 * Holds weak pointers to windows, menus and the Quit action for others to set and fetch, and
 * caches the icons they share. The pointer setters and getters take no lock, whereas the icon
 * functions hold imagesMutex while they fill and copy a cache. An icon is loaded on first request,
 * from the caller's bundle or, for the labels, from the main one.
 */
#include "core/ui/state/ApplicationWindows.h"

#include <QAction>
#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QWidget>
#include <array>

namespace {

// These references are bound to heap objects that are never freed, so no static destructor takes
// them away while the program exits.
QPointer<QWidget>& lastServedWindow = *new QPointer<QWidget>;
QPointer<QMenu>& fileMenu = *new QPointer<QMenu>;
QPointer<QMenu>& basketWithFolderMenu = *new QPointer<QMenu>;
QPointer<QMenu>& basketWithParentMenu = *new QPointer<QMenu>;
QPointer<QAction>& quitItem = *new QPointer<QAction>;

QMutex imagesMutex;
QList<QIcon>& labelImages = *new QList<QIcon>;
QIcon& flagImage = *new QIcon;
std::array<QIcon, 6>& disclosureImages = *new std::array<QIcon, 6>;

// A kept image is loaded again when it is no longer usable.
QIcon keptImage(QIcon& slot, const QString& name, const ResourceBundle* bundle)
{
    // Needs imagesMutex held. Without a bundle an empty slot stays empty, and a later call that
    // brings one can still fill it.
    if (slot.isNull() && bundle)
        slot = bundle->image(name);
    return slot;
}

}  // namespace

void SetLastServedWindow(QWidget* window) { lastServedWindow = window; }
QWidget* LastServedWindow() { return lastServedWindow.data(); }

void SetFileMenu(QMenu* menu) { fileMenu = menu; }
QMenu* FileMenu() { return fileMenu.data(); }
void SetBasketWithFolderMenu(QMenu* menu) { basketWithFolderMenu = menu; }
QMenu* BasketWithFolderMenu() { return basketWithFolderMenu.data(); }
void SetBasketWithParentMenu(QMenu* menu) { basketWithParentMenu = menu; }
QMenu* BasketWithParentMenu() { return basketWithParentMenu.data(); }
void SetQuitItem(QAction* item) { quitItem = item; }
QAction* QuitItem() { return quitItem.data(); }

void SetColumnResizable(QHeaderView* header, int column, QHeaderView::ResizeMode resizingMask)
{
    if (header)
        header->setSectionResizeMode(column, resizingMask);
}

QList<QIcon> Labelmages()
{
    QMutexLocker lock(&imagesMutex);
    // A missing image is appended as a null icon: positions still match kLabelImageNames, but the
    // filled list is not loaded again.
    if (labelImages.isEmpty())
        for (const QString& name : kLabelImageNames)
            labelImages.append(ResourceBundle::mainBundle().image(name));
    return labelImages;
}

QIcon FlagImage(const ResourceBundle* bundle)
{
    QMutexLocker lock(&imagesMutex);
    return keptImage(flagImage, kFlagImageName, bundle);
}

QIcon DisclosureImages(int index, const ResourceBundle* bundle)
{
    if (index < 1 || index > int(disclosureImages.size()))
        return {};
    QMutexLocker lock(&imagesMutex);
    // Index 4 uses slot 3, "DisclosureEast_Gray".
    return keptImage(disclosureImages[size_t(index - 1)], kDisclosureImageNames.at(index - 1), bundle);
}
