/*
 * Classifies a path by its mode bits, its name and short reads of its content. The reads all end
 * in rangeOfRegularFile(), which returns empty bytes on failure, and the signature tests take
 * empty bytes as no match. isApplication() tries the cheap evidence first and opens the file only
 * when that leaves the answer open; isApplicationAtPath() and kindOfItem() fetch the catalog
 * information and hand it on to isApplication(). liesInSystemFolders() and isVorbisCommentSong()
 * judge the text they are given and open nothing.
 */
#include "core/files/QVFileContent.h"

#include "platform/catalog.h"
#include "platform/fileaccess.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/strings.h"

#include <QMimeDatabase>
#include <QStringList>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace file_content {

namespace {

constexpr qsizetype kMagicBytes = 512;        // enough for every signature below, tar's included
// The same limit caps the read of the dynamic entries in isElfProgram().
constexpr qsizetype kProgramHeaderBytes = 65536;  // the ELF program headers lie near the start
// A Type line beyond this many bytes is not found, and the entry then counts as no application.
constexpr qsizetype kDesktopEntryBytes = 65536;
constexpr qsizetype kMimeContentBytes = 4096;
const QString kApplicationKindKey = QStringLiteral("Application_Kind");

// The result is a view into the caller's bytes, so those must outlive it. "/usr/lib/a.so" gives
// "a.so", a path without a slash comes back whole, and one that ends in a slash gives an empty
// name.
QByteArrayView lastComponent(QByteArrayView path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

bool endsWithCaseInsensitive(QByteArrayView name, QByteArrayView suffix)
{
    return name.size() >= suffix.size() && qstrnicmp(name.data() + name.size() - suffix.size(), suffix.data(),
                                                     suffix.size()) == 0;
}

bool hasExecuteBit(mode_t mode)
{
    return (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool isElf(const QByteArray& head)
{
    // The literal is in two parts because E is a hex digit: written as one, the escape would run
    // on into the letter.
    return head.startsWith("\x7f" "ELF");
}

bool isScript(const QByteArray& head)
{
    return head.startsWith("#!");
}

// Puts the most significant byte in first, whichever end it is stored at. The bytes 02 00 read as
// 2 in little-endian order and as 512 in big-endian order. The caller must make sure that at +
// size lies within bytes.
quint64 readNumber(const QByteArray& bytes, qsizetype at, int size, bool bigEndian)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i) {
        const auto byte = quint64(quint8(bytes.at(at + (bigEndian ? i : size - 1 - i))));
        value = (value << 8) | byte;
    }
    return value;
}

// Bytes of a regular file from an offset; fewer (or none) when the file is shorter.
QByteArray rangeOfRegularFile(const QByteArray& nativePath, quint64 offset, qsizetype count)
{
    pl::noteFileAccess(pl::FileAccess::Content, nativePath);
    // O_NOFOLLOW makes the open fail on a final symbolic link, O_NONBLOCK keeps it from waiting
    // for a FIFO's other end, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat info {};
    // The type is checked on the open descriptor, not on the path, so the file that is checked is
    // the one that is read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && count > 0) {
        bytes.resize(count);
        qsizetype got = 0;
        // pread may return less than was asked for, so it is repeated from where it stopped. End
        // of file or an error ends the loop, and the bytes read until then are kept.
        while (got < count) {
            const ssize_t n = ::pread(fd, bytes.data() + got, size_t(count - got), off_t(offset + quint64(got)));
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

// An ELF file that runs as a program: a fixed-address executable, or a position-independent one: it
// names an interpreter and says it is a PIE, or has no library name. A shared library (even one that
// can be run, such as the C library) has a library name and no PIE flag.
bool isElfProgram(const QByteArray& nativePath)
{
    const QByteArray head = headOfRegularFile(nativePath, kProgramHeaderBytes);
    // 64 bytes is the full header of a 64-bit file and more than the 52 of a 32-bit one, so the
    // fixed header offsets read below lie inside head.
    if (!isElf(head) || head.size() < 64)
        return false;
    const bool is64 = head.at(EI_CLASS) == ELFCLASS64;
    const bool bigEndian = head.at(EI_DATA) == ELFDATA2MSB;
    const int word = is64 ? 8 : 4;
    const auto type = readNumber(head, 16, 2, bigEndian);
    if (type == ET_EXEC)
        return true;
    // Position-independent programs and shared libraries share the type ET_DYN, so the program
    // headers and the dynamic entries have to tell them apart.
    if (type != ET_DYN)
        return false;
    const quint64 tableOffset = readNumber(head, is64 ? 32 : 28, word, bigEndian);
    const quint64 entrySize = readNumber(head, is64 ? 54 : 42, 2, bigEndian);
    const quint64 entries = readNumber(head, is64 ? 56 : 44, 2, bigEndian);
    // 56 and 32 bytes are the sizes of a 64-bit and a 32-bit program header; a smaller entry could
    // not hold the fields read in the loop.
    if (entrySize < quint64(is64 ? 56 : 32))
        return false;
    bool interpreter = false;
    quint64 dynamicOffset = 0, dynamicSize = 0;
    for (quint64 i = 0; i < entries; ++i) {
        const quint64 at = tableOffset + i * entrySize;
        if (at + entrySize > quint64(head.size()))
            return false;
        const auto segment = readNumber(head, qsizetype(at), 4, bigEndian);
        if (segment == PT_INTERP)
            interpreter = true;
        if (segment == PT_DYNAMIC) {
            dynamicOffset = readNumber(head, qsizetype(at + (is64 ? 8 : 4)), word, bigEndian);
            dynamicSize = readNumber(head, qsizetype(at + (is64 ? 32 : 16)), word, bigEndian);
        }
    }
    if (!interpreter)
        return false;
    const QByteArray dynamic =
        rangeOfRegularFile(nativePath, dynamicOffset, qsizetype(std::min<quint64>(dynamicSize, kProgramHeaderBytes)));
    bool libraryName = false;
    // Each entry is a tag and a value of one word each: 16 bytes in a 64-bit file, 8 in a 32-bit
    // one. An incomplete pair at the end is ignored.
    for (qsizetype at = 0; at + 2 * word <= dynamic.size(); at += 2 * word) {
        const quint64 tag = readNumber(dynamic, at, word, bigEndian);
        const quint64 value = readNumber(dynamic, at + word, word, bigEndian);
        if (tag == DT_NULL)
            break;
        // The PIE flag settles the answer even when a library name came before it. A library name
        // alone is only remembered, because the flag may still follow.
        if (tag == DT_FLAGS_1 && (value & DF_1_PIE))
            return true;
        if (tag == DT_SONAME)
            libraryName = true;
    }
    // A file that names an interpreter but yields no dynamic entries has no library name either,
    // so it counts as a program.
    return !libraryName;
}

bool isSharedLibraryName(QByteArrayView name)
{
    // "libx.so.6" has ".so" at 4 and leaves ".6", which passes; "notes.sorted" leaves "rted",
    // which does not. A name that begins with ".so" is refused, as nothing stands before the
    // suffix.
    const qsizetype at = name.indexOf(".so");
    if (at <= 0)
        return false;
    const QByteArrayView rest = name.sliced(at + 3);
    // "libx.so", or a version after it: "libx.so.6", "libx.so.1.2.3".
    return rest.isEmpty()
        || (rest.front() == '.'
            && std::all_of(rest.begin(), rest.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }));
}

bool isApplicationDesktopEntry(const QByteArray& nativePath)
{
    const QByteArray content = headOfRegularFile(nativePath, kDesktopEntryBytes);
    bool inEntryGroup = false;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Every group header sets the flag anew, so a Type key in a later group, such as an
            // action's, is not taken for the entry's own.
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        // The prefix is only a quick filter; the comparison of the trimmed key below rejects
        // longer keys that begin with "Type". The first exact Type key in the group decides, and
        // "Type = Application" passes because both sides are trimmed.
        if (!inEntryGroup || !line.startsWith("Type"))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == "Type")
            return line.mid(equals + 1).trimmed() == "Application";
    }
    return false;
}

quint16 crc16Xmodem(const char* bytes, qsizetype count)
{
    quint16 crc = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // Each byte enters at the top of the register and is shifted out high bit first. A single
        // byte 0x01 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives
        // 0x1021.
        crc ^= quint16(quint8(bytes[i])) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

// MacBinary's own 128-byte header: zero bytes where the format keeps them, a name of 1 to 63 bytes, and
// either the header's CRC (versions II and III) or the "mBIN" signature (III). Version I has neither and
// cannot be told from other data.
bool isMacBinary(const QByteArray& head)
{
    if (head.size() < 128 || head.at(0) != 0 || head.at(74) != 0 || head.at(82) != 0)
        return false;
    const int nameLength = quint8(head.at(1));
    if (nameLength < 1 || nameLength > 63)
        return false;
    if (head.mid(102, 4) == "mBIN")
        return true;
    // The stored CRC is big-endian and covers the 124 bytes before it. A stored 0 is taken as no
    // CRC at all.
    const quint16 stored = quint16(quint8(head.at(124)) << 8 | quint8(head.at(125)));
    return stored != 0 && crc16Xmodem(head.constData(), 124) == stored;
}

// A tar header: POSIX "ustar" magic, or an old header whose checksum adds up.
bool isTar(const QByteArray& head)
{
    if (head.size() < 512)
        return false;
    if (head.mid(257, 5) == "ustar")
        return true;
    const QByteArray field = head.mid(148, 8);
    bool ok = false;
    // The checksum is octal text that a NUL or spaces may end, so it is cut at the first NUL and
    // trimmed. "005432" reads as 2842; an empty field fails the conversion.
    const int stored = QByteArray(field.constData(), qsizetype(qstrnlen(field.constData(), 8))).trimmed().toInt(&ok, 8);
    if (!ok || head.at(0) == 0)
        return false;
    // The checksum field itself is summed as eight spaces, 256 in all, because the sum could not
    // include its own digits.
    unsigned sum = 0;
    for (qsizetype i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? unsigned(' ') : unsigned(quint8(head.at(i)));
    return int(sum) == stored;
}

}  // namespace

QByteArray headOfRegularFile(const QByteArray& nativePath, qsizetype count)
{
    return rangeOfRegularFile(nativePath, 0, count);
}

bool isApplication(const QByteArray& nativePath, mode_t mode, bool isDirectory, pl::OSType finderType)
{
    // The Finder type comes before all other tests, so it also decides for directories and for
    // files without an execute bit.
    if (finderType == pl::fourCharCode("APPL") || finderType == pl::fourCharCode("APPC")
        || finderType == pl::fourCharCode("cdev"))
        return true;
    const QByteArrayView name = lastComponent(nativePath);
    if (isDirectory)
        return endsWithCaseInsensitive(name, ".app") && name.size() > 4;
    // A mode without any file type bits is let through, so a caller may pass bare permission bits.
    if (!S_ISREG(mode) && (mode & S_IFMT) != 0)
        return false;
    // The desktop entry test comes before the execute bit test, so an entry needs no execute bit.
    // Its answer is final for such a name.
    if (name.endsWith(".desktop"))
        return isApplicationDesktopEntry(nativePath);
    if (!hasExecuteBit(mode))
        return false;
    // Four bytes are enough to tell a script or ELF file from the rest; only an ELF file is opened
    // again for the larger reads of isElfProgram().
    const QByteArray head = headOfRegularFile(nativePath, 4);
    return isScript(head) || (isElf(head) && isElfProgram(nativePath));
}

bool isApplicationAtPath(const QByteArray& nativePath)
{
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(nativePath, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoPermissions | pl::kFSCatInfoFinderInfo,
                           &info)
        != 0)
        return false;
    return isApplication(nativePath, info.mode, info.isDirectory(), info.finderInfo.fileType);
}

bool isProgramOrLibrary(const QByteArray& nativePath, mode_t mode)
{
    // The mode and the name are tried first, so the file is opened only when neither decides. The
    // file type in mode is not looked at.
    if (hasExecuteBit(mode) || isSharedLibraryName(lastComponent(nativePath)))
        return true;
    const QByteArray head = headOfRegularFile(nativePath, 4);
    return isElf(head) || isScript(head);
}

bool isVorbisCommentSong(const QString& extension)
{
    // The list is allocated once and never freed, so a thread that still asks while the program
    // exits finds it intact.
    static const QStringList& kExtensions = *new QStringList{QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("oga"),
                                         QStringLiteral("opus")};
    return kExtensions.contains(extension, Qt::CaseInsensitive);
}

bool liesInSystemFolders(const QByteArray& nativePath)
{
    static const char* const kSystemFolders[] = {"/usr", "/bin", "/sbin", "/etc", "/opt", "/var",
                                                 "/boot", "/nix", "/snap"};
    for (const char* folder : kSystemFolders) {
        const qsizetype length = qsizetype(std::strlen(folder));
        // The character after the prefix must be a slash or the end of the path: "/usr/bin"
        // matches "/usr", but "/usrlocal" does not. The comparison is of text alone and resolves
        // no links.
        if (nativePath.startsWith(folder) && (nativePath.size() == length || nativePath.at(length) == '/'))
            return true;
    }
    // /lib, /lib32, /lib64, /libx32
    const qsizetype slash = nativePath.indexOf('/', 1);
    // Takes the first component: in "/lib64/x" the next slash is at 6, so five bytes from 1 give
    // "lib64". Without a second slash, -1 takes the rest of the path.
    const QByteArray first = nativePath.mid(1, slash < 0 ? -1 : slash - 1);
    if (first == "lib" || first == "lib32" || first == "lib64" || first == "libx32")
        return true;
    const QByteArray home = pl::encodeNativePath(pl::homeFolder());
    for (const char* managed : {"/snap", "/.local/share/flatpak"}) {
        const QByteArray folder = home + managed;
        // An empty home would turn these into paths at the root, so it matches nothing here.
        if (!home.isEmpty() && nativePath.startsWith(folder)
            && (nativePath.size() == folder.size() || nativePath.at(folder.size()) == '/'))
            return true;
    }
    return false;
}

bool hasCompressedContent(const QByteArray& nativePath)
{
    const QByteArray head = headOfRegularFile(nativePath, kMagicBytes);
    // The lengths are spelled out where a signature holds a zero byte, since a plain literal would
    // be cut there. One that starts with zero would become empty, and an empty signature matches
    // every file.
    static const QByteArray kSignatures[] = {
        QByteArray("PK\x03\x04", 4),         QByteArray("PK\x05\x06", 4),         QByteArray("PK\x07\x08", 4),
        QByteArray("\x1f\x8b", 2),           QByteArray("\xfd" "7zXZ\x00", 6),     QByteArray("\x28\xb5\x2f\xfd", 4),
        QByteArray("7z\xbc\xaf\x27\x1c", 6), QByteArray("Rar!\x1a\x07", 6),       QByteArray("\x1f\x9d", 2),
        QByteArray("LZIP", 4),               QByteArray("\x04\x22\x4d\x18", 4),   QByteArray("SIT!", 4),
        QByteArray("StuffIt", 7),            QByteArray("\x00\x05\x16\x00", 4),   QByteArray("\x00\x05\x16\x07", 4),
        QByteArray("(This file must be converted with BinHex"),                    QByteArray("begin "),
    };
    for (const QByteArray& signature : kSignatures)
        if (head.startsWith(signature))
            return true;
    // bzip2: "BZh" and the block size digit.
    if (head.size() >= 4 && head.startsWith("BZh") && head.at(3) >= '1' && head.at(3) <= '9')
        return true;
    // LHA: "-lh?-" or "-lz?-" after the header's two first bytes.
    if (head.size() >= 7 && head.at(2) == '-' && head.at(6) == '-'
        && (head.mid(3, 2) == "lh" || head.mid(3, 2) == "lz"))
        return true;
    // BinHex files often begin with a line of their own before the marker.
    if (head.contains("(This file must be converted with BinHex"))
        return true;
    // The tar test needs all 512 bytes that kMagicBytes asks for, so lowering that constant would
    // make it fail for every file.
    return isTar(head) || isMacBinary(head);
}

std::optional<QString> kindOfItem(const QByteArray& nativePath)
{
    pl::CatalogInfo info;
    if (pl::getCatalogInfo(nativePath, pl::kFSCatInfoNodeFlags | pl::kFSCatInfoPermissions | pl::kFSCatInfoFinderInfo,
                           &info)
        != 0)
        return std::nullopt;
    // Asked before the directory test, because an ".app" bundle is a directory too and would
    // otherwise get the folder kind.
    if (isApplication(nativePath, info.mode, info.isDirectory(), info.finderInfo.fileType))
        return pl::localizedString(kApplicationKindKey);
    if (info.isDirectory())
        return pl::folderKind();
    // Links are settled before the content is read: the reader refuses to follow them, so the MIME
    // lookup would have only the name to go by.
    if (info.isSymbolicLink())
        return pl::kindStringForTypeInfo(pl::fourCharCode("alis"), 0, QString());
    const QMimeDatabase database;
    const QString name = pl::decodeNativePath(lastComponent(nativePath).toByteArray());
    // When the file cannot be read the data is empty, and the lookup has only the name to work
    // with.
    const QMimeType type = database.mimeTypeForFileNameAndData(name, headOfRegularFile(nativePath, kMimeContentBytes));
    if (!type.isValid() || type.comment().isEmpty())
        return std::nullopt;
    return type.comment();
}

}  // namespace file_content
