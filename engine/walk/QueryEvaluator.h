#pragma once
#include "engine/walk/QueryParser.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sys/stat.h>

// The attributes of one item that a raw query can test.
enum class QueryAttribute {
    Unknown,
    FSName,                     // kMDItemFSName
    DisplayName,                // kMDItemDisplayName
    ContentType,                // kMDItemContentType: a uniform type identifier
    ContentTypeTree,            // kMDItemContentTypeTree: the identifier and the ones it conforms to
    Kind,                       // kMDItemKind
    FSSize,                     // kMDItemFSSize
    FSContentChangeDate,        // kMDItemFSContentChangeDate
    FSCreationDate,             // kMDItemFSCreationDate
    ContentModificationDate,    // kMDItemContentModificationDate
    LastUsedDate,               // kMDItemLastUsedDate
};

QueryAttribute queryAttributeNamed(const QString& name);

// An item seen by the evaluator. A value is a QString, a QStringList (several values, any may match),
// a qint64 or a QDateTime; a null QVariant when the item has no such value.
class QueryItem {
public:
    virtual ~QueryItem() = default;
    virtual QVariant attributeValue(QueryAttribute attribute) const = 0;
};

// An item of the file system, from its lstat information; the kind and content type are looked up
// only when a query asks for them.
class FileQueryItem : public QueryItem {
public:
    FileQueryItem(const QString& nativePath, const struct stat& info);
    QVariant attributeValue(QueryAttribute attribute) const override;

private:
    QString contentType() const;

    QString m_path;
    struct stat m_info;
    mutable QString m_contentType;
};

// The uniform type identifier of a file (by its extension, else its MIME type) and of a folder, and
// the identifiers each conforms to, most particular first.
QString contentTypeForFile(const QString& nativePath, bool isFolder);
QStringList contentTypeTree(const QString& contentType, const QString& nativePath, bool isFolder);

// Decides whether items match one parsed query. A term on an attribute it cannot evaluate is false;
// each such attribute is written to the system log once, when the evaluator is made.
class QueryEvaluator {
public:
    explicit QueryEvaluator(QueryNode root);

    bool matches(const QueryItem& item) const;
    const QStringList& unknownAttributes() const { return m_unknownAttributes; }

private:
    bool evaluate(const QueryNode& node, const QueryItem& item) const;

    QueryNode m_root;
    QStringList m_unknownAttributes;
};

// Pattern matching of a text value: "*" matches any run of characters, "\*" a star; with w the
// pattern matches when it matches a run of whole words of the text.
bool queryTextMatches(const QString& pattern, const QString& text, const QueryModifiers& modifiers);
