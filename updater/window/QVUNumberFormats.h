#pragma once
#include <QLocale>
#include <QString>

// The updater's own byte-size and percentage texts (units from its strings table, always by 1024,
// nothing above "Gb"). Named apart from core's QVNumberUtilities, whose units differ.
namespace qvupdate {

class QVNumberUtilities {
public:
    static QVNumberUtilities& sharedControl();
    QVNumberUtilities();

    // scale 1: bytes only, 2: up to "Kb", 4: up to "Gb", any other: up to "Mb".
    QString sizeToFormatString(quint64 size, int scale, bool doublePrecision) const;
    // One fraction digit followed by "%".
    QString percentageToFormatString(double value) const;
    // A count in the locale's plain decimal form.
    QString plainNumber(qint64 value) const;

private:
    void initializeNumberFormat();
    QString withFractionDigits(double value, int digits) const;

    QLocale locale_;
};

}  // namespace qvupdate
