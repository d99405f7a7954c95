#pragma once
#include <QTextDocument>

// The rich text of a basket's description or criteria summary. Descriptions come from preferences and
// saved results, so they are outside input: the document loads only the application's own images
// (":/..." resources) and nothing else a description may name (files, network addresses, style sheets).
class QVSVDescriptionDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

    // Images are drawn from resources this many times their size, so that they stay sharp when scaled.
    static constexpr int kImageScale = 4;

    // Stored descriptions are rich text (HTML) or, from older entries and basic searches, plain text.
    static bool isRichText(const QString& description);
    void setDescription(const QString& description);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
