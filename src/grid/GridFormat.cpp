#include "grid/GridFormat.h"

#include <QLocale>

#include <cmath>

namespace GridFormat {

namespace {

QString Grouped(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString();
    const QLocale locale;
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    bool nonZero = false;
    for (QChar c : digits)
        nonZero = nonZero || (c >= '1' && c <= '9');
    const bool negative = value < 0 && nonZero;
    QString whole = digits, fraction;
    const int dot = digits.indexOf('.');
    if (dot >= 0) {
        whole = digits.left(dot);
        fraction = digits.mid(dot + 1);
    }
    QString grouped;
    const QString group = locale.groupSeparator();
    for (int i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += group;
        grouped += whole[i];
    }
    QString out = negative ? QStringLiteral("-") + grouped : grouped;
    if (decimals > 0)
        out += locale.decimalPoint() + fraction;
    return out;
}

} // namespace

QString Amount(double value) { return Grouped(value, 2); }

QString OneDecimal(double value) { return Grouped(value, 1); }

QString Whole(double value)
{
    if (!std::isfinite(value))
        return QString();
    const double r = std::round(value);
    if (std::fabs(r) < 9.0e18)
        return QString::number(qint64(r));
    return QString::number(r, 'f', 0);
}

} // namespace GridFormat
