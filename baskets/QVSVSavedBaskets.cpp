/*
 * Looks up, lists, renames and removes the saved baskets in a preference map, and adapts their
 * descriptions and criteria to one window. The functions keep no state: they work on the map they
 * are given, and only renameEntry and removeEntryWithBasketId change it, leaving it to the caller
 * to store the result. Searches by id go through keyOfBasketId, since the map's own keys are
 * names. Descriptions pass through descriptionHtml first, then either become plain text for a tool
 * tip or have their label names rewritten by changeSavedLabelNames.
 */
#include "baskets/QVSVSavedBaskets.h"

#include "baskets/QVSVBasketController.h"
#include "baskets/QVSVDescriptionDocument.h"
#include "platform/strings.h"
#include "platform/variants.h"
#include "smart_baskets/SmartBasketCriteriaDictionary.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace saved_baskets {

namespace {

// A missing or non-numeric id reads as 0, so callers that must tell the two apart check for the
// key first.
int idOf(const QVariantMap& entry)
{
    return entry.value(basket_keys::basketId).toInt();
}

QString titleOf(const QVariantMap& entry)
{
    return entry.value(basket_keys::criteria).toMap().value(basket_keys::basketName).toString();
}

}  // namespace

QVariantList sortedByIdBasketsDictionary(const QVariantMap& baskets)
{
    QVariantList entries;
    for (auto it = baskets.cbegin(); it != baskets.cend(); ++it) {
        // The id counter shares the map with the entries but is no dictionary, so the type test
        // keeps it out.
        if (it.value().typeId() == QMetaType::QVariantMap && it.value().toMap().contains(basket_keys::basketId))
            entries.append(it.value());
    }
    // The map is walked in key order, so entries with equal ids stay sorted by name.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QVariant& a, const QVariant& b) { return idOf(a.toMap()) < idOf(b.toMap()); });
    return entries;
}

// Walks the map in name order and stops at the first match; should two entries share an id, the
// one whose name sorts first is found.
QString keyOfBasketId(const QVariantMap& baskets, int basketId)
{
    for (auto it = baskets.cbegin(); it != baskets.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = it.value().toMap();
        if (entry.contains(basket_keys::basketId) && idOf(entry) == basketId)
            return it.key();
    }
    return {};
}

QVariantMap entryWithBasketId(const QVariantMap& baskets, int basketId)
{
    const QString key = keyOfBasketId(baskets, basketId);
    return key.isEmpty() ? QVariantMap() : baskets.value(key).toMap();
}

// Either mark is enough, but they live at different levels: loadAlways inside the criteria,
// isDefaultBasket on the entry itself.
bool isLoadedAtStart(const QVariantMap& entry)
{
    return entry.value(basket_keys::criteria).toMap().value(basket_keys::loadAlways).toBool()
        || entry.value(basket_keys::isDefaultBasket).toBool();
}

QList<MenuEntry> menuEntries(const QVariantMap& baskets, Menu menu, const std::function<bool(int)>& shown)
{
    QList<MenuEntry> entries;
    for (const QVariant& value : sortedByIdBasketsDictionary(baskets)) {
        const QVariantMap entry = value.toMap();
        const int basketId = idOf(entry);
        bool listed = false;
        // Load and Hide split the entries between them by what the window shows, default baskets
        // included. Modify and Delete ignore shown and go by id alone: 2 is left out, 3 is listed.
        switch (menu) {
        case Menu::Load:
            listed = !shown(basketId);
            break;
        case Menu::Hide:
            listed = shown(basketId);
            break;
        case Menu::Modify:
        case Menu::Delete:
            listed = basketId >= kFirstUserBasketId;
            break;
        }
        if (listed)
            entries.append({titleOf(entry), basketId, descriptionText(entry), true});
    }
    if (entries.isEmpty())
        entries.append({pl::localizedString(kDefaultItemTitleKey), kPlaceholderTag, QString(), false});
    return entries;
}

QString descriptionHtml(const QVariantMap& entry)
{
    const QString stored = QString::fromUtf8(entry.value(kDescriptionDataKey).toByteArray());
    if (stored.isEmpty() || QVSVDescriptionDocument::isRichText(stored))
        return stored;
    // Plain text is escaped and wrapped as HTML, so that callers can treat each description alike
    // and a stray < or & is not read as markup.
    return Qt::convertFromPlainText(stored, Qt::WhiteSpaceNormal);
}

QString descriptionText(const QVariantMap& entry)
{
    const QString html = descriptionHtml(entry);
    if (html.isEmpty())
        return {};
    QVSVDescriptionDocument document;
    document.setHtml(html);
    return document.toPlainText().trimmed();
}

// Walks the document image by image, pairing each image with the next label. Positions count
// characters of the parsed document, not of the HTML string. With an image at 10 and the name
// "Docs" at 12 to 15, the quote is at 16; the new title "Music" ends at 17, where the quote now
// stands and the search for the next image resumes.
QString changeSavedLabelNames(const QString& html, const QList<int>& labels, int* startLoc, const LabelNames& names)
{
    if (labels.isEmpty() || html.isEmpty())
        return html;
    QVSVDescriptionDocument document;
    document.setHtml(html);
    int position = startLoc ? *startLoc : 0;
    for (int j = 0; j < labels.size();) {
        // The next character that carries an image.
        QTextCursor found;
        for (QTextBlock block = document.findBlock(position); block.isValid() && found.isNull(); block = block.next())
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextFragment piece = fragment.fragment();
                // Skips pieces that end at or before position: an image at 10 with length 1 is
                // passed over once position is 11.
                if (piece.position() + piece.length() <= position || !piece.charFormat().isImageFormat())
                    continue;
                found = QTextCursor(&document);
                // Neighbouring images of the same format can form one fragment that starts before
                // position; taking the larger value picks the first image not yet handled.
                found.setPosition(std::max(position, piece.position()));
                break;
            }
        // With no image left, the remaining labels are dropped and the rest of the text stays as
        // it is.
        if (found.isNull())
            break;
        const int label = labels.at(j);
        found.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QTextImageFormat image;
        image.setName(names.image(label));
        image.setWidth(8);
        image.setHeight(18);
        // Replaces the one selected character by one character, so the positions after it do not
        // move.
        found.insertText(QString(QChar::ObjectReplacementCharacter), image);
        position = found.position() + 1;  // past the image and the character after it
        const QTextCursor quote = document.find(QStringLiteral("\""), position);
        // Without a closing quote the name's end is unknown, so the old name stays and only the
        // image is replaced.
        if (!quote.isNull()) {
            QTextCursor name(&document);
            name.setPosition(position);
            name.setPosition(quote.selectionStart(), QTextCursor::KeepAnchor);
            // This is the format of the last character of the old name, so the new title keeps the
            // look of the text it replaces.
            QTextCharFormat format = name.charFormat();
            QString title = names.title(label);
            if (title.isEmpty()) {
                format.setForeground(Qt::red);
                format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
                title = pl::localizedString(kLabelNotFoundKey);
            }
            name.insertText(title, format);
            position = name.position();
        }
        ++j;
    }
    // Handed back for the next call, which parses the returned HTML again. The early return above
    // leaves the value untouched.
    if (startLoc)
        *startLoc = position;
    return document.toHtml();
}

QString descriptionForWindow(const QVariantMap& entry, const LabelNames& names)
{
    return descriptionForCriteria(descriptionHtml(entry), entry.value(basket_keys::criteria).toMap(), names);
}

QString descriptionForCriteria(const QString& description, const QVariantMap& criteria, const LabelNames& names)
{
    QString html = description;
    // One position serves both rules, so their order here must match their order in the text;
    // otherwise the second rule would start beyond its own images.
    int position = 0;
    for (const sbcriteria::CriterionKeys& rule : {sbcriteria::kSorvaneLabel, sbcriteria::kDuplicateIn}) {
        if (!criteria.value(rule.flag).toBool())
            continue;
        QList<int> labels;
        for (const QVariant& label : criteria.value(rule.structKey).toMap().value(sbcriteria::kWhichItemsKey).toList())
            labels.append(label.toInt());
        html = changeSavedLabelNames(html, labels, &position, names);
    }
    return html;
}

bool isNameAlreadyTaken(const QVariantMap& baskets, const QString& name)
{
    return baskets.contains(name);
}

RenameResult renameEntry(QVariantMap& baskets, int basketId, const QString& newName)
{
    const QString oldKey = keyOfBasketId(baskets, basketId);
    if (oldKey.isEmpty())
        return RenameResult::Missing;
    QVariantMap entry = baskets.value(oldKey).toMap();
    // Has to come before the test for a taken name: an entry is normally stored under its own
    // title, which would count as taken.
    if (newName.isEmpty() || newName == titleOf(entry))
        return RenameResult::Unchanged;
    if (isNameAlreadyTaken(baskets, newName))
        return RenameResult::NameTaken;
    QVariantMap criteria = entry.value(basket_keys::criteria).toMap();
    criteria.insert(basket_keys::basketName, newName);
    entry.insert(basket_keys::criteria, criteria);
    // The changed entry is a separate copy, so removing the old key does not lose it. Up to this
    // point the map is untouched, and each earlier return leaves it so.
    baskets.remove(oldKey);
    baskets.insert(newName, entry);
    return RenameResult::Renamed;
}

bool removeEntryWithBasketId(QVariantMap& baskets, int basketId)
{
    const QString key = keyOfBasketId(baskets, basketId);
    if (key.isEmpty())
        return false;
    baskets.remove(key);
    return true;
}

QVariantMap resolveBasketArray(const QVariantMap& criteria, const std::function<QVSVItemBasket*(int)>& basketWithId)
{
    const QVariantList stored = criteria.value(sbcriteria::kBasketArrayKey).toList();
    if (stored.isEmpty())
        return criteria;
    QVariantList resolved;
    // Only the first element decides: if it is a string, the rest of the list is ignored.
    if (stored.first().typeId() == QMetaType::QString) {
        resolved.append(sbcriteria::kAnyUserBasketNumber);
    } else {
        for (const QVariant& id : stored) {
            if (!pl::isNumber(id))
                continue;
            // With ids 3, 7 and 9 stored and no basket for 7, the result holds the baskets 3 and
            // 9. The list holds plain pointers and does not keep the baskets alive.
            if (QVSVItemBasket* basket = basketWithId(id.toInt()))
                resolved.append(QVariant::fromValue(basket));
        }
    }
    QVariantMap result = criteria;
    result.insert(sbcriteria::kBasketArrayKey, resolved);
    return result;
}

}  // namespace saved_baskets
