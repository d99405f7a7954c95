#pragma once
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QComboBox;
class QLineEdit;
class QWidget;

// The saved-lists pull-downs beside a pane's type and extension fields and its creator's sample-file
// button: a saved list fills its field, Save and Remove open their sheets, and a sample file or an
// application gives its codes. Save is offered while the field holds text and Remove while lists are
// saved; a list saved or removed in any window refreshes the pull-down.
class QVSVKindCodeChooser : public QObject {
public:
    enum Field { kTypeField = 0, kExtensionField = 1, kCreatorField = 2 };
    inline static const QString kSavedTypesKey = QStringLiteral("Saved Types");
    inline static const QString kSavedExtensionsKey = QStringLiteral("Saved Extensions");
    inline static const QString kJustUpdateMenuNotification = QStringLiteral("justUpdateMenu");

    struct Controls {
        QComboBox* typePulldown = nullptr;
        QComboBox* extensionPulldown = nullptr;
        QLineEdit* typeField = nullptr;
        QLineEdit* extensionField = nullptr;
        QLineEdit* creatorField = nullptr;
    };
    // fieldChosen(field): the field's text was set from a saved list, a sample file or an application.
    // panelParent: the window the file panels belong to.
    QVSVKindCodeChooser(const Controls& controls, std::function<void(int field)> fieldChosen,
                        std::function<QWidget*()> panelParent, QObject* parent);
    ~QVSVKindCodeChooser() override;

    // The item chosen in a field's pull-down, or the creator's button (any index).
    void choose(int field, int itemIndex);
    void validateMenuItems();
    // No more refreshes from other windows.
    void stopObserving();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askFile(bool single);
    void singleTypesPanelWillEnd(const QStringList& chosen, int returnCode);
    void multipleTypesPanelWillEnd(const QStringList& chosen, int returnCode);
    // Runs read on a thread of its own; what it answers fills the field (nothing for "").
    void readOnAThread(int field, std::function<QString()> read);
    void fieldWasRead(int field, const QString& codes);
    void justUpdateMenu(const QString& key);
    QLineEdit* fieldOf(int field) const;
    QComboBox* pulldownOf(int field) const;

    Controls controls_;
    std::function<void(int)> fieldChosen_;
    std::function<QWidget*()> panelParent_;
    int currentField_ = -1;
    // Per field, the number of its latest choice: a read answers only for the choice it was asked for.
    std::array<int, 3> choices_{};
};
