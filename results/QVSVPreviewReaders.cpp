/*
 * Turns a file into the content of a preview. readPreview tries the kinds in a fixed order,
 * returns the first that yields something, and looks at the abandoned flag between the slow steps.
 * For pictures and PDF pages the head of the file is checked here and the open file goes to
 * preview_decoder; decodePicture and decodePdfFirstPage are the decoding side and work on bytes in
 * memory. Text is decoded, checked for deep nesting and laid out here, then moved to the thread
 * that shows it. A reader that fails gives a null or empty result, which lets readPreview go on to
 * the next kind.
 */
#include "results/QVSVPreviewReaders.h"

#include "platform/outsidefile.h"
#include "platform/paths.h"
#include "results/ClassicSound.h"
#include "results/QVSVPreviewDecoder.h"
#include "engine/readers/QVSVSongTagController.h"
#include "platform/fileref.h"

#include <QFile>
#include <QBuffer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

#include <zlib.h>

#include <poppler-qt6.h>

namespace preview_readers {

namespace {

// A document that never fetches what its text refers to.
class OfflineTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // QTextDocument asks this for each image or style sheet it does not hold yet; the base class
    // would open local files, an invalid variant leaves the resource missing.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Shared by the checks on the file and by decodePdfFirstPage, so that both agree on what counts as
// a PDF.
constexpr qint64 kPdfMagicWindow = 1024;
// Allocated and not freed, like the tables below, so no destructor runs at exit while a worker may
// still be reading it.
const QByteArray& kPdfMagic = *new QByteArray("%PDF-");

// Elements that hold nothing or whose end tag may be left out: they do not count as nesting.
const QSet<QString>& kVoidOrOptionalEnd = *new QSet<QString>{
    QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"), QStringLiteral("col"), QStringLiteral("embed"),
    QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"), QStringLiteral("link"), QStringLiteral("meta"),
    QStringLiteral("param"), QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("wbr"), QStringLiteral("p"),
    QStringLiteral("li"), QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("tr"), QStringLiteral("td"),
    QStringLiteral("th"), QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot"), QStringLiteral("option"),
    QStringLiteral("colgroup"), QStringLiteral("caption"), QStringLiteral("html"), QStringLiteral("head"), QStringLiteral("body")};
// Elements that begin a line of the page's text.
const QSet<QString>& kLineBreaking = *new QSet<QString>{
    QStringLiteral("br"), QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("tr"), QStringLiteral("li"),
    QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"),
    QStringLiteral("h6"), QStringLiteral("table"), QStringLiteral("pre"), QStringLiteral("blockquote")};
// Counted without the "&" and the ";", which htmlText adds as two more characters.
constexpr qsizetype kLongestEntity = 8;  // "#x10FFFF"
// Keys are lower case because htmlText lowers the name before the lookup; a name missing here
// stays in the text as it was written.
const QHash<QString, QString>& kEntities = *new QHash<QString, QString>{
    {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
    {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
    {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QString(QChar(0x00A0))}};

// One invalid UTF-8 sequence makes the whole text Latin-1, where every byte stands for a character
// and decoding cannot fail.
QString decodedText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion happens on assignment to the QString, so hasError tells something only after
    // this line. The decoder keeps state: a character cut in half at the end of the bytes is held
    // back and does not count as an error.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder latin1(QStringDecoder::Latin1);
    return latin1.decode(bytes);
}

}  // namespace

namespace {
// readImage takes this much of a file to let the image readers recognise its format from memory.
constexpr qint64 kImageHeadBytes = 64 * 1024;
// An SVG drawing is refused past this many elements read, or this many drawn once its <use> references
// are followed: a few groups that use each other tenfold draw billions of shapes.
constexpr int kMaxSvgElements = 20000;
constexpr qint64 kMaxSvgDrawnElements = 200000;
constexpr int kMaxSvgDepth = 256;
constexpr qint64 kMaxSvgInflatedBytes = 16 * 1024 * 1024;

void limitImageAllocation()
{
    // The allocation limit belongs to the whole process; the static's initialiser runs once, even
    // when several workers arrive together.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(kImageAllocationLimitMb);
        return true;
    }();
    (void)limited;
}

// The XML of a compressed SVG (gzip), at most kMaxSvgInflatedBytes of it; empty when it is not one.
QByteArray inflatedSvg(const QByteArray& bytes)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept a gzip header and no other. The zeroed stream
    // selects zlib's own allocators.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    char chunk[64 * 1024];
    int status = Z_OK;
    // Each round appends what inflate put into the chunk. Input that breaks off early ends the
    // loop too, because inflate reports Z_BUF_ERROR once it can make no progress.
    while (status == Z_OK && out.size() <= kMaxSvgInflatedBytes) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

}  // namespace

// Works in two passes: the first reads the XML into a flat list of elements with their children
// and references, the second counts what each element draws. Nothing is rendered.
bool svgIsBounded(const QByteArray& xml)
{
    // An element is known by its index in document order; children holds such indexes, and uses
    // stays empty for anything but a <use> with a local reference.
    struct Node {
        QList<int> children;
        QString uses;  // the id a <use> draws
    };
    std::vector<Node> nodes;
    QHash<QString, int> ids;
    QList<int> open;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty())
            return false;  // entities that expand into more of them
        if (reader.isStartElement()) {
            // open holds the ancestors of the element just read, so 256 levels pass and a 257th is
            // refused.
            if (int(nodes.size()) >= kMaxSvgElements || open.size() >= kMaxSvgDepth)
                return false;
            const int index = int(nodes.size());
            nodes.push_back({});
            const QXmlStreamAttributes attributes = reader.attributes();
            if (reader.name() == QLatin1String("use")) {
                // The namespaced xlink:href goes first; a plain href counts only when that one is
                // missing or empty.
                QString target = attributes.value(QLatin1String("http://www.w3.org/1999/xlink"), QLatin1String("href")).toString();
                if (target.isEmpty())
                    target = attributes.value(QLatin1String("href")).toString();
                // Only a reference into the same document, such as "#a", is recorded, without its
                // "#".
                if (target.startsWith(QLatin1Char('#')))
                    nodes.back().uses = target.mid(1);
            }
            if (const QString id = attributes.value(QLatin1String("id")).toString(); !id.isEmpty())
                ids.insert(id, index);
            if (!open.isEmpty())
                nodes[size_t(open.back())].children.append(index);
            open.append(index);
        } else if (reader.isEndElement() && !open.isEmpty()) {
            open.removeLast();
        }
    }
    if (reader.hasError())
        return true;  // the renderer refuses it on its own
    // What each element draws, its children's and what it uses included, counted up to the limit.
    std::vector<qint64> drawn(nodes.size(), -1);  // -1 not counted yet, -2 being counted
    // Counts depth first with a stack of its own instead of recursion, because chains of
    // references can run far deeper than the nesting limit. Each element is visited twice: first
    // to queue what lies below it, then to add up the results.
    for (size_t root = 0; root < nodes.size(); ++root) {
        if (drawn[root] >= 0)
            continue;
        std::vector<std::pair<int, bool>> stack{{int(root), false}};
        while (!stack.empty()) {
            auto [index, counted] = stack.back();
            stack.pop_back();
            Node& node = nodes[size_t(index)];
            QList<int> below = node.children;
            // References are resolved only now, since a <use> may name an element that comes later
            // in the document. An unknown id adds nothing.
            if (const auto used = ids.constFind(node.uses); !node.uses.isEmpty() && used != ids.cend())
                below.append(*used);
            if (!counted) {
                if (drawn[size_t(index)] == -2)
                    return false;  // it uses itself
                // An element can wait on the stack more than once, for instance when two <use>
                // elements name it; later visits find it counted.
                if (drawn[size_t(index)] >= 0)
                    continue;
                // The mark stays until the second visit, so the elements marked -2 are exactly
                // those on the path now being followed, and meeting one again means a cycle.
                drawn[size_t(index)] = -2;
                // Pushed before the elements below, so it is popped after all of them have their
                // counts.
                stack.push_back({index, true});
                for (int next : below) {
                    if (drawn[size_t(next)] == -2)
                        return false;
                    if (drawn[size_t(next)] == -1)
                        stack.push_back({next, false});
                }
                continue;
            }
            // The element itself counts as one. A group of ten shapes gives 11, a <use> of it 12,
            // and a group of ten such uses 121; going on tenfold gives 1221, 12221 and 122221, and
            // the next level passes the limit. The sum stops at one past the limit, so it cannot
            // overflow.
            qint64 total = 1;
            for (int next : below)
                total = std::min(kMaxSvgDrawnElements + 1, total + std::max<qint64>(drawn[size_t(next)], 0));
            drawn[size_t(index)] = total;
            if (total > kMaxSvgDrawnElements)
                return false;
        }
    }
    return true;
}

QImage decodePicture(const QByteArray& fileBytes, const QSize& fit)
{
    limitImageAllocation();
    // QBuffer wants a pointer to an array it could modify; this copy shares its data with the
    // caller's.
    QByteArray bytes = fileBytes;
    QBuffer content(&bytes);
    content.open(QIODevice::ReadOnly);
    QImageReader reader(&content);
    reader.setAutoTransform(true);
    // The format is judged by the bytes alone, which is all there is here: a buffer has no file
    // name to go by.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return {};
    // The vector reader draws whatever the drawing asks, for as long as it takes: it only sees a bounded one.
    const QByteArray format = reader.format();
    if (format == "svg" && !svgIsBounded(bytes))
        return {};
    if (format == "svgz" && !svgIsBounded(inflatedSvg(bytes)))
        return {};
    // This is the stored size, before the orientation tag is applied, so the fit is tested once
    // more on the decoded image, which may have its sides swapped.
    const QSize size = reader.size();
    if (size.isValid()) {
        // Widened to 64 bits before multiplying, as the product of two ints could overflow. 8192 ×
        // 8192 is exactly the limit and still passes.
        if (qint64(size.width()) * size.height() > kMaxImagePixels)
            return {};
        // Decoders that can scale while reading need less memory for a large picture.
        if (fit.isValid() && (size.width() > fit.width() * 2 || size.height() > fit.height() * 2)
            && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(size.scaled(fit * 2, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // With a fit of 512 × 512, a 6000 × 4000 picture may come from the decoder at 1024 × 682 and
    // is reduced here to 512 × 341. Decoding at twice the fit leaves this smooth scaling enough
    // detail; smaller pictures are not enlarged.
    if (fit.isValid() && (image.width() > fit.width() || image.height() > fit.height()))
        image = image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage decodePdfFirstPage(const QByteArray& bytes, const QSize& fit)
{
    if (!bytes.left(kPdfMagicWindow).contains(kPdfMagic))
        return {};
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    // A locked document needs a password that nobody can give here, so it counts as unreadable.
    if (!document || document->isLocked() || document->numPages() < 1)
        return {};
    std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return {};
    // Page sizes are in points, 72 to the inch; an empty page must go before the divisions below.
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    const QSize target = fit.isValid() ? fit : QSize(512, 512);
    const double scale = std::min(target.width() / points.width(), target.height() / points.height());
    // At 72 dpi a point is one pixel. An A4 page of 595 × 842 points into 512 × 512 gives a scale
    // of about 0.608, so 44 dpi and an image some 362 × 512 pixels large. The upper bound stops
    // tiny pages from growing without end: one 36 points wide reaches 150 pixels at 300 dpi.
    const double dpi = std::clamp(72.0 * scale, 9.0, 300.0);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return page->renderToImage(dpi, dpi);
}

QImage readImage(const QString& nativePath, const QSize& fit, const std::atomic<bool>* abandoned)
{
    limitImageAllocation();
    // Qt's image readers share one lock while they look at a device, and the window's thread needs it for
    // every icon it draws: a file on a volume that stopped answering would hold the window there. So the
    // head is read first, outside that lock, and tells from memory whether the file is a picture at all;
    // the picture itself is decoded by the child.
    pl::OutsideFile file(qint64(kImageAllocationLimitMb) * 1024 * 1024);
    if (!file.openForReading(nativePath))
        return {};
    QByteArray head = file.read(kImageHeadBytes);
    {
        QBuffer buffer(&head);
        buffer.open(QIODevice::ReadOnly);
        QImageReader probe(&buffer);
        probe.setDecideFormatFromContent(true);
        if (!probe.canRead())
            return {};
    }
    // The open handle is passed on, not the path, so the child decodes the very file whose head
    // was checked, even if the path has been given to another one since. The file stays open until
    // decode returns.
    return preview_decoder::decode(file.handle(), preview_decoder::Mode::picture, fit, abandoned);
}

bool looksLikePdf(const QString& nativePath)
{
    pl::OutsideFile file(pl::kOutsideDocumentLimit);
    if (!file.openForReading(nativePath))
        return false;
    return file.read(kPdfMagicWindow).contains(kPdfMagic);
}

QImage renderPdfFirstPage(const QString& nativePath, const QSize& fit, const std::atomic<bool>* abandoned)
{
    pl::OutsideFile file(kMaxPdfBytes);
    // Opened and tested again although readPreview has asked looksLikePdf, because the path may
    // lead to another file by now.
    if (!file.openForReading(nativePath) || !file.read(kPdfMagicWindow).contains(kPdfMagic))
        return {};
    return preview_decoder::decode(file.handle(), preview_decoder::Mode::pdfPage, fit, abandoned);
}

// Scans the tags without building a tree: two counters follow the open tables and the other open
// elements. End tags are not matched by name, so this is an estimate of the depth.
bool htmlNestingIsShallow(const QString& html)
{
    int tables = 0;
    int elements = 0;
    const qsizetype length = html.size();
    qsizetype at = html.indexOf(QLatin1Char('<'));
    while (at >= 0) {
        const qsizetype close = html.indexOf(QLatin1Char('>'), at + 1);
        if (close < 0)
            break;  // no tag ends after this one
        qsizetype nameStart = at + 1;
        const bool closing = nameStart < close && html.at(nameStart) == QLatin1Char('/');
        if (closing)
            ++nameStart;
        qsizetype nameEnd = nameStart;
        while (nameEnd < close && html.at(nameEnd).isLetterOrNumber())
            ++nameEnd;
        // A comment, a doctype or a lone "<" followed by a space has no name and leaves the
        // counters alone.
        if (nameEnd > nameStart) {
            const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
            const bool selfClosed = html.at(close - 1) == QLatin1Char('/');
            // The counters stop at zero; otherwise surplus end tags at the start would make room
            // for deeper nesting later on.
            if (name == QLatin1String("table"))
                tables = std::max(tables + (closing ? -1 : 1), 0);
            else if (!selfClosed && !kVoidOrOptionalEnd.contains(name))
                elements = std::max(elements + (closing ? -1 : 1), 0);
            // Four nested tables pass and a fifth does not. Tables count towards the element depth
            // too: inside four tables, 60 further elements pass and the 61st is refused.
            if (tables > kMaxHtmlTableDepth || elements + tables > kMaxHtmlElementDepth)
                return false;
        }
        // A "<" inside a tag opens nothing: the next tag starts after this one's end.
        at = close + 1 < length ? html.indexOf(QLatin1Char('<'), close + 1) : -1;
    }
    return true;
}

// Makes one pass over the page and collapses each run of white space. "<p>One</p><p>Two" becomes a
// line break, "One", one more break and "Two"; the final trim removes the leading break.
QString htmlText(const QString& html)
{
    QString text;
    text.reserve(html.size());
    qsizetype at = 0;
    const qsizetype length = html.size();
    while (at < length) {
        const QChar c = html.at(at);
        if (c == QLatin1Char('<')) {
            const qsizetype close = html.indexOf(QLatin1Char('>'), at);
            // A "<" that no ">" follows ends the text there.
            if (close < 0)
                break;
            const QString tag = html.mid(at + 1, close - at - 1).trimmed().toLower();
            // Empty sections are skipped, so "/p" gives "p" as well: end tags separate text just
            // as start tags do.
            const QString name = tag.section(QRegularExpression(QStringLiteral("[\\s/>]")), 0, 0, QString::SectionSkipEmpty);
            at = close + 1;
            if (!tag.startsWith(QLatin1Char('/')) && (name == QLatin1String("script") || name == QLatin1String("style"))) {
                // Moves to the end tag, which the next round handles like any other tag. A script
                // or style that is not closed swallows the rest of the page.
                const qsizetype end = html.indexOf(QStringLiteral("</") + name, at, Qt::CaseInsensitive);
                at = end < 0 ? length : end;
                continue;
            }
            if (kLineBreaking.contains(name) && !text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
            else if (!text.isEmpty() && !text.endsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('&')) {
            // The search covers the "&", the longest entity and its ";". Without a semicolon
            // indexOf gives -1, the sum falls before at, and the "&" is kept as plain text.
            const qsizetype semicolon = QStringView(html).mid(at, kLongestEntity + 2).indexOf(QLatin1Char(';')) + at;
            if (semicolon > at) {
                const QString entity = html.mid(at + 1, semicolon - at - 1);
                QString decoded;
                if (entity.startsWith(QLatin1Char('#'))) {
                    bool ok = false;
                    const uint code = entity.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? entity.mid(2).toUInt(&ok, 16)
                                                                                                  : entity.mid(1).toUInt(&ok);
                    // Zero and numbers past the end of Unicode leave decoded empty, so such a
                    // reference stays as typed.
                    if (ok && code > 0 && code <= 0x10FFFF)
                        decoded = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                } else {
                    decoded = kEntities.value(entity.toLower());
                }
                if (!decoded.isEmpty()) {
                    text += decoded;
                    at = semicolon + 1;
                    continue;
                }
            }
        }
        if (c.isSpace()) {
            if (!text.isEmpty() && !text.endsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char(' ');
        } else {
            text += c;
        }
        ++at;
    }
    return text.trimmed();
}

std::unique_ptr<QTextDocument> readTextDocument(const QString& nativePath, int width)
{
    pl::OutsideFile file(pl::kOutsideDocumentLimit);
    if (!file.openForReading(nativePath))
        return nullptr;
    const QByteArray bytes = file.read(kMaxTextBytes);
    // An empty file gives no bytes either; only the error tells a failed read from it.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        return nullptr;
    const QString text = decodedText(bytes);
    auto document = std::make_unique<OfflineTextDocument>();
    const QString suffix = QFileInfo(nativePath).suffix().toLower();
    // Matching by extension looks at the name alone, so the file is not opened a second time.
    const QString mime = QMimeDatabase().mimeTypeForFile(nativePath, QMimeDatabase::MatchExtension).name();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm") || mime == QLatin1String("text/html")) {
        if (htmlNestingIsShallow(text))
            document->setHtml(text);
        else
            document->setPlainText(htmlText(text));
    } else if (suffix == QLatin1String("md") || mime == QLatin1String("text/markdown")) {
        document->setMarkdown(text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                    | QTextDocument::MarkdownNoHTML));
    } else {
        document->setPlainText(text);
    }
    // Laid out here, off the window's thread, at about the width it is shown at.
    document->setTextWidth(std::max(width, 64));
    (void)document->size();
    return document;
}

QImage songCover(const QString& nativePath, const std::atomic<bool>* abandoned)
{
    // The engine's cover reader finds the picture's bytes in the head or the tail of the file; the child
    // decodes them.
    const bool isMp3 = QFileInfo(nativePath).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0;
    // Only the first picture found is used; when it does not decode, the others are not tried.
    const QList<QByteArray> pictures = QVSVSongTagController::sharedControl()->coverArtPicturesWithFSRef(pl::makeFSRef(nativePath), isMp3);
    return pictures.isEmpty() ? QImage() : preview_decoder::decodeBytes(pictures.front(), QSize(kCoverFit, kCoverFit), abandoned);
}

QStringList fontFamilies(const QString& nativePath, const QByteArray& bytes)
{
    // Each font file is added once per process and stays for its life.
    static QHash<QString, int>& installedFonts = *new QHash<QString, int>;
    auto it = installedFonts.constFind(nativePath);
    // For a path added before, the bytes are ignored and its stored id is used. The table has no
    // lock, which is why this must stay on the main thread.
    const int id = it != installedFonts.cend() ? *it : QFontDatabase::addApplicationFontFromData(bytes);
    // A refused font is not remembered, so a later call tries it again.
    if (it == installedFonts.cend() && id >= 0)
        installedFonts.insert(nativePath, id);
    return id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
}

// A kind that fails falls through to the next, so the order of the blocks decides what a file with
// several possible previews shows. An abandoned read returns early, mostly with an empty answer
// that is not marked unreadable.
PreviewContent readPreview(const PreviewRequest& request, const std::atomic<bool>& abandoned, QThread* documentThread,
                           bool skipFont)
{
    PreviewContent content;
    const QString& path = request.nativePath;
    {
        // Anything but a regular file (a FIFO, a socket, a device) has no preview, and says so.
        pl::OutsideFile probe(pl::kOutsideDocumentLimit);
        if (!probe.openForReading(path)) {
            content.unreadable = true;
            return content;
        }
    }
    if (request.isFont && !skipFont) {
        // The bytes are not checked to be a font here; fontFamilies finds that out on the main
        // thread, and a new read with skipFont then goes on from the text.
        if (std::optional<QByteArray> bytes = pl::readOutsideFile(path, kMaxFontBytes); bytes && !bytes->isEmpty()) {
            content.kind = PreviewContent::Kind::font;
            content.bytes = std::move(*bytes);
            return content;
        }
    }
    if (abandoned)
        return content;
    if (request.isText) {
        if (std::unique_ptr<QTextDocument> document = readTextDocument(path, request.fit.width()); document && !document->isEmpty()) {
            // An object can be pushed to another thread only from the one it lives on, here the
            // worker, and only while it has no parent.
            if (documentThread)
                document->moveToThread(documentThread);
            content.kind = PreviewContent::Kind::text;
            content.document = std::move(document);
            return content;
        }
    }
    if (abandoned)
        return content;
    // Tried whatever the request says, so a picture with a misleading name is still shown.
    if (QImage picture = readImage(path, request.fit, &abandoned); !picture.isNull()) {
        content.kind = PreviewContent::Kind::image;
        content.image = std::move(picture);
        return content;
    }
    if (abandoned)
        return content;
    // Kept for the end of the method, where a PDF that could not be rendered is reported as
    // unreadable.
    const bool pdf = looksLikePdf(path);
    if (pdf) {
        if (QImage page = renderPdfFirstPage(path, request.fit, &abandoned); !page.isNull()) {
            content.kind = PreviewContent::Kind::image;
            content.image = std::move(page);
            return content;
        }
    }
    if (abandoned)
        return content;
    if (request.isClassicSound) {
        if (QByteArray wav = classic_sound::wavFromFile(path); !wav.isEmpty()) {
            content.kind = PreviewContent::Kind::classicSound;
            content.bytes = std::move(wav);
            return content;
        }
    }
    // Unlike the lookup in readTextDocument this one may read the file's content, so it is left
    // until the kinds above have failed.
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    if (request.isMediaKind || mime.startsWith(QLatin1String("audio/")) || mime.startsWith(QLatin1String("video/"))) {
        // Set before the bytes are read: media without bytes still counts as media, for the player
        // to be fed by a worker.
        content.kind = PreviewContent::Kind::media;
        // The player never opens the file on the window's thread: a sound or a movie small enough is played
        // from memory, where it can be played from any point; a larger one is fed to the player by a worker.
        if (std::optional<QByteArray> bytes = pl::readOutsideFile(path, kMaxSoundBytes); bytes && !bytes->isEmpty())
            content.bytes = std::move(*bytes);
        if (abandoned)
            return content;
        if (request.isSong) {
            content.image = songCover(path, &abandoned);
            // The function may be unset, and calling an empty std::function throws.
            if (request.songTags)
                content.song = request.songTags();
        }
        return content;
    }
    // A file of a kind that should have given a picture or a text says that it could not.
    content.unreadable = request.isReadableKind || pdf || mime.startsWith(QLatin1String("image/"))
                         || mime == QLatin1String("application/pdf");
    // Reached only when no kind gave a preview.
    content.contentType = mime;
    return content;
}

}  // namespace preview_readers
