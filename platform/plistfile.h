#pragma once
#include "platform/outsidefile.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace pl {

// A property-list file from outside, read the one way (platform/outsidefile.h) within maxBytes: a FIFO,
// a device or a larger file is refused with a message, never waited on or read without end. The
// program's own resources (":/...") are read as they are. readPlistFile(path, error) reads so within
// kOutsideDocumentLimit.
std::optional<QVariant> readPlistFileWithin(const QString& path, qint64 maxBytes, QString* error = nullptr);

}  // namespace pl
