// Shared helpers: log file, CSV export, file prefix, folders, dates and
// numbers.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QAbstractItemModel;
class QIODevice;
class QItemSelectionModel;

namespace Utils {

// ---------------------------------------------------------------- files
// Writes a whole file through a temporary file and a rename: every write is
// checked and the data reach the disk before the rename, so the old file
// stays byte for byte when anything fails (a full disk, a size limit).
// Returns false and fills error with the system's reason then.
bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* error = nullptr);
// The same, with the content written by write into the temporary file; a
// false from write abandons the new file.
bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         QString* error = nullptr);
// A failure message: text, then on its own line the file and the reason
// ("...\n/home/u/a.json: No space left on device").
QString FailureMessage(const QString& text, const QString& path, const QString& reason);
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
// Appends text as one line to the log file in Documents.
void Log(const QString& text);
// Logs the line and shows it in the sync log window (hook set by the window).
void LogToWindow(const QString& text);
void SetLogWindowHook(std::function<void(const QString&)> hook);
// Logs the line and adds it to the sync log window only when one is open
// (hook set by the window; without it the line goes where LogToWindow's go).
void LogToOpenWindow(const QString& text);
void SetLogOpenWindowHook(std::function<void(const QString&)> hook);
// The log file's path once the first line was written; empty before.
QString LogFilePath();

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
// quote, CR or LF; otherwise unchanged.
QString CsvField(const QString& text);

// ---------------------------------------------------------------- dates and numbers
double Now(); // seconds since 1970, with the fraction
QString DateFormatShort(double secondsSince1970);
int DaysInMonth(int64_t year, int64_t month);
double RoundAtDecimalPlaces(double x);
// The date-step buttons' rules: one day (or one month) forward or back,
// rolling over months and years; a day past the end of the month it lands
// in becomes that month's last day when stepping back.
void StepDay(int64_t& year, int64_t& month, int64_t& day, bool forward);
void StepMonth(int64_t& year, int64_t& month, bool forward);
// Reads a typed number with "," or "." as the decimal separator (leading
// number of the text, 0 when none).
double ValFromStringWithDecimals(const QString& text);
inline double ValFromStringWithDecimals(double value) { return value; }
// The same rules, but nullopt unless the whole text is one number.
std::optional<double> ValFromStringChecked(const QString& text);

// Resets module state (tests only).
void ResetForTests();

} // namespace Utils
