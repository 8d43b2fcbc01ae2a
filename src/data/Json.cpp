#include "data/Json.h"

#include <QFile>

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

namespace Json {

const value* Find(const object& o, std::string_view key)
{
    auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

value* Find(object& o, std::string_view key)
{
    auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

const object* FindObject(const object& o, std::string_view key)
{
    const value* v = Find(o, key);
    return v ? v->if_object() : nullptr;
}

object* FindObject(object& o, std::string_view key)
{
    value* v = Find(o, key);
    return v ? v->if_object() : nullptr;
}

const array* FindArray(const object& o, std::string_view key)
{
    const value* v = Find(o, key);
    return v ? v->if_array() : nullptr;
}

array* FindArray(object& o, std::string_view key)
{
    value* v = Find(o, key);
    return v ? v->if_array() : nullptr;
}

static std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

static std::optional<int64_t> DoubleToInt(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    d = std::trunc(d);
    if (d >= 9.2e18 || d <= -9.2e18)
        return std::nullopt;
    return static_cast<int64_t>(d);
}

std::optional<int64_t> ToInt(const value& v)
{
    switch (v.kind()) {
    case boost::json::kind::int64:
        return v.get_int64();
    case boost::json::kind::uint64:
        return v.get_uint64() > uint64_t(std::numeric_limits<int64_t>::max())
            ? std::nullopt
            : std::optional<int64_t>(int64_t(v.get_uint64()));
    case boost::json::kind::double_:
        return DoubleToInt(v.get_double());
    case boost::json::kind::string: {
        std::string_view s = Trim(std::string_view(v.get_string()));
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        int64_t out = 0;
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec != std::errc() || ptr == s.data())
            return std::nullopt;
        return out;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> ToDouble(const value& v)
{
    switch (v.kind()) {
    case boost::json::kind::int64:
        return double(v.get_int64());
    case boost::json::kind::uint64:
        return double(v.get_uint64());
    case boost::json::kind::double_:
        return v.get_double();
    case boost::json::kind::string: {
        std::string_view s = Trim(std::string_view(v.get_string()));
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        double out = 0;
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec != std::errc() || ptr == s.data())
            return std::nullopt;
        return out;
    }
    default:
        return std::nullopt;
    }
}

int64_t ReadInt(const object& o, std::string_view key, int64_t def)
{
    const value* v = Find(o, key);
    if (!v)
        return def;
    return ToInt(*v).value_or(def);
}

double ReadDouble(const object& o, std::string_view key, double def)
{
    const value* v = Find(o, key);
    if (!v)
        return def;
    return ToDouble(*v).value_or(def);
}

bool ReadBool(const object& o, std::string_view key, bool def)
{
    const value* v = Find(o, key);
    if (!v)
        return def;
    if (v->is_bool())
        return v->get_bool();
    if (v->is_int64())
        return v->get_int64() != 0;
    if (v->is_uint64())
        return v->get_uint64() != 0;
    if (v->is_double())
        return v->get_double() != 0.0;
    return def;
}

std::string_view ReadStringView(const object& o, std::string_view key, std::string_view def)
{
    const value* v = Find(o, key);
    if (!v || !v->is_string())
        return def;
    return std::string_view(v->get_string());
}

QString ReadString(const object& o, std::string_view key, const QString& def)
{
    const value* v = Find(o, key);
    if (!v || !v->is_string())
        return def;
    return ToQString(v->get_string());
}

QString ValueText(const value& v)
{
    switch (v.kind()) {
    case boost::json::kind::string:
        return ToQString(v.get_string());
    case boost::json::kind::int64:
        return QString::number(v.get_int64());
    case boost::json::kind::uint64:
        return QString::number(v.get_uint64());
    case boost::json::kind::double_:
        return QString::number(v.get_double(), 'g', 15);
    case boost::json::kind::bool_:
        return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

boost::json::string FromQString(const QString& s)
{
    QByteArray b = s.toUtf8();
    return boost::json::string(std::string_view(b.constData(), size_t(b.size())));
}

std::string ToStd(const QString& s)
{
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

bool EraseStable(object& o, std::string_view key)
{
    if (o.find(key) == o.end())
        return false;
    object rebuilt(o.storage());
    rebuilt.reserve(o.size());
    for (auto& kv : o) {
        if (kv.key() == key)
            continue;
        rebuilt.emplace(kv.key(), std::move(kv.value()));
    }
    o = std::move(rebuilt);
    return true;
}

std::size_t EraseStable(object& o, const std::unordered_set<std::string>& keys)
{
    std::size_t found = 0;
    for (const auto& k : keys)
        if (o.find(k) != o.end())
            ++found;
    if (found == 0)
        return 0;
    object rebuilt(o.storage());
    rebuilt.reserve(o.size() - found);
    for (auto& kv : o) {
        if (keys.count(std::string(kv.key())))
            continue;
        rebuilt.emplace(kv.key(), std::move(kv.value()));
    }
    o = std::move(rebuilt);
    return found;
}

// --- writer

namespace {

// The length of each byte's escape in a JSON string; 0 = written as it is.
struct EscapeTable {
    unsigned char len[256];
    constexpr EscapeTable() : len()
    {
        for (int c = 0; c < 0x20; ++c)
            len[c] = 6; // \u00XX
        len[int('\n')] = len[int('\r')] = len[int('\t')] = len[int('\b')] = len[int('\f')] = 2;
        len[int('"')] = len[int('\\')] = 2;
    }
};
constexpr EscapeTable kEscape;

// A newline and the blanks of the deepest indentation met in practice;
// deeper levels are written in several steps.
constexpr std::string_view kIndent =
    "\n                                                                "
    "                                                                ";

// The text being written: a buffer sized once from an estimate of the
// whole text and filled through a cursor. A large document is thus neither
// copied nor faulted in again at every doubling of a growing string, and
// each token costs one bounds check. Need() keeps every write in bounds
// whatever the estimate.
class Out {
public:
    using Sink = std::function<bool(const char*, std::size_t)>;

    explicit Out(std::size_t estimate)
    {
        buf_.resize(std::max<std::size_t>(estimate, 64));
        p_ = buf_.data();
        end_ = p_ + buf_.size();
    }
    // Streams to sink through a buffer of chunk bytes instead of building
    // the whole text.
    Out(Sink sink, std::size_t chunk) : Out(chunk) { sink_ = std::move(sink); }

    void Need(std::size_t n)
    {
        if (std::size_t(end_ - p_) < n)
            Grow(n);
    }
    // The callers have made room with Need().
    void Put(char c) { *p_++ = c; }
    void Put(const char* s, std::size_t n)
    {
        std::memcpy(p_, s, n);
        p_ += n;
    }
    void Put(std::string_view s) { Put(s.data(), s.size()); }
    char* Cursor() { return p_; }
    void Advance(char* to) { p_ = to; }
    std::string Take()
    {
        buf_.resize(std::size_t(p_ - buf_.data()));
        return std::move(buf_);
    }
    // Hands what is buffered to the sink; false once the sink has failed.
    bool Flush()
    {
        const std::size_t used = std::size_t(p_ - buf_.data());
        if (used && ok_)
            ok_ = sink_(buf_.data(), used);
        p_ = buf_.data();
        return ok_;
    }

private:
    void Grow(std::size_t n)
    {
        if (sink_) {
            Flush();
            if (std::size_t(end_ - p_) >= n)
                return;
        }
        const std::size_t used = std::size_t(p_ - buf_.data());
        buf_.resize(std::max(buf_.size() + buf_.size() / 2, used + n));
        p_ = buf_.data() + used;
        end_ = buf_.data() + buf_.size();
    }
    std::string buf_;
    char* p_ = nullptr;
    char* end_ = nullptr;
    Sink sink_;
    bool ok_ = true;
};

void WriteString(Out& out, std::string_view s)
{
    static const char* hex = "0123456789abcdef";
    // Room for the text unescaped; each escape makes room for itself.
    out.Need(s.size() + 2);
    out.Put('"');
    const char* run = s.data();
    const char* end = s.data() + s.size();
    for (const char* p = s.data(); p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!kEscape.len[c])
            continue;
        out.Put(run, std::size_t(p - run));
        out.Need(std::size_t(end - p) + 6 + 1);
        switch (c) {
        case '"': out.Put("\\\"", 2); break;
        case '\\': out.Put("\\\\", 2); break;
        case '\n': out.Put("\\n", 2); break;
        case '\r': out.Put("\\r", 2); break;
        case '\t': out.Put("\\t", 2); break;
        case '\b': out.Put("\\b", 2); break;
        case '\f': out.Put("\\f", 2); break;
        default:
            out.Put("\\u00", 4);
            out.Put(hex[c >> 4]);
            out.Put(hex[c & 15]);
        }
        run = p + 1;
    }
    out.Put(run, std::size_t(end - run));
    out.Put('"');
}

void WriteDouble(Out& out, double d)
{
    out.Need(64);
    if (!std::isfinite(d)) {
        out.Put("null", 4); // JSON has no infinity or NaN
        return;
    }
    char* begin = out.Cursor();
    auto [ptr, ec] = std::to_chars(begin, begin + 62, d);
    out.Advance(ptr);
    if (std::string_view(begin, std::size_t(ptr - begin)).find_first_of(".eE") == std::string_view::npos)
        out.Put(".0", 2); // keep it a double when read back
}

template <typename Int>
void WriteInt(Out& out, Int i)
{
    out.Need(24);
    char* begin = out.Cursor();
    auto [ptr, ec] = std::to_chars(begin, begin + 24, i);
    out.Advance(ptr);
}

void Indent(Out& out, int level)
{
    const std::size_t n = 1 + std::size_t(level) * 2;
    out.Need(n);
    if (n <= kIndent.size()) {
        out.Put(kIndent.data(), n);
        return;
    }
    out.Put(kIndent);
    for (std::size_t i = kIndent.size(); i < n; ++i)
        out.Put(' ');
}

std::size_t EstimateSize(const value& v, int level, bool pretty);

std::size_t EstimateObject(const object& o, int level, bool pretty)
{
    if (o.empty())
        return 2;
    std::size_t n = 2 + (o.size() - 1) + o.size() * (pretty ? 2 : 1);
    if (pretty)
        n += o.size() * (1 + std::size_t(level + 1) * 2) + 1 + std::size_t(level) * 2;
    for (const auto& kv : o)
        n += kv.key().size() + 2 + EstimateSize(kv.value(), level + 1, pretty);
    return n;
}

// About the length Write gives v: strings as if nothing needs escaping,
// doubles at a typical length. It walks the tree without reading string
// contents, so it costs little beside the writing it saves.
std::size_t EstimateSize(const value& v, int level, bool pretty)
{
    switch (v.kind()) {
    case boost::json::kind::null: return 4;
    case boost::json::kind::bool_: return 5;
    case boost::json::kind::int64:
    case boost::json::kind::uint64: return 12;
    case boost::json::kind::double_: return 14;
    case boost::json::kind::string: return v.get_string().size() + 2;
    case boost::json::kind::array: {
        const array& a = v.get_array();
        if (a.empty())
            return 2;
        std::size_t n = 2 + (a.size() - 1);
        if (pretty)
            n += a.size() * (1 + std::size_t(level + 1) * 2) + 1 + std::size_t(level) * 2;
        for (const value& e : a)
            n += EstimateSize(e, level + 1, pretty);
        return n;
    }
    case boost::json::kind::object:
        return EstimateObject(v.get_object(), level, pretty);
    }
    return 0;
}

void Write(Out& out, const value& v, int level, bool pretty);

void WriteObject(Out& out, const object& o, int level, bool pretty)
{
    out.Need(2);
    if (o.empty()) {
        out.Put("{}", 2);
        return;
    }
    out.Put('{');
    bool first = true;
    for (const auto& kv : o) {
        if (!first) {
            out.Need(1);
            out.Put(',');
        }
        first = false;
        if (pretty)
            Indent(out, level + 1);
        WriteString(out, kv.key());
        out.Need(2);
        if (pretty)
            out.Put(": ", 2);
        else
            out.Put(':');
        Write(out, kv.value(), level + 1, pretty);
    }
    if (pretty)
        Indent(out, level);
    out.Need(1);
    out.Put('}');
}

void Write(Out& out, const value& v, int level, bool pretty)
{
    switch (v.kind()) {
    case boost::json::kind::null:
        out.Need(4);
        out.Put("null", 4);
        break;
    case boost::json::kind::bool_:
        out.Need(5);
        if (v.get_bool())
            out.Put("true", 4);
        else
            out.Put("false", 5);
        break;
    case boost::json::kind::int64: WriteInt(out, v.get_int64()); break;
    case boost::json::kind::uint64: WriteInt(out, v.get_uint64()); break;
    case boost::json::kind::double_: WriteDouble(out, v.get_double()); break;
    case boost::json::kind::string: WriteString(out, v.get_string()); break;
    case boost::json::kind::array: {
        const array& a = v.get_array();
        out.Need(2);
        if (a.empty()) {
            out.Put("[]", 2);
            break;
        }
        out.Put('[');
        bool first = true;
        for (const value& e : a) {
            if (!first) {
                out.Need(1);
                out.Put(',');
            }
            first = false;
            if (pretty)
                Indent(out, level + 1);
            Write(out, e, level + 1, pretty);
        }
        if (pretty)
            Indent(out, level);
        out.Need(1);
        out.Put(']');
        break;
    }
    case boost::json::kind::object:
        WriteObject(out, v.get_object(), level, pretty);
        break;
    }
}

} // namespace

namespace {

std::size_t Estimate(const value& v, bool pretty) { return EstimateSize(v, 0, pretty); }
std::size_t Estimate(const object& o, bool pretty) { return EstimateObject(o, 0, pretty); }
void WriteTop(Out& out, const value& v, bool pretty) { Write(out, v, 0, pretty); }
void WriteTop(Out& out, const object& o, bool pretty) { WriteObject(out, o, 0, pretty); }

// The whole text of a value or object; the indented form ends with a line feed.
template <typename T>
std::string WriteWhole(const T& x, bool pretty)
{
    const std::size_t estimate = Estimate(x, pretty) + 1;
    Out out(estimate + estimate / 32);
    WriteTop(out, x, pretty);
    if (pretty) {
        out.Need(1);
        out.Put('\n');
    }
    return out.Take();
}

} // namespace

std::string WriteIndented(const value& v) { return WriteWhole(v, true); }
std::string WriteIndented(const object& o) { return WriteWhole(o, true); }
std::string WriteCompact(const value& v) { return WriteWhole(v, false); }
std::string WriteCompact(const object& o) { return WriteWhole(o, false); }

bool WriteIndentedTo(const object& o, const std::function<bool(const char*, std::size_t)>& sink)
{
    Out out(sink, std::size_t(1) << 20);
    WriteObject(out, o, 0, true);
    out.Need(1);
    out.Put('\n');
    return out.Flush();
}

// --- reader

namespace {

// The value of a JSON number token to the nearest double. A token too large
// for a double fails; one too small for it reads as zero (with its sign),
// which is the nearest double.
bool NumberFromText(std::string_view text, double& out)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec == std::errc() && ptr == text.data() + text.size())
        return true;
    if (ec != std::errc::result_out_of_range)
        return false;
    // Out of range: the decimal exponent of the first significant digit
    // tells an overflow from an underflow.
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    long long position = 0; // of the first non-zero digit, 0 = units
    bool found = false;
    long long integerDigits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!found && text[i] != '0') {
            found = true;
            integerDigits = 0;
        }
        if (found)
            ++integerDigits;
    }
    if (found)
        position = integerDigits - 1;
    if (i < text.size() && text[i] == '.') {
        ++i;
        long long zeros = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (!found) {
                if (text[i] == '0') {
                    ++zeros;
                } else {
                    found = true;
                    position = -(zeros + 1);
                }
            }
        }
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 1000000000LL);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (!found || position + exponent < 0) {
        out = negative ? -0.0 : 0.0;
        return true;
    }
    return false; // beyond the largest double
}

// Objects nested at most this deep (arrays count) have their members
// counted while a text is read: in a data file the document, the topics
// and the rows.
constexpr int kCountedDepth = 3;

// The members of the objects of v (standing at depth) and of those in it,
// down to kCountedDepth: a walk over the first levels only, which never
// enters a row.
std::size_t CountedMembers(const value& v, int depth)
{
    std::size_t n = 0;
    if (const object* o = v.if_object()) {
        n = o->size();
        if (depth < kCountedDepth)
            for (const auto& kv : *o)
                if (kv.value().is_structured())
                    n += CountedMembers(kv.value(), depth + 1);
    } else if (const array* a = v.if_array()) {
        if (depth < kCountedDepth)
            for (const value& e : *a)
                if (e.is_structured())
                    n += CountedMembers(e, depth + 1);
    }
    return n;
}

// Builds the value tree as boost::json::parser does, but reads every
// number that is not an integer again from its text with std::from_chars:
// the library's own conversion is off by one unit in the last place for
// many values (a time stamp would change on its first save), and it turns
// a number beyond the range of a double into infinity, which the writer
// could only save as null.
struct ExactHandler {
    static constexpr std::size_t max_object_size = object::max_size();
    static constexpr std::size_t max_array_size = array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    boost::json::value_stack st;
    std::string number; // the first parts of a number split across two chunks
    std::size_t refusedNumber = 0; // the length of a number refused as out of range

    // Repeated keys, when looked for (see RepeatedKeysIn). The objects of
    // the first kCountedDepth levels (a data file's document, topics and
    // rows: nearly all of them) are checked at no cost while reading: their
    // members are counted here, and a tree that holds fewer lost a repeated
    // key's earlier copies. The few deeper ones are checked key by key.
    bool checkKeys = false;
    int depth = 0;            // arrays and objects open
    std::size_t members = 0;  // of the objects counted
    bool repeatedDeep = false;
    struct Keys {
        std::vector<std::string> few; // looked through, while there are few
        std::unordered_set<std::string> many;
    };
    std::vector<Keys> deepKeys; // of each deeper object open
    std::size_t deepOpen = 0;
    std::string key;          // the first parts of a key split across two chunks

    using string_view = boost::json::string_view;
    using error_code = boost::json::error_code;

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&)
    {
        if (checkKeys && ++depth > kCountedDepth) {
            if (deepOpen == deepKeys.size())
                deepKeys.emplace_back();
            Keys& keys = deepKeys[deepOpen++];
            keys.few.clear();
            keys.many.clear();
        }
        return true;
    }
    bool on_object_end(std::size_t n, error_code&)
    {
        if (checkKeys) {
            if (depth-- <= kCountedDepth)
                members += n;
            else
                --deepOpen;
        }
        st.push_object(n);
        return true;
    }
    bool on_array_begin(error_code&)
    {
        depth += checkKeys ? 1 : 0;
        return true;
    }
    bool on_array_end(std::size_t n, error_code&)
    {
        depth -= checkKeys ? 1 : 0;
        st.push_array(n);
        return true;
    }
    // depth stays 0 unless keys are checked.
    bool on_key_part(string_view s, std::size_t, error_code&)
    {
        if (depth > kCountedDepth)
            key.append(s.data(), s.size());
        st.push_chars(s);
        return true;
    }
    bool on_key(string_view s, std::size_t, error_code&)
    {
        if (depth > kCountedDepth)
            DeepKey(s);
        st.push_key(s);
        return true;
    }
    void DeepKey(string_view s)
    {
        std::string_view whole(s.data(), s.size());
        if (!key.empty()) {
            key.append(s.data(), s.size());
            whole = key;
        }
        Keys& keys = deepKeys[deepOpen - 1];
        if (keys.many.empty() && keys.few.size() < 32) {
            for (const std::string& k : keys.few)
                repeatedDeep = repeatedDeep || k == whole;
            keys.few.emplace_back(whole);
        } else {
            if (keys.many.empty())
                keys.many.insert(keys.few.begin(), keys.few.end());
            repeatedDeep = !keys.many.emplace(whole).second || repeatedDeep;
        }
        key.clear();
    }
    bool on_string_part(string_view s, std::size_t, error_code&)
    {
        st.push_chars(s);
        return true;
    }
    bool on_string(string_view s, std::size_t, error_code&)
    {
        st.push_string(s);
        return true;
    }
    bool on_number_part(string_view s, error_code&)
    {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, string_view, error_code&)
    {
        number.clear();
        st.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, string_view, error_code&)
    {
        number.clear();
        st.push_uint64(u);
        return true;
    }
    bool on_double(double, string_view s, error_code& ec)
    {
        std::string_view text(s.data(), s.size());
        if (!number.empty()) {
            number.append(s.data(), s.size());
            text = number;
        }
        double d = 0;
        const bool ok = NumberFromText(text, d);
        number.clear();
        if (!ok) {
            refusedNumber = text.size();
            ec = boost::json::error::exponent_overflow;
            return false;
        }
        st.push_double(d);
        return true;
    }
    bool on_bool(bool b, error_code&)
    {
        st.push_bool(b);
        return true;
    }
    bool on_null(error_code&)
    {
        st.push_null();
        return true;
    }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }
};

// The parser of the data file and the settings: standard JSON, nesting
// limited, exact numbers, fed in one piece or in chunks.
class ExactParser {
public:
    ExactParser() : parser_(Options())
    {
        parser_.reset();
        parser_.handler().st.reset();
    }
    // Feeds the next chunk; false on a syntax error or on text after the value.
    bool Write(const char* data, std::size_t size)
    {
        const std::size_t used = parser_.write_some(true, data, size, ec_);
        offset_ += used;
        if (!ec_ && used < size)
            ec_ = boost::json::error::extra_data;
        return !ec_;
    }
    // After a failure: what went wrong, and how many bytes of the text came
    // before the place where it did.
    const boost::json::error_code& Error() const { return ec_; }
    std::uint64_t Offset()
    {
        // A number refused once read whole: where it begins.
        const std::size_t number = parser_.handler().refusedNumber;
        return number <= offset_ ? offset_ - number : offset_;
    }
    // Looks for repeated keys while reading (before the first Write).
    void CheckKeys() { parser_.handler().checkKeys = true; }
    // Whether an object of the tree read (the value Finish gave) held a key twice.
    bool RepeatedKeysIn(const value& v)
    {
        const ExactHandler& h = parser_.handler();
        return h.repeatedDeep || CountedMembers(v, 1) != h.members;
    }
    // Ends the text; the value when the text held exactly one.
    std::optional<value> Finish(std::string* error)
    {
        if (!ec_)
            parser_.write_some(false, nullptr, 0, ec_);
        if (ec_ || !parser_.done()) {
            if (error)
                *error = ec_ ? ec_.message() : std::string("incomplete JSON");
            return std::nullopt;
        }
        return parser_.handler().st.release();
    }

private:
    static boost::json::parse_options Options()
    {
        boost::json::parse_options opt;
        opt.max_depth = kMaxDepth;
        return opt;
    }
    boost::json::basic_parser<ExactHandler> parser_;
    boost::json::error_code ec_;
    std::uint64_t offset_ = 0;
};

// Reads a text only to find the first key that an object holds twice: the
// parse stops right after that key's second copy. Used once a file is known
// to hold one, to say which and where.
struct RepeatedKeyFinder {
    static constexpr std::size_t max_object_size = object::max_size();
    static constexpr std::size_t max_array_size = array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    using string_view = boost::json::string_view;
    using error_code = boost::json::error_code;

    std::vector<std::unordered_set<std::string>> objects; // the keys of each open object
    std::string key;    // the key being read
    std::string repeated;

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&)
    {
        objects.emplace_back();
        return true;
    }
    bool on_object_end(std::size_t, error_code&)
    {
        objects.pop_back();
        return true;
    }
    bool on_array_begin(error_code&) { return true; }
    bool on_array_end(std::size_t, error_code&) { return true; }
    bool on_key_part(string_view s, std::size_t, error_code&)
    {
        key.append(s.data(), s.size());
        return true;
    }
    bool on_key(string_view s, std::size_t, error_code& ec)
    {
        key.append(s.data(), s.size());
        const bool fresh = objects.back().insert(key).second;
        if (!fresh) {
            repeated = key;
            ec = boost::json::error::test_failure;
        }
        key.clear();
        return fresh;
    }
    bool on_string_part(string_view, std::size_t, error_code&) { return true; }
    bool on_string(string_view, std::size_t, error_code&) { return true; }
    bool on_number_part(string_view, error_code&) { return true; }
    bool on_int64(std::int64_t, string_view, error_code&) { return true; }
    bool on_uint64(std::uint64_t, string_view, error_code&) { return true; }
    bool on_double(double, string_view, error_code&) { return true; }
    bool on_bool(bool, error_code&) { return true; }
    bool on_null(error_code&) { return true; }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }
};

// True when a well-formed UTF-8 sequence starts at p (n bytes available).
bool Utf8SequenceAt(const unsigned char* p, std::size_t n)
{
    if (n == 0)
        return true; // the end of the text
    const unsigned char c = p[0];
    if (c < 0x80)
        return true;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0; // no overlong form
        else if (c == 0xED)
            hi = 0x9F; // no surrogate
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F; // nothing beyond U+10FFFF
    } else {
        return false;
    }
    if (n < len)
        return false;
    if (p[1] < lo || p[1] > hi)
        return false;
    for (std::size_t i = 2; i < len; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return false;
    return true;
}

// The line and column (from 1, the column in characters) of the byte at
// offset in the file, and whether a UTF-8 sequence starts there. Read
// again from the file: only a refused file comes here.
struct Place {
    int64_t line = 1;
    int64_t column = 1;
    bool utf8 = true;
};
Place PlaceInFile(const QString& path, std::uint64_t offset)
{
    Place place;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return place;
    std::vector<char> chunk(std::size_t(64) << 10);
    std::uint64_t left = offset;
    while (left > 0) {
        const qint64 n = file.read(chunk.data(), qint64(std::min<std::uint64_t>(left, chunk.size())));
        if (n <= 0)
            return place;
        for (qint64 i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(chunk[std::size_t(i)]);
            if (c == '\n') {
                ++place.line;
                place.column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++place.column;
            }
        }
        left -= std::uint64_t(n);
    }
    unsigned char at[4];
    const qint64 n = file.read(reinterpret_cast<char*>(at), 4);
    place.utf8 = Utf8SequenceAt(at, std::size_t(std::max<qint64>(n, 0)));
    return place;
}

// Where the string that ends with the quote at closing (an offset in the
// file) begins: the nearest quote before it that no backslash escapes. The
// key's text may be longer than the key itself ("\u00e0" for one letter),
// so it is looked for in the text. A window that grows twice over each
// time is read back from closing, never before start.
std::uint64_t OpeningQuoteBefore(QFile& file, std::uint64_t closing, std::uint64_t start)
{
    std::uint64_t window = 256;
    for (;;) {
        const std::uint64_t from = closing - std::min(window, closing - start);
        if (!file.seek(qint64(from)))
            return closing;
        const QByteArray text = file.read(qint64(closing - from));
        if (std::uint64_t(text.size()) != closing - from)
            return closing;
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            if (text[i] != '"')
                continue;
            qsizetype backslashes = 0;
            while (i - backslashes - 1 >= 0 && text[i - backslashes - 1] == '\\')
                ++backslashes;
            if (i - backslashes == 0 && from > start)
                break; // the backslashes may go on before the window: a wider one tells
            if (backslashes % 2 == 0)
                return from + std::uint64_t(i);
        }
        if (from == start)
            return closing;
        window *= 2;
    }
}

// The first key that an object of the file holds twice, and where it stands
// the second time. False when none is found (the file changed meanwhile).
bool FindRepeatedKey(const QString& path, std::uint64_t skipped, ParseFailure& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(skipped)))
        return false;
    boost::json::parse_options opt;
    opt.max_depth = kMaxDepth;
    boost::json::basic_parser<RepeatedKeyFinder> parser(opt);
    boost::json::error_code ec;
    std::uint64_t offset = skipped;
    std::vector<char> chunk(std::size_t(64) << 10);
    for (;;) {
        const qint64 n = file.read(chunk.data(), qint64(chunk.size()));
        if (n <= 0)
            return false;
        offset += parser.write_some(true, chunk.data(), std::size_t(n), ec);
        if (ec)
            break;
    }
    const RepeatedKeyFinder& found = parser.handler();
    if (ec != boost::json::error::test_failure)
        return false;
    // The parse stopped at the key's closing quote: point at its opening one.
    const std::uint64_t keyStart = OpeningQuoteBefore(file, offset, skipped);
    const Place place = PlaceInFile(path, keyStart);
    out.kind = ParseFailure::Kind::RepeatedKey;
    out.key = found.repeated;
    out.line = place.line;
    out.column = place.column;
    return true;
}

// What a parse failure at offset (counted in the file) means.
void DescribeFailure(const QString& path, const boost::json::error_code& ec, std::uint64_t offset, ParseFailure& out)
{
    using boost::json::error;
    const Place place = PlaceInFile(path, offset);
    out.line = place.line;
    out.column = place.column;
    if (ec == error::exponent_overflow)
        out.kind = ParseFailure::Kind::NumberOutOfRange;
    else if (ec == error::too_deep)
        out.kind = ParseFailure::Kind::TooDeep;
    else if (ec == error::object_too_large || ec == error::array_too_large || ec == error::key_too_large
             || ec == error::string_too_large)
        out.kind = ParseFailure::Kind::TooLarge;
    else if (!place.utf8)
        out.kind = ParseFailure::Kind::NotUtf8;
    else
        out.kind = ParseFailure::Kind::Syntax;
}

} // namespace

std::optional<value> Parse(std::string_view text, std::string* error, RepeatedKeys keys)
{
    // A byte-order mark is tolerated in front of the text.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF
        && static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    ExactParser parser;
    if (keys == RepeatedKeys::Refuse)
        parser.CheckKeys();
    parser.Write(text.data(), text.size());
    std::optional<value> v = parser.Finish(error);
    if (v && keys == RepeatedKeys::Refuse && parser.RepeatedKeysIn(*v)) {
        if (error) {
            boost::json::parse_options opt;
            opt.max_depth = kMaxDepth;
            boost::json::basic_parser<RepeatedKeyFinder> finder(opt);
            boost::json::error_code ec;
            finder.write_some(false, text.data(), text.size(), ec);
            *error = "the key \"" + finder.handler().repeated + "\" is named twice";
        }
        return std::nullopt;
    }
    return v;
}

std::optional<value> ParseFile(const QString& path, RepeatedKeys keys, ParseFailure* failure)
{
    ParseFailure ignored;
    ParseFailure& out = failure ? *failure : ignored;
    QFile file(path);
    const auto unreadable = [&] {
        out.kind = ParseFailure::Kind::Unreadable;
        out.systemReason = file.errorString();
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return unreadable();
    ExactParser parser;
    if (keys == RepeatedKeys::Refuse)
        parser.CheckKeys();
    std::vector<char> chunk(std::size_t(64) << 10); // small enough to stay in the heap
    std::string head; // the first bytes, until the byte-order mark is ruled out
    bool headDone = false;
    std::uint64_t skipped = 0; // the byte-order mark
    const auto feed = [&](std::string_view text) { return parser.Write(text.data(), text.size()); };
    const auto feedHead = [&] {
        std::string_view text = head;
        if (text.substr(0, 3) == "\xEF\xBB\xBF") {
            text.remove_prefix(3);
            skipped = 3;
        }
        headDone = true;
        const bool ok = feed(text);
        head = std::string();
        return ok;
    };
    const auto refused = [&] {
        DescribeFailure(path, parser.Error(), skipped + parser.Offset(), out);
        return std::nullopt;
    };
    for (;;) {
        const qint64 n = file.read(chunk.data(), qint64(chunk.size()));
        if (n < 0)
            return unreadable();
        if (n == 0)
            break;
        const std::string_view read(chunk.data(), std::size_t(n));
        if (headDone) {
            if (!feed(read))
                return refused();
            continue;
        }
        head.append(read);
        if (head.size() >= 3 && !feedHead())
            return refused();
    }
    if (!headDone && !feedHead())
        return refused();
    std::optional<value> v = parser.Finish(nullptr);
    if (!v)
        return refused();
    // Only a file that holds a repeated key is read once more, to tell which
    // key and where.
    if (keys == RepeatedKeys::Refuse && parser.RepeatedKeysIn(*v)) {
        if (!FindRepeatedKey(path, skipped, out))
            out = ParseFailure{ParseFailure::Kind::ChangedWhileRead, 0, 0, std::string(), QString()};
        return std::nullopt;
    }
    return v;
}

} // namespace Json
