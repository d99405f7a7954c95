/*
 * Builds the lists of named kinds that a pane offers for its type and extension rows, and turns
 * checked entries back into field text. The sources are a fixed set, the text of a field or the
 * installed applications' documents; each gives a map from kind name to codes, which sortedEntries
 * makes into entries. A list holds either type codes or extensions, not both.
 */
#include "criteria_panes/KindLists.h"

#include "core/files/QVDocumentTypes.h"
#include "core/files/QVFileKinds.h"

#include <algorithm>

namespace {

// Written as a type field and an extension field would hold them; the blank in 'PDF ' is part of
// the four-character code.
const QString kPdfTypes = QStringLiteral("'PDF ','APDF'");
const QString kPdfExtensions = QStringLiteral("\"pdf\",\"pdp\"");

KindListEntries sortedEntries(const QVariantMap& kinds, bool isType)
{
    KindListEntries entries;
    QStringList names = kinds.keys();
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        const QVariantMap codes = kinds.value(name).toMap();
        auto entry = std::make_shared<KindListEntry>();
        entry->name = name;
        const QStringList list = codes.value(isType ? QVFileKinds::kKindTypesKey : QVFileKinds::kKindExtensionsKey).toStringList();
        // A kind without codes of the wanted sort gets no entry. fieldTextWithArray depends on
        // this, since it looks at the first entry's types to tell the two sorts apart.
        if (list.isEmpty())
            continue;
        (isType ? entry->types : entry->extensions) = list;
        entries.append(entry);
    }
    return entries;
}

}  // namespace

void KindLists::initializeKindArrays()
{
    for (KindListEntries& entries : typesArray_)
        entries.clear();
    for (KindListEntries& entries : extensionsArray_)
        entries.clear();
}

KindListEntries KindLists::getKindNames(const QString& list, bool isType)
{
    const QVariantMap kinds =
        QVFileKinds().kindNamesWithTypes(isType ? list : QString(), isType ? QString() : list, nullptr);
    return sortedEntries(kinds, isType);
}

KindListEntries KindLists::collectKindWithIndex(int tag, bool isType)
{
    const QVFileKinds kinds;
    QString list;
    switch (tag) {
    case kImagesKindSet: list = isType ? kinds.allImagesTypes() : kinds.allImagesExtensions(); break;
    case kMusicKindSet: list = isType ? kinds.allMusicTypes() : kinds.allMusicExtensions(); break;
    case kMoviesKindSet: list = isType ? kinds.allMoviesTypes() : kinds.allMoviesExtensions(); break;
    case kTextKindSet: list = isType ? kinds.allTextTypes() : kinds.allTextExtensions(); break;
    case kPdfKindSet: list = isType ? kPdfTypes : kPdfExtensions; break;
    // Tags 0, 1 and 7 end here too; field text and document kinds are collected by the other two
    // functions.
    default: return {};
    }
    return getKindNames(list, isType);
}

KindListEntries KindLists::collectCustomSetFromField(const QString& fieldText, bool isType)
{
    QString text = fieldText;
    text.remove(QStringLiteral(" \n"));
    qint32 count = 0;
    if (text.size() < 3 || !QVFileKinds().typesInStringAreRigth(text, isType, &count))
        return {};
    return getKindNames(text, isType);
}

QString KindLists::fieldTextWithArray(const KindListEntries& entries)
{
    if (entries.isEmpty())
        return {};
    // The first entry decides for the whole list, even when it is unchecked.
    const bool isType = !entries.first()->types.isEmpty();
    QString text;
    for (const auto& entry : entries) {
        if (!entry->isChecked)
            continue;
        if (isType)
            text += entry->types.join(u',') + u',';
        else
            text += entry->extensions.join(QStringLiteral("\",\"")) + QStringLiteral("\",\"");
    }
    if (text.size() < 2)
        return {};
    // Each entry leaves a separator at the end, which is cut here. Checked jpg and png give
    // jpg","png"," in the loop; dropping the last two characters and adding the opening quote
    // makes "jpg","png".
    if (isType)
        return text.chopped(1);
    return u'"' + text.chopped(2);
}

KindLists::Gathered KindLists::gatherAllDocumentKinds()
{
    // One gathering serves both lists. A kind with both sorts of codes gets a separate entry in
    // each, so unchecking it in one list leaves the other alone.
    const QVariantMap kinds = QVDocumentTypes().allDocumentsNamesWithTypes();
    return {sortedEntries(kinds, true), sortedEntries(kinds, false)};
}
