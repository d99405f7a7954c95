#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <memory>

// One line of a kind list: a kind's name, whether it is checked and its codes (type codes as the type
// field writes them, 'JPEG'; or bare extensions, jpg).
struct KindListEntry {
    QString name;
    bool isChecked = true;
    QStringList types;
    QStringList extensions;
};
using KindListEntries = QList<std::shared_ptr<KindListEntry>>;

// The kind-set pop-up's items.
enum KindSetTag { kNoKindSet = 0, kFieldKindSet, kImagesKindSet, kMusicKindSet, kMoviesKindSet, kTextKindSet,
                  kPdfKindSet, kAllDocumentsKindSet, kKindSetCount };

// The kind sets of one pane's type row and extension row: eight cached slots per row, filled when first
// chosen, and the rewriting of a row's field from the checked kinds. Main thread only, except
// gatherAllDocumentKinds, which touches nothing of this object.
class KindLists {
public:
    KindLists() { initializeKindArrays(); }
    void initializeKindArrays();

    // The kinds of the set tag (2 to 6) as type codes or extensions; empty for any other tag.
    static KindListEntries collectKindWithIndex(int tag, bool isType);
    // The kinds of the codes typed in a field; empty when the text is not a valid list of at least 3 characters.
    static KindListEntries collectCustomSetFromField(const QString& fieldText, bool isType);
    // The kinds of a list text, sorted by name, each checked.
    static KindListEntries getKindNames(const QString& list, bool isType);
    // The field text of the checked entries: 'A','B' or "a","b"; empty when nothing is checked.
    static QString fieldTextWithArray(const KindListEntries& entries);

    // The two results of gathering the document kinds of every installed application (any thread).
    struct Gathered {
        KindListEntries types;
        KindListEntries extensions;
    };
    static Gathered gatherAllDocumentKinds();

    KindListEntries& slot(bool isType, int tag) { return (isType ? typesArray_ : extensionsArray_)[size_t(tag)]; }

private:
    std::array<KindListEntries, kKindSetCount> typesArray_;
    std::array<KindListEntries, kKindSetCount> extensionsArray_;
};
