/*
 * Joins the panes' texts and the sheet's options into one text with style ranges and image
 * positions. Each pane is first built on its own with offsets from 0, then append shifts those
 * offsets to the end of the whole. The options follow the criteria, and last of all the final
 * three characters give way to a full stop. When no pane has any text the result is empty, even if
 * options are set.
 */
#include "smart_baskets/SBSummaryAssembly.h"

#include "core/ui_text/FillPlaceholders.h"

namespace sbpane {

namespace {

constexpr int kPlaceholderShrink = 6;  // "[image]" becomes one character

// Text being built with its styles and images, kept in step when a placeholder becomes an image.
struct Styled {
    QString text;
    QList<SummaryStyle> styles;
    QList<SummaryImage> images;

    // Text after p moves back by 6, and a style that spans p loses 6 from its length: 10 to 22
    // with p at 12 becomes 10 to 16. Images already recorded are not moved, so placeholders have
    // to be replaced from left to right.
    void replacePlaceholderAt(int p, SummaryImage image)
    {
        text.replace(p, kImagePlaceholder.size(), kSummaryImageCharacter);
        for (SummaryStyle& style : styles) {
            if (style.start > p)
                style.start -= kPlaceholderShrink;
            else if (p < style.start + style.length)
                style.length -= kPlaceholderShrink;
        }
        image.position = p;
        images.append(image);
    }

    void append(const Styled& other)
    {
        // Has to be read before the text grows, as it is where the added part begins.
        const int offset = text.size();
        text += other.text;
        for (SummaryStyle style : other.styles) {
            style.start += offset;
            styles.append(style);
        }
        for (SummaryImage image : other.images) {
            image.position += offset;
            images.append(image);
        }
    }

    // Replaces the last n characters (never styled: they are line feeds).
    void replaceEnd(int n, const QString& with)
    {
        n = qMin(n, int(text.size()));
        text.chop(n);
        text += with;
        const int size = text.size();
        for (SummaryStyle& style : styles)
            style.length = qMax(0, qMin(style.length, size - style.start));
    }
};

Styled paneText(const PaneSummaryInfo& part)
{
    Styled a;
    a.text = part.criteriaString;
    // Each run is closed by "#_#", so the piece after the last mark is no run and is dropped.
    QStringList runs = part.attributes.split(QStringLiteral("#_#"));
    if (!runs.isEmpty())
        runs.removeLast();
    int shift = 0;
    for (const QString& run : runs) {
        if (run == QStringLiteral("0,0,0"))
            continue;
        QList<int> n;
        for (const QString& piece : run.split(u','))
            n.append(piece.toInt());
        if (n.size() < 3)
            continue;
        // Keeps a range inside the pane's text whatever numbers the run holds. The closing line
        // feed is added only later, so it stays unstyled.
        const auto clamp = [&a](int start, int length) {
            start = qBound(0, start, int(a.text.size()));
            return std::pair{start, qBound(0, length, int(a.text.size()) - start)};
        };
        if (n[2] == 1) {
            const auto [start, length] = clamp(n[0], n[1]);
            a.styles.append({SummaryStyle::Title, start, length});
        } else if (n[2] == 2) {
            const auto [start, length] = clamp(n[0] - shift, n[1]);
            a.styles.append({SummaryStyle::Invalid, start, length});
        } else if (n[2] == 3 && n.size() >= 5 && n[0] >= 0 && n[0] < part.images.size()) {
            // Run offsets count each placeholder at full length, hence the shift. Run
            // "0,0,3,20,14" styles 20 to 34 before its images go in; one image within it cuts the
            // length to 8, and a later invalid run given at 40 lands at 34.
            const auto [start, length] = clamp(n[3] - shift, n[4]);
            a.styles.append({SummaryStyle::Superscript, start, length});
            for (int label : part.images[n[0]]) {
                const int p = a.text.indexOf(kImagePlaceholder);
                if (p < 0)
                    break;
                a.replacePlaceholderAt(p, {0, label, 0});
                shift += kPlaceholderShrink;
            }
        }
    }
    a.text += u'\n';
    return a;
}

void appendDoNotReportInfos(Styled& s, const SummaryOptions& options)
{
    if (options.doNotReportOtherBasket) {
        Styled b;
        if (!options.japanese)
            b.text = options.excludeCheckName + u'\n';
        bool first = true;
        for (const MenuItemState& item : options.basketItems) {
            if (!item.on || !item.enabled)
                continue;
            if (!first)
                b.text += QStringLiteral(",\n");
            first = false;
            if (item.tag < 1000) {
                const int start = b.text.size();
                b.text += FillPlaceholders(QStringLiteral(" \"") + kImagePlaceholder + QStringLiteral(" %@\""), {item.title});
                // Added before the replacement so that the replacement shortens it too: with the
                // title "Work" the item has 15 characters, then 9.
                b.styles.append({SummaryStyle::Superscript, start, int(b.text.size()) - start});
                b.replacePlaceholderAt(b.text.indexOf(kImagePlaceholder, start), {0, -1, item.tag});
            } else {
                b.text += FillPlaceholders(QStringLiteral(" %@"), {item.title});
            }
        }
        if (options.japanese)
            b.text += u' ' + options.excludeCheckName + u'\n';
        // Leaves one of the two closing line feeds, so the option continues the list; the ",\n\n"
        // added afterwards restores the ending that the next replaceEnd works on.
        s.replaceEnd(2, QStringLiteral("\n"));
        s.append(b);
        s.text += QStringLiteral(",\n\n");
    }
    if (options.loadAlways) {
        s.replaceEnd(2, QStringLiteral("\n"));
        s.text += options.loadAlwaysTitle + QStringLiteral(",\n\n");
    }
}

}  // namespace

AssembledSummary assembleSummary(const QList<PaneSummaryInfo>& parts, const SummaryOptions& options)
{
    Styled s;
    for (const PaneSummaryInfo& part : parts)
        if (!part.criteriaString.isEmpty())
            s.append(paneText(part));
    if (!s.text.isEmpty()) {
        appendDoNotReportInfos(s, options);
        // The first sentence begins with a capital: after the first pane title when the text opens with one.
        int at = 0;
        if (s.text[0] > u',') {
            const int lineFeed = s.text.indexOf(u'\n');
            at = lineFeed < 0 ? -1 : lineFeed + 1;
        }
        // Only the letters a to z change, one character for one, so the style and image positions
        // still hold. A text that opens with ',' or a lower character has at 0 here and stays as
        // it is.
        if (at >= 0 && at < s.text.size() && s.text[at] >= u'a' && s.text[at] <= u'z')
            s.text[at] = s.text[at].toUpper();
        s.replaceEnd(3, QStringLiteral("."));
    }
    return {s.text, s.styles, s.images};
}

}  // namespace sbpane
