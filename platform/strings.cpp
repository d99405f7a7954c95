/*
 * Parses tables of quoted keys and values and looks texts up in them, reading a table from the
 * program's resources when it is first asked for. The bytes are decoded whole, then one
 * TableParser walks the text with a single position and line count; the first error drops the
 * whole table, not just the entry. localizedString keeps what it loaded, an empty table for a
 * missing or malformed one, so later calls read nothing again.
 */
#include "platform/strings.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QtDebug>

namespace pl {
namespace {

const QString kStringsResourceFolder = QStringLiteral(":/strings/");
const QString kStringsExtension = QStringLiteral(".strings");

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Decodes by byte-order mark: UTF-16 LE/BE with one, else UTF-8 (its mark is optional).
std::optional<QString> decodeTable(const QByteArray& data, QString* error)
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        bytes = bytes.sliced(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        bytes = bytes.sliced(2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    // UTF-16 units are two bytes each, so an odd count means a cut file; it gets its own message
    // before the decoder runs.
    if (encoding != QStringConverter::Utf8 && bytes.size() % 2 != 0) {
        setError(error, QStringLiteral("strings table is not valid UTF-16 (odd number of bytes)"));
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end of the data an error; otherwise the decoder
    // would hold it back for a next call that never comes.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        setError(error, encoding == QStringConverter::Utf8
                            ? QStringLiteral("strings table is not valid UTF-8")
                            : QStringLiteral("strings table is not valid UTF-16"));
        return std::nullopt;
    }
    return text;
}

// Reads "key" = "value"; entries from decoded text, keeping the line for messages.
class TableParser {
public:
    explicit TableParser(const QString& text) : text_(text) {}

    std::optional<QHash<QString, QString>> parse(QString* error)
    {
        QHash<QString, QString> table;
        for (;;) {
            if (!skipBlanksAndComments(error))
                return std::nullopt;
            if (atEnd())
                return table;
            // Kept because the search for the ';' may run over several lines, while its message
            // should point at the entry.
            const int entryLine = line_;
            QString key;
            if (!readQuoted(&key, QStringLiteral("a quoted key"), error))
                return std::nullopt;
            if (!skipBlanksAndComments(error))
                return std::nullopt;
            // A bare key stands for itself: "OK"; stores OK under OK.
            if (peek() == u';') {
                ++pos_;
                table.insert(key, key);
                continue;
            }
            if (peek() != u'=')
                return fail(error, QStringLiteral("expected '=' or ';' after the key \"%1\"").arg(key));
            ++pos_;
            if (!skipBlanksAndComments(error))
                return std::nullopt;
            QString value;
            if (!readQuoted(&value, QStringLiteral("a quoted value"), error))
                return std::nullopt;
            if (!skipBlanksAndComments(error))
                return std::nullopt;
            if (peek() != u';') {
                line_ = entryLine;
                return fail(error, QStringLiteral("missing ';' after the entry \"%1\"").arg(key));
            }
            ++pos_;
            table.insert(key, value);
        }
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    // The null character answered at the end equals none of the characters tested for, so callers
    // may compare without asking atEnd first.
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }

    // Must not be called at the end of the text. Line breaks are counted here only, so code that
    // moves pos_ directly may skip nothing that could be a line break.
    QChar take()
    {
        const QChar c = text_[pos_++];
        if (c == u'\n')
            ++line_;
        return c;
    }

    // Returns nullopt so that parse can return the call itself; the bool functions ignore it and
    // return false.
    std::nullopt_t fail(QString* error, const QString& what) const
    {
        setError(error, QStringLiteral("strings table, line %1: %2").arg(line_).arg(what));
        return std::nullopt;
    }

    bool skipBlanksAndComments(QString* error)
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                take();
            } else if (c == u'/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'/') {
                while (!atEnd() && peek() != u'\n')
                    take();
            } else if (c == u'/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'*') {
                const int startLine = line_;
                pos_ += 2;
                for (;;) {
                    if (atEnd()) {
                        // The message names the line where the comment began, not the end of the
                        // text.
                        line_ = startLine;
                        fail(error, QStringLiteral("unterminated /* comment"));
                        return false;
                    }
                    if (peek() == u'*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'/') {
                        pos_ += 2;
                        break;
                    }
                    take();
                }
            } else {
                break;
            }
        }
        return true;
    }

    // Reads from an opening quote to just past the closing one, resolving escapes; the caller
    // skips blanks first. Line breaks inside the quotes are kept as text. On failure *out may hold
    // a part of the value.
    bool readQuoted(QString* out, const QString& expected, QString* error)
    {
        if (peek() != u'"') {
            fail(error, atEnd() ? QStringLiteral("expected %1 at the end of the text").arg(expected)
                                : QStringLiteral("expected %1").arg(expected));
            return false;
        }
        const int startLine = line_;
        take();
        out->clear();
        for (;;) {
            if (atEnd()) {
                line_ = startLine;
                fail(error, QStringLiteral("unterminated quoted text"));
                return false;
            }
            const QChar c = take();
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out->append(c);
                continue;
            }
            if (atEnd()) {
                line_ = startLine;
                fail(error, QStringLiteral("unterminated quoted text"));
                return false;
            }
            const QChar escaped = take();
            switch (escaped.unicode()) {
            case u'"': out->append(u'"'); break;
            case u'\'': out->append(u'\''); break;
            case u'\\': out->append(u'\\'); break;
            case u'n': out->append(u'\n'); break;
            case u't': out->append(u'\t'); break;
            case u'r': out->append(u'\r'); break;
            case u'U':
            case u'u': {
                // The length is tested first because sliced must stay within the text; toUInt then
                // clears ok when the four characters are not a number.
                bool ok = pos_ + 4 <= text_.size();
                const uint code = ok ? QStringView(text_).sliced(pos_, 4).toUInt(&ok, 16) : 0;
                if (!ok) {
                    fail(error, QStringLiteral("\\U must be followed by four hexadecimal digits"));
                    return false;
                }
                pos_ += 4;
                // One escape gives one UTF-16 unit: \U00E9 is é, while a character above U+FFFF
                // takes two escapes, a surrogate pair.
                out->append(QChar(char16_t(code)));
                break;
            }
            default:
                fail(error, QStringLiteral("unknown escape \\%1").arg(escaped));
                return false;
            }
        }
    }

    // A reference, so the decoded text must outlive the parser.
    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

// A missing resource gives an empty table silently, a malformed one an empty table and a warning.
QHash<QString, QString> loadTable(const QString& table)
{
    const QString path = kStringsResourceFolder + table + kStringsExtension;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString problem;
    auto parsed = parseStringsTable(file.readAll(), &problem);
    if (!parsed) {
        qWarning().noquote() << QStringLiteral("Strings table “%1” ignored: %2").arg(path, problem);
        return {};
    }
    return *parsed;
}

}  // namespace

std::optional<QHash<QString, QString>> parseStringsTable(const QByteArray& data, QString* error)
{
    const auto text = decodeTable(data, error);
    if (!text)
        return std::nullopt;
    return TableParser(*text).parse(error);
}

QString localizedString(const QString& key, const QString& table)
{
    static QMutex mutex;
    static QHash<QString, QHash<QString, QString>>& tables = *new QHash<QString, QHash<QString, QString>>;
    // Held during the load as well, so two threads asking for a new table at once read it, and
    // warn about it, only once.
    QMutexLocker lock(&mutex);
    auto it = tables.find(table);
    if (it == tables.end())
        it = tables.insert(table, loadTable(table));
    return it->value(key, key);
}

}  // namespace pl
