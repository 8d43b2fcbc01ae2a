#include "data/Json.h"


#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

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

void WriteString(std::string& out, std::string_view s)
{
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    const char* run = s.data();
    const char* end = s.data() + s.size();
    for (const char* p = s.data(); p != end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            out.append("\\u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
        run = p + 1;
    }
    out.append(run, end);
    out.push_back('"');
}

void WriteDouble(std::string& out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null"); // JSON has no infinity or NaN
        return;
    }
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view s(buf, size_t(ptr - buf));
    out.append(s);
    if (s.find_first_of(".eE") == std::string_view::npos)
        out.append(".0"); // keep it a double when read back
}

template <typename Int>
void WriteInt(std::string& out, Int i)
{
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, ptr);
}

void Indent(std::string& out, int level)
{
    out.push_back('\n');
    out.append(size_t(level) * 2, ' ');
}

void Write(std::string& out, const value& v, int level, bool pretty)
{
    switch (v.kind()) {
    case boost::json::kind::null: out.append("null"); break;
    case boost::json::kind::bool_: out.append(v.get_bool() ? "true" : "false"); break;
    case boost::json::kind::int64: WriteInt(out, v.get_int64()); break;
    case boost::json::kind::uint64: WriteInt(out, v.get_uint64()); break;
    case boost::json::kind::double_: WriteDouble(out, v.get_double()); break;
    case boost::json::kind::string: WriteString(out, v.get_string()); break;
    case boost::json::kind::array: {
        const array& a = v.get_array();
        if (a.empty()) {
            out.append("[]");
            break;
        }
        out.push_back('[');
        bool first = true;
        for (const value& e : a) {
            if (!first)
                out.push_back(',');
            first = false;
            if (pretty)
                Indent(out, level + 1);
            Write(out, e, level + 1, pretty);
        }
        if (pretty)
            Indent(out, level);
        out.push_back(']');
        break;
    }
    case boost::json::kind::object: {
        const object& o = v.get_object();
        if (o.empty()) {
            out.append("{}");
            break;
        }
        out.push_back('{');
        bool first = true;
        for (const auto& kv : o) {
            if (!first)
                out.push_back(',');
            first = false;
            if (pretty)
                Indent(out, level + 1);
            WriteString(out, kv.key());
            out.append(pretty ? ": " : ":");
            Write(out, kv.value(), level + 1, pretty);
        }
        if (pretty)
            Indent(out, level);
        out.push_back('}');
        break;
    }
    }
}

} // namespace

std::string WriteIndented(const value& v)
{
    std::string out;
    out.reserve(1 << 16);
    Write(out, v, 0, true);
    out.push_back('\n');
    return out;
}

std::string WriteCompact(const value& v)
{
    std::string out;
    Write(out, v, 0, false);
    return out;
}

std::optional<value> Parse(std::string_view text, std::string* error)
{
    // A byte-order mark is tolerated in front of the text.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF
        && static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    boost::json::error_code ec;
    boost::json::parse_options opt;
    opt.max_depth = 64;
    value v = boost::json::parse(text, ec, {}, opt);
    if (ec) {
        if (error)
            *error = ec.message();
        return std::nullopt;
    }
    return v;
}

} // namespace Json
