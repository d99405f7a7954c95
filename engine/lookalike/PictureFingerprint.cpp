/*
 * Turns requests and fingerprints into bytes and back, with numbers in little-endian order. A
 * request varies in length, so takeRequest relies on its length prefix; an answer has a fixed
 * size, so readAnswer checks no length and needs kAnswerBytes bytes at hand. answer and readAnswer
 * walk the same fields in the same order and widths: a change to one needs the same change in the
 * other.
 */
#include "engine/lookalike/PictureFingerprint.h"

#include <QtEndian>

#include <cstring>

namespace lookalike::protocol {

QByteArray request(const QByteArray& path)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(path.size()), bytes.data());
    return bytes + path;
}

bool takeRequest(QByteArray* buffer, QByteArray* path)
{
    if (buffer->size() < 4)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(buffer->constData());
    // Summed in 64 bits, so a length near the 32-bit maximum cannot wrap and pass. A length of 5
    // waits for 9 bytes.
    if (quint64(buffer->size()) < 4 + quint64(length))
        return false;
    *path = buffer->mid(4, qsizetype(length));
    buffer->remove(0, 4 + qsizetype(length));
    return true;
}

QByteArray answer(const PictureFingerprint& f)
{
    QByteArray bytes(kAnswerBytes, '\0');
    char* at = bytes.data();
    *at++ = char(f.outcome);
    qToLittleEndian<qint32>(f.pixelSize.width(), at);
    qToLittleEndian<qint32>(f.pixelSize.height(), at + 4);
    // A shorter name keeps the zeros of the initial fill behind it; one of 8 bytes has no
    // terminator, hence strnlen in readAnswer.
    std::memcpy(at + 8, f.format.left(8).constData(), size_t(std::min<qsizetype>(8, f.format.size())));
    at += 16;
    for (uint64_t hash : f.hashes) {
        qToLittleEndian<quint64>(hash, at);
        at += 8;
    }
    for (const FineHash& fine : f.fine)
        for (uint64_t word : fine) {
            qToLittleEndian<quint64>(word, at);
            at += 8;
        }
    std::memcpy(at, f.thumbnail.data(), f.thumbnail.size());
    return bytes;
}

PictureFingerprint readAnswer(const char* at)
{
    PictureFingerprint f;
    const auto outcome = uint8_t(*at++);
    // A byte past the last enumerator becomes damaged, so tooSlow must stay last.
    f.outcome = outcome <= uint8_t(Outcome::tooSlow) ? Outcome(outcome) : Outcome::damaged;
    f.pixelSize = QSize(qFromLittleEndian<qint32>(at), qFromLittleEndian<qint32>(at + 4));
    f.format = QByteArray(at + 8, qsizetype(strnlen(at + 8, 8)));
    at += 16;
    for (uint64_t& hash : f.hashes) {
        hash = qFromLittleEndian<quint64>(at);
        at += 8;
    }
    for (FineHash& fine : f.fine)
        for (uint64_t& word : fine) {
            word = qFromLittleEndian<quint64>(at);
            at += 8;
        }
    std::memcpy(f.thumbnail.data(), at, f.thumbnail.size());
    return f;
}

}  // namespace lookalike::protocol
