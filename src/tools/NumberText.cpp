/*
 * Reads and writes numbers in field text. PlainVal scans the longest leading number that uses a
 * point as the decimal separator and passes exactly that span to std::from_chars. PlainInt
 * truncates that result through TruncateToInt64. The formatters write through Utils::AmountText;
 * the ungrouped form strips the locale's group separator so that the text reads back as one
 * number.
 */
#include "tools/NumberText.h"

#include "data/Utils.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace NumberText {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

double PlainVal(const QString& text)
{
    const std::string s = text.toStdString();
    std::size_t i = 0;
    // Only spaces and tabs are skipped, not other blanks.
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        // The sign is taken here and left out of the span given to from_chars, which does not
        // accept a leading '+'.
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t numberStart = i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++intDigits;
    }
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && IsDigit(s[j])) {
            ++j;
            ++fracDigits;
        }
        // A point is consumed only next to a digit: "5." and ".5" read, while "." alone reads
        // nothing.
        if (fracDigits > 0 || intDigits > 0)
            i = j;
    }
    // For example, "abc", "-" and "." all give 0.
    if (intDigits == 0 && fracDigits == 0)
        return 0;
    // An exponent counts only when digits follow it.
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        const bool minus = j < s.size() && s[j] == '-';
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        // The minus counts only when digits follow it, that is, when the exponent is taken: "1e-"
        // reads the span "1" and gives 1.
        negativeExponent = minus && j < s.size() && IsDigit(s[j]);
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            i = j;
        }
    }
    double v = 0;
    // For "  -12.5e3xyz" the span is "12.5e3", which gives 12500, and the sign makes it -12500.
    auto [ptr, ec] = std::from_chars(s.data() + numberStart, s.data() + i, v);
    if (ec == std::errc::result_out_of_range) {
        // Too small reads as zero, too large as infinity.
        v = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return 0;
    }
    (void)ptr;
    return negative ? -v : v;
}

int64_t TruncateToInt64(double value)
{
    // NaN and both infinities give 0, so PlainInt("1e400") is 0, while PlainInt("1e300") is the
    // int64 maximum.
    if (!std::isfinite(value))
        return 0;
    const double t = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it is clamped.
    if (t >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    // -2^63 is the int64 minimum itself, so returning it here for an equal value is exact.
    if (t <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return int64_t(t);
}

int64_t PlainInt(const QString& text) { return TruncateToInt64(PlainVal(text)); }

QString FormatAmount(double value) { return Utils::AmountText(value); }

QString FormatAmountUngrouped(double value)
{
    // With ',' as the group separator, "1,234.50" becomes "1234.50"; with '.' as the group
    // separator, "1.234,50" becomes "1234,50".
    return FormatAmount(value).remove(QLocale().groupSeparator());
}

} // namespace NumberText
