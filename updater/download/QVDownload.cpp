/*
 * Fetches one https address into a newly created file and reports the outcome to a caller object.
 * initWithDict checks the request, then start reserves the file, sends the request and arms a
 * stall timer. From there the reply's signals drive the work on the event loop, through
 * didReceiveResponse, didReceiveData and didFinish. The transfer ends in fail, succeed or cancel,
 * which set finished_ before they close the reply, so that later signals are ignored. The file
 * exists from start on, and a failure or cancel removes it.
 */
#include "updater/download/QVDownload.h"

#include "core/ui_text/FillPlaceholders.h"
#include "updater/window/QVUpdateStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>

#include <limits>

namespace {

constexpr char kUserAgentHeader[] = "User-Agent";
constexpr char kUserAgentPrefix[] = "QVUpdatev";
constexpr char kDownloadsFolderName[] = "updates";
constexpr int kMaximumRedirects = 10;
constexpr int kMaximumNameAttempts = 1000;
// What the network layer may hold before it is read: a bound on memory whatever the server sends.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// Extensions kept whole when a taken name gets its number.
const char* const kCompoundExtensions[] = {".tar.gz", ".tar.xz", ".tar.bz2"};

const QString kInsecureAddressMessage =
    QStringLiteral("The address %1 is not a secure (https) address; nothing was downloaded.");
const QString kInsecureRedirectMessage =
    QStringLiteral("The server at %1 sent the download to an address that is not secure.");
const QString kHttpStatusMessage = QStringLiteral("The server answered %1 %2 for %3.");
const QString kStalledMessage = QStringLiteral("No data came from %1 for %2 seconds.");
const QString kTruncatedMessage =
    QStringLiteral("The download from %1 ended after %2 of %3 bytes.");
const QString kWriteMessage = QStringLiteral("The download could not be written to %1: %2");
const QString kTooLargeMessage =
    QStringLiteral("The download from %1 was stopped: it is larger than the %2 bytes it may have.");
const QString kNoStatusMessage = QStringLiteral("The server at %1 gave no HTTP answer.");

// Shared by the whole process and read each time a timer is armed, so a change also reaches
// downloads already running.
int gStallTimeoutMs = QVDownload::kDefaultStallTimeoutMs;
QList<QSslCertificate>& gExtraAuthorities = *new QList<QSslCertificate>;

// "name 2.ext", keeping compound extensions such as ".tar.gz" together.
QString numberedName(const QString& name, int number)
{
    QString base = name;
    QString extension;
    for (const char* compound : kCompoundExtensions) {
        // "app.tar.gz" with 2 becomes "app 2.tar.gz", where a cut at the last dot would give
        // "app.tar 2.gz". The size test demands at least one character before the extension.
        if (name.endsWith(QLatin1String(compound), Qt::CaseInsensitive) && name.size() > int(strlen(compound))) {
            extension = name.right(int(strlen(compound)));
            break;
        }
    }
    if (extension.isEmpty()) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            extension = name.mid(dot);
    }
    base.chop(extension.size());
    return QStringLiteral("%1 %2%3").arg(base).arg(number).arg(extension);
}

// Despite its name it keeps the scheme, port and path beside the host. It drops the parts that can
// carry credentials or tokens, since the text goes into error messages.
QString hostText(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

}  // namespace

void QVDownload::setStallTimeoutForTests(int milliseconds)
{
    gStallTimeoutMs = milliseconds > 0 ? milliseconds : kDefaultStallTimeoutMs;
}

void QVDownload::setExtraCertificateAuthoritiesForTests(const QList<QSslCertificate>& authorities)
{
    gExtraAuthorities = authorities;
}

bool QVDownload::isSafeFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.startsWith(QLatin1Char('.')))
        return false;
    // The limit counts UTF-8 bytes, as common Linux file systems do, and not characters: 200
    // letters "é" take 400 bytes and are refused.
    if (name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString QVDownload::safeFileName(const QUrl& url)
{
    // Cut the last component before decoding, so that an encoded "/" stays inside it.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    // For a path ending in "/a%2Fb.zip" the cut gives "a%2Fb.zip" and decoding gives "a/b.zip",
    // which isSafeFileName refuses; decoding first would have let "b.zip" pass. A path ending in
    // "/" gives an empty name, which is refused too.
    const QString name = QUrl::fromPercentEncoding(encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1).toLatin1());
    return isSafeFileName(name) ? name : QString();
}

QByteArray QVDownload::userAgentFor(const DownloadRequest& request)
{
    const QString client = request.hasApplicationName ? request.applicationName : QString();
    const QString version = request.hasApplicationName && !request.Version.isEmpty()
                                ? QStringLiteral("v") + request.Version
                                : QString();
    QByteArray text = QByteArray(kUserAgentPrefix) + QCoreApplication::applicationVersion().toUtf8() + ':'
                      + client.toUtf8() + version.toUtf8();
    // A header value never carries line breaks or other control characters.
    text.removeIf([](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    return text;
}

QString QVDownload::privateDownloadFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = QDir(cache).filePath(QLatin1String(kDownloadsFolderName));
    if (!QDir().mkpath(folder))
        return {};
    // Set on each call, so a folder that already exists with wider rights is narrowed as well; if
    // that fails, the folder is not used.
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return folder;
}

std::optional<DownloadError> QVDownload::refusalOfAddress(const QUrl& url)
{
    // The search for "@" goes further than the two fields: it also refuses an authority that still
    // carries the separator while both are empty.
    if (url.userName().isEmpty() && url.password().isEmpty() && !url.authority().contains(QLatin1Char('@')))
        return std::nullopt;
    return DownloadError{kUserInfoError, FillPlaceholders(updaterString(kAddressWithUserNameKey), {addressText(url)})};
}

QString QVDownload::addressText(const QUrl& url)
{
    return hostText(url);
}

std::unique_ptr<QVDownload> QVDownload::initWithDict(const DownloadRequest& request)
{
    if (!request.URL.isValid() || request.caller == nullptr)
        return nullptr;
    if (refusalOfAddress(request.URL))
        return nullptr;
    if (request.URL.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || request.URL.host().isEmpty())
        return nullptr;
    const QString name = request.fileName.isEmpty() ? safeFileName(request.URL) : request.fileName;
    if (!isSafeFileName(name))
        return nullptr;
    std::unique_ptr<QVDownload> download(new QVDownload(request));
    download->fName_ = name;
    if (!download->start())
        return nullptr;
    return download;
}

QVDownload::QVDownload(const DownloadRequest& request)
    : request_(request), caller_(request.caller), sourceURL_(request.URL),
      maxBytes_(request.maxBytes > 0 ? request.maxBytes : kDefaultMaximumBytes)
{
}

QVDownload::~QVDownload()
{
    // A download still running is cancelled, which removes its partial file and tells the caller
    // nothing; after a success the file stays on disk.
    if (!finished_)
        cancel();
    closeReply();
}

bool QVDownload::start()
{
    const QString folder = request_.destPath.isEmpty() ? privateDownloadFolder() : request_.destPath;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;

    // Reserve a name that nobody holds: never overwrite.
    const QDir dir(folder);
    for (int attempt = 1; attempt <= kMaximumNameAttempts && !file_; ++attempt) {
        const QString candidate = attempt == 1 ? fName_ : numberedName(fName_, attempt);
        auto file = std::make_unique<QFile>(dir.filePath(candidate));
        // NewOnly fails if the name exists, so test and creation are one step and two downloads
        // started together cannot take the same name. A failure with nothing under that name means
        // that the folder refuses, and further numbers would not help. The isSymLink test is
        // needed because exists() follows links and answers false for a dangling one.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file_ = std::move(file);
        else if (!QFileInfo::exists(dir.filePath(candidate)) && !QFileInfo(dir.filePath(candidate)).isSymLink())
            return false;  // not a taken name but an unwritable folder
    }
    if (!file_)
        return false;
    destPath_ = file_->fileName();
    userAgent_ = userAgentFor(request_);

    manager_ = new QNetworkAccessManager(this);
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkRequest httpRequest(sourceURL_);
    httpRequest.setRawHeader(kUserAgentHeader, userAgent_);
    httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    httpRequest.setMaximumRedirectsAllowed(kMaximumRedirects);
    httpRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    httpRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!gExtraAuthorities.isEmpty())
        tls.addCaCertificates(gExtraAuthorities);
    httpRequest.setSslConfiguration(tls);

    reply_ = manager_->get(httpRequest);
    reply_->setReadBufferSize(kReadBufferBytes);
    stallTimer_ = new QTimer(this);
    stallTimer_->setSingleShot(true);
    // An accepted redirect, a response or new data restarts this timer, so it limits silence and
    // not total time: a download may take hours as long as the gaps stay short. Dividing by 1000.0
    // keeps fractions, so 250 ms is shown as 0.25.
    connect(stallTimer_, &QTimer::timeout, this, [this] {
        fail({kStalledError, kStalledMessage.arg(hostText(sourceURL_)).arg(gStallTimeoutMs / 1000.0)});
    });
    // The redirect policy already refuses a step down to http; this handler repeats that test and
    // adds one the policy lacks, for a user name or password in the target.
    connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
            fail({kInsecureAddressError, kInsecureRedirectMessage.arg(hostText(sourceURL_))});
        else if (const std::optional<DownloadError> refusal = refusalOfAddress(target))
            fail(*refusal);
        else
            stallTimer_->start(gStallTimeoutMs);
    });
    connect(reply_, &QNetworkReply::metaDataChanged, this, &QVDownload::didReceiveResponse);
    connect(reply_, &QNetworkReply::readyRead, this, &QVDownload::didReceiveData);
    connect(reply_, &QNetworkReply::finished, this, &QVDownload::didFinish);
    stallTimer_->start(gStallTimeoutMs);
    return true;
}

void QVDownload::didReceiveResponse()
{
    if (finished_ || !reply_)
        return;
    stallTimer_->start(gStallTimeoutMs);
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const int code = status.toInt();
    if (code >= 300 && code < 400)
        return;  // a redirect that is being followed
    if (code < 200 || code >= 300) {
        const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail({code, kHttpStatusMessage.arg(code).arg(reason, hostText(sourceURL_))});
        return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // Zero stands for "not announced": progress and the length check in didFinish are then
    // skipped, and only the running count in didReceiveData limits the size.
    expectedContentLength_ = length.isValid() ? qMax<qint64>(0, length.toLongLong()) : 0;
    if (expectedContentLength_ > maxBytes_) {
        fail({kTooLargeError, kTooLargeMessage.arg(hostText(sourceURL_)).arg(maxBytes_)});
        return;
    }
    if (expectedContentLength_ > 0 && request_.progressInd && request_.UIAllowed && caller_
        && request_.progressIndicator) {
        if (QProgressBar* bar = request_.progressIndicator()) {
            // The bar works in units of 100 bytes because its range is an int: 3,000,000,000 would
            // overflow, while 30,000,000 fits. Whoever moves the bar must divide by 100 too. qMin
            // covers lengths that are still too large after the division.
            const qint64 maximum = qMin<qint64>(expectedContentLength_ / 100, std::numeric_limits<int>::max());
            bar->setRange(0, int(maximum));
            bar->setValue(0);
        }
    }
}

void QVDownload::didReceiveData()
{
    if (finished_ || !reply_)
        return;
    stallTimer_->start(gStallTimeoutMs);
    // Never more than the bound is taken in, whatever the server announced.
    const QByteArray data = reply_->read(qMin<qint64>(reply_->bytesAvailable(), maxBytes_ - writtenBytes_ + 1));
    if (data.isEmpty())
        return;
    // The read asks for one byte beyond the bound, to tell a body that fits from one that is too
    // long. With a bound of 100 and 90 bytes written, at most 11 are read: 10 pass, while 11 make
    // 101 and fail before they are written.
    if (writtenBytes_ + data.size() > maxBytes_) {
        fail({kTooLargeError, kTooLargeMessage.arg(hostText(sourceURL_)).arg(maxBytes_)});
        return;
    }
    if (file_->write(data) != data.size()) {
        fail({kWriteError, kWriteMessage.arg(destPath_, file_->errorString())});
        return;
    }
    writtenBytes_ += data.size();
    if (request_.progressInd && request_.UIAllowed && expectedContentLength_ > 0) {
        receivedContentLength_ += data.size();
        // Runs inside the network handler, so the callback may call cancel() but must leave this
        // object alive.
        if (caller_ && request_.progressIndicatorExpectedLenght)
            request_.progressIndicatorExpectedLenght(receivedContentLength_, expectedContentLength_);
    }
}

void QVDownload::didFinish()
{
    if (finished_ || !reply_)
        return;
    // The last bytes can arrive together with the end of the reply, so they are written before the
    // length is judged. That call can itself end the download, through a failure or a cancel from
    // the progress callback, hence the second test of finished_.
    if (reply_->bytesAvailable() > 0)
        didReceiveData();
    if (finished_)
        return;
    const QNetworkReply::NetworkError error = reply_->error();
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::InsecureRedirectError) {
        fail({kInsecureAddressError, kInsecureRedirectMessage.arg(hostText(sourceURL_))});
        return;
    }
    // Tested before the network error, because Qt turns statuses such as 404 into errors of its
    // own and the caller is to get the HTTP code.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300)) {
        const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail({status.toInt(), kHttpStatusMessage.arg(status.toInt()).arg(reason, hostText(sourceURL_))});
        return;
    }
    const qint64 announced = expectedContentLength_;
    if (error != QNetworkReply::NoError) {
        // A connection lost at 400 of 1000 announced bytes is reported as truncated; with no
        // announced length, or with all bytes in, the network's own code and text are passed on.
        if (announced > 0 && writtenBytes_ < announced)
            fail({kTruncatedError, kTruncatedMessage.arg(hostText(sourceURL_)).arg(writtenBytes_).arg(announced)});
        else
            fail({int(error), reply_->errorString()});
        return;
    }
    if (!status.isValid()) {
        fail({kHttpStatusError, kNoStatusMessage.arg(hostText(sourceURL_))});
        return;
    }
    if (announced > 0 && writtenBytes_ != announced) {
        fail({kTruncatedError, kTruncatedMessage.arg(hostText(sourceURL_)).arg(writtenBytes_).arg(announced)});
        return;
    }
    if (!file_->flush() || !file_->isOpen()) {
        fail({kWriteError, kWriteMessage.arg(destPath_, file_->errorString())});
        return;
    }
    file_->close();
    // Closing can still fail to store what was buffered, so the error state is read after it and
    // success is reported only then.
    if (file_->error() != QFileDevice::NoError) {
        fail({kWriteError, kWriteMessage.arg(destPath_, file_->errorString())});
        return;
    }
    succeed();
}

void QVDownload::fail(const DownloadError& error)
{
    if (finished_)
        return;
    // The flag comes first so that nothing set off by the closing can end the download twice, and
    // the partial file is gone before the caller is told.
    finished_ = true;
    closeReply();
    removePartialFile();
    deliver(true, error);
}

void QVDownload::succeed()
{
    finished_ = true;
    closeReply();
    deliver(false, {});
}

void QVDownload::deliver(bool failed, const DownloadError& error)
{
    if (!caller_)
        return;
    QPointer<QVDownload> self(this);
    QPointer<QObject> caller = caller_;
    const auto finishing = request_.finishingSEL;
    const auto notifyError = request_.notifyErrorSel;
    const QString name = fName_;
    // Queued on the caller, so the callbacks run after the network handler has returned and are
    // dropped if the caller is destroyed first. The lambda holds its own copies of the callbacks
    // and the name, so it does not depend on request_ when a callback destroys the download.
    QMetaObject::invokeMethod(
        caller.data(),
        [self, caller, finishing, notifyError, name, failed, error] {
            if (!self || !caller)
                return;
            if (failed && notifyError)
                notifyError(DownloadErrorInfo{self.data(), name, error});
            // Both pointers are tested again because the error callback may have destroyed the
            // download or the caller.
            if (self && caller && finishing)
                finishing(self.data(), name);
        },
        Qt::QueuedConnection);
}

void QVDownload::cancel()
{
    if (finished_)
        return;
    finished_ = true;
    closeReply();
    removePartialFile();
}

void QVDownload::closeReply()
{
    if (stallTimer_)
        stallTimer_->stop();
    if (!reply_)
        return;
    QNetworkReply* reply = reply_;
    // reply_ is emptied and the signals are cut before abort(), because abort() emits finished()
    // at once and would run didFinish in the middle of the closing.
    reply_ = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    // This may be running inside a signal of the reply itself, so the reply is deleted later, from
    // the event loop.
    reply->deleteLater();
}

void QVDownload::removePartialFile()
{
    if (!file_)
        return;
    // start created this file under a free name, so the removal cannot hit someone else's file.
    // The reset makes a second call do nothing.
    file_->close();
    file_->remove();
    file_.reset();
}
