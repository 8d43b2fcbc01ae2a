// Shared helpers: log file, CSV export, file prefix, folders, dates and
// numbers.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemModel;
class QIODevice;
class QItemSelectionModel;

namespace Utils {

// ---------------------------------------------------------------- files
// What identifies the contents of a file without reading it: another
// program that writes the file or puts another one in its place changes at
// least one of these (a write of the same size within the file system's
// time step excepted: no file time can tell it).
struct FileStamp {
    bool valid = false;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds where the system gives them
    qint64 changed = 0;  // status change (a rename into place sets it)
    quint64 inode = 0;

    bool SameFileAs(const FileStamp& o) const
    {
        return valid && o.valid && size == o.size && modified == o.modified && changed == o.changed
            && inode == o.inode;
    }
};
// The stamp of the regular file at path; not valid when there is none.
FileStamp StampOf(const QString& path);

// Writes a whole file through a temporary file and a rename: every write is
// checked and the data reach the disk before the rename, so the old file
// stays byte for byte when anything fails (a full disk, a size limit).
// Returns false and fills error with the system's reason then.
bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* error = nullptr);
// The same, with the content written by write into the temporary file; a
// false from write abandons the new file. written, when given, receives the
// stamp of the file this call wrote, taken from the file itself before it
// is renamed into place: a program that writes or replaces the file right
// after the rename leaves a file whose stamp differs.
bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         QString* error = nullptr, FileStamp* written = nullptr);
// Writes a new file in folder under fileName, or under the first free name
// after it ("name 2.ext", "name 3.ext" ...), with the content written by
// write. No file, not even one made meanwhile by another program, is ever
// written over, and the name shows only with the whole content: the file
// is written and reaches the disk under a temporary name first. A false
// from write, or any failure, leaves no file behind. Returns the path, or
// empty with the system's reason in error; written as WriteFileAtomically.
QString WriteNewFileUnderFreeName(const QString& folder, const QString& fileName,
                                  const std::function<bool(QIODevice&)>& write, QString* error = nullptr,
                                  FileStamp* written = nullptr);
// Whether fileName is a name under which WriteNewFileUnderFreeName, in
// this version or an earlier one, may hold a file while it writes it: any
// hidden name ending in ".part". Only a name of this version's own form is
// taken for a copy stopped midway and removed.
bool IsTemporaryCopyName(const QString& fileName);
// The file that a write to path (WriteFileAtomically) reaches: symbolic
// links followed to the file they name, also one not there yet, and the
// folder in its canonical form ("..", links to folders resolved).
QString WrittenPath(const QString& path);
// Whether a and b name one file: the same file on disk when both are there
// (whatever the name: another link to it, or another case of the letters
// where the file system takes the two as one); otherwise the same
// WrittenPath.
bool SameFile(const QString& a, const QString& b);
// A failure message: text, then on its own line the file and the reason
// ("...\n/home/u/a.json: No space left on device").
QString FailureMessage(const QString& text, const QString& path, const QString& reason);
// A write past the system's limit on the size of a file (ulimit -f) fails
// with its reason ("File too large"), as a write to a full disk does,
// instead of ending the program by the system's signal. Called at start.
void FileSizeLimitFailsWrites();
// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error = nullptr);

// ---------------------------------------------------------------- folders
// The user's Documents folder (created when missing).
QString DocumentsFolder();
// The user's application-data folder (the parent of the "Quillmont" folder).
QString ApplicationDataFolder();
// The application's resources folder (help page, Examples).
QString ResourcesFolder();
// The folder path names below base, creating every missing folder on the way.
QString Folder_Path(const QString& base, const QString& path);

// ---------------------------------------------------------------- file prefix
QString FilePrefix();
void SetFilePrefix(const QString& prefix);
// Sets the prefix to the part of name before its first ".".
void FilePrefixSet(const QString& name);

// ---------------------------------------------------------------- log
bool LogOn();
void SetLogOn(bool on);
// Appends text as one line to the log file in Documents: the line is
// handed to the system whole, or nothing of it stays in the file. The first
// line the file refuses in a run is told to the user (once, from the event
// loop); the lines after it are not.
void Log(const QString& text);
// Logs the line and shows it in the sync log window (hook set by the window).
void LogToWindow(const QString& text);
void SetLogWindowHook(std::function<void(const QString&)> hook);
// Logs the line and adds it to the sync log window only when one is open
// (hook set by the window; without it the line goes to the log file only).
void LogToOpenWindow(const QString& text);
void SetLogOpenWindowHook(std::function<void(const QString&)> hook);
// Where a row lies, as every log line about it names it:
// " topic : actual, id: 17..." (the row's text follows after " | ").
QString LogRowPlace(const QString& topic, const QString& id);
// The log file's path once the first line was written; empty before.
QString LogFilePath();
// The log file: LogFilePath, or before the first line the file it will be.
QString LogFileTarget();

// ---------------------------------------------------------------- CSV export
// The CSV text of a list: header record, then every row, or only the
// selected rows when two or more are selected. Check-box cells (those with
// a Qt::CheckStateRole value) give "Yes" or "No".
QString CsvFromModel(const QAbstractItemModel& model, const QItemSelectionModel* selection);
// Builds the CSV of the list and writes it with ExportFileSave.
void CSVExportFromListBox(const QString& listName, const QAbstractItemModel& model,
                          const QItemSelectionModel* selection);
// Writes text to Documents/<prefix>_<listName>_<seconds>.csv and reports it.
// Returns the path written, or empty on failure.
QString ExportFileSave(const QString& listName, const QString& text);
// A CSV field: quoted (inner quotes doubled) when it holds ";", a double
// quote, CR or LF; otherwise unchanged. A text that a spreadsheet would
// run as a formula (one starting with "=", "+", "@", a tab, a carriage
// return, or "-" when it is no number) is quoted with an apostrophe before
// it, so that it opens as text. Every CSV export writes its cells here.
QString CsvField(const QString& text);

// ---------------------------------------------------------------- dates and numbers
// One rule for every window: a date, a number or a money amount is read
// and shown by these routines, in the user's locale (QLocale()). The data
// file keeps its own locale-independent form (seconds, plain numbers).
double Now(); // seconds since 1970, with the fraction
int DaysInMonth(int64_t year, int64_t month);

// Every reader of typed text below reads the full-width digits, signs and
// letters of an input method ("１，２３４．５", "２０２７/０１/２０") and the
// digits of every script (the locale's own: "٢٠٢٧") as the plain ones.
//
// Reads a typed date: the locale's short, long and narrow forms, each also
// with a four-digit year, and the numeric ones with a two-digit year in
// every locale, with one-digit days and months and with "/", "." or "-"
// between the parts, in the locale's order of day, month and year; and
// ISO 8601 ("2027-01-20"). A two-digit year takes the century nearest
// today. nullopt when the text is no date of the calendar.
std::optional<QDate> DateRead(const QString& text);
// The same, also with a time of day (the locale's date-time forms and ISO
// 8601 "2027-01-20T14:30" or "2027-01-20 14:30"); a plain date stands for
// the start of that day. Local time.
std::optional<QDateTime> DateTimeRead(const QString& text);
// A date in the locale's short form with a four-digit year, which
// DateRead reads back to the same day ("1/20/2027", "20/01/2027").
QString DateShow(const QDate& date);
// DateShow of the local day of a moment (seconds since 1970); empty for a
// value that is no moment.
QString DateFormatShort(double secondsSince1970);
// The time text of every log line: the current local date and time in the
// user's locale, the date as DateShow writes it and the time in the
// locale's short form with the seconds ("12/14/2026 3:30:32 PM",
// "14/12/2026 15:30:32").
QString LogTimeText();
// The message for a text that is no date, with an example DateRead reads.
QString DateReadError(const QString& text);
// The year of a two-digit year text in the century nearest today.
int NearestCenturyYear(int twoDigits);

// Money: rounded to two decimals half away from zero on the decimal number
// the value stands for (1000.005 gives 1000.01, -2.675 gives -2.68). Below
// 2^43 (about 8.8 million millions), where a double still tells every
// thousandth apart, that number is the shortest text that reads back as
// the value, the one typed or stored; from there on it is the double's own
// exact value (1000000001501909.875 gives .88, not the .9 of its shortest
// text).
double RoundAtDecimalPlaces(double x);
// A row's total: its amount with its VAT (in percent), rounded as money is
// (RoundAtDecimalPlaces) on the exact product of the decimal numbers the
// two stand for, never on a binary product a hair below a half cent (99999
// at 5.5 is 105498.945, which gives .95; 8.75 at 22 is 10.675, .68).
double TotalWithVat(double amount, double vat);
// "-###,##0.00": rounded as above, grouped, with the locale's separators;
// never "-0.00". Every window shows money through this one routine (or
// MoneySum::Text, which shows a sum by the same rule). A value that is not
// finite (an overflowed sum, a damaged file) shows as an empty text: no
// figure at all rather than a false zero.
QString AmountText(double value);

// The exact sum of money values: each value counts as the decimal number
// it stands for (as AmountText reads it), and the sum is kept without any
// rounding, so the order of the terms never changes it. Shown, it is
// rounded once, half away from zero to cents: the figure is the exactly
// rounded sum, and the sum of one value shows as that value does.
class MoneySum {
public:
    MoneySum() = default;
    explicit MoneySum(double value) { Add(value); }
    // A value that is not finite makes the sum one (shown empty).
    void Add(double value);
    void Add(const MoneySum& other);
    // The double nearest the exact sum (not finite when a term was not).
    double Value() const;
    // AmountText of the exact sum.
    QString Text() const;

private:
    void AddDigits(const std::string& digits, bool negative);
    void Widen(int fractionLimbs);
    std::string Magnitude(bool& negative) const;
    // The terms of at most 9 decimals, the usual ones, in billionths
    // (m_nanos); the others, and what would overflow there, in m_plus and
    // m_minus: the magnitudes of the positive and of the negative terms,
    // in limbs of 9 decimal digits, least significant first, the lowest
    // m_fraction limbs of each holding the decimals.
    __int128 m_nanos = 0;
    std::vector<uint32_t> m_plus, m_minus;
    int m_fraction = 0;
    bool m_finite = true;
};
// A number with the decimals it holds (at least minDecimals), grouped, with
// the locale's separators: 1075.545 shows "1,075.545", 7.5 "7.50". Read
// back by ValFromStringChecked to the same number.
QString DecimalText(double value, int minDecimals = 2);

// The date-step buttons' rules: one day (or one month) forward or back,
// rolling over months and years; a day past the end of the month it lands
// in becomes that month's last day when stepping back.
void StepDay(int64_t& year, int64_t& month, int64_t& day, bool forward);
void StepMonth(int64_t& year, int64_t& month, bool forward);
// Calendar arithmetic on a cash date, in constant time, never giving a day
// the month lacks. AddMonths moves by whole months (a month outside 1 to 12
// carries into the year first) and caps the day at the end of the month it
// lands in: 31 January plus one month is 28 or 29 February. AddDays makes
// the date a calendar date that way, then moves it by whole days. Years
// far beyond the calendar (more than ten million) are held at that bound.
// Days from 1970-01-01 of a calendar date (month 1 to 12, day 1 to 31) in
// the proleptic Gregorian calendar, with a year 0.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
void AddMonths(int64_t& year, int64_t& month, int64_t& day, int64_t months);
void AddDays(int64_t& year, int64_t& month, int64_t& day, int64_t days);
// Reads a typed number, the whole text: either "." or "," may be the
// decimal separator. With both, the later one is the decimal separator and
// the other groups thousands; with one kind only, it groups thousands when
// it is the locale's group separator standing before groups of three
// digits ("1,234" in English, "1.234" in Italian), or when it occurs more
// than once; otherwise it is the decimal separator. The locale's group
// separator is also read as people type it: where it is a kind of space,
// any space, a thin one too ("1 234,50" in French), where it is an
// apostrophe, both apostrophes ("1'234.50" in Swiss German); it groups only
// as above, so "1 2" is no number; a space or an apostrophe where the
// locale does not group with one is no separator.
// nullopt unless the whole text is one finite number.
std::optional<double> ValFromStringChecked(const QString& text);
// The same rules on the number at the start of the text (0 when none); a
// space or apostrophe group separator continues it only before three
// digits ("12 34" begins with 12).
double ValFromStringWithDecimals(const QString& text);
inline double ValFromStringWithDecimals(double value) { return value; }
// Whole numbers typed into a field (a year, a count of rows, a month, a
// day, a number of days to add) are written in digits only: the plain
// ones, the full-width ones of an input method or those of another script
// ("٢٠٢٧"), with blanks around them. Nothing groups them and nothing ends
// them: "2,027", "10 000", "2.0" and "1e3" are no whole numbers (a year is
// never written grouped, and a grouped count reads as a decimal number in
// another locale: "10.000" is ten in English).
//
// A whole number, with a sign in front where the field takes one ("-5",
// "+5"); nullopt for any other text and for one beyond the 64-bit range.
std::optional<int64_t> WholeNumberRead(const QString& text);
// The years a field takes, and the most rows a count (the split's) gives.
inline constexpr int kYearFirst = 1;
inline constexpr int kYearLast = 9999;
inline constexpr int64_t kCountMax = 99999;
// Reads a typed year, digits only, 1 to 9999: one typed with one or two
// digits ("27", "5", "00") is one of the century nearest today, as the
// two-digit year of a date; a lone "0" is no year. nullopt for any other
// text (a sign, a separator, a year out of range).
std::optional<int> YearRead(const QString& text);
// Reads a typed count, digits only, 1 to kCountMax; nullopt for any other
// text.
std::optional<int64_t> CountRead(const QString& text);
// The one message for a whole-number field that refuses what was typed:
// "Year: "2,027" is not a whole number between 1 and 9999.". caption is
// the field's caption, text what was typed.
QString WholeNumberError(const QString& caption, const QString& text, int64_t lowest, int64_t highest);
// The message for a year field (caption "Year", 1 to 9999), and for a count
// field with the given caption (1 to kCountMax).
QString YearReadError(const QString& text);
QString CountReadError(const QString& caption, const QString& text);

// Resets module state (tests only).
void ResetForTests();
// The ways WriteNewFileUnderFreeName gives a finished file its name without
// replacing one, each tried when the file system lacks the one before: a
// rename that never replaces, a second link and the removal of the first,
// and a name reserved by an empty file that the rename then replaces.
// Tests start from a later one to try it where the earlier ones work.
enum class FilePlacing { Rename, Link, Reserve };
void SetFirstFilePlacingForTests(FilePlacing first);

} // namespace Utils
