// changed: the progress callbacks are called directly (the error and finishing ones stay queued).
#pragma once
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QTimer;
class QWidget;

class QVDownload;

// What went wrong with a transfer. `code` is the HTTP status for a non-2xx answer, a
// QNetworkReply::NetworkError for a network failure, or one of QVDownload's own codes.
struct DownloadError {
    int code = 0;
    QString localizedDescription;
};

// Handed to the error callback before the finishing callback.
struct DownloadErrorInfo {
    QVDownload* downloadDel = nullptr;
    QString fName;
    DownloadError error;
};

// What to fetch and whom to tell. The callbacks stand for the caller's selectors and are called
// only while `caller` lives. The error and finishing callbacks come from the event loop (never
// from inside a network handler), so the caller may destroy the QVDownload in its finishing
// callback; the progress callbacks come directly.
struct DownloadRequest {
    QUrl URL;                        // required; https only
    QObject* caller = nullptr;       // required
    QWidget* pWindow = nullptr;      // kept for the caller; no credentials are ever asked for
    bool progressInd = false;        // progress is reported only when both are set
    bool UIAllowed = false;
    QString destPath;                // folder; empty: privateDownloadFolder()
    QString fileName;                // plain name in that folder; empty: derived from URL
    std::function<void(QVDownload*, const QString&)> finishingSEL;    // success or failure
    std::function<void(const DownloadErrorInfo&)> notifyErrorSel;     // failure only, first
    std::function<QProgressBar*()> progressIndicator;                 // the bar to set up
    std::function<void(qint64 received, qint64 expected)> progressIndicatorExpectedLenght;
    bool hasApplicationName = false; // "applicationName" present in the request
    QString applicationName;         // client's process name, for the User-Agent
    QString Version;                 // client's version, for the User-Agent
    qint64 maxBytes = 0;             // the most that may come; 0: kDefaultMaximumBytes
};

// One HTTPS download into a private folder. Never opens what it fetched.
// - Redirects are followed only to https addresses.
// - A non-2xx status, a stall longer than the stall timeout, a body shorter than its
//   Content-Length, a body or announced length beyond the request's maxBytes (counted while
//   receiving), or a write error is a failure; the partial file is removed.
// - The destination is never overwritten: a taken name gets a " 2", " 3" ... suffix before its
//   extension; destPath() answers the path actually written.
class QVDownload : public QObject {
    Q_OBJECT
public:
    // Own error codes (negative, apart from network errors and HTTP statuses).
    static constexpr int kInsecureAddressError = -1;
    static constexpr int kUnsafeNameError = -2;
    static constexpr int kStalledError = -3;
    static constexpr int kTruncatedError = -4;
    static constexpr int kWriteError = -5;
    static constexpr int kHttpStatusError = -6;  // only when no status came at all
    static constexpr int kTooLargeError = -7;    // more than the request's maxBytes came or was announced
    static constexpr int kUserInfoError = -8;    // the address holds a user name or a password

    static constexpr int kDefaultStallTimeoutMs = 60000;
    // The most any download may bring when its request names no smaller bound.
    static constexpr qint64 kDefaultMaximumBytes = qint64(1024) * 1024 * 1024;

    // The new download, already started, or null when the request lacks its URL or caller, the
    // URL is not https or holds a user name or password, the file name is not a plain safe name, or
    // the file cannot be created.
    static std::unique_ptr<QVDownload> initWithDict(const DownloadRequest& request);
    // Why an address is never fetched: a user name or password in it would go to the server.
    static std::optional<DownloadError> refusalOfAddress(const QUrl& url);
    // The address as it may be shown: without its user name, password, query and fragment.
    static QString addressText(const QUrl& url);

    ~QVDownload() override;

    // Stops the transfer and removes the partial file; no callback follows.
    void cancel();
    bool isFinished() const { return finished_; }

    QString destPath() const { return destPath_; }
    QUrl sourceURL() const { return sourceURL_; }
    QString fName() const { return fName_; }
    qint64 receivedContentLength() const { return receivedContentLength_; }
    qint64 expectedContentLength() const { return expectedContentLength_; }
    QByteArray userAgent() const { return userAgent_; }

    // A plain file name from an URL's last path component (decoded), or "" when it is empty, ".",
    // "..", starts with a dot, or holds a separator, a NUL or a control character.
    static QString safeFileName(const QUrl& url);
    static bool isSafeFileName(const QString& name);
    // "QVUpdatev<updater version>:<client name>v<client version>" as the request gives it.
    static QByteArray userAgentFor(const DownloadRequest& request);
    // CacheLocation/updates, created with mode 0700; "" when it cannot be made.
    static QString privateDownloadFolder();

    // Tests only: the stall timeout, and certificate authorities trusted besides the system's.
    static void setStallTimeoutForTests(int milliseconds);
    static void setExtraCertificateAuthoritiesForTests(const QList<QSslCertificate>& authorities);

private:
    explicit QVDownload(const DownloadRequest& request);
    bool start();
    void didReceiveResponse();
    void didReceiveData();
    void didFinish();
    void fail(const DownloadError& error);
    void succeed();
    void deliver(bool failed, const DownloadError& error);
    void closeReply();
    void removePartialFile();

    DownloadRequest request_;
    QPointer<QObject> caller_;
    QString destPath_;
    QUrl sourceURL_;
    QString fName_;
    qint64 receivedContentLength_ = 0;
    qint64 expectedContentLength_ = 0;
    qint64 writtenBytes_ = 0;
    qint64 maxBytes_ = kDefaultMaximumBytes;
    QByteArray userAgent_;
    bool finished_ = false;
    std::unique_ptr<QFile> file_;
    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QTimer* stallTimer_ = nullptr;
};
