// Dates, numbers and money amounts as the user reads and types them: one
// routine for each, in the user's locale, for every window.
#include "data/Utils.h"

#include "data/AppLocalization.h"

#include <QCalendar>
#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Utils {

namespace {

// The text with what an input method types for the plain signs written as
// those: the full-width forms of digits, signs and letters (a Japanese
// input method in its full-width mode types "１，２３４．５" and
// "２０２７/０１/２０"), the ideographic space, and the digits of other
// scripts (Arabic-Indic "٢٠٢٧", Devanagari, Persian: a locale's own digits,
// which the platform also reads as plain ones in dates). Every reader of
// dates and numbers reads typed text through this.
QString WithPlainSigns(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000)
            c = QLatin1Char(' ');
        else if (u > 0x7F && c.category() == QChar::Number_DecimalDigit)
            c = QChar(char16_t(u'0' + c.digitValue()));
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------- dates

namespace {

bool HasTwoDigitYear(const QString& format)
{
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"));
}

// "yy" as "yyyy" (a format with a four-digit year stays as it is).
QString WithFourDigitYear(QString format)
{
    if (HasTwoDigitYear(format))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// "dd" and "MM" as "d" and "M", which also take one digit ("5/1/2027").
QString WithShortNumbers(QString format)
{
    static const QRegularExpression day(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression month(QStringLiteral("(?<!M)MM(?!M)"));
    format.replace(day, QStringLiteral("d"));
    format.replace(month, QStringLiteral("M"));
    return format;
}

// The forms a date is read in: each of the locale's forms with a four-digit
// year, then as the locale writes it; numeric forms also with one-digit
// parts and with each of "/", "." and "-" between the parts. The flag tells
// a two-digit year.
struct Form {
    QString format;
    bool twoDigitYear = false;
};

void AddForm(QList<Form>& forms, const QString& format, bool twoDigitYear)
{
    for (const Form& f : forms)
        if (f.format == format)
            return;
    forms.push_back({format, twoDigitYear});
}

// "yyyy" as "yy" (a format with a two-digit year stays as it is).
QString WithTwoDigitYear(QString format)
{
    if (!HasTwoDigitYear(format))
        format.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    return format;
}

void AddVariants(QList<Form>& forms, const QString& format)
{
    // Numeric forms take a two-digit year in every locale, also where the
    // locale itself writes four digits ("20/01/27" in British English).
    const bool numeric = !format.contains(QLatin1String("MMM"));
    QStringList bases{WithFourDigitYear(format)};
    if (numeric || HasTwoDigitYear(format))
        bases << WithTwoDigitYear(format);
    for (const QString& base : bases) {
        const bool two = HasTwoDigitYear(base);
        AddForm(forms, base, two);
        if (!numeric)
            continue;
        const QString loose = WithShortNumbers(base);
        AddForm(forms, loose, two);
        for (QChar from : {QLatin1Char('/'), QLatin1Char('.'), QLatin1Char('-')}) {
            if (!loose.contains(from))
                continue;
            for (QChar to : {QLatin1Char('/'), QLatin1Char('.'), QLatin1Char('-')})
                if (to != from)
                    AddForm(forms, QString(loose).replace(from, to), two);
        }
    }
}

QList<Form> DateForms(const QLocale& locale, bool withTime)
{
    QList<Form> forms;
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat, QLocale::NarrowFormat})
        AddVariants(forms, withTime ? locale.dateTimeFormat(type) : locale.dateFormat(type));
    return forms;
}

// Two-digit years are parsed in the Julian calendar, whose every fourth
// year is a leap year: the platform puts them in 1900 to 1999, and 1900
// would refuse 29 February of "00" although 2000 has it.
const QCalendar& TwoDigitYearCalendar()
{
    static const QCalendar julian(QCalendar::System::Julian);
    return julian;
}

// A date parsed with a two-digit year (in TwoDigitYearCalendar) as the same
// day, month and year digits in the century nearest today.
QDate InNearestCentury(const QDate& d)
{
    const QCalendar::YearMonthDay parts = TwoDigitYearCalendar().partsFromDate(d);
    if (!parts.isValid())
        return QDate();
    const int year = NearestCenturyYear(((parts.year % 100) + 100) % 100);
    // 29 February of a year the nearest century makes common is no date.
    return QDate(year, parts.month, parts.day);
}

} // namespace

int NearestCenturyYear(int twoDigits)
{
    const int today = QDate::currentDate().year();
    int best = 0;
    int bestDistance = INT_MAX;
    // From the past century on: on a tie (50 years either way) the past wins.
    for (int century = (today / 100 - 1) * 100; century <= (today / 100 + 1) * 100; century += 100) {
        const int year = century + twoDigits;
        if (std::abs(year - today) < bestDistance) {
            bestDistance = std::abs(year - today);
            best = year;
        }
    }
    return best;
}

std::optional<QDate> DateRead(const QString& input)
{
    const QString text = WithPlainSigns(input).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QLocale locale;
    for (const Form& f : DateForms(locale, false)) {
        QDate d = f.twoDigitYear ? locale.toDate(text, f.format, TwoDigitYearCalendar()) : locale.toDate(text, f.format);
        if (d.isValid() && f.twoDigitYear)
            d = InNearestCentury(d);
        if (d.isValid())
            return d;
    }
    const QDate iso = QDate::fromString(text, Qt::ISODate);
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

std::optional<QDateTime> DateTimeRead(const QString& input)
{
    const QString text = WithPlainSigns(input).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QLocale locale;
    for (const Form& f : DateForms(locale, true)) {
        QDateTime dt = f.twoDigitYear ? locale.toDateTime(text, f.format, TwoDigitYearCalendar())
                                      : locale.toDateTime(text, f.format);
        if (dt.isValid() && f.twoDigitYear)
            dt = QDateTime(InNearestCentury(dt.date()), dt.time());
        if (dt.isValid())
            return QDateTime(dt.date(), dt.time(), Qt::LocalTime);
    }
    for (const char* iso : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(iso));
        if (dt.isValid())
            return QDateTime(dt.date(), dt.time(), Qt::LocalTime);
    }
    if (const std::optional<QDate> d = DateRead(text)) {
        const QDateTime start = d->startOfDay(Qt::LocalTime);
        if (start.isValid())
            return start;
    }
    return std::nullopt;
}

QString DateShow(const QDate& date)
{
    if (!date.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(date, WithFourDigitYear(locale.dateFormat(QLocale::ShortFormat)));
}

QString DateFormatShort(double secondsSince1970)
{
    // About 300,000 years either way: beyond, no calendar day is shown.
    if (!std::isfinite(secondsSince1970) || std::fabs(secondsSince1970) > 1e13)
        return QString();
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secondsSince1970 * 1000.0)));
    return DateShow(dt.date());
}

QString LogTimeText()
{
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // The short form of most locales stops at the minutes: the seconds
    // follow them with the separator between hours and minutes.
    if (!time.contains(QLatin1Char('s'))) {
        static const QRegularExpression minutes(QStringLiteral("(h+|H+)([^hHm]*)(mm?)"));
        const QRegularExpressionMatch m = minutes.match(time);
        if (m.hasMatch())
            time.insert(m.capturedEnd(3), m.captured(2) + QStringLiteral("ss"));
    }
    const QDateTime now = QDateTime::currentDateTime();
    return DateShow(now.date()) + QLatin1Char(' ') + locale.toString(now.time(), time);
}

QString DateReadError(const QString& text)
{
    return AppLocalization::kDateNotReadable().arg(text, DateShow(QDate::currentDate()));
}

// ---------------------------------------------------------------- numbers

namespace {

// Doubles from here on cannot tell every thousandth apart (their step is
// above 1/1024): two half cents typed apart may read as one double.
constexpr double kThousandthsTold = 0x1p43;

// The decimal number a money value stands for, as plain ASCII digits of |x|
// with "." as the decimal point. Below kThousandthsTold that is the
// shortest text that reads back as x, the number that was typed or stored
// ("1000.005", not the binary 1000.00499999...). From there on the shortest
// text may stop short of the cents ("1000000001501909.9" for the double
// 1000000001501909.875), so the double's own value is taken, which is
// exact there with 9 decimals.
std::string StandsFor(double x)
{
    const double a = std::fabs(x);
    char buf[400];
    const auto res = a < kThousandthsTold
                         ? std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 9);
    std::string s(buf, res.ec == std::errc() ? res.ptr : buf);
    if (s.empty())
        s.push_back('0');
    return s;
}

// Plain decimal digits ("1234.5678", no sign) with exactly `decimals`
// decimals, rounded half away from zero.
std::string RoundDigits(const std::string& s, int decimals)
{
    std::string whole = s, fraction;
    if (const std::size_t dot = s.find('.'); dot != std::string::npos) {
        whole = s.substr(0, dot);
        fraction = s.substr(dot + 1);
    }
    if (whole.empty())
        whole.push_back('0');
    bool up = false;
    if (int(fraction.size()) > decimals) {
        up = fraction[std::size_t(decimals)] >= '5';
        fraction.resize(std::size_t(decimals));
    }
    fraction.append(std::size_t(decimals) - fraction.size(), '0');
    std::string digits = whole + fraction;
    if (up) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[std::size_t(i)] == '9') {
                digits[std::size_t(i)] = '0';
                continue;
            }
            ++digits[std::size_t(i)];
            break;
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    const std::size_t wholeLength = digits.size() - std::size_t(decimals);
    std::string out = digits.substr(0, wholeLength);
    if (decimals > 0)
        out += '.' + digits.substr(wholeLength);
    return out;
}

// The digits of |x| with exactly `decimals` decimals, rounded half away from
// zero on the decimal number x stands for (StandsFor).
std::string RoundedDigits(double x, int decimals) { return RoundDigits(StandsFor(x), decimals); }

bool AllZero(const std::string& digits)
{
    for (char c : digits)
        if (c >= '1' && c <= '9')
            return false;
    return true;
}

// "1234567.891" (ASCII, no sign) as "1,234,567.891" in the locale's signs.
QString Grouped(const std::string& digits, bool negative)
{
    const QLocale locale;
    const QString group = locale.groupSeparator();
    const std::size_t dot = digits.find('.');
    const std::string whole = digits.substr(0, dot);
    QString out;
    out.reserve(int(digits.size() + digits.size() / 3 + 2));
    if (negative)
        out += QLatin1Char('-');
    const int n = int(whole.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += group;
        out += QLatin1Char(whole[std::size_t(i)]);
    }
    if (dot != std::string::npos) {
        out += locale.decimalPoint();
        out += QString::fromLatin1(digits.substr(dot + 1).c_str());
    }
    return out;
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The spaces typed between groups of digits: the space bar, the no-break,
// narrow no-break and thin spaces.
bool IsTypedSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009);
}
bool IsApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }

// The locale's group separator (one character; "," when it has none such).
QChar GroupSeparator(const QLocale& locale)
{
    return locale.groupSeparator().size() == 1 ? locale.groupSeparator().front() : QLatin1Char(',');
}

// The text with every character typed for the locale's group separator
// written as that separator: where it is a kind of space, any space (plain,
// no-break, narrow no-break, thin); where it is an apostrophe, both
// apostrophes.
QString WithLocaleGroups(QString text, QChar group)
{
    const bool spaces = IsTypedSpace(group);
    const bool apostrophes = IsApostrophe(group);
    if (!spaces && !apostrophes)
        return text;
    for (QChar& c : text)
        if ((spaces && IsTypedSpace(c)) || (apostrophes && IsApostrophe(c)))
            c = group;
    return text;
}

// Whether the digit runs between the separators are thousands groups: the
// first of one to three digits, every later one of exactly three.
bool ValidGroups(const QList<int>& runs)
{
    if (runs.isEmpty() || runs.front() < 1 || runs.front() > 3)
        return false;
    for (int i = 1; i < runs.size(); ++i)
        if (runs[i] != 3)
            return false;
    return true;
}

bool IsPointOrComma(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); }

// Whether a group separator other than "." and "," at i stands before a
// group of exactly three digits: only then does it continue a number, so
// that "12 34" begins with the number 12.
bool GroupsThree(const QString& text, int i)
{
    for (int k = 1; k <= 3; ++k)
        if (i + k >= text.size() || !IsDigit(text[i + k]))
            return false;
    return i + 4 >= text.size() || !IsDigit(text[i + 4]);
}

// The length of the leading part of text that can belong to a number. A
// group separator other than "." and "," continues it only before three
// digits and before any "." or ",": "1,5 000" begins with 1,5.
int NumberPrefixLength(const QString& text, QChar group)
{
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-') || text[i] == QChar(0x2212)))
        ++i;
    bool pointOrComma = false;
    for (; i < text.size(); ++i) {
        if (IsPointOrComma(text[i]))
            pointOrComma = true;
        else if (!IsDigit(text[i]) && (text[i] != group || pointOrComma || !GroupsThree(text, i)))
            break;
    }
    // An exponent counts only with its digits.
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    // A separator at the end belongs to what follows, not to the number.
    while (i > 0 && !IsDigit(text[i - 1]) && text[i - 1] != QLatin1Char('e') && text[i - 1] != QLatin1Char('E'))
        --i;
    return i;
}

} // namespace

double RoundAtDecimalPlaces(double x)
{
    if (!std::isfinite(x))
        return x;
    const std::string digits = RoundedDigits(x, 2);
    double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return x < 0 && v != 0 ? -v : v;
}

double TotalWithVat(double amount, double vat)
{
    const double percent = 100.0 + vat; // the total in percent of the amount
    if (!std::isfinite(amount) || !std::isfinite(percent))
        return amount * percent / 100.0;
    // Both as whole numbers of digits and their decimals.
    auto digitsOf = [](const std::string& text, std::size_t& decimals) {
        std::string digits;
        const std::size_t dot = text.find('.');
        decimals = dot == std::string::npos ? 0 : text.size() - dot - 1;
        for (char c : text)
            if (c != '.')
                digits.push_back(c);
        return digits;
    };
    std::size_t da = 0, dp = 0;
    const std::string a = digitsOf(StandsFor(amount), da), p = digitsOf(StandsFor(percent), dp);
    std::vector<int> product(a.size() + p.size(), 0);
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = p.size(); j-- > 0;) {
            int& cell = product[i + j + 1];
            cell += (a[i] - '0') * (p[j] - '0');
            product[i + j] += cell / 10;
            cell %= 10;
        }
    std::string text;
    for (int d : product)
        text.push_back(char('0' + d));
    // Divided by 100: two more decimals.
    const std::size_t decimals = da + dp + 2;
    if (text.size() <= decimals)
        text = std::string(decimals + 1 - text.size(), '0') + text;
    const std::size_t whole = text.size() - decimals;
    const std::string rounded = RoundDigits(text.substr(0, whole) + '.' + text.substr(whole), 2);
    double v = 0;
    if (std::from_chars(rounded.data(), rounded.data() + rounded.size(), v).ec != std::errc())
        return amount * percent / 100.0; // beyond what a double holds
    return (amount < 0) != (percent < 0) && v != 0 ? -v : v;
}

namespace {

// "-###,##0.00" of a decimal number given as plain digits and a sign.
QString AmountTextOfDigits(const std::string& magnitude, bool negative)
{
    const std::string digits = RoundDigits(magnitude, 2);
    return Grouped(digits, negative && !AllZero(digits));
}

constexpr uint32_t kLimb = 1'000'000'000; // 9 decimal digits a limb

} // namespace

QString AmountText(double value)
{
    if (!std::isfinite(value))
        return QString();
    return AmountTextOfDigits(StandsFor(value), value < 0);
}

// ---------------------------------------------------------------- exact money sums

namespace {

// a += b (magnitudes, least significant limb first).
void AddLimbs(std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() < b.size())
        a.resize(b.size(), 0);
    uint64_t carry = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        uint64_t v = uint64_t(a[i]) + carry + (i < b.size() ? b[i] : 0);
        carry = v >= kLimb;
        a[i] = uint32_t(carry ? v - kLimb : v);
        if (!carry && i >= b.size())
            break;
    }
    if (carry)
        a.push_back(uint32_t(carry));
}

void Trim(std::vector<uint32_t>& a)
{
    while (!a.empty() && a.back() == 0)
        a.pop_back();
}

// -1, 0, 1 as a is below, equal to, above b (both trimmed).
int CompareLimbs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// a - b, a not below b.
std::vector<uint32_t> SubtractLimbs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    std::vector<uint32_t> out(a);
    int64_t borrow = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        int64_t v = int64_t(out[i]) - borrow - (i < b.size() ? int64_t(b[i]) : 0);
        borrow = v < 0;
        out[i] = uint32_t(borrow ? v + kLimb : v);
    }
    Trim(out);
    return out;
}

} // namespace

void MoneySum::Widen(int fractionLimbs)
{
    if (fractionLimbs <= m_fraction)
        return;
    const auto shift = std::size_t(fractionLimbs - m_fraction);
    for (std::vector<uint32_t>* part : {&m_plus, &m_minus})
        if (!part->empty())
            part->insert(part->begin(), shift, 0);
    m_fraction = fractionLimbs;
}

namespace {

constexpr __int128 kNanosPerUnit = 1'000'000'000;

// value in billionths when the decimal number it stands for (StandsFor)
// has at most 9 decimals and fits; nullopt otherwise.
std::optional<__int128> Nanos(double value)
{
    const double a = std::fabs(value);
    __int128 nanos = 0;
    if (a < kThousandthsTold) {
        // Whole cents, most amounts: c / 100 reads back as the value, and
        // below kThousandthsTold no other number of at most two decimals
        // does, so it is the shortest text's number too.
        if (const double c = std::nearbyint(a * 100.0); c / 100.0 == a)
            return __int128(int64_t(c)) * 10'000'000 * (value < 0 ? -1 : 1);
        // The shortest text in the form "d.ddde-5": at most 17 digits.
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
        if (res.ec != std::errc())
            return std::nullopt;
        const char* p = buf;
        int64_t mantissa = 0;
        int digits = 0;
        for (; p < res.ptr && *p != 'e'; ++p) {
            if (*p == '.')
                continue;
            mantissa = mantissa * 10 + (*p - '0');
            ++digits;
        }
        int exponent = 0;
        if (p < res.ptr)
            std::from_chars(p[1] == '+' ? p + 2 : p + 1, res.ptr, exponent);
        // value = mantissa * 10^(exponent - digits + 1)
        int shift = exponent - digits + 1 + 9;
        if (shift < 0)
            return std::nullopt;
        nanos = mantissa;
        for (; shift > 0; --shift)
            nanos *= 10;
    } else if (a < 0x1p90) {
        // Exact there: a whole number of 1/512 (9 binary decimals), and
        // 10^9 / 512 = 1953125.
        nanos = __int128(a * 512.0) * 1953125;
    } else {
        return std::nullopt;
    }
    return value < 0 ? -nanos : nanos;
}

// The decimal text of |n| billionths.
std::string NanosText(__int128 n)
{
    unsigned __int128 m = n < 0 ? (unsigned __int128)(-(n + 1)) + 1 : (unsigned __int128)n;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(m % 10)));
        m /= 10;
    } while (m);
    if (digits.size() < 10)
        digits.insert(0, 10 - digits.size(), '0');
    return digits.substr(0, digits.size() - 9) + '.' + digits.substr(digits.size() - 9);
}

} // namespace

void MoneySum::Add(double value)
{
    if (!std::isfinite(value)) {
        m_finite = false;
        return;
    }
    if (value == 0)
        return;
    __int128 sum = 0;
    if (const std::optional<__int128> nanos = Nanos(value); nanos && !__builtin_add_overflow(m_nanos, *nanos, &sum)) {
        m_nanos = sum;
        return;
    }
    AddDigits(StandsFor(value), value < 0);
}

void MoneySum::AddDigits(const std::string& s, bool negative)
{
    const std::size_t dot = s.find('.');
    const std::string whole = s.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    Widen(int((fraction.size() + 8) / 9));
    fraction.append(std::size_t(m_fraction) * 9 - fraction.size(), '0');
    const std::string digits = whole + fraction;
    std::vector<uint32_t> limbs;
    limbs.reserve(digits.size() / 9 + 1);
    for (std::size_t end = digits.size(); end > 0;) {
        const std::size_t begin = end >= 9 ? end - 9 : 0;
        uint32_t limb = 0;
        for (std::size_t i = begin; i < end; ++i)
            limb = limb * 10 + uint32_t(digits[i] - '0');
        limbs.push_back(limb);
        end = begin;
    }
    Trim(limbs);
    AddLimbs(negative ? m_minus : m_plus, limbs);
}

void MoneySum::Add(const MoneySum& other)
{
    if (!other.m_finite)
        m_finite = false;
    if (__int128 sum = 0; __builtin_add_overflow(m_nanos, other.m_nanos, &sum))
        AddDigits(NanosText(other.m_nanos), other.m_nanos < 0);
    else
        m_nanos = sum;
    Widen(other.m_fraction);
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint32_t>& from = k == 0 ? other.m_plus : other.m_minus;
        if (from.empty())
            continue;
        std::vector<uint32_t> aligned(std::size_t(m_fraction - other.m_fraction), 0);
        aligned.insert(aligned.end(), from.begin(), from.end());
        AddLimbs(k == 0 ? m_plus : m_minus, aligned);
    }
}

std::string MoneySum::Magnitude(bool& negative) const
{
    if (m_plus.empty() && m_minus.empty()) {
        negative = m_nanos < 0;
        return NanosText(m_nanos);
    }
    MoneySum all = *this;
    all.m_nanos = 0;
    all.AddDigits(NanosText(m_nanos), m_nanos < 0);
    std::vector<uint32_t> plus = all.m_plus, minus = all.m_minus;
    Trim(plus);
    Trim(minus);
    const int c = CompareLimbs(plus, minus);
    negative = c < 0;
    const std::vector<uint32_t> m = c < 0 ? SubtractLimbs(minus, plus) : SubtractLimbs(plus, minus);
    std::string digits;
    for (std::size_t i = m.size(); i-- > 0;) {
        std::string limb = std::to_string(m[i]);
        if (i + 1 < m.size())
            limb.insert(0, 9 - limb.size(), '0');
        digits += limb;
    }
    const std::size_t fractionDigits = std::size_t(all.m_fraction) * 9;
    if (digits.size() <= fractionDigits)
        digits.insert(0, fractionDigits + 1 - digits.size(), '0');
    std::string out = digits.substr(0, digits.size() - fractionDigits);
    std::string fraction = digits.substr(digits.size() - fractionDigits);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        out += '.' + fraction;
    return out;
}

double MoneySum::Value() const
{
    if (!m_finite)
        return std::numeric_limits<double>::quiet_NaN();
    // Both exact as doubles there: the quotient is the nearest double.
    if (m_plus.empty() && m_minus.empty() && m_nanos < (__int128(1) << 53) && m_nanos > -(__int128(1) << 53))
        return double(m_nanos) / 1e9;
    bool negative = false;
    const std::string digits = Magnitude(negative);
    double v = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (res.ec == std::errc::result_out_of_range)
        v = std::numeric_limits<double>::infinity();
    return negative ? -v : v;
}

QString MoneySum::Text() const
{
    if (!m_finite)
        return QString();
    bool negative = false;
    const std::string digits = Magnitude(negative);
    return AmountTextOfDigits(digits, negative);
}

QString DecimalText(double value, int minDecimals)
{
    if (!std::isfinite(value))
        return QString();
    // The decimal number the value stands for, as money reads it.
    std::string digits = StandsFor(value);
    std::size_t dot = digits.find('.');
    if (dot != std::string::npos) {
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.') {
            digits.pop_back();
            dot = std::string::npos;
        }
    }
    const std::size_t have = dot == std::string::npos ? 0 : digits.size() - dot - 1;
    if (minDecimals > 0 && have < std::size_t(minDecimals)) {
        if (dot == std::string::npos)
            digits += '.';
        digits.append(std::size_t(minDecimals) - have, '0');
    }
    return Grouped(digits, value < 0 && !AllZero(digits));
}

std::optional<double> ValFromStringChecked(const QString& input)
{
    const QLocale locale;
    const QChar decimal = locale.decimalPoint().size() == 1 ? locale.decimalPoint().front() : QLatin1Char('.');
    const QChar group = GroupSeparator(locale);
    const QString text = WithLocaleGroups(WithPlainSigns(input).trimmed(), group);
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-') || text[i] == QChar(0x2212))) {
        negative = text[i] != QLatin1Char('+');
        ++i;
    }
    // The mantissa: digit runs and the separators between them.
    QList<int> runs;        // lengths of the digit runs
    QString separators;     // the separator after each run but the last
    int run = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            ++run;
            continue;
        }
        if (c == QLatin1Char('.') || c == QLatin1Char(',') || c == group) {
            runs << run;
            separators += c;
            run = 0;
            continue;
        }
        break;
    }
    runs << run;
    QString exponent;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        exponent = text.mid(i + 1);
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (!digits.match(exponent).hasMatch())
            return std::nullopt;
        i = int(text.size());
    }
    if (i != text.size())
        return std::nullopt;

    // Which separator is the decimal one: -1 when they all group.
    int decimalAt = -1;
    if (!separators.isEmpty()) {
        const QChar last = separators.back();
        const int lastCount = int(separators.count(last));
        if (lastCount != separators.size()) {
            // Two kinds: the later one is the decimal separator ("." or
            // ",", never a space or an apostrophe) and stands once, at the
            // end; the earlier kind groups.
            const QChar first = separators.front();
            if (!IsPointOrComma(last) || lastCount != 1 || separators.count(first) != separators.size() - 1)
                return std::nullopt;
            decimalAt = int(separators.size()) - 1;
        } else if (separators.size() == 1) {
            const bool groups = last == group && runs[0] >= 1 && runs[0] <= 3 && runs[1] == 3;
            if (last == decimal || (!groups && (last == QLatin1Char('.') || last == QLatin1Char(','))))
                decimalAt = 0;
            else if (!groups)
                return std::nullopt; // a group separator that groups nothing
        }
    }
    const int groupSeparators = decimalAt < 0 ? int(separators.size()) : decimalAt;
    if (groupSeparators > 0 && !ValidGroups(runs.mid(0, groupSeparators + 1)))
        return std::nullopt;
    if (decimalAt >= 0 ? runs[decimalAt] + runs[decimalAt + 1] == 0 : runs.front() == 0)
        return std::nullopt;

    std::string plain;
    int runIndex = 0;
    for (const QChar c : text) {
        if (IsDigit(c)) {
            plain += char(c.unicode());
        } else if (runIndex < separators.size() && (c == QLatin1Char('.') || c == QLatin1Char(',') || c == group)) {
            if (runIndex == decimalAt)
                plain += '.';
            ++runIndex;
        } else if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
            break;
        }
    }
    if (!exponent.isEmpty()) {
        plain += 'e';
        plain += exponent.toStdString();
    }
    if (plain.empty() || plain.front() == '.')
        plain.insert(plain.begin(), '0');
    double v = 0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (res.ec != std::errc() || res.ptr != plain.data() + plain.size() || !std::isfinite(v))
        return std::nullopt;
    return negative ? -v : v;
}

double ValFromStringWithDecimals(const QString& input)
{
    const QChar group = GroupSeparator(QLocale());
    const QString text = WithLocaleGroups(WithPlainSigns(input).trimmed(), group);
    return ValFromStringChecked(text.left(NumberPrefixLength(text, group))).value_or(0.0);
}

// ---------------------------------------------------------------- whole numbers

namespace {

// The digits of a whole number typed with digits only (blanks around it
// allowed), as plain ASCII without its leading zeros ("0" for zero), with
// the sign apart; nullopt for any other text.
struct Digits {
    bool negative = false;
    bool hasSign = false;
    QString typed;   // the digits as typed, leading zeros included
    QString plain;   // without leading zeros
};

std::optional<Digits> DigitsOf(const QString& input)
{
    const QString text = WithPlainSigns(input).trimmed();
    Digits d;
    int i = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-') || text[0] == QChar(0x2212))) {
        d.hasSign = true;
        d.negative = text[0] != QLatin1Char('+');
        i = 1;
    }
    d.typed = text.mid(i);
    if (d.typed.isEmpty())
        return std::nullopt;
    for (const QChar c : std::as_const(d.typed))
        if (!IsDigit(c))
            return std::nullopt;
    qsizetype zeros = 0;
    while (zeros + 1 < d.typed.size() && d.typed[zeros] == QLatin1Char('0'))
        ++zeros;
    d.plain = d.typed.mid(zeros);
    return d;
}

} // namespace

std::optional<int64_t> WholeNumberRead(const QString& text)
{
    const std::optional<Digits> d = DigitsOf(text);
    if (!d)
        return std::nullopt;
    const std::string digits = d->plain.toStdString();
    uint64_t magnitude = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
        return std::nullopt; // beyond the 64-bit range
    if (!d->negative)
        return magnitude <= uint64_t(INT64_MAX) ? std::optional<int64_t>(int64_t(magnitude)) : std::nullopt;
    if (magnitude > uint64_t(INT64_MAX) + 1)
        return std::nullopt;
    return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
}

std::optional<int> YearRead(const QString& text)
{
    const std::optional<Digits> d = DigitsOf(text);
    if (!d || d->hasSign)
        return std::nullopt;
    // One or two digits are the year's last two, as in a date: "00" is
    // 2000, but a lone "0" is the year 0, which is no year.
    if (d->typed.size() <= 2)
        return d->typed == QLatin1String("0") ? std::nullopt : std::optional<int>(NearestCenturyYear(d->typed.toInt()));
    const std::optional<int64_t> year = WholeNumberRead(d->plain);
    if (!year || *year < kYearFirst || *year > kYearLast)
        return std::nullopt;
    return int(*year);
}

std::optional<int64_t> CountRead(const QString& text)
{
    const std::optional<Digits> d = DigitsOf(text);
    if (!d || d->hasSign)
        return std::nullopt;
    const std::optional<int64_t> count = WholeNumberRead(d->plain);
    if (!count || *count < 1 || *count > kCountMax)
        return std::nullopt;
    return count;
}

QString WholeNumberError(const QString& caption, const QString& text, int64_t lowest, int64_t highest)
{
    return AppLocalization::kWholeNumberBetween().arg(caption, text.trimmed(), QString::number(lowest),
                                                      QString::number(highest));
}

QString YearReadError(const QString& text)
{
    return WholeNumberError(AppLocalization::kYEAR(), text, kYearFirst, kYearLast);
}

QString CountReadError(const QString& caption, const QString& text)
{
    return WholeNumberError(caption, text, 1, kCountMax);
}

} // namespace Utils
