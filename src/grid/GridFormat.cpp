/*
 * Gives the grid its number texts: two formats come from Utils, and whole numbers are rounded
 * here.
 */
#include "grid/GridFormat.h"

#include "data/Utils.h"

#include <cmath>

namespace GridFormat {

QString Amount(double value) { return Utils::AmountText(value); }

QString OneDecimal(double value) { return Utils::DecimalText(value, 1); }

QString Whole(double value)
{
    // NaN and infinities give an empty text.
    if (!std::isfinite(value))
        return QString();
    // std::round takes halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
    const double r = std::round(value);
    // Below 9e18 the value fits qint64 and prints as plain digits; larger magnitudes use fixed
    // notation with no decimals.
    if (std::fabs(r) < 9.0e18)
        return QString::number(qint64(r));
    return QString::number(r, 'f', 0);
}

} // namespace GridFormat
