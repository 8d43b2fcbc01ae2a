// Number texts of the operations grid: "-###,##0.00" (the money routine of
// Utils), "0" (whole number) and "-0" (whole number with its sign).
#pragma once

#include <QString>

namespace GridFormat {

// "-###,##0.00"
QString Amount(double value);
// "0" and "-0": the value rounded to a whole number.
QString Whole(double value);
// "#,##0.0": grouped, at least one decimal (the sums right after a clearing).
QString OneDecimal(double value);

} // namespace GridFormat
