/*
 * Walks an XML property list forward and delivers the value of one key in its top-level
 * dictionary. A reading call first seeks the key, which leaves the stream on the value's start
 * tag, and then visits the entries, builds the value or counts. Reading or skipping a value starts
 * on its start tag and, when it succeeds, ends on its end tag; the loops rely on this to take the
 * next tag as either a sibling or the end of the container. The stream cannot go back, so one
 * object serves one such call. The first error stays in the object, and the file variants copy it
 * out with the path.
 */
#include "engine/readers/LibraryPlistXml.h"

#include <QByteArray>
#include <QDateTime>
#include "platform/outsidefile.h"

#include <QFile>
#include <QTimeZone>
#include <QVariantList>
#include <QXmlStreamReader>

namespace {

const QString kPlistElement = QStringLiteral("plist");
const QString kDictElement = QStringLiteral("dict");
const QString kArrayElement = QStringLiteral("array");
const QString kKeyElement = QStringLiteral("key");
const QString kStringElement = QStringLiteral("string");
const QString kIntegerElement = QStringLiteral("integer");
const QString kRealElement = QStringLiteral("real");
const QString kDateElement = QStringLiteral("date");
const QString kTrueElement = QStringLiteral("true");
const QString kFalseElement = QStringLiteral("false");
const QString kDataElement = QStringLiteral("data");

// Text that is no number gives a null QVariant rather than an error, so the entry survives and the
// walk goes on. " 42 " gives 42, "42x" gives null.
QVariant integerValue(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(value) : QVariant();
}

QVariant realValue(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? QVariant(value) : QVariant();
}

// Text ending in "Z" is read as UTC; text without a zone counts as local time, so the conversion
// can shift its hour. An unreadable date gives a null QVariant.
QVariant dateValue(const QString& text)
{
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid())
        return {};
    return date.toTimeZone(QTimeZone::utc());
}

}  // namespace

// The device is not owned and must stay open and alive as long as the reader is in use.
LibraryPlistXml::LibraryPlistXml(QIODevice* device) : m_xml(std::make_unique<QXmlStreamReader>(device)) {}

// Defined here because the header only declares QXmlStreamReader, and deleting it through the
// unique_ptr needs the complete type.
LibraryPlistXml::~LibraryPlistXml() = default;

// The XML parser's own error takes precedence over the message given, which is why callers that
// have just seen hasError() pass an empty string. Later calls change nothing, so the outer levels
// may report again while the first cause and its line are kept.
bool LibraryPlistXml::fail(const QString& message)
{
    if (m_error.isEmpty()) {
        m_error = m_xml->hasError() ? m_xml->errorString() : message;
        m_error += QStringLiteral(" (line %1)").arg(m_xml->lineNumber());
    }
    return false;
}

// Text, comments and other tokens between tags are dropped. An XML error is recorded here; a plain
// end of the document is not, and the caller then supplies a message that fits its place.
bool LibraryPlistXml::nextTag()
{
    while (!m_xml->atEnd()) {
        const QXmlStreamReader::TokenType token = m_xml->readNext();
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndElement)
            return true;
        if (token == QXmlStreamReader::Invalid)
            break;
    }
    if (m_xml->hasError())
        fail(QString());
    return false;
}

bool LibraryPlistXml::seekTopLevelKey(const QString& topKey)
{
    // A second search would start in the middle of the document, so it is refused with an error.
    if (m_used)
        return fail(QStringLiteral("the library reader was already used"));
    m_used = true;
    if (!nextTag() || !m_xml->isStartElement() || m_xml->name() != kPlistElement)
        return fail(QStringLiteral("not a property list"));
    if (!nextTag() || !m_xml->isStartElement() || m_xml->name() != kDictElement)
        return fail(QStringLiteral("the property list holds no dictionary"));
    for (;;) {
        if (!nextTag())
            return fail(QStringLiteral("the dictionary is not closed"));
        // Keys and values are consumed whole, so an end tag met here closes the top-level
        // dictionary. No error is set, and callers tell this case from damage by hasError().
        if (m_xml->isEndElement())
            return false;  // the key is not there
        if (m_xml->name() != kKeyElement)
            return fail(QStringLiteral("a dictionary entry without key"));
        const QString key = m_xml->readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml->hasError())
            return fail(QString());
        if (!nextTag() || !m_xml->isStartElement())
            return fail(QStringLiteral("a key without value"));
        // The first match wins, and nothing after it has been read yet.
        if (key == topKey)
            return true;
        m_xml->skipCurrentElement();
        if (m_xml->hasError())
            return fail(QString());
    }
}

std::optional<QVariant> LibraryPlistXml::readScalar()
{
    const QString element = m_xml->name().toString();
    const QString text = m_xml->readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (m_xml->hasError()) {
        fail(QString());
        return std::nullopt;
    }
    if (element == kStringElement)
        return QVariant(text);
    if (element == kIntegerElement)
        return integerValue(text);
    if (element == kRealElement)
        return realValue(text);
    if (element == kDateElement)
        return dateValue(text);
    // The value lies in the element's name; its text was read above only to bring the stream to
    // the end tag.
    if (element == kTrueElement)
        return QVariant(true);
    if (element == kFalseElement)
        return QVariant(false);
    // The decoder skips characters outside the Base64 alphabet, so line breaks and indentation in
    // the text do no harm.
    if (element == kDataElement)
        return QVariant(QByteArray::fromBase64(text.toLatin1()));
    fail(QStringLiteral("unknown element <%1>").arg(element));
    return std::nullopt;
}

// Builds the value whose start tag is current, calling itself for the members of dictionaries and
// arrays. Nullopt means an error has been recorded, whereas a null QVariant is a valid result for
// an unreadable number or date.
std::optional<QVariant> LibraryPlistXml::readValue(int depth)
{
    // Bounds the recursion, and with it the call stack, for deeply nested input: depth 512 is
    // still read, 513 is refused.
    if (depth > kMaxDepth) {
        fail(QStringLiteral("values nested more than %1 levels deep").arg(kMaxDepth));
        return std::nullopt;
    }
    if (m_xml->name() == kDictElement) {
        QVariantMap map;
        for (;;) {
            if (!nextTag()) {
                fail(QStringLiteral("a dictionary is not closed"));
                return std::nullopt;
            }
            if (m_xml->isEndElement())
                return QVariant(map);
            if (m_xml->name() != kKeyElement) {
                fail(QStringLiteral("a dictionary entry without key"));
                return std::nullopt;
            }
            const QString key = m_xml->readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (m_xml->hasError() || !nextTag() || !m_xml->isStartElement()) {
                fail(QStringLiteral("a key without value"));
                return std::nullopt;
            }
            std::optional<QVariant> value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            // A repeated key replaces the earlier value, and the map orders its entries by key,
            // not by their place in the file.
            map.insert(key, *value);
        }
    }
    if (m_xml->name() == kArrayElement) {
        QVariantList list;
        for (;;) {
            if (!nextTag()) {
                fail(QStringLiteral("an array is not closed"));
                return std::nullopt;
            }
            if (m_xml->isEndElement())
                return QVariant(list);
            std::optional<QVariant> value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            list.append(*value);
        }
    }
    return readScalar();
}

bool LibraryPlistXml::forEachEntry(const QString& topKey, const EntryVisitor& visitor, bool* found)
{
    if (found)
        *found = false;
    // A missing key ends the call with true and *found false; only a recorded error gives false.
    if (!seekTopLevelKey(topKey))
        return !hasError();
    if (m_xml->name() != kDictElement)
        return true;
    if (found)
        *found = true;
    for (;;) {
        if (!nextTag())
            return fail(QStringLiteral("a dictionary is not closed"));
        if (m_xml->isEndElement())
            return true;
        if (m_xml->name() != kKeyElement)
            return fail(QStringLiteral("a dictionary entry without key"));
        const QString key = m_xml->readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml->hasError() || !nextTag() || !m_xml->isStartElement())
            return fail(QStringLiteral("a key without value"));
        // The dictionary being walked counts as depth 0, so its values start at 1 and the nesting
        // limit falls at the same place as in topLevelValue().
        const std::optional<QVariant> value = readValue(1);
        if (!value)
            return false;
        // Stopping here leaves the rest of the document unread, so damage further on is not
        // reported. Repeated keys each reach the visitor, in file order.
        if (!visitor(key, *value))
            return true;
    }
}

// Nullopt stands for a missing key as well as for damage; hasError() tells which.
std::optional<QVariant> LibraryPlistXml::topLevelValue(const QString& topKey)
{
    if (!seekTopLevelKey(topKey))
        return std::nullopt;
    return readValue(0);
}

std::optional<qint64> LibraryPlistXml::entryCount(const QString& topKey)
{
    if (!seekTopLevelKey(topKey) || m_xml->name() != kDictElement)
        return std::nullopt;
    qint64 count = 0;
    for (;;) {
        if (!nextTag()) {
            fail(QStringLiteral("a dictionary is not closed"));
            return std::nullopt;
        }
        if (m_xml->isEndElement())
            return count;
        if (m_xml->name() != kKeyElement) {
            fail(QStringLiteral("a dictionary entry without key"));
            return std::nullopt;
        }
        // Keys and values are skipped without looking at their types, so an element that
        // readScalar() would refuse is still counted, and so is a repeated key.
        m_xml->skipCurrentElement();
        if (m_xml->hasError() || !nextTag() || !m_xml->isStartElement()) {
            fail(QStringLiteral("a key without value"));
            return std::nullopt;
        }
        m_xml->skipCurrentElement();
        if (m_xml->hasError()) {
            fail(QString());
            return std::nullopt;
        }
        ++count;
    }
}

namespace {

// Opens a library file for one of the readers below (a regular file only, read within the document
// limit); the message names the file.
bool openLibraryFile(pl::OutsideFile& file, const QString& path, QString* error)
{
    return file.openForReading(path, error);
}

// Writes only when the reader holds an error, so a key that is merely missing leaves *error
// untouched here.
void setError(QString* error, const QString& path, const LibraryPlistXml& reader)
{
    if (error && reader.hasError())
        *error = QStringLiteral("%1: %2").arg(path, reader.errorString());
}

}  // namespace

bool LibraryPlistXml::forEachEntryInFile(const QString& path, const QString& topKey, const EntryVisitor& visitor,
                                          QString* error, bool* found)
{
    // Cleared before the file is opened, so that a failed open does not leave an old value behind.
    if (found)
        *found = false;
    pl::OutsideFile file(pl::kOutsideDocumentLimit);
    if (!openLibraryFile(file, path, error))
        return false;
    // Declared after the file, so it is destroyed first and its device pointer stays valid
    // throughout.
    LibraryPlistXml reader(&file);
    const bool ok = reader.forEachEntry(topKey, visitor, found);
    setError(error, path, reader);
    return ok;
}

std::optional<QVariant> LibraryPlistXml::topLevelValueInFile(const QString& path, const QString& topKey,
                                                              QString* error)
{
    pl::OutsideFile file(pl::kOutsideDocumentLimit);
    if (!openLibraryFile(file, path, error))
        return std::nullopt;
    LibraryPlistXml reader(&file);
    std::optional<QVariant> value = reader.topLevelValue(topKey);
    setError(error, path, reader);
    return value;
}

std::optional<qint64> LibraryPlistXml::entryCountInFile(const QString& path, const QString& topKey, QString* error)
{
    pl::OutsideFile file(pl::kOutsideDocumentLimit);
    if (!openLibraryFile(file, path, error))
        return std::nullopt;
    LibraryPlistXml reader(&file);
    std::optional<qint64> count = reader.entryCount(topKey);
    setError(error, path, reader);
    return count;
}
