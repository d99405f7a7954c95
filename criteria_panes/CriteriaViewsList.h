#pragma once
#include <QList>
#include <QString>
#include <QVariantList>

// The search window's list of criteria panes (the preference "Criteria Views"): which panes are shown and
// in which order. Entry i describes the pane with tag i.
inline const QString kCriteriaViewsKey = QStringLiteral("Criteria Views");
inline const QString kIsInstalledKey = QStringLiteral("Is Installed");
inline const QString kViewPositionKey = QStringLiteral("View Position");
inline const QString kViewTagKey = QStringLiteral("View Tag");
inline const QString kViewNameKey = QStringLiteral("Name");
inline constexpr int kNotPlacedPosition = 999;

struct CriteriaViewEntry {
    bool installed = false;
    int position = kNotPlacedPosition;  // 1-based place from the top; 999 when taken away
    int tag = 0;
    QString name;
    bool operator==(const CriteriaViewEntry&) const = default;
};

// Pane-menu operations (the menu item tags).
enum class CriteriaViewOperation { Append = 1, Replace = 2, Remove = 3 };

class CriteriaViewsList {
public:
    // Panes 0 and 1 at places 1 and 2, the others not shown.
    static QList<CriteriaViewEntry> defaultEntries();
    static QVariantList defaultPreference();
    // The list of a stored preference; the default when it holds fewer than six entries (*replaced true).
    static CriteriaViewsList fromPreference(const QVariant& stored, bool* replaced = nullptr);
    QVariantList toPreference() const;

    const QList<CriteriaViewEntry>& entries() const { return entries_; }
    void setName(int tag, const QString& name);

    // The tags of the shown panes, top first.
    QList<int> shownTagsInOrder() const;
    int installedViewsCount() const;
    bool moreThanOneViewIsInstalled() const;
    bool isInstalled(int tag) const;

    // Menu validation: append and replace only for a pane not shown, remove only for a shown pane while
    // another is shown; nothing in basic mode or while the strategy assistant is shown.
    bool canApply(CriteriaViewOperation operation, int tag, bool basicMode, bool strategyShown) const;

    // The list changes of the pane menu; false (nothing changed) for a tag without an entry.
    bool append(int tag);
    bool replace(int tag);
    bool remove(int tag);
    // Places greater than position (and below 999) move up by one.
    void updateViewPositionGreaterThan(int position);

private:
    CriteriaViewEntry* entry(int tag);
    QList<CriteriaViewEntry> entries_;
};

// The icon of a pane in the visibility bar; any other tag gives the files pane's icon.
QString imageNameFromTag(int tag);
