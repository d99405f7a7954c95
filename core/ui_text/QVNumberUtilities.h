#pragma once
#include <QLocale>
#include <QString>

// The integer value of a typed number: leading spaces, an optional sign and the digits that follow;
// 0 when there are none; clamped to the 32-bit range.
qint64 integerValueOfText(const QString& text);

// Numbers as the windows show them: counts in the user's locale, byte sizes with a unit, song
// durations and photo coordinates. The locale is the one current when the object is made.
// The shared instance is for the main thread; a thread that formats on its own may make its own.
class QVNumberUtilities {
public:
    static QVNumberUtilities& sharedControl();
    QVNumberUtilities();

    // Plain locale number, at most three fraction digits.
    QString numberToFormatString(double number) const;
    // scale: the largest unit allowed: 1 bytes, 2 Kb, 4 Tb, any other value Mb.
    QString sizeToFormatString(quint64 size, qint16 scale, bool doublePrecision) const;
    // h:mm:ss, or mm:ss below an hour; "00:00" for zero or less.
    QString secondsToFormatString(qint32 seconds) const;
    // 48° 51' 30.240" N; empty unless degrees is above 0.
    QString mpsFromDegrees(double degrees, const QString& reference) const;

private:
    void initializeNumberFormat();
    // The number in the locale's decimal form, rounded half to even.
    QString formatDecimal(double number, int minimumFractionDigits, int maximumFractionDigits) const;

    QLocale locale_;
    QString bytes_;
    QString kBytes_;
    QString mBytes_;
    QString gBytes_;
    QString tBytes_;
};
