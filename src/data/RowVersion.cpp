#include "data/RowVersion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace RowVersion {

namespace {

constexpr std::string_view kRevKey = "_rev";
constexpr std::string_view kMarkKeys[] = {"_lastSync", "lastedit", "receivedon", "senton",
                                          "_deleted",  "_sentStamp", "_rev"};

// FNV-1a over the content written in one form whatever the order of its
// keys or the JSON type of its numbers, so that every computer (and the
// service's copy of the row) gives one content the same digest.
struct Hasher {
    uint64_t h = 14695981039346656037ull;
    void Bytes(std::string_view s)
    {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
    }
    void Tag(char c) { Bytes(std::string_view(&c, 1)); }
    void Text(std::string_view s)
    {
        Tag('s');
        Number(double(s.size()));
        Bytes(s);
    }
    void Number(double d)
    {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        Tag('n');
        Bytes(std::string_view(buf, std::size_t(r.ptr - buf)));
        Tag(';');
    }
    void Value(const Json::value& v)
    {
        switch (v.kind()) {
        case boost::json::kind::null: Tag('z'); break;
        case boost::json::kind::bool_: Tag(v.get_bool() ? 't' : 'f'); break;
        case boost::json::kind::int64:
        case boost::json::kind::uint64:
        case boost::json::kind::double_: Number(Json::ToDouble(v).value_or(0)); break;
        case boost::json::kind::string: Text(v.get_string()); break;
        case boost::json::kind::array:
            Tag('[');
            for (const Json::value& x : v.get_array())
                Value(x);
            Tag(']');
            break;
        case boost::json::kind::object: Object(v.get_object(), false); break;
        }
    }
    void Object(const Json::object& o, bool withoutMarks)
    {
        std::vector<std::string_view> keys;
        keys.reserve(o.size());
        for (const auto& kv : o)
            if (!withoutMarks || !IsMarkKey(kv.key()))
                keys.emplace_back(kv.key());
        std::sort(keys.begin(), keys.end());
        Tag('{');
        for (std::string_view k : keys) {
            Text(k);
            Value(o.at(k));
        }
        Tag('}');
    }
};

std::optional<double> LastEdit(const Json::object& row)
{
    const Json::value* v = Json::Find(row, "lastedit");
    const std::optional<double> d = v && v->is_number() ? Json::ToDouble(*v) : std::nullopt;
    return d && std::isfinite(*d) ? d : std::nullopt;
}

} // namespace

bool IsMarkKey(std::string_view key)
{
    return std::find(std::begin(kMarkKeys), std::end(kMarkKeys), key) != std::end(kMarkKeys);
}

bool SameContent(const Json::object& a, const Json::object& b)
{
    std::size_t keys = 0;
    for (const auto& kv : a) {
        if (IsMarkKey(kv.key()))
            continue;
        ++keys;
        const Json::value* other = b.if_contains(kv.key());
        if (!other || *other != kv.value())
            return false;
    }
    for (const auto& kv : b)
        if (!IsMarkKey(kv.key()) && keys-- == 0)
            return false;
    return keys == 0;
}

std::string Digest(const Json::object& row)
{
    Hasher h;
    h.Object(row, true);
    static const char* const hex = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[std::size_t(i)] = hex[h.h & 15];
        h.h >>= 4;
    }
    return out;
}

std::optional<Rev> Stored(const Json::object& row)
{
    const Json::value* v = Json::Find(row, kRevKey);
    if (!v || !v->is_string())
        return std::nullopt;
    return Parse(v->get_string());
}

Rev Of(const Json::object& row)
{
    const std::optional<Rev> stored = Stored(row);
    std::string digest = Digest(row);
    if (!stored)
        return {0, std::move(digest), {}};
    if (digest == stored->digest)
        return *stored;
    return {stored->generation + 1, std::move(digest), stored->digest};
}

std::optional<Rev> Parse(std::string_view text)
{
    auto isDigest = [](std::string_view d) {
        return d.size() == 16
               && std::all_of(d.begin(), d.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    };
    const std::size_t dash = text.find('-');
    const std::string_view gen = text.substr(0, dash);
    int64_t g = 0;
    const auto r = std::from_chars(gen.data(), gen.data() + gen.size(), g);
    if (gen.empty() || r.ec != std::errc() || r.ptr != gen.data() + gen.size() || g < 0 || g > (int64_t(1) << 53))
        return std::nullopt;
    Rev rev{g, {}, {}};
    if (dash == std::string_view::npos)
        return rev;
    const std::string_view rest = text.substr(dash + 1);
    const std::string_view digest = rest.substr(0, 16);
    const std::string_view parent = rest.size() > 16 ? rest.substr(17) : std::string_view();
    if (!isDigest(digest) || (rest.size() > 16 && (rest[16] != '-' || !isDigest(parent))))
        return std::nullopt;
    rev.digest = std::string(digest);
    rev.parent = std::string(parent);
    return rev;
}

std::string Text(const Rev& rev)
{
    std::string text = std::to_string(rev.generation) + "-" + rev.digest;
    if (!rev.parent.empty())
        text += "-" + rev.parent;
    return text;
}

std::optional<int> Compare(const Rev& a, const Rev& b)
{
    if (a.generation == 0 || b.generation == 0)
        return a.generation == b.generation && a.digest == b.digest ? std::optional<int>(0) : std::nullopt;
    if (a.generation != b.generation)
        return a.generation < b.generation ? -1 : 1;
    return a.digest.compare(b.digest) < 0 ? -1 : a.digest == b.digest ? 0 : 1;
}

bool Changed(const Json::object& row)
{
    const std::optional<Rev> stored = Stored(row);
    return !stored || stored->digest.empty() || stored->digest != Digest(row);
}

void MarkEdited(Json::object& row)
{
    if (!Stored(row))
        row[kRevKey] = "0";
}

void Settle(Json::object& row)
{
    // A row without revision goes with the digest of its content (still of
    // generation 0), so that a version made on it knows what it was made on.
    row[kRevKey] = Text(Of(row));
}

void MadeOnTopOf(Json::object& row, const Rev& listed)
{
    if (listed.generation >= Of(row).generation || !Stored(row))
        row[kRevKey] = Text(listed);
}

bool EditedLater(const Json::object& a, const Json::object& b)
{
    const std::optional<double> ea = LastEdit(a);
    const std::optional<double> eb = LastEdit(b);
    return ea && (!eb || *ea > *eb);
}

} // namespace RowVersion
