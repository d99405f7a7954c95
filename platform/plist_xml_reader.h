#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace pl {

// Reads an XML property list a piece at a time, so that a large document is turned into its records
// as it is read instead of into one tree of values first. Values come out as readPlist gives them.
// Only the five named entities of XML and character references are known: nothing can expand.
// Read from a source, the document is held a piece at a time: a step that runs past what has been read
// so far is taken back, more is read and the step is made again, so the same documents read the same
// as from whole data and memory holds little more than the largest value a step reads.
class XmlPlistReader {
public:
    // Appends up to `wanted` more bytes of the document to `buffer`, nothing at its end; false (with a
    // message in *error) when it cannot be read further.
    using Source = std::function<bool(QByteArray& buffer, qsizetype wanted, QString* error)>;

    // data is viewed, not copied: it must outlive the reader.
    explicit XmlPlistReader(QByteArrayView data);
    explicit XmlPlistReader(Source source);

    // Past the prologue and "<plist>", before the top value.
    bool readStart();
    // Consumes "<dict>" or "<array>" (an empty "<dict/>" counts: the next atEnd() is true).
    bool enterDictionary();
    bool enterArray();
    // True and consumed when the open container closes here.
    bool atEnd();
    // The name of the element the next value starts with, without reading it; valid until the next call.
    std::optional<QByteArrayView> peekOpening();
    // The next key of the open dictionary.
    std::optional<QString> readKey();
    // The next value with all it holds.
    std::optional<QVariant> readValue();
    // The next value as readValue reads it; when it cannot be read but its element still closes as XML
    // wants, the whole element is passed over, the reader goes on from behind it and *skipped is set.
    std::optional<QVariant> readValueOrSkip(bool* skipped);
    // Passes over text that stands between elements, as damage may leave it; false when the text holds a
    // reference this reader does not know.
    bool skipStrayText();
    // After the top value: "</plist>" and nothing but comments or white space behind it.
    bool readFinish();

    bool failed() const { return !error_.isEmpty(); }
    QString errorString() const { return error_; }

private:
    enum class Element { Other, Plist, Dict, Array, Key, String, Integer, Real, True, False, Data, Date };
    struct Tag {
        QByteArrayView name;
        Element element = Element::Other;
        bool closing = false;
        bool empty = false;  // "<name/>"
    };

    // What a step may change, kept so that a step cut short by the end of the data read so far can be
    // made again.
    struct Mark {
        qsizetype pos;
        int depth;
        QByteArray open;
        bool emptyOpen;
    };
    template <class Step, class Result>
    Result resumable(Step step, Result failure);
    bool readMore(qsizetype keepFrom);
    // True at the end of the data read so far; notes when more could still come.
    bool endOfData(qsizetype at);

    bool fail(const QString& message);
    bool enterContainer(Element element);
    bool atEndStep();
    std::optional<QVariant> readValueOrSkipStep(bool* skipped);
    bool skipStrayTextStep();
    void skipSpaceAndComments();
    bool skipPast(QByteArrayView end);
    std::optional<Tag> readTag();
    std::optional<Tag> peekTag();
    std::optional<QByteArray> readText(QByteArrayView element);
    static Element elementOf(QByteArrayView name);
    std::optional<QVariant> readValueAt(const Tag& open, int depth);
    bool skipElement(const Tag& open);
    bool skipCharacters();
    QString keyText(const QByteArray& key);

    QByteArrayView data_;
    Source source_;
    QByteArray buffer_;       // what data_ views when read from a source
    qint64 base_ = 0;         // the document's offset of data_'s first byte
    bool sourceDone_ = true;  // nothing more to read
    bool cutShort_ = false;   // the step met the end of the data read so far
    qsizetype pos_ = 0;
    int depth_ = 0;
    QByteArray open_;  // 'd' or 'a' per container entered and not yet closed
    bool emptyOpen_ = false;
    QHash<QByteArray, QString> keys_;
    QString error_;
};

}  // namespace pl
