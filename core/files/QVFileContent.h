#pragma once
#include "platform/launchservices.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// What an item is on this system, told from its bytes: the bytes of its name and the first bytes of its
// content, never from a name decoded for display. Every answer that opens a file opens only a regular
// file, never follows a final symbolic link and never blocks on a FIFO or a device.
// Keeps no state; safe on any thread.
namespace file_content {

// Up to `count` first bytes of a regular file; empty when it is not one or cannot be read.
QByteArray headOfRegularFile(const QByteArray& nativePath, qsizetype count);

// An application: a folder bundle whose name ends in ".app"; a file whose Finder type is 'APPL', 'APPC'
// or 'cdev'; a regular file with an execute bit that is an ELF program (not a shared library) or starts
// with "#!"; a desktop entry ("*.desktop") of Type=Application. mode is the item's st_mode.
bool isApplication(const QByteArray& nativePath, mode_t mode, bool isDirectory, pl::OSType finderType);
// The same for an item whose catalog information is read here; false when it cannot be read.
bool isApplicationAtPath(const QByteArray& nativePath);

// A program or a library rather than a document: an execute bit, an ELF file, a "#!" script, or a name
// of a shared library ("*.so", "*.so.1.2").
bool isProgramOrLibrary(const QByteArray& nativePath, mode_t mode);

// FLAC, Ogg Vorbis and Opus files by their extension, whose tags are Vorbis comments: "flac", "ogg",
// "oga", "opus" (the tag reader tells the format by the content).
bool isVorbisCommentSong(const QString& extension);

// Whether the path lies in the system's own folders (/usr, /lib*, /bin, /sbin, /etc, /opt, /var, /boot)
// or among a package manager's files (/nix, /snap, ~/snap, ~/.local/share/flatpak).
bool liesInSystemFolders(const QByteArray& nativePath);

// Whether the content is an archive or a compressed stream: zip, gzip, bzip2, xz, zstd, 7z, rar, tar,
// compress, lzip, lz4, LHA, StuffIt, BinHex, uuencode, AppleSingle/AppleDouble or a MacBinary header.
bool hasCompressedContent(const QByteArray& nativePath);

// The kind name shown for an item: the folder kind, the application kind ("Application_Kind") for what
// isApplication() accepts, else the MIME type's name from the name's bytes and the content. nullopt when
// none is known or the item is missing.
std::optional<QString> kindOfItem(const QByteArray& nativePath);

}  // namespace file_content
