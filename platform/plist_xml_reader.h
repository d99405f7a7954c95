#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

namespace pl {

// Reads an XML property list a piece at a time, so that a large document is turned into its records
// as it is read instead of into one tree of values first. Values come out as readPlist gives them.
// Only the five named entities of XML and character references are known: nothing can expand.
class XmlPlistReader {
public:
    explicit XmlPlistReader(QByteArrayView data);

    // Past the prologue and "<plist>", before the top value.
    bool readStart();
    // Consumes "<dict>" or "<array>" (an empty "<dict/>" counts: the next atEnd() is true).
    bool enterDictionary();
    bool enterArray();
    // True and consumed when the open container closes here.
    bool atEnd();
    // The name of the element the next value starts with, without reading it.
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

    bool fail(const QString& message);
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
    qsizetype pos_ = 0;
    int depth_ = 0;
    QByteArray open_;  // 'd' or 'a' per container entered and not yet closed
    bool emptyOpen_ = false;
    QHash<QByteArray, QString> keys_;
    QString error_;
};

}  // namespace pl
