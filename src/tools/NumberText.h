// Reading and writing numbers in the text fields of the analytics window
// and the row tools.
#pragma once

#include <QString>

#include <cstdint>

namespace NumberText {

// The number at the start of a text, with a point as the decimal separator
// (leading blanks skipped, an optional sign, digits, a fraction, an
// exponent); 0 when the text does not begin with a number.
double PlainVal(const QString& text);
// PlainVal truncated toward zero; values beyond the 64-bit range are
// clamped, a value that is not finite gives 0.
int64_t PlainInt(const QString& text);
// A double truncated toward zero to 64 bits, clamped as PlainInt.
int64_t TruncateToInt64(double value);

// An amount as Utils::AmountText shows it ("-###,##0.00").
QString FormatAmount(double value);
// The same without group separators ("-0.00"), for a field that is read
// back as a number.
QString FormatAmountUngrouped(double value);

} // namespace NumberText
