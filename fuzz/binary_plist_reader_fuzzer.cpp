// Drives the binary property-list reader that reads an object at a time with arbitrary bytes: from whole
// data and from a file read at offsets a block at a time it must see the same values, or the same
// refusal with its reason; what it accepts reads as the whole reader reads it, where that one accepts.
#include "platform/plist.h"
#include "platform/plist_binary_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray fingerprint(const QVariant& value)
{
    QString error;
    const QByteArray written = pl::writePlist(value, pl::PlistFormat::Xml, &error);
    return written.isEmpty() ? error.toUtf8() : written;
}

// The top value, and below a top array or dictionary each item read on its own as a long list is.
QByteArray walk(pl::BinaryPlistReader& reader)
{
    if (!reader.readStart())
        return "refused: " + reader.errorString().toUtf8();
    QByteArray trace;
    const quint64 top = reader.topObject();
    const std::optional<pl::BinaryPlistReader::Kind> kind = reader.kindOf(top);
    if (kind == pl::BinaryPlistReader::Kind::Array) {
        const std::optional<quint64> count = reader.arrayCount(top);
        for (quint64 i = 0; count && i < *count && i < 4096; ++i) {
            const std::optional<quint64> item = reader.arrayItem(top, i);
            const std::optional<QVariant> value = item ? reader.value(*item) : std::nullopt;
            if (!value)
                break;
            trace += fingerprint(*value);
        }
    } else if (kind == pl::BinaryPlistReader::Kind::Dictionary) {
        if (const auto entries = reader.dictionaryEntries(top)) {
            for (const auto& [key, object] : *entries) {
                const std::optional<QVariant> value = reader.value(object);
                if (!value)
                    break;
                trace += key.toUtf8() + "=" + fingerprint(*value);
            }
        }
    }
    if (!reader.failed()) {
        const std::optional<QVariant> whole = reader.value(top);
        if (whole)
            trace += "whole:" + fingerprint(*whole);
    }
    if (reader.failed() && reader.errorString().isEmpty())
        std::abort();
    return reader.failed() ? trace + "failed: " + reader.errorString().toUtf8() : trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    pl::BinaryPlistReader fromData{QByteArrayView(bytes)};
    pl::BinaryPlistReader fromFile(quint64(bytes.size()), [&bytes](quint64 offset, char* into, qsizetype length, QString* why) {
        if (offset > quint64(bytes.size()) || quint64(length) > quint64(bytes.size()) - offset) {
            *why = QStringLiteral("read outside the file");
            return false;
        }
        std::memcpy(into, bytes.constData() + offset, size_t(length));
        return true;
    });
    const QByteArray seen = walk(fromData);
    if (walk(fromFile) != seen)
        std::abort();
    // Where the whole reader accepts the list and this one reads it all, both see the same value.
    pl::BinaryPlistReader again{QByteArrayView(bytes)};
    if (again.readStart()) {
        const std::optional<QVariant> mine = again.value(again.topObject());
        const std::optional<QVariant> whole = pl::readPlist(bytes);
        // Text holding a NUL is cut there by the whole reader and kept whole here: not compared.
        QString unwritable;
        if (mine && whole && !pl::writePlist(*mine, pl::PlistFormat::Xml, &unwritable).isEmpty()
            && fingerprint(*mine) != fingerprint(*whole)) {
            std::fprintf(stderr, "read as\n%s\nthe whole reader reads\n%s\n", fingerprint(*mine).constData(),
                         fingerprint(*whole).constData());
            std::abort();
        }
    }
    return 0;
}
