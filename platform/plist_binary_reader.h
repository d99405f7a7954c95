#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pl {

// Reads a binary property list ("bplist00") an object at a time, from whole data or from a file read at
// offsets as objects are wanted, so that a large document is turned into its records as it is read
// instead of into one tree of values first. Values come out as readPlist gives them. Every offset, count
// and reference is checked against the list's size: a damaged list gets a clear message, a reference
// cycle is refused, and values shared from many places are copied only within a bound of the list's size.
class BinaryPlistReader {
public:
    // Reads exactly `size` bytes at `offset` into `into`; false (with a message in *error) when it cannot.
    using ReadAt = std::function<bool(quint64 offset, char* into, qsizetype size, QString* error)>;

    explicit BinaryPlistReader(QByteArrayView data);
    BinaryPlistReader(quint64 size, ReadAt readAt);

    // Checks the header and the trailer; false with the reason.
    bool readStart();
    quint64 topObject() const { return top_; }

    enum class Kind { Dictionary, Array, Other };
    std::optional<Kind> kindOf(quint64 object);
    // A dictionary's keys with the objects of their values, in the list's order.
    std::optional<std::vector<std::pair<QString, quint64>>> dictionaryEntries(quint64 object);
    // An array's (or a set's) items, one at a time.
    std::optional<quint64> arrayCount(quint64 object);
    std::optional<quint64> arrayItem(quint64 object, quint64 index);
    // The whole value of an object with all it holds.
    std::optional<QVariant> value(quint64 object);

    bool failed() const { return !error_.isEmpty(); }
    QString errorString() const { return error_; }

private:
    struct Object {
        int type = 0;        // the marker's high nibble
        int low = 0;         // its low nibble
        quint64 count = 0;   // items, bytes or characters
        quint64 content = 0; // where the content (or the references) starts
    };
    bool fail(const QString& message);
    bool bytesAt(quint64 offset, char* into, qsizetype size);
    std::optional<quint64> numberAt(quint64 offset, int width);
    std::optional<Object> objectAt(quint64 object);
    std::optional<quint64> refAt(quint64 offset);
    std::optional<QString> keyOf(quint64 object);
    std::optional<QVariant> valueAt(quint64 object, int depth);
    bool spend(quint64 cost);

    // The blocks of a file read at offsets that were used last: the items of a long list, their offsets
    // and the objects they hold lie in a few runs through the file, each read on a block at a time.
    static constexpr qsizetype kBlockSize = 16 * 1024;
    static constexpr int kSets = 128;
    static constexpr int kWays = 8;
    struct Block {
        quint64 index = ~quint64(0);
        quint64 lastUse = 0;
        QByteArray bytes;
    };
    Block* blockOf(quint64 index);
    quint64 uses_ = 0;

    QByteArrayView data_;
    ReadAt readAt_;
    quint64 size_ = 0;
    std::vector<Block> blocks_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    quint64 count_ = 0;
    quint64 top_ = 0;
    quint64 tableOffset_ = 0;
    quint64 spent_ = 0;
    quint64 allowance_ = 0;
    std::vector<quint64> path_;  // the containers being read, for cycles
    QHash<quint64, QString> keys_;  // keys met so far: every entry of a long list names the same ones
    QString error_;
};

}  // namespace pl
