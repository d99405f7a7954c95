#pragma once
#include <QList>
#include <QString>
#include <QTextFormat>

class QTextDocument;
class QTextImageFormat;

// The editor's summary as a saved basket keeps it: the names of manual baskets, which are not saved,
// leave it together with their icons.
namespace sb_description {

// The file name an image of the summary carries: a basket's icon is marked with this one.
inline constexpr int kAttachmentFileNameProperty = QTextFormat::UserProperty + 0x5342;
inline const QString kBasketIconFileName = QStringLiteral("cico");

void markAsBasketIcon(QTextImageFormat& format);
bool isBasketIconAt(const QTextDocument& document, int position);

// Removes the first listed basket of that name (case-insensitive) shown after a basket icon, as
// ` "<icon> name"`, with the separator that joins it to the list. Other uses of the name stay.
bool removeManualBasketName(QTextDocument& document, const QString& name);
// Removes the phrase that introduces the left-out baskets, once none of them is left, with the
// separators around it.
bool removeString(QTextDocument& document, const QString& phrase);

// The location-label names shown after label images, from *position on, become the colour names of
// labelNumbers in turn (those names mean something only in the window that searched); *position is left
// where the rewrite stopped, so a second rule's labels are looked for after the first's.
void changeLabelNamesWithColorNames(QTextDocument& document, const QList<int>& labelNumbers, int* position);

}  // namespace sb_description
