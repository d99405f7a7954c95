#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>

// Where the message proper lies inside a Mail message file.
//
// An "emlx" file starts with a line holding the message's byte count in decimal; the message is the
// `size` bytes right after that line, and whatever follows (a property list of Mail's flags) is not
// part of it. An "eml" file is the message as a whole.
enum class EmlxError {
    None,
    Unreadable,        // the file could not be opened or read
    MissingCountLine,  // no line feed ends a first line
    CountNotANumber,   // the first line is not a decimal count
    CountLineTooLong,  // the first line is longer than any count can be, or the count does not fit 32 bits
    CountExceedsFile,  // the file ends before the count's last byte
};

struct EmlxMessage {
    EmlxError error = EmlxError::None;
    uint16_t countLineLength = 0;  // characters of the count line without its line feed (0 for "eml")
    uint64_t offset = 0;           // first byte of the message proper
    uint32_t size = 0;             // bytes of the message proper

    bool isValid() const { return error == EmlxError::None; }
};

namespace emlx {

inline constexpr char kEmlxExtension[] = "emlx";
inline constexpr char kEmlExtension[] = "eml";
// A count line never needs more than this: ten digits of a 32-bit count and a few blanks.
inline constexpr int kMaxCountLineLength = 20;

// The layout of an "emlx" file of fileSize bytes whose first bytes are head (at least the first
// kMaxCountLineLength + 1 bytes, or the whole file when shorter).
EmlxMessage parseEmlxHeader(const QByteArray& head, uint64_t fileSize);

// The layout of the message file at a native path: "emlx" by its count line, any other file
// (an "eml") as a whole. Files larger than a 32-bit size can describe are refused as unreadable.
EmlxMessage readMessageLayout(const QString& nativePath);

// The bytes of the message proper of a whole file's contents, or an empty array with *error set.
QByteArray messageBytes(const QByteArray& fileContents, EmlxError* error = nullptr);

// A short English description of an error value, for the log.
QString errorText(EmlxError error);

}  // namespace emlx
