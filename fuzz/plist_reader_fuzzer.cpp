// Drives the property-list reader with arbitrary bytes; whatever it accepts must write and read back
// in both formats. The piecewise XML reader walks the same bytes from whole data and from a source
// that hands them out a few at a time: both walks must see the same, to the message.
#include "platform/plist.h"
#include "platform/plist_xml_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// What a value reads as, to compare two walks by.
QByteArray fingerprint(const QVariant& value)
{
    QString error;
    const QByteArray written = pl::writePlist(value, pl::PlistFormat::Xml, &error);
    return written.isEmpty() ? error.toUtf8() : written;
}

// Walks the containers with the reader's own steps, values below them whole; a trace of what was seen.
void walk(pl::XmlPlistReader& reader, QByteArray& trace, int depth)
{
    const std::optional<QByteArrayView> opening = reader.peekOpening();
    const bool dictionary = opening && *opening == QByteArrayView("dict");
    const bool array = opening && *opening == QByteArrayView("array");
    if (depth > 8 || (!dictionary && !array)) {
        bool skipped = false;
        const std::optional<QVariant> value = depth % 2 ? reader.readValueOrSkip(&skipped) : reader.readValue();
        trace += value ? fingerprint(*value) : QByteArray(skipped ? "skipped" : "none");
        return;
    }
    if (!(dictionary ? reader.enterDictionary() : reader.enterArray()))
        return;
    trace += dictionary ? "{" : "[";
    while (!reader.atEnd()) {
        if (depth % 3 == 2 && !reader.skipStrayText())
            break;
        if (dictionary) {
            const std::optional<QString> key = reader.readKey();
            if (!key)
                break;
            trace += key->toUtf8() + "=";
        }
        walk(reader, trace, depth + 1);
        if (reader.failed())
            break;
        trace += ",";
    }
    trace += "}";
}

QByteArray walkAll(pl::XmlPlistReader& reader)
{
    QByteArray trace;
    if (reader.readStart()) {
        walk(reader, trace, 0);
        if (!reader.failed())
            trace += reader.readFinish() ? "end" : "no end";
    }
    return trace + "|" + reader.errorString().toUtf8();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("bplist")) {
        pl::XmlPlistReader whole{QByteArrayView(bytes)};
        const qsizetype piece = size > 0 ? 1 + data[size - 1] % 7 : 1;
        qsizetype given = 0;
        pl::XmlPlistReader pieces([&](QByteArray& buffer, qsizetype wanted, QString*) {
            // Pieces grow with what was given: many cuts near the start, and a long input stays quick.
            const qsizetype n = std::min({piece + given / 4, wanted, bytes.size() - given});
            buffer += bytes.mid(given, n);
            given += n;
            return true;
        });
        if (walkAll(whole) != walkAll(pieces))
            std::abort();
    }
    QString error;
    const auto value = pl::readPlist(bytes, &error);
    if (!value) {
        if (error.isEmpty())
            std::abort();  // a failure must always say what is wrong
        // What a damaged preference file keeps must be a list of its own.
        const QVariantMap kept = pl::readableEntriesOfDamagedDictionary(bytes);
        if (!kept.isEmpty() && pl::writePlist(kept, pl::PlistFormat::Xml).isEmpty()) {
            QString writeError;
            pl::writePlist(kept, pl::PlistFormat::Xml, &writeError);
            if (writeError.isEmpty())
                std::abort();
        }
        return 0;
    }
    for (const auto format : {pl::PlistFormat::Xml, pl::PlistFormat::Binary}) {
        QString writeError;
        const QByteArray written = pl::writePlist(*value, format, &writeError);
        // Text read from a binary list may hold a NUL, which is refused on writing; that is an answer too.
        if (written.isEmpty()) {
            if (writeError.isEmpty())
                std::abort();
            continue;
        }
        QString readError;
        if (!pl::readPlist(written, &readError))
            std::abort();  // our own output must always read back
    }
    return 0;
}
