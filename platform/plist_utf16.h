#pragma once
// The one rule by which the property-list readers decode a binary list's UTF-16 text: a high surrogate
// followed by a low one is one character, and a surrogate without its partner (which no text can hold)
// becomes U+FFFD, so that every reader shows the same text and the text can be written back.
#include <QChar>
#include <QString>
#include <QtEndian>

namespace pl {

constexpr char16_t kUnpairedSurrogateReplacement = u'\uFFFD';

// Whether the unit at index of units (big-endian) is a surrogate without its partner.
inline bool isUnpairedSurrogateAt(const uchar* units, qsizetype count, qsizetype index)
{
    const auto at = [units](qsizetype i) { return char16_t(qFromBigEndian<quint16>(units + 2 * i)); };
    const char16_t unit = at(index);
    if (QChar::isHighSurrogate(unit))
        return index + 1 >= count || !QChar::isLowSurrogate(at(index + 1));
    if (QChar::isLowSurrogate(unit))
        return index == 0 || !QChar::isHighSurrogate(at(index - 1));
    return false;
}

// The text of count big-endian UTF-16 units.
inline QString textFromUtf16BigEndian(const uchar* units, qsizetype count)
{
    QString text(count, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < count; ++i)
        out[i] = isUnpairedSurrogateAt(units, count, i) ? kUnpairedSurrogateReplacement
                                                       : char16_t(qFromBigEndian<quint16>(units + 2 * i));
    return text;
}

}  // namespace pl
