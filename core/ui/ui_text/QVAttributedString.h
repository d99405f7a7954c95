#pragma once
#include <QColor>
#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

// Text with icons inside it, as the table rows and headers show it: runs of text and attachments.
struct QVTextAttachment {
    QIcon image;
    QSize size;
    QString fileName;  // the name the attachment carries when the text is copied
};

struct QVAttributedRun {
    QString text;                               // empty for an attachment
    std::optional<QVTextAttachment> attachment;
    qreal baselineOffset = 0;
    QColor foreground;                          // invalid: the view's own colour
};

class QVAttributedString {
public:
    static inline constexpr QChar kAttachmentCharacter = QChar(0xFFFC);

    QVAttributedString() = default;
    explicit QVAttributedString(const QString& text, const QColor& foreground = QColor());

    void append(const QVAttributedString& other);
    void appendText(const QString& text);

    const QList<QVAttributedRun>& runs() const { return runs_; }
    QList<QVAttributedRun>& runs() { return runs_; }
    // The text with one attachment character in place of each icon.
    QString string() const;
    int attachmentCount() const;

private:
    QList<QVAttributedRun> runs_;
};
