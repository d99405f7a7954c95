#include "engine/folders/FolderCopiesCriteria.h"

#include "engine/criteria/CriteriaKeys.h"

namespace folder_copies {

using namespace criteria_keys;

std::optional<Match> matchOfCriteria(const QVariantMap& criteria)
{
    if (!criteria.value(isFolderCopies).toBool())
        return std::nullopt;
    const int which = criteria.value(folderCopiesStruct).toMap().value(whichItem).toInt();
    return which == kAnyNames ? Match::ContentOnly : Match::NamesAndContent;
}

QVariantMap fileSearchCriteria(const QVariantMap& criteria)
{
    QVariantMap search;
    // Hidden items are compared when the criteria take visible and hidden ones alike; a search of hidden
    // items alone would leave every visible file uncompared.
    constexpr int kVisibleAndHidden = 2;
    if (criteria.value(isVisibility).toBool()
        && criteria.value(visibilityStruct).toMap().value(whichItem).toInt() == kVisibleAndHidden) {
        search.insert(isVisibility, true);
        search.insert(visibilityStruct, QVariantMap{{whichItem, kVisibleAndHidden}});
    }
    search.insert(isSize, true);
    search.insert(sizeStruct, QVariantMap{{isSame, true}, {isUnique, false}, {isSameData, true},
                                          {isSameResource, true}, {sizeTScale, 0}});
    search.insert(isContent, true);
    search.insert(contentStruct, QVariantMap{{isData, true}, {isRes, true}, {skipData, true}, {skipRes, false},
                                             {treatPack, false}});
    return search;
}

}  // namespace folder_copies
