#pragma once
#include "results/QVSVApplications.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

// What a window part that shows an Open With submenu answers: the item the menu is for and the
// window its questions go to.
class QVSVOpenWithOwner {
public:
    virtual ~QVSVOpenWithOwner() = default;
    // The native path of the item; empty when there is none.
    virtual QString openWithPath() const = 0;
    virtual bool openWithItemIsPackage() const { return false; }
    virtual QWidget* openWithWindow() const = 0;
};

// Makes and fills the Open With submenus: the application the desktop opens the item with (the
// default), the applications the user added for items of that default application ("Custom
// Applications", desktop-file ids keyed by the default's id), "Add..." and, with Alt held, remove items.
class QDialog;

class QVSVOpenWithMenu : public QObject {
    Q_OBJECT
public:
    static inline const QString kCustomApplicationsKey = QStringLiteral("Custom Applications");
    static constexpr int kAddTag = 1000;
    static constexpr int kEmptyTag = -1000;
    static constexpr int kDefaultTag = 0;

    static QVSVOpenWithMenu& sharedControl();
    // The dialog Add... asks with: the question, the offered applications (each row's data the id) and OK/Cancel.
    static std::unique_ptr<QDialog> newApplicationChooser(QWidget* window, const QList<QVSVApplication>& offered);

    // A new menu of the owner: a separator and "Add..."; it fills itself each time it is about to show.
    QMenu* newMenuWithDelegate(QVSVOpenWithOwner* owner, QWidget* parent);
    // Fills the menu for the item (an empty path: the empty menu).
    void openWithMenu(QMenu* menu, const QString& nativePath, bool isPackage);
    // {default application, then the added ones}; empty when the item has no default application.
    QList<QVSVApplication> applicationsArrary(const QString& nativePath, bool isPackage) const;
    static QStringList customAppsArray(const QString& key);
    static QString keyFromPath(const QString& nativePath, bool isPackage);

    void openItemWithAction(QAction* item);
    void addAction(QVSVOpenWithOwner* owner);
    // The application the user chose to add (its desktop-file id): the checks and the question, then stored.
    void applicationChosen(QVSVOpenWithOwner* owner, const QString& desktopId);
    bool registerNewApplication(const QString& desktopId, const QString& key);
    void removeAction(QAction* item);

    // The application list the Add item shows; a test installs its own choice (empty: cancelled).
    using ChooseApplication = std::function<QString(QWidget* window, const QList<QVSVApplication>& offered)>;
    void setChooseApplication(ChooseApplication choose) { chooseApplication_ = std::move(choose); }

private:
    QVSVOpenWithMenu() = default;
    void emptyMenu(QMenu* menu);
    void removeItemFromMenu(QMenu* menu);
    QAction* applicationItem(QMenu* menu, const QVSVApplication& app, int tag, bool isDefault);
    ChooseApplication chooseApplication_;
};
