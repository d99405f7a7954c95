#pragma once
#include <QLocale>
#include <QString>

// Date and time formats of a locale for the date styles: 0 none, 1 short, 2 medium, 3 long, 4 full.
// Style none, or a value outside 0 to 4, gives an empty format.
enum DateStyle : int { kDateStyleNone = 0, kDateStyleShort = 1, kDateStyleMedium = 2, kDateStyleLong = 3, kDateStyleFull = 4 };

QString localeDateFormat(const QLocale& locale, int dateStyle);
QString localeTimeFormat(const QLocale& locale, int timeStyle);
// The date format, a blank and the time format; either alone when the other style is none.
QString localeDateTimeFormat(const QLocale& locale, int dateStyle, int timeStyle);
