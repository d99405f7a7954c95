/*
 * Edits the summary held in a QTextDocument so that it can be stored: it cuts listed baskets and
 * the phrase that introduces them, and swaps location-label names for colour names. Things are
 * recognised by the characters and image formats around them, so the edits depend on the exact
 * layout of an item and on the separator ",\n". Basket icons must have been marked with
 * markAsBasketIcon beforehand, since that mark is what tells them from label images.
 */
#include "smart_baskets/SBSavedDescription.h"

#include "platform/strings.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <algorithm>

namespace sb_description {

namespace {

// Gives a null QChar outside the document, so callers can probe offsets such as n - 6 near the
// start without checking bounds; a null matches none of the characters they compare with.
QChar characterAt(const QTextDocument& document, int position)
{
    return position >= 0 && position < document.characterCount() ? document.characterAt(position) : QChar();
}

// QTextDocument reports the end of a block as ParagraphSeparator, so a test for '\n' alone would
// miss the list's line breaks.
bool isLineFeed(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// A line feed of a list's separator ",\n" at position (the comma).
bool isSeparatorAt(const QTextDocument& document, int position)
{
    return characterAt(document, position) == u',' && isLineFeed(characterAt(document, position + 1));
}

void removeRange(QTextDocument& document, int start, int end)
{
    QTextCursor range(&document);
    range.setPosition(start);
    range.setPosition(end, QTextCursor::KeepAnchor);
    range.removeSelectedText();
}

}  // namespace

void markAsBasketIcon(QTextImageFormat& format)
{
    format.setProperty(kAttachmentFileNameProperty, kBasketIconFileName);
}

bool isBasketIconAt(const QTextDocument& document, int position)
{
    if (characterAt(document, position) != QChar::ObjectReplacementCharacter)
        return false;
    QTextCursor after(const_cast<QTextDocument*>(&document));
    // charFormat() describes the character before the cursor, so the cursor has to stand one past
    // the image.
    after.setPosition(position + 1);
    const QTextCharFormat format = after.charFormat();
    return format.isImageFormat() && format.property(kAttachmentFileNameProperty).toString() == kBasketIconFileName;
}

bool removeManualBasketName(QTextDocument& document, const QString& name)
{
    if (name.isEmpty())
        return false;
    for (QTextCursor hit = document.find(name, 0); !hit.isNull(); hit = document.find(name, hit.selectionStart() + 1)) {
        const int n = hit.selectionStart();
        const int end = hit.selectionEnd();
        // The listed form ` "<icon> name"`; the same words elsewhere, or within a longer name, are not it.
        if (characterAt(document, n - 1) != u' ' || !isBasketIconAt(document, n - 2) || characterAt(document, n - 3) != u'"'
            || characterAt(document, n - 4) != u' ' || characterAt(document, end) != u'"')
            continue;
        const int itemStart = n - 4;
        const int itemEnd = end + 1;
        // With the name at 20 to 24 the item spans 16 to 25; a comma at 14 and a line feed at 15
        // widen the cut to 14 to 25. A later item keeps its own separator.
        if (isSeparatorAt(document, n - 6))
            removeRange(document, n - 6, itemEnd);
        else if (isSeparatorAt(document, itemEnd) && characterAt(document, itemEnd + 2) == u' ')
            removeRange(document, itemStart, itemEnd + 2);  // the first of the list: the next one moves up
        else
            removeRange(document, itemStart, itemEnd);
        return true;
    }
    return false;
}

bool removeString(QTextDocument& document, const QString& phrase)
{
    if (phrase.isEmpty())
        return false;
    for (QTextCursor hit = document.find(phrase, 0); !hit.isNull(); hit = document.find(phrase, hit.selectionStart() + 1)) {
        int end = hit.selectionEnd();
        // Only a phrase that ends its line counts, and that line feed goes with it. For a phrase
        // at 20 to 30 with a space at 19 and the separator at 17, the cut is 17 to 31.
        if (!isLineFeed(characterAt(document, end)))
            continue;
        ++end;
        int start = hit.selectionStart();
        if (characterAt(document, start - 1) == u' ')
            --start;
        if (isSeparatorAt(document, start - 2))
            start -= 2;
        removeRange(document, start, end);
        return true;
    }
    return false;
}

void changeLabelNamesWithColorNames(QTextDocument& document, const QList<int>& labelNumbers, int* position)
{
    static const QStringList& colourKeys = *new QStringList{QStringLiteral("orange"), QStringLiteral("red"),    QStringLiteral("yellow"),
                                        QStringLiteral("green"),  QStringLiteral("blue"),   QStringLiteral("purple"),
                                        QStringLiteral("gray"),   QStringLiteral("black")};
    int at = std::max(0, *position);
    for (int next = 0; next < labelNumbers.size();) {
        // The next label image; basket icons are passed over.
        int image = -1;
        for (int i = at; i < document.characterCount(); ++i) {
            if (characterAt(document, i) == QChar::ObjectReplacementCharacter && !isBasketIconAt(document, i)) {
                image = i;
                break;
            }
        }
        if (image < 0)
            break;
        at = image + 2;
        const QTextCursor quote = document.find(QStringLiteral("\""), at);
        if (quote.isNull())
            break;
        // A number is used up by its label even when it lies outside 0 to 7 and the shown name
        // stays; otherwise the labels after it would get the wrong colours.
        const int number = labelNumbers[next++];
        if (number >= 0 && number < colourKeys.size()) {
            QTextCursor name(&document);
            name.setPosition(at);
            name.setPosition(quote.selectionStart(), QTextCursor::KeepAnchor);
            const QString colour = pl::localizedString(colourKeys[number]);
            name.insertText(colour);
            // The extra 1 steps over the closing quote: with the image at 5 the name starts at 7,
            // a three-letter colour moves the quote to 10, and the search goes on from 11.
            at += int(colour.size()) + 1;
        } else {
            at = quote.selectionEnd();
        }
    }
    *position = at;
}

}  // namespace sb_description
