#pragma once
#include "core/ui_text/LocaleDateFormats.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>
#include <memory>
#include <mutex>

// Mac time: unsigned 32-bit seconds since the start of 1 January 1904, local wall-clock time.
using MacTime = quint32;

// Formats dates of one date style, with or without the date and the medium time, in a locale.
class QVDateFormatter {
public:
    QVDateFormatter(const QLocale& locale, int dateStyle, int timeStyle);
    QString stringFromDate(const QDateTime& date) const;
    QString format() const { return format_; }

private:
    QLocale locale_;
    QString format_;
};

// File dates to texts and typed texts to dates. Safe from any thread: the formatter cache is locked.
class QVDateUtilities {
public:
    static QVDateUtilities& sharedControl();
    ~QVDateUtilities();
    QVDateUtilities(const QVDateUtilities&) = delete;
    QVDateUtilities& operator=(const QVDateUtilities&) = delete;

    // Mac time and date: every Mac time names a date; a date outside 1904 … 2040 has no Mac time
    // (*ok false, the answer clamped to the nearest end of the range).
    static QDateTime dateTimeFromMacTime(MacTime seconds);
    static MacTime macTimeFromDateTime(const QDateTime& date, bool* ok = nullptr);
    // A catalog date (UTC seconds since 1970) as local Mac time, clamped the same way.
    static MacTime macTimeFromUnixSeconds(qint64 utcSeconds, bool* ok = nullptr);

    // The date in dateStyle (0 none … 4 full), its date part and its medium time as asked.
    QString stringWithSeconds(MacTime seconds, int dateStyle, bool isDate, bool withTime);
    // 00:00:00 of the same day in the time zone kept at start; 0 when that has no Mac time.
    MacTime convertDateOfCurrFile(MacTime seconds) const;
    // A typed date is replaced by its text in dateType (date only); false, text unchanged, when it
    // names no date or one outside the range of Mac time.
    bool isValidStringDate(QString& text, int dateType);
    // True only when both name dates and the first is earlier.
    bool dateStringIsSmaller(const QString& first, const QString& second);
    // minutes becomes "mm<separator>ss"; false, texts unchanged, when either is above 59.
    bool isValidStringWithMinutes(QString& minutes, const QString& seconds, const QString& separator) const;
    QString localeTodayString();
    QString localeYesterdayString();
    QVariantMap localeDateDict();
    int daysOfMonth(int month, int year) const;

    // The cached formatter for a key "<style>-<1|0 date>-<1|0 time>", made on first use.
    std::shared_ptr<const QVDateFormatter> formatterWithKey(const QString& key);
    std::shared_ptr<const QVDateFormatter> updateFormatterWithKey(const QString& key) const;
    // Remakes every cached formatter for the current locale.
    void localeChanged();

    QDateTime wrongDate() const { return wrongDate_; }

private:
    QVDateUtilities();

    QDateTime wrongDate_;
    QTimeZone timeZone_;
    QHash<QString, std::shared_ptr<const QVDateFormatter>> formatters_;
    QRecursiveMutex updateLock_;
    std::once_flag dateDictOnce_;
    QVariantMap uDateDict_;
    QPointer<QObject> localeWatcher_;
};
