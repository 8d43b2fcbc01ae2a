// Small helpers over Boost.JSON for the data document and the settings.
//
// Readers never throw and never crash on a missing or ill-typed key: they
// return the caller's default. Objects keep insertion order ("document
// order"); removal goes through EraseStable so that order is kept.
//
// Never keep a pointer or reference into a tree past the current call: a
// container that grows moves its elements. Hold a topic name and a RowId and
// look the row up again when acting.
#pragma once

#include <boost/json.hpp>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace Json {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// --- lookups (nullptr when the key is missing or holds another type)
const value* Find(const object& o, std::string_view key);
value* Find(object& o, std::string_view key);
const object* FindObject(const object& o, std::string_view key);
object* FindObject(object& o, std::string_view key);
const array* FindArray(const object& o, std::string_view key);
array* FindArray(object& o, std::string_view key);

// --- value conversions following the reading rules of the data file
// Integer: a number (doubles truncate toward zero), or a string whose leading
// part is an optionally signed run of digits (blanks around are ignored).
std::optional<int64_t> ToInt(const value& v);
// Double: any number, or a string holding a number.
std::optional<double> ToDouble(const value& v);

int64_t ReadInt(const object& o, std::string_view key, int64_t def);
double ReadDouble(const object& o, std::string_view key, double def);
bool ReadBool(const object& o, std::string_view key, bool def);
// Strings are returned as they are; a non-string value gives the default.
std::string_view ReadStringView(const object& o, std::string_view key, std::string_view def = {});
QString ReadString(const object& o, std::string_view key, const QString& def = QString());
// The text a grid cell would show for any scalar (numbers as text, strings as is).
QString ValueText(const value& v);

// --- strings
inline QString ToQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline QString ToQString(const boost::json::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline QString ToQString(boost::json::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline QString ToQString(const char* s) { return QString::fromUtf8(s); }
inline QString ToQString(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
boost::json::string FromQString(const QString& s);
std::string ToStd(const QString& s);

// --- editing
// Removes a key keeping the order of the other keys. Returns true when found.
bool EraseStable(object& o, std::string_view key);
// Removes many keys in one pass (linear in the size of the object).
std::size_t EraseStable(object& o, const std::unordered_set<std::string>& keys);

// --- text
// Indented UTF-8 JSON (two blanks per level, one key per line). Doubles are
// written so that they read back as doubles; integers as integers.
std::string WriteIndented(const value& v);
std::string WriteIndented(const object& o); // no copy of o into a value
std::string WriteCompact(const value& v);
std::string WriteCompact(const object& o);
// The indented text of o handed to sink in chunks of about 1 MiB, so a large
// document is never held twice. False as soon as the sink returns false.
bool WriteIndentedTo(const object& o, const std::function<bool(const char*, std::size_t)>& sink);
// How deep arrays and objects may nest in a parsed text.
inline constexpr int kMaxDepth = 64;

// What an object that holds the same key twice gives: Parse keeps the last
// copy; a file read with Refuse is refused, since the copies before the
// last would be lost at the next save.
enum class RepeatedKeys { KeepLast, Refuse };

// Parses text; on failure returns nullopt and fills error when given. With
// Refuse, an object that names one key twice is a failure whose error says
// which key ("the key \"x\" is named twice").
std::optional<value> Parse(std::string_view text, std::string* error = nullptr,
                           RepeatedKeys keys = RepeatedKeys::KeepLast);

// Why ParseFile refused a file.
struct ParseFailure {
    enum class Kind {
        Unreadable,       // the system could not read it: systemReason
        Syntax,           // not JSON from line, column on (also a text that ends too early)
        NotUtf8,          // a byte sequence that is no UTF-8 at line, column
        NumberOutOfRange, // a number beyond the range of a double, at line, column
        TooDeep,          // nested deeper than kMaxDepth at line, column
        TooLarge,         // a string, array or object beyond what the parser holds
        RepeatedKey,      // key stands twice in one object, the second time at line, column
        ChangedWhileRead, // the file changed while it was being read
    };
    Kind kind = Kind::Syntax;
    int64_t line = 0;   // from 1
    int64_t column = 0; // from 1, in characters
    std::string key;
    QString systemReason;
};

// Parses a file as it is read, a chunk at a time, so the whole text is
// never held beside the tree built from it. Same rules as Parse (a leading
// byte-order mark is tolerated, nesting is limited, anything after the value
// is an error); nullopt when the file cannot be read or parsed, with the
// reason in failure when given.
std::optional<value> ParseFile(const QString& path, RepeatedKeys keys, ParseFailure* failure = nullptr);

} // namespace Json
