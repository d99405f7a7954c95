#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QXmlStreamReader;

// Reads the XML property lists that the media applications keep as their libraries (the iTunes
// library, iPhoto's album data, an older Aperture library's data file) as a stream. The file is walked
// once and only the values asked for are built, so that a library of a hundred megabytes never sits in
// memory as a whole: a dictionary of tracks or images is handed out one entry at a time.
//
// Values come out as the platform's property-list reader gives them: QString, qint64, double, bool,
// QDateTime (UTC), QByteArray, QVariantList, QVariantMap. An <integer> whose text is no number is kept
// as a null QVariant under its key. Malformed XML, an unknown element or nesting deeper than kMaxDepth is
// an error with a message.
class LibraryPlistXml {
public:
    static constexpr int kMaxDepth = 512;

    // Called for each entry of the dictionary walked; answering false ends the walk early (not an error).
    using EntryVisitor = std::function<bool(const QString& key, const QVariant& value)>;

    explicit LibraryPlistXml(QIODevice* device);
    ~LibraryPlistXml();
    LibraryPlistXml(const LibraryPlistXml&) = delete;
    LibraryPlistXml& operator=(const LibraryPlistXml&) = delete;

    // Walks the entries of the dictionary that the top-level dictionary holds under topKey. False with
    // errorString() on a damaged file; a missing key or a value that is no dictionary is no error
    // (*found tells them apart).
    bool forEachEntry(const QString& topKey, const EntryVisitor& visitor, bool* found = nullptr);
    // The value under topKey of the top-level dictionary, built whole; nullopt when missing or on error.
    std::optional<QVariant> topLevelValue(const QString& topKey);
    // The number of entries of the dictionary under topKey, counted without building them;
    // nullopt when missing, no dictionary, or on error.
    std::optional<qint64> entryCount(const QString& topKey);

    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // The same, on a file: a missing or unreadable file is an error too.
    static bool forEachEntryInFile(const QString& path, const QString& topKey, const EntryVisitor& visitor,
                                   QString* error = nullptr, bool* found = nullptr);
    static std::optional<QVariant> topLevelValueInFile(const QString& path, const QString& topKey,
                                                       QString* error = nullptr);
    static std::optional<qint64> entryCountInFile(const QString& path, const QString& topKey,
                                                  QString* error = nullptr);

private:
    // Finds topKey in the top-level dictionary and leaves the reader on the start of its value.
    bool seekTopLevelKey(const QString& topKey);
    // Moves to the next start or end element; false at the end of the document or on error.
    bool nextTag();
    std::optional<QVariant> readValue(int depth);
    std::optional<QVariant> readScalar();
    bool fail(const QString& message);

    std::unique_ptr<QXmlStreamReader> m_xml;
    QString m_error;
    bool m_used = false;
};
