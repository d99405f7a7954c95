/*
 * Turns a list of items into report bytes on a worker thread and tells the object's own thread how
 * it went. start() moves the options into the thread; run() opens the file and passes
 * writeReport() a sink that writes to it, then commits or discards the file. writeReport() knows
 * nothing of files or threads and works with any sink. The threads share three atomics, and
 * signals are emitted through queued calls, so the object's thread needs a running event loop.
 * running_ falls only in the last of these calls, and until then start() refuses a new job.
 */
#include "actions/QVSVExportJob.h"

#include "core/ui_text/QVNumberUtilities.h"
#include "platform/checkedfilewriter.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Blank cells come in two widths; valueWithIdentifier() decides which one a column gets.
const QString kThreeSpaces = QStringLiteral("   ");
const QString kFourSpaces = QStringLiteral("    ");

// A piece may hold one "%@" at most: filled() replaces the first, and a second would reach the
// report as it stands.
const char kHtmlHead[] =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n\n<head>\n"
    "<meta http-equiv=\"content-type\" content=\"text/html;charset=UTF-8\">\n"
    "<meta name=\"generator\" content=\"Sorvane!\">\n<title>%@</title>\n\n</head>\n\n<body bgcolor=\"#ffffff\">\n";
const char kHtmlTableHead[] =
    "<div align=\"center\">\n<p>%@</p>\n<table border=\"0\" cellspacing=\"0\" cellpadding=\"1\">\n";
const char kHtmlHeaderCell[] = "<td align=\"center\" bgcolor=\"#666666\"><font color=\"white\">%@</font></td>\n";
const char kHtmlEvenCell[] = "<td bgcolor=\"#cccccc\"><font face=\"serif\">%@</font></td>\n";
const char kHtmlOddCell[] = "<td bgcolor=\"#ffffff\"><font face=\"serif\">%@</font></td>\n";
const char kHtmlTail[] = "</table>\n<p></p>\n</div>\n</body>\n\n</html>";

// The piece with its one "%@" replaced; the inserted text is never scanned again.
QByteArray filled(const char* piece, const QByteArray& text)
{
    QByteArray out(piece);
    const qsizetype at = out.indexOf("%@");
    // For "a%@b" the mark is at 1, so the result is "a", the text, and what follows from 3, "b". A
    // piece without a mark comes back unchanged and the text is dropped.
    return at < 0 ? out : out.left(at) + text + out.mid(at + 2);
}

// HTML cells are element content of a UTF-8 document: the shown form of the text (a name that is not
// UTF-8 shows its replacement characters), with the markup characters as entities.
QByteArray htmlText(const QString& text)
{
    return pl::displayPath(text).toHtmlEscaped().toUtf8();
}

// Text cells keep a name's own bytes, except its control characters (C0 and DEL): a tab or a line
// break would break the table, and an escape would be run by the terminal that shows the report. Each
// is written as a visible \xHH.
QByteArray plainText(const QString& text)
{
    const QByteArray bytes = pl::encodeNativePath(text);
    QByteArray cell;
    cell.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, the bytes of a non-ASCII name are negative and would pass for
        // control characters; the unsigned value keeps them out of that test.
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            cell += "\\x";
            // A tab, 0x09, becomes \x09 and DEL becomes \x7F. A backslash in the name is written
            // as it is, so this form is for reading and cannot be turned back with certainty.
            cell += digits[code >> 4];
            cell += digits[code & 0xF];
        } else {
            cell += byte;
        }
    }
    return cell;
}

// A four-character code as its characters; empty when one is not printable.
QString codeText(uint32_t code)
{
    QString text;
    // The highest byte comes first: 0x4D503320 gives "MP3 " with its space at the end. Bytes from
    // 0x80 up are refused whether char is signed or not, being either below 0x20 or above 0x7E.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = char((code >> shift) & 0xFF);
        if (byte < 0x20 || byte > 0x7E)
            return QString();
        text.append(QLatin1Char(byte));
    }
    return text;
}

QString codeCell(uint32_t code, const QString& whenZero)
{
    // whenZero stands for a missing code only; a code with an unprintable byte gives four spaces
    // whatever the caller passed.
    if (code == 0)
        return whenZero;
    const QString text = codeText(code);
    return text.size() == 4 ? text : kFourSpaces;
}

}  // namespace

QVSVExportJob::QVSVExportJob(QObject* parent) : QObject(parent) {}

QVSVExportJob::~QVSVExportJob()
{
    // The thread uses this object, so it must end before the members go; a std::thread destroyed
    // while joinable would also end the program. Calls still queued for the object are dropped by
    // Qt along with it.
    stop();
    waitForJob();
}

void QVSVExportJob::waitForJob()
{
    // Once this returns the thread has ended, but running_ stays true until the queued final call
    // is delivered.
    if (worker_.joinable())
        worker_.join();
}

bool QVSVExportJob::start(Options options)
{
    if (running_.load())
        return false;
    // A finished thread remains joinable until it is joined, and assigning a new one over it would
    // end the program.
    waitForJob();
    // Cleared before the thread begins; a stop left from the last job would end this one before
    // its first row.
    stopRequested_ = false;
    alreadyProcessed_ = 0;
    running_ = true;
    // The lambda is mutable so that its own copy of the options can be moved on into run().
    worker_ = std::thread([this, options = std::move(options)]() mutable { run(std::move(options)); });
    return true;
}

QString QVSVExportJob::valueWithIdentifier(const QString& identifier, QVSVFoundItem* item,
                                           const CellSettings& settings)
{
    if (!item)
        return kFourSpaces;
    const QVNumberUtilities& numbers = QVNumberUtilities::sharedControl();
    const QString& id = identifier;
    // groupCount() is the number of the item's group here, and a value below 1 leaves the cell
    // blank.
    if (id == QLatin1String("DuplicateGroup"))
        return item->groupCount() >= 1 ? numbers.numberToFormatString(item->groupCount()) : kFourSpaces;
    if (id == QLatin1String("Name"))
        return item->name();
    if (id == QLatin1String("Parent"))
        return item->parent();
    if (id == QLatin1String("Path"))
        return item->nativePath();  // the path a shell or a file manager opens
    if (id == QLatin1String("Date_Modified"))
        return item->formattedDateModified();
    if (id == QLatin1String("Date_Created"))
        return item->formattedDateCreated();
    if (id == QLatin1String("Size")) {
        // The setting decides, not the size: a plain folder shows "-" even if it has a size, as
        // long as folder sizes are not calculated.
        if (item->isPlainFolder() && !settings.calculateFolderSize)
            return QStringLiteral("-");
        return numbers.sizeToFormatString(item->size(), settings.sizeScale, settings.doublePrecision);
    }
    if (id == QLatin1String("Type"))
        return codeCell(item->type(), kThreeSpaces);
    if (id == QLatin1String("Creator"))
        return codeCell(item->creator(), kFourSpaces);
    if (id == QLatin1String("Extension"))
        return item->extension();
    if (id == QLatin1String("Kind"))
        return item->kind();
    if (id == QLatin1String("Song_Name"))
        return item->songName();
    if (id == QLatin1String("Album"))
        return item->album();
    if (id == QLatin1String("Artist"))
        return item->artist();
    if (id == QLatin1String("Genre"))
        return item->genre();
    if (id == QLatin1String("Year"))
        return item->year();
    if (id == QLatin1String("Duration")) {
        const int32_t seconds = item->duration();
        // A missing duration shows "0", unlike a missing bit rate, which is left blank.
        return seconds <= 0 ? QStringLiteral("0") : numbers.secondsToFormatString(seconds);
    }
    if (id == QLatin1String("Bit_Rate")) {
        const int32_t rate = item->bitRate();
        return rate >= 1 ? QStringLiteral("%1 kbps").arg(rate) : kThreeSpaces;
    }
    if (id == QLatin1String("Date_Taken"))
        return item->dateTaken() != 0 ? item->formattedDateTaken() : kThreeSpaces;
    if (id == QLatin1String("Latitude") || id == QLatin1String("Longitude")) {
        const double value = id == QLatin1String("Latitude") ? item->latitude() : item->longitude();
        // Six fixed decimals ensure there is a point, so only zeros after it are cut: 48.858400
        // becomes 48.8584 and 10.000000 becomes 10, not 1.
        return value > 0 ? QString::number(value, 'f', 6).remove(QRegularExpression(QStringLiteral("\\.?0+$")))
                         : kThreeSpaces;
    }
    if (id == QLatin1String("Pixels_Width") || id == QLatin1String("Pixels_Height")) {
        const uint32_t value = id == QLatin1String("Pixels_Width") ? item->width() : item->height();
        return value != 0 ? QString::number(value) : kThreeSpaces;
    }
    if (id == QLatin1String("Camera")) {
        const QString camera = item->camera();
        return camera.isEmpty() ? kThreeSpaces : camera;
    }
    if (id == QLatin1String("Orientation"))
        return item->width() != 0 && item->height() != 0 ? item->orientation() : kThreeSpaces;
    return kFourSpaces;
}

bool QVSVExportJob::writeReport(const Options& options, const Sink& sink, const std::function<bool()>& stopped,
                                const std::function<void(int rows)>& rowDone,
                                const std::function<void(bool)>& gathering)
{
    const bool html = options.isHtml;
    const QByteArray separator = options.isTab ? QByteArray("\t") : QByteArray(" ");
    // Only the last suffix is cut: "report.v2.html" gives the title "report.v2".
    const QString title = QFileInfo(options.location).completeBaseName();
    if (html) {
        if (!sink(filled(kHtmlHead, htmlText(title))) || !sink(filled(kHtmlTableHead, htmlText(title)))
            || !sink("<tr>\n"))
            return false;
    } else if (!sink(plainText(title) + '\n')) {
        return false;
    }

    // The columns are filtered once, so that the header and all rows have the same cells in the
    // same order.
    QList<Column> columns;
    for (const Column& column : options.columns)
        if (!column.title.isEmpty())
            columns.append(column);
    QByteArray line;
    // In a text report the separator follows each cell, the last one too, so header and rows end
    // alike.
    for (const Column& column : columns)
        line += html ? filled(kHtmlHeaderCell, htmlText(column.title)) : plainText(column.title) + separator;
    line += html ? QByteArray("</tr>\n") : QByteArray("\n");
    if (!sink(line))
        return false;

    const bool songs = std::any_of(columns.begin(), columns.end(), [](const Column& column) {
        return column.identifier == QLatin1String("Duration") || column.identifier == QLatin1String("Bit_Rate");
    });
    // This has to come before the rows, because the cells read durations and bit rates straight
    // from the items. A stop is not looked at while the callback runs; it takes effect before the
    // first row.
    if (songs && options.songHeadersInfo) {
        if (gathering)
            gathering(true);
        options.songHeadersInfo();
        if (gathering)
            gathering(false);
    }

    int row = 0;
    for (const QVSVFoundItemPtr& item : options.items) {
        // Leaving the loop instead of returning lets the closing piece below be written, so a
        // stopped report counts as written and is kept.
        if (stopped && stopped())
            break;
        line = html ? QByteArray("<tr>\n") : QByteArray();
        const char* cellPiece = row % 2 == 0 ? kHtmlEvenCell : kHtmlOddCell;
        for (const Column& column : columns) {
            const QString text = valueWithIdentifier(column.identifier, item.get(), options.cells);
            line += html ? filled(cellPiece, htmlText(text)) : plainText(text) + separator;
        }
        line += html ? QByteArray("</tr>\n") : QByteArray("\n");
        if (!sink(line))
            return false;
        // A row is counted once the sink has taken it, so rowDone gets 1 after the first row. The
        // same counter picks the shade of the next row.
        ++row;
        if (rowDone)
            rowDone(row);
    }
    return !html || sink(kHtmlTail);
}

void QVSVExportJob::run(Options options)
{
    Result result;
    result.location = options.location;
    pl::CheckedFileWriter file(options.location);
    // Set back by one interval so that the first row is reported at once.
    auto lastReport = std::chrono::steady_clock::now() - kProgressInterval;
    if (!file.open()) {
        result.error = file.errorString();
    } else {
        auto sink = [&file](const QByteArray& piece) { return file.write(piece); };
        auto stopped = [this] { return stopRequested_.load(); };
        auto rowDone = [&](int rows) {
            // The counter follows every row, while the signal is held to the interval. The last
            // rows may pass without a progress signal; the final count comes with the result.
            alreadyProcessed_ = rows;
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport >= kProgressInterval) {
                lastReport = now;
                QMetaObject::invokeMethod(this, [this, rows] { emit progress(rows); }, Qt::QueuedConnection);
            }
        };
        auto gathering = [this](bool on) {
            QMetaObject::invokeMethod(this, [this, on] { emit gatheringSongHeaders(on); }, Qt::QueuedConnection);
        };
        const bool written = writeReport(options, sink, stopped, rowDone, gathering);
        if (!written) {
            result.error = file.errorString();
            file.discard();
        } else if (!file.commit()) {
            result.error = file.errorString();
        }
        // succeeded() looks only at the error text, so a failed write for which the file gives no
        // text must get one here.
        if (result.error.isEmpty() && !written)
            result.error = QStringLiteral("Export_Incomplete");  // message key of the "Errors" table
    }
    // After a failure this still counts the rows handed to the discarded file; it is 0 when the
    // file could not be opened.
    result.rowsWritten = alreadyProcessed_.load();
    // A stop asked for after the last row also sets this, although the report then holds all rows.
    result.stopped = stopRequested_.load();
    // Posted last, so it arrives after the progress calls queued before it. running_ is cleared
    // before the signal, which lets a slot connected to finished() start the next job directly.
    QMetaObject::invokeMethod(this, [this, result] {
        running_ = false;
        emit finished(result);
    }, Qt::QueuedConnection);
}
